package app.kelvaro.location;

import android.Manifest;
import android.app.Notification;
import android.app.NotificationChannel;
import android.app.NotificationManager;
import android.content.Context;
import android.content.pm.PackageManager;
import android.util.Log;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.HttpURLConnection;
import java.net.URL;
import java.nio.charset.StandardCharsets;
import java.util.HashSet;
import java.util.Set;
import java.util.concurrent.Executors;
import java.util.concurrent.ScheduledExecutorService;
import java.util.concurrent.TimeUnit;
import org.json.JSONArray;
import org.json.JSONException;
import org.json.JSONObject;

// The account's notifications, fetched in the background with the refresh token and shown as
// Android notifications. A refresh token the service rotates replaces the held one, which the
// app then adopts through getNotificationRefreshToken.
final class NotificationSync {
    private static final String TAG = "KelvaroLocation";
    private static final String CHANNEL = "kelvaro_account";
    private static final String APP_CHANNEL = "kelvaro_service";
    static final long PERIOD_MINUTES = 15;
    private static final int TIMEOUT_MS = 15000;
    private static final int MAX_ANSWER_BYTES = 1 << 20;

    private final Context context;
    private final TokenVault vault;
    private final Set<String> shown = new HashSet<>();
    private ScheduledExecutorService executor;
    private volatile String baseUrl = "";

    NotificationSync(Context context, TokenVault vault) {
        this.context = context;
        this.vault = vault;
    }

    synchronized void configure(String baseUrl, String refreshToken) {
        this.baseUrl = baseUrl.endsWith("/") ? baseUrl.substring(0, baseUrl.length() - 1) : baseUrl;
        vault.put(refreshToken);
        if (executor == null) {
            executor = Executors.newSingleThreadScheduledExecutor();
            executor.scheduleWithFixedDelay(this::syncOnce, PERIOD_MINUTES, PERIOD_MINUTES,
                                            TimeUnit.MINUTES);
        }
    }

    synchronized void clear() {
        if (executor != null) executor.shutdownNow();
        executor = null;
        baseUrl = "";
        vault.clear();
        shown.clear();
    }

    // One round: refresh, then fetch and show. Runs on the sync's own thread (the desktop tests
    // call it directly).
    void syncOnce() {
        String token = vault.get();
        String base = baseUrl;
        if (token.isEmpty() || base.isEmpty()) return;
        try {
            JSONObject refreshed = new JSONObject(
                send("POST", base + "/auth/token/refresh/", null,
                     new JSONObject().put("refresh", token).toString()));
            String rotated = text(refreshed, "refresh");
            synchronized (this) {
                // Signed out, or handed a newer token meanwhile: this answer is stale.
                if (!token.equals(vault.get())) return;
                if (!rotated.isEmpty()) vault.put(rotated);
            }
            String access = text(refreshed, "access");
            if (!access.isEmpty()) show(send("GET", base + "/notifications/", access, null));
        } catch (IOException | JSONException e) {
            Log.w(TAG, "Notification sync failed", e);
        }
    }

    private void show(String answer) throws JSONException {
        String text = answer.trim();
        JSONArray list = text.startsWith("[") ? new JSONArray(text)
                                               : new JSONObject(text).optJSONArray("results");
        NotificationManager manager = context.getSystemService(NotificationManager.class);
        if (list == null || manager == null) return;
        if (context.checkSelfPermission(Manifest.permission.POST_NOTIFICATIONS)
            != PackageManager.PERMISSION_GRANTED)
            return;
        manager.createNotificationChannel(new NotificationChannel(
            CHANNEL, "Account notifications", NotificationManager.IMPORTANCE_DEFAULT));
        for (int i = 0; i < list.length(); i++) {
            JSONObject item = list.optJSONObject(i);
            if (item == null) continue;
            Object rawId = item.opt("id");
            String id = rawId == null || rawId == JSONObject.NULL ? "" : String.valueOf(rawId);
            boolean unread = text(item, "read_at").isEmpty();
            if (id.isEmpty() || !unread || !shown.add(id)) continue;
            manager.notify(id.hashCode(),
                           new Notification.Builder(context, CHANNEL)
                               .setContentTitle(textOr(item, "title", "Notification"))
                               .setContentText(text(item, "body"))
                               .setSmallIcon(android.R.drawable.stat_notify_sync)
                               .setAutoCancel(true)
                               .build());
        }
    }

    // The app's own notices (a machine due for service): a tag of their own, so they never
    // replace an account notification and a later notice under the same tag replaces this one.
    void post(String tag, String title, String body) {
        NotificationManager manager = context.getSystemService(NotificationManager.class);
        if (manager == null
            || context.checkSelfPermission(Manifest.permission.POST_NOTIFICATIONS)
                   != PackageManager.PERMISSION_GRANTED)
            return;
        manager.createNotificationChannel(new NotificationChannel(
            APP_CHANNEL, "Machine service", NotificationManager.IMPORTANCE_DEFAULT));
        manager.notify(tag, 0,
                       new Notification.Builder(context, APP_CHANNEL)
                           .setContentTitle(title)
                           .setContentText(body)
                           .setSmallIcon(android.R.drawable.stat_sys_warning)
                           .setAutoCancel(true)
                           .build());
    }

    // org.json turns a null into the text "null"; only a string is taken as text here.
    private static String text(JSONObject object, String key) {
        return textOr(object, key, "");
    }

    private static String textOr(JSONObject object, String key, String fallback) {
        Object value = object.opt(key);
        return value instanceof String ? (String) value : fallback;
    }

    private static String send(String method, String url, String bearer, String body)
        throws IOException {
        HttpURLConnection connection = (HttpURLConnection) new URL(url).openConnection();
        try {
            connection.setRequestMethod(method);
            connection.setConnectTimeout(TIMEOUT_MS);
            connection.setReadTimeout(TIMEOUT_MS);
            // The token must not follow a redirect to another host.
            connection.setInstanceFollowRedirects(false);
            connection.setRequestProperty("Accept", "application/json");
            if (bearer != null) connection.setRequestProperty("Authorization", "Bearer " + bearer);
            if (body != null) {
                connection.setDoOutput(true);
                connection.setRequestProperty("Content-Type", "application/json");
                try (OutputStream out = connection.getOutputStream()) {
                    out.write(body.getBytes(StandardCharsets.UTF_8));
                }
            }
            int status = connection.getResponseCode();
            if (status < 200 || status >= 300) throw new IOException(method + " " + url + ": " + status);
            try (InputStream in = connection.getInputStream()) {
                ByteArrayOutputStream bytes = new ByteArrayOutputStream();
                byte[] chunk = new byte[8192];
                for (int n; (n = in.read(chunk)) > 0;) {
                    if (bytes.size() + n > MAX_ANSWER_BYTES) throw new IOException("answer too large");
                    bytes.write(chunk, 0, n);
                }
                return new String(bytes.toByteArray(), StandardCharsets.UTF_8);
            }
        } finally {
            connection.disconnect();
        }
    }
}
