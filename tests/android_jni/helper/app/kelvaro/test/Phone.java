package app.kelvaro.test;

import android.app.Activity;
import android.app.NotificationManager;
import android.content.ClipData;
import android.content.ContentResolver;
import android.content.Context;
import android.content.Intent;
import android.hardware.biometrics.BiometricManager;
import android.hardware.biometrics.BiometricPrompt;
import android.location.Location;
import android.location.LocationListener;
import android.location.LocationManager;
import android.net.Uri;
import java.io.File;

// The desktop phone the JNI tests script: an activity, its location manager and biometric
// manager, and the Android stand-ins' switches. NaN stands for a quantity a fix lacks.
public final class Phone {
    public final Activity activity = new Activity();
    public final LocationManager manager = new LocationManager();
    public final BiometricManager biometric = new BiometricManager();
    public final NotificationManager notifications = new NotificationManager();

    public Phone() {
        Context.services.clear();
        Context.granted.clear();
        Context.serviceFailure = null;
        Location.raiseFrom = null;
        BiometricPrompt.shown = null;
        Context.cacheDir = new File(System.getProperty("java.io.tmpdir"));
        ContentResolver.displayNames.clear();
        ContentResolver.denied = null;
        Context.services.put(Context.LOCATION_SERVICE, manager);
        Context.services.put("biometric", biometric);
        Context.services.put(Context.NOTIFICATION_SERVICE, notifications);
    }

    public void grant(String permission) {
        synchronized (Context.granted) {
            Context.granted.add(permission);
        }
    }

    public String requested() {
        synchronized (activity.requested) {
            return String.join(",", activity.requested);
        }
    }

    public void failServices(String message) { Context.serviceFailure = message; }
    public void removeLocationManager() { Context.services.remove(Context.LOCATION_SERVICE); }
    public void raiseFrom(String getter, String message) {
        Location.raiseFrom = getter;
        Location.raiseMessage = message;
    }
    public void failLastKnown(String message) { manager.lastKnownFailure = message; }

    public static Location location(long nanos, double latitude, double longitude, double altitude,
                                    double speed, double accuracy, long timeMs) {
        Location l = new Location(LocationManager.GPS_PROVIDER);
        l.setElapsedRealtimeNanos(nanos);
        l.setLatitude(latitude);
        l.setLongitude(longitude);
        if (!Double.isNaN(altitude)) l.setAltitude(altitude);
        if (!Double.isNaN(speed)) l.setSpeed((float) speed);
        if (!Double.isNaN(accuracy)) l.setAccuracy((float) accuracy);
        l.setTime(timeMs);
        return l;
    }

    public void setLastKnown(long nanos, double latitude, double longitude, double altitude,
                             double speed, double accuracy, long timeMs) {
        manager.lastKnown = location(nanos, latitude, longitude, altitude, speed, accuracy, timeMs);
    }

    public long notificationsShown() {
        synchronized (notifications) {
            return notifications.shown.size();
        }
    }

    public boolean listening() { return manager.listener != null; }
    public long listenerIntervalMs() { return manager.minTimeMs; }
    public float listenerDistanceM() { return manager.minDistanceM; }

    // A fix from the GPS, delivered as Android would: on a thread that is not the app's.
    public boolean deliverOnThread(long nanos, double latitude, double longitude, double altitude,
                                   double speed, double accuracy, long timeMs)
        throws InterruptedException {
        LocationListener listener = manager.listener;
        if (listener == null) return false;
        Location l = location(nanos, latitude, longitude, altitude, speed, accuracy, timeMs);
        Thread gps = new Thread(() -> listener.onLocationChanged(l), "gps");
        gps.start();
        gps.join();
        return true;
    }

    public boolean disableProviderOnThread() throws InterruptedException {
        LocationListener listener = manager.listener;
        if (listener == null) return false;
        Thread gps = new Thread(() -> listener.onProviderDisabled(LocationManager.GPS_PROVIDER));
        gps.start();
        gps.join();
        return true;
    }

    public void setBiometric(boolean available) {
        biometric.answer = available ? BiometricManager.BIOMETRIC_SUCCESS
                                     : BiometricManager.BIOMETRIC_ERROR_NONE_ENROLLED;
    }

    public String promptTitle() {
        BiometricPrompt prompt = BiometricPrompt.shown;
        return prompt == null ? "" : prompt.title + "|" + prompt.subtitle;
    }

    public void answerPrompt(boolean success, String message) throws InterruptedException {
        BiometricPrompt prompt = BiometricPrompt.shown;
        Thread ui = new Thread(() -> {
            if (success) {
                prompt.callback.onAuthenticationSucceeded(new BiometricPrompt.AuthenticationResult());
            } else {
                prompt.callback.onAuthenticationError(10, message);
            }
        });
        ui.start();
        ui.join();
    }

    // What the photo picker hands back for a file on this machine.
    public Intent photoPicked(String path) {
        return new Intent(Intent.ACTION_VIEW, Uri.parse("file://" + path));
    }

    public void setCacheDir(String path) { Context.cacheDir = new File(path); }

    // What the document picker hands back for a file on this machine shown as `displayName`;
    // "" leaves the provider without a name for it.
    public Intent documentPicked(String path, String displayName) {
        if (!displayName.isEmpty()) ContentResolver.displayNames.put(path, displayName);
        return new Intent(Intent.ACTION_VIEW, Uri.parse("file://" + path));
    }

    // The provider refuses to open this path, as after a revoked grant.
    public void deny(String path) { ContentResolver.denied = path; }

    public void openWith(String url) { activity.setIntent(new Intent(Intent.ACTION_VIEW, Uri.parse(url))); }

    // What the last started activity was asked: "action|type|subject|text" of the chooser's
    // target, or of the intent itself.
    public String lastStarted() {
        if (activity.started.isEmpty()) return "";
        Intent intent = activity.started.get(activity.started.size() - 1);
        if (Intent.ACTION_CHOOSER.equals(intent.getAction())) intent = chooserTarget(intent);
        return intent.getAction() + "|" + intent.getType() + "|"
            + intent.getStringExtra(Intent.EXTRA_SUBJECT) + "|" + intent.getStringExtra(Intent.EXTRA_TEXT);
    }

    // What the last started activity was handed besides text, as the chooser's target or the
    // intent itself: "stream|clip uri|read grant|mime types|chooser title".
    public String lastStartedFile() {
        if (activity.started.isEmpty()) return "";
        Intent started = activity.started.get(activity.started.size() - 1);
        Intent intent = Intent.ACTION_CHOOSER.equals(started.getAction()) ? chooserTarget(started) : started;
        Uri stream = intent.getParcelableExtra(Intent.EXTRA_STREAM);
        ClipData clip = intent.getClipData();
        String[] types = intent.getStringArrayExtra(Intent.EXTRA_MIME_TYPES);
        boolean read = (intent.getFlags() & Intent.FLAG_GRANT_READ_URI_PERMISSION) != 0;
        Object title = started.getParcelableExtra(Intent.EXTRA_TITLE);
        return stream + "|" + (clip == null ? null : clip.uri) + "|" + (read ? "read" : "none") + "|"
            + (types == null ? null : String.join(",", types)) + "|" + title;
    }

    private static Intent chooserTarget(Intent chooser) {
        Intent target = chooser.getParcelableExtra(Intent.EXTRA_INTENT);
        return target == null ? chooser : target;
    }
}
