package android.app;

import android.content.Context;
import android.content.Intent;
import java.util.ArrayList;
import java.util.List;

// Desktop stand-in: records what the plugin asks of the system.
public class Activity extends Context {
    public static final int RESULT_OK = -1;
    public static final int RESULT_CANCELED = 0;

    public final List<String> requested = new ArrayList<>();
    public final List<Intent> started = new ArrayList<>();
    private Intent intent = new Intent();

    public void requestPermissions(String[] permissions, int requestCode) {
        synchronized (requested) {
            for (String p : permissions) requested.add(p);
        }
    }

    public void startActivity(Intent intent) { started.add(intent); }
    public void startActivityForResult(Intent intent, int requestCode) { started.add(intent); }
    public Intent getIntent() { return intent; }
    public void setIntent(Intent intent) { this.intent = intent; }
    public void runOnUiThread(Runnable action) { action.run(); }

    protected void onCreate(android.os.Bundle state) {}
    protected void onResume() {}
    protected void onPause() {}
    protected void onNewIntent(Intent intent) {}
    protected void onActivityResult(int requestCode, int resultCode, Intent data) {}
}
