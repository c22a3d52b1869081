package app.kelvaro.location;

import android.Manifest;
import android.app.Activity;
import android.content.ClipData;
import android.content.ContentResolver;
import android.content.Context;
import android.content.Intent;
import android.content.pm.PackageManager;
import android.database.Cursor;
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
import android.provider.OpenableColumns;
import android.util.Base64;
import android.util.Log;
import androidx.core.content.FileProvider;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;

// The app's native plugin. The C++ side (JniKelvaroLocation) calls the public methods on the
// app's thread and receives events through the native methods, which may fire on any thread;
// C++ hands them to the app's thread. Until a native peer is attached, and while the app is in
// the background, fixes are held for drainBufferedLocations instead.
public final class KelvaroLocation implements LocationListener {
    private static final String TAG = "KelvaroLocation";
    static final int REQUEST_PHOTO = 4102;
    static final int REQUEST_DOCUMENT = 4103;
    static final int MAX_BUFFERED_FIXES = 20000;
    static final int MAX_PHOTO_BYTES = 10 * 1024 * 1024;
    // Far beyond any ride (100,000 points is some 15 MB), well short of filling the cache.
    static final long MAX_DOCUMENT_BYTES = 64L * 1024 * 1024;
    // The cache folders behind the file provider (res/xml/kelvaro_exports.xml serves the first
    // alone) and behind the document picker's copies.
    static final String EXPORTS = "exports";
    static final String IMPORTS = "imports";
    // Shared files stay this long: the app the rider shared with may read them late.
    static final long EXPORT_KEEP_MS = 24L * 60 * 60 * 1000;
    // The manifest's provider authority is "${applicationId}" followed by this.
    static final String EXPORT_AUTHORITY_SUFFIX = ".exports";
    // Phones label a GPX file by any of these, file managers often as plain bytes.
    static final String[] GPX_TYPES = {
        "application/gpx+xml", "application/xml", "text/xml", "application/octet-stream"};
    private static final int AUTHENTICATORS =
        BiometricManager.Authenticators.BIOMETRIC_STRONG
        | BiometricManager.Authenticators.DEVICE_CREDENTIAL;

    private static KelvaroLocation instance;

    private final Activity activity;
    private final FixBuffer buffer = new FixBuffer(MAX_BUFFERED_FIXES);
    private final TokenVault vault;
    private final NotificationSync sync;
    // Reads what the pickers hand back, off the app's thread.
    private final ExecutorService pickedReader = Executors.newSingleThreadExecutor();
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
        Uri uri = data == null ? null : data.getData();
        boolean chosen = resultCode == Activity.RESULT_OK && uri != null;
        if (requestCode == REQUEST_PHOTO) {
            if (chosen) {
                pickedReader.execute(() -> readPhoto(uri));
            } else {
                photoError("No photo was chosen.");
            }
        } else if (requestCode == REQUEST_DOCUMENT && chosen) {
            // A rider who backs out of the document picker knows; nothing to say.
            pickedReader.execute(() -> copyDocument(uri));
        }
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

    // Made on demand; shared files older than EXPORT_KEEP_MS are cleared on the way.
    public String exportDirectory() {
        File folder = new File(activity.getCacheDir(), EXPORTS);
        if (!folder.isDirectory() && !folder.mkdirs()) return "";
        File[] files = folder.listFiles();
        long cutoff = System.currentTimeMillis() - EXPORT_KEEP_MS;
        if (files != null)
            for (File f : files)
                if (f.isFile() && f.lastModified() < cutoff && !f.delete())
                    Log.w(TAG, "Could not clear an old export " + f.getName());
        return folder.getAbsolutePath();
    }

    // The provider serves the exports folder alone: any other path is refused here.
    public boolean shareFile(String path, String mimeType, String title) {
        File file = new File(path);
        if (!file.isFile()) return false;
        Uri uri;
        try {
            uri = FileProvider.getUriForFile(activity,
                                             activity.getPackageName() + EXPORT_AUTHORITY_SUFFIX, file);
        } catch (IllegalArgumentException e) {
            Log.w(TAG, "Not a file the app shares: " + path, e);
            return false;
        }
        Intent send = new Intent(Intent.ACTION_SEND);
        send.setType(mimeType);
        send.putExtra(Intent.EXTRA_STREAM, uri);
        send.putExtra(Intent.EXTRA_SUBJECT, title);
        // The clip carries the grant to the chosen app through the chooser.
        send.setClipData(ClipData.newRawUri(title, uri));
        send.addFlags(Intent.FLAG_GRANT_READ_URI_PERMISSION);
        Intent chooser = Intent.createChooser(send, title);
        activity.runOnUiThread(() -> activity.startActivity(chooser));
        return true;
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

    public void pickGpxDocument() {
        Intent open = new Intent(Intent.ACTION_OPEN_DOCUMENT);
        open.addCategory(Intent.CATEGORY_OPENABLE);
        open.setType("*/*");
        open.putExtra(Intent.EXTRA_MIME_TYPES, GPX_TYPES);
        activity.runOnUiThread(() -> activity.startActivityForResult(open, REQUEST_DOCUMENT));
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

    public void showNotification(String tag, String title, String text) {
        sync.post(tag, title, text);
    }

    NotificationSync notificationSync() {
        return sync;
    }

    private void readPhoto(Uri uri) {
        ContentResolver resolver = activity.getContentResolver();
        try (InputStream in = resolver.openInputStream(uri)) {
            if (in == null) throw new IOException("the photo could not be opened");
            ByteArrayOutputStream bytes = new ByteArrayOutputStream();
            if (!copyBounded(in, bytes, MAX_PHOTO_BYTES)) {
                photoError("That photo is too large; choose one under 10 MB.");
                return;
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

    // The app reads a private copy: a document URI's grant may end with the activity, and the
    // copy's size is bounded here, before the app reads a byte.
    private void copyDocument(Uri uri) {
        ContentResolver resolver = activity.getContentResolver();
        File folder = new File(activity.getCacheDir(), IMPORTS);
        File copy = null;
        try {
            if (!folder.isDirectory() && !folder.mkdirs()) throw new IOException("no cache folder");
            clearFolder(folder);
            copy = File.createTempFile("picked-", ".gpx", folder);
            if (!copyDocumentBounded(resolver, uri, copy)) {
                clearFolder(folder);
                documentError("That file is too large; choose a GPX file under 64 MB.");
                return;
            }
            long peer = nativePeer;
            if (peer != 0) nativeDocumentSelected(peer, copy.getAbsolutePath(), displayName(resolver, uri));
        } catch (IOException | SecurityException e) {
            Log.w(TAG, "The picked document could not be read", e);
            if (copy != null && !copy.delete()) Log.w(TAG, "Could not remove a partial copy");
            documentError("The file could not be read.");
        }
    }

    // False, with the copy incomplete, once the document grows past MAX_DOCUMENT_BYTES.
    private static boolean copyDocumentBounded(ContentResolver resolver, Uri uri, File copy)
        throws IOException {
        try (InputStream in = resolver.openInputStream(uri);
             OutputStream out = new FileOutputStream(copy)) {
            if (in == null) throw new IOException("the document could not be opened");
            return copyBounded(in, out, MAX_DOCUMENT_BYTES);
        }
    }

    // False, with `out` incomplete, once `in` runs past `limit` bytes.
    private static boolean copyBounded(InputStream in, OutputStream out, long limit)
        throws IOException {
        long total = 0;
        byte[] chunk = new byte[64 * 1024];
        for (int n; (n = in.read(chunk)) > 0;) {
            total += n;
            if (total > limit) return false;
            out.write(chunk, 0, n);
        }
        return true;
    }

    // The name the picker showed; the URI's last segment when the provider gives none.
    static String displayName(ContentResolver resolver, Uri uri) {
        try (Cursor cursor =
                 resolver.query(uri, new String[] {OpenableColumns.DISPLAY_NAME}, null, null, null)) {
            if (cursor != null && cursor.moveToFirst()) {
                int column = cursor.getColumnIndex(OpenableColumns.DISPLAY_NAME);
                String name = column < 0 ? null : cursor.getString(column);
                if (name != null && !name.isEmpty()) return name;
            }
        } catch (RuntimeException e) {
            Log.w(TAG, "The picked document has no readable name", e);
        }
        String last = uri.getLastPathSegment();
        return last == null ? "" : last;
    }

    private static void clearFolder(File folder) {
        File[] files = folder.listFiles();
        if (files == null) return;
        for (File f : files)
            if (!f.delete()) Log.w(TAG, "Could not clear " + f.getName());
    }

    private void documentError(String message) {
        long peer = nativePeer;
        if (peer != 0) nativeDocumentError(peer, message);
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
    private static native void nativeDocumentSelected(long peer, String path, String displayName);
    private static native void nativeDocumentError(long peer, String message);
}
