package app.kelvaro.location;

import android.Manifest;
import android.app.Activity;
import android.content.ContentResolver;
import android.content.Context;
import android.content.Intent;
import android.content.pm.PackageManager;
import android.hardware.biometrics.BiometricManager;
import android.hardware.biometrics.BiometricPrompt;
import android.location.Location;
import android.location.LocationListener;
import android.location.LocationManager;
import android.net.Uri;
import android.os.Build;
import android.os.CancellationSignal;
import android.os.Looper;
import android.provider.MediaStore;
import android.util.Base64;
import android.util.Log;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;

// The app's native plugin. The C++ side (JniKelvaroLocation) calls the public methods on the
// app's thread and receives events through the native methods, which may fire on any thread;
// C++ hands them to the app's thread. Until a native peer is attached, and while the app is in
// the background, fixes are held for drainBufferedLocations instead.
public final class KelvaroLocation implements LocationListener {
    private static final String TAG = "KelvaroLocation";
    static final int REQUEST_PHOTO = 4102;
    static final int MAX_BUFFERED_FIXES = 20000;
    static final int MAX_PHOTO_BYTES = 10 * 1024 * 1024;
    private static final int AUTHENTICATORS =
        BiometricManager.Authenticators.BIOMETRIC_STRONG
        | BiometricManager.Authenticators.DEVICE_CREDENTIAL;

    private static KelvaroLocation instance;

    private final Activity activity;
    private final FixBuffer buffer = new FixBuffer(MAX_BUFFERED_FIXES);
    private final TokenVault vault;
    private final NotificationSync sync;
    private final ExecutorService photoReader = Executors.newSingleThreadExecutor();
    private volatile long nativePeer;
    private volatile boolean foreground = true;
    private String launchUrl = "";

    // The activity's plugin, made on first use; the activity passes on its lifecycle.
    public static synchronized KelvaroLocation attach(Activity activity) {
        if (instance == null || instance.activity != activity) instance = new KelvaroLocation(activity);
        return instance;
    }

    public static synchronized KelvaroLocation current() {
        return instance;
    }

    public KelvaroLocation(Activity activity) {
        this.activity = activity;
        vault = new TokenVault(activity);
        sync = new NotificationSync(activity, vault);
        onNewIntent(activity.getIntent());
    }

    // 0 detaches: events are dropped and fixes buffered until a new peer attaches.
    public void attachNative(long peer) {
        nativePeer = peer;
    }

    // Location.

    public boolean startLocationUpdates(long intervalMs, double minDistanceM) {
        if (activity.checkSelfPermission(Manifest.permission.ACCESS_FINE_LOCATION)
            != PackageManager.PERMISSION_GRANTED)
            return false;
        LocationManager manager = locationManager();
        if (manager == null) return false;
        try {
            manager.removeUpdates(this);
            manager.requestLocationUpdates(LocationManager.GPS_PROVIDER, Math.max(1000L, intervalMs),
                                           (float) Math.max(0.0, minDistanceM), this,
                                           Looper.getMainLooper());
        } catch (SecurityException | IllegalArgumentException e) {
            Log.w(TAG, "Location updates refused", e);
            return false;
        }
        RideLocationService.start(activity);
        return true;
    }

    public void stopLocationUpdates() {
        LocationManager manager = locationManager();
        if (manager != null) manager.removeUpdates(this);
        RideLocationService.stop(activity);
    }

    public String drainBufferedLocations() {
        return buffer.drainAsJson();
    }

    @Override
    public void onLocationChanged(Location location) {
        FixBuffer.Fix fix = fixOf(location);
        long peer = nativePeer;
        if (peer == 0 || !foreground) {
            buffer.add(fix);
            return;
        }
        nativeLocationUpdated(peer, fix.id, fix.latitude, fix.longitude, fix.altitudeM,
                              fix.speedMps, fix.accuracyM, fix.timeMs);
    }

    @Override
    public void onProviderDisabled(String provider) {
        long peer = nativePeer;
        if (peer != 0) nativeLocationError(peer, "Location is turned off on this phone (" + provider + ").");
    }

    // The same id as the location manager's elapsed-realtime stamp, so the C++ side drops a
    // fix that reaches it both as an event and from the buffer.
    static FixBuffer.Fix fixOf(Location l) {
        return new FixBuffer.Fix(String.valueOf(l.getElapsedRealtimeNanos()), l.getLatitude(),
                                 l.getLongitude(), l.hasAltitude() ? l.getAltitude() : Double.NaN,
                                 l.hasSpeed() ? l.getSpeed() : Double.NaN,
                                 l.hasAccuracy() ? l.getAccuracy() : Double.NaN, l.getTime());
    }

    private LocationManager locationManager() {
        Object service = activity.getSystemService(Context.LOCATION_SERVICE);
        return service instanceof LocationManager ? (LocationManager) service : null;
    }

    // Activity lifecycle, passed on by the activity.

    public void onPause() {
        foreground = false;
    }

    public void onResume() {
        foreground = true;
    }

    public synchronized void onNewIntent(Intent intent) {
        Uri data = intent == null ? null : intent.getData();
        if (data != null) launchUrl = data.toString();
    }

    public void onActivityResult(int requestCode, int resultCode, Intent data) {
        if (requestCode != REQUEST_PHOTO) return;
        Uri uri = data == null ? null : data.getData();
        if (resultCode != Activity.RESULT_OK || uri == null) {
            photoError("No photo was chosen.");
            return;
        }
        photoReader.execute(() -> readPhoto(uri));
    }

    // Device services.

    public boolean biometricAvailable() {
        BiometricManager manager = activity.getSystemService(BiometricManager.class);
        return manager != null
            && manager.canAuthenticate(AUTHENTICATORS) == BiometricManager.BIOMETRIC_SUCCESS;
    }

    public void authenticate(String title, String subtitle) {
        activity.runOnUiThread(() -> {
            BiometricPrompt prompt = new BiometricPrompt.Builder(activity)
                                         .setTitle(title)
                                         .setSubtitle(subtitle)
                                         .setAllowedAuthenticators(AUTHENTICATORS)
                                         .build();
            prompt.authenticate(new CancellationSignal(), activity.getMainExecutor(),
                                new BiometricPrompt.AuthenticationCallback() {
                                    @Override
                                    public void onAuthenticationSucceeded(
                                        BiometricPrompt.AuthenticationResult result) {
                                        biometricResult(true, "");
                                    }

                                    // A finger not recognised leaves the prompt up for another
                                    // try; only its end (cancel, lockout) is an answer.
                                    @Override
                                    public void onAuthenticationError(int code, CharSequence message) {
                                        biometricResult(false, message == null ? "" : message.toString());
                                    }
                                });
        });
    }

    public void shareText(String subject, String text) {
        Intent send = new Intent(Intent.ACTION_SEND);
        send.setType("text/plain");
        send.putExtra(Intent.EXTRA_SUBJECT, subject);
        send.putExtra(Intent.EXTRA_TEXT, text);
        activity.runOnUiThread(() -> activity.startActivity(Intent.createChooser(send, null)));
    }

    public synchronized String consumeLaunchUrl() {
        String url = launchUrl;
        launchUrl = "";
        return url;
    }

    public void pickProfilePhoto() {
        Intent pick;
        if (Build.VERSION.SDK_INT >= Build.VERSION_CODES.TIRAMISU) {
            pick = new Intent(MediaStore.ACTION_PICK_IMAGES);
        } else {
            pick = new Intent(Intent.ACTION_GET_CONTENT);
            pick.addCategory(Intent.CATEGORY_OPENABLE);
        }
        pick.setType("image/*");
        activity.runOnUiThread(() -> activity.startActivityForResult(pick, REQUEST_PHOTO));
    }

    public void configureNotificationSync(String baseUrl, String refreshToken) {
        if (refreshToken == null || refreshToken.isEmpty()) return;
        sync.configure(baseUrl == null ? "" : baseUrl, refreshToken);
    }

    public String getNotificationRefreshToken() {
        return vault.get();
    }

    public void clearNotificationSync() {
        sync.clear();
    }

    NotificationSync notificationSync() {
        return sync;
    }

    private void readPhoto(Uri uri) {
        ContentResolver resolver = activity.getContentResolver();
        try (InputStream in = resolver.openInputStream(uri)) {
            if (in == null) throw new IOException("the photo could not be opened");
            ByteArrayOutputStream bytes = new ByteArrayOutputStream();
            byte[] chunk = new byte[64 * 1024];
            for (int n; (n = in.read(chunk)) > 0;) {
                if (bytes.size() + n > MAX_PHOTO_BYTES) {
                    photoError("That photo is too large; choose one under 10 MB.");
                    return;
                }
                bytes.write(chunk, 0, n);
            }
            String type = resolver.getType(uri);
            String name = uri.getLastPathSegment();
            long peer = nativePeer;
            if (peer != 0)
                nativePhotoSelected(peer, Base64.encodeToString(bytes.toByteArray(), Base64.NO_WRAP),
                                    type == null ? "image/jpeg" : type, name == null ? "photo" : name);
        } catch (IOException | SecurityException e) {
            photoError("The photo could not be read.");
        }
    }

    private void biometricResult(boolean success, String message) {
        long peer = nativePeer;
        if (peer != 0) nativeBiometricResult(peer, success, message);
    }

    private void photoError(String message) {
        long peer = nativePeer;
        if (peer != 0) nativePhotoError(peer, message);
    }

    // Registered by the C++ side; `peer` names the C++ object the event is for.
    private static native void nativeLocationUpdated(long peer, String id, double latitude,
                                                     double longitude, double altitudeM,
                                                     double speedMps, double accuracyM, long timeMs);
    private static native void nativeLocationError(long peer, String message);
    private static native void nativeBiometricResult(long peer, boolean success, String message);
    private static native void nativePhotoSelected(long peer, String base64, String mimeType,
                                                   String fileName);
    private static native void nativePhotoError(long peer, String message);
}
