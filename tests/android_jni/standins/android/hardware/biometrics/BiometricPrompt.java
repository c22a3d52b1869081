package android.hardware.biometrics;

import android.content.Context;
import android.os.CancellationSignal;
import java.util.concurrent.Executor;

// Desktop stand-in: the last prompt shown, which the test answers.
public class BiometricPrompt {
    public static volatile BiometricPrompt shown;
    public final CharSequence title, subtitle;
    public volatile AuthenticationCallback callback;
    public volatile Executor executor;

    private BiometricPrompt(CharSequence title, CharSequence subtitle) {
        this.title = title;
        this.subtitle = subtitle;
    }

    public void authenticate(CancellationSignal cancel, Executor executor,
                             AuthenticationCallback callback) {
        this.executor = executor;
        this.callback = callback;
        shown = this;
    }

    public abstract static class AuthenticationCallback {
        public void onAuthenticationError(int code, CharSequence message) {}
        public void onAuthenticationSucceeded(AuthenticationResult result) {}
        public void onAuthenticationFailed() {}
    }

    public static class AuthenticationResult {}

    public static class Builder {
        private CharSequence title = "", subtitle = "";
        public Builder(Context context) {}
        public Builder setTitle(CharSequence t) { title = t; return this; }
        public Builder setSubtitle(CharSequence s) { subtitle = s; return this; }
        public Builder setAllowedAuthenticators(int authenticators) { return this; }
        public BiometricPrompt build() { return new BiometricPrompt(title, subtitle); }
    }
}
