package app.kelvaro.location;

import android.content.Intent;
import android.os.Bundle;
import org.qtproject.qt.android.bindings.QtActivity;

// Qt's activity with the plugin attached: it passes on what the plugin needs to know of the
// activity's life (foreground, new launch links, the pickers' answers).
public class KelvaroActivity extends QtActivity {
    private KelvaroLocation plugin;

    @Override
    protected void onCreate(Bundle state) {
        super.onCreate(state);
        plugin = KelvaroLocation.attach(this);
    }

    @Override
    protected void onResume() {
        super.onResume();
        plugin.onResume();
    }

    @Override
    protected void onPause() {
        plugin.onPause();
        super.onPause();
    }

    @Override
    protected void onNewIntent(Intent intent) {
        super.onNewIntent(intent);
        setIntent(intent);
        plugin.onNewIntent(intent);
    }

    @Override
    protected void onActivityResult(int requestCode, int resultCode, Intent data) {
        super.onActivityResult(requestCode, resultCode, data);
        plugin.onActivityResult(requestCode, resultCode, data);
    }
}
