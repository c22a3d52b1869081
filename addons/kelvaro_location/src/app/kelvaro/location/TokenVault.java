package app.kelvaro.location;

import android.content.Context;
import android.content.SharedPreferences;
import android.security.keystore.KeyGenParameterSpec;
import android.security.keystore.KeyProperties;
import android.util.Base64;
import android.util.Log;
import java.nio.charset.StandardCharsets;
import java.security.GeneralSecurityException;
import java.security.KeyStore;
import javax.crypto.Cipher;
import javax.crypto.KeyGenerator;
import javax.crypto.SecretKey;
import javax.crypto.spec.GCMParameterSpec;

// The account's refresh token for the background sync, sealed with an AES key that never
// leaves the Android keystore. Where the keystore cannot be used the token lives in memory for
// this run only: never in the clear on disk.
final class TokenVault {
    private static final String TAG = "KelvaroLocation";
    private static final String KEYSTORE = "AndroidKeyStore";
    private static final String KEY_ALIAS = "kelvaro_notification_sync";
    private static final String PREFS = "kelvaro_notification_sync";
    private static final String SEALED = "sealed_refresh_token";
    private static final int GCM_TAG_BITS = 128;

    private final SharedPreferences prefs;
    private String token = "";
    private boolean loaded;

    TokenVault(Context context) {
        prefs = context.getSharedPreferences(PREFS, Context.MODE_PRIVATE);
    }

    synchronized String get() {
        if (!loaded) {
            loaded = true;
            token = unseal(prefs.getString(SEALED, ""));
        }
        return token;
    }

    synchronized void put(String newToken) {
        loaded = true;
        token = newToken == null ? "" : newToken;
        String sealed = token.isEmpty() ? "" : seal(token);
        if (sealed.isEmpty()) {
            prefs.edit().remove(SEALED).apply();
        } else {
            prefs.edit().putString(SEALED, sealed).apply();
        }
    }

    synchronized void clear() { put(""); }

    private static SecretKey key() throws GeneralSecurityException, java.io.IOException {
        KeyStore store = KeyStore.getInstance(KEYSTORE);
        store.load(null);
        KeyStore.Entry entry = store.getEntry(KEY_ALIAS, null);
        if (entry instanceof KeyStore.SecretKeyEntry)
            return ((KeyStore.SecretKeyEntry) entry).getSecretKey();
        KeyGenerator generator = KeyGenerator.getInstance(KeyProperties.KEY_ALGORITHM_AES, KEYSTORE);
        generator.init(new KeyGenParameterSpec.Builder(
                               KEY_ALIAS, KeyProperties.PURPOSE_ENCRYPT | KeyProperties.PURPOSE_DECRYPT)
                           .setBlockModes(KeyProperties.BLOCK_MODE_GCM)
                           .setEncryptionPaddings(KeyProperties.ENCRYPTION_PADDING_NONE)
                           .setKeySize(256)
                           .build());
        return generator.generateKey();
    }

    // "iv:ciphertext" in Base64, or "" when the keystore refuses.
    private static String seal(String plain) {
        try {
            Cipher cipher = Cipher.getInstance("AES/GCM/NoPadding");
            cipher.init(Cipher.ENCRYPT_MODE, key());
            byte[] sealed = cipher.doFinal(plain.getBytes(StandardCharsets.UTF_8));
            return Base64.encodeToString(cipher.getIV(), Base64.NO_WRAP) + ":"
                + Base64.encodeToString(sealed, Base64.NO_WRAP);
        } catch (GeneralSecurityException | java.io.IOException e) {
            Log.w(TAG, "Refresh token kept in memory only: the keystore is not available", e);
            return "";
        }
    }

    private static String unseal(String sealed) {
        int colon = sealed.indexOf(':');
        if (colon <= 0) return "";
        try {
            byte[] iv = Base64.decode(sealed.substring(0, colon), Base64.NO_WRAP);
            byte[] data = Base64.decode(sealed.substring(colon + 1), Base64.NO_WRAP);
            Cipher cipher = Cipher.getInstance("AES/GCM/NoPadding");
            cipher.init(Cipher.DECRYPT_MODE, key(), new GCMParameterSpec(GCM_TAG_BITS, iv));
            return new String(cipher.doFinal(data), StandardCharsets.UTF_8);
        } catch (GeneralSecurityException | java.io.IOException | IllegalArgumentException e) {
            // A key lost with a restored backup or a reset lock screen: the token is gone, and
            // the app hands over a fresh one at its next sign-in or refresh.
            Log.w(TAG, "Stored refresh token could not be opened", e);
            return "";
        }
    }
}
