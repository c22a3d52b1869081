package android.content;

import android.content.pm.PackageManager;
import android.os.Looper;
import java.io.File;
import java.util.HashMap;
import java.util.HashSet;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.Executor;

// Desktop stand-in: system services and runtime permissions, scripted by the test through
// the public statics.
public class Context {
    public static final String LOCATION_SERVICE = "location";
    public static final String NOTIFICATION_SERVICE = "notification";
    public static final int MODE_PRIVATE = 0;

    public static final Map<String, Object> services = new HashMap<>();
    public static final Set<String> granted = new HashSet<>();
    public static String serviceFailure;  // when set, getSystemService throws it
    public static File cacheDir = new File(System.getProperty("java.io.tmpdir"));

    public Object getSystemService(String name) {
        if (serviceFailure != null) throw new SecurityException(serviceFailure);
        return services.get(name);
    }

    public <T> T getSystemService(Class<T> type) {
        for (Object service : services.values())
            if (type.isInstance(service)) return type.cast(service);
        return null;
    }

    public int checkSelfPermission(String permission) {
        synchronized (granted) {
            return granted.contains(permission) ? PackageManager.PERMISSION_GRANTED
                                                : PackageManager.PERMISSION_DENIED;
        }
    }

    public SharedPreferences getSharedPreferences(String name, int mode) {
        return SharedPreferences.named(name);
    }

    public ContentResolver getContentResolver() { return new ContentResolver(); }

    public File getCacheDir() { return cacheDir; }

    public Executor getMainExecutor() { return Looper.getMainLooper()::post; }

    public ComponentName startForegroundService(Intent service) { return null; }

    public boolean stopService(Intent service) { return true; }

    public String getPackageName() { return "app.kelvaro.mobile"; }

    public Context getApplicationContext() { return this; }
}
