package android.hardware.biometrics;

public class BiometricManager {
    public static final int BIOMETRIC_SUCCESS = 0;
    public static final int BIOMETRIC_ERROR_NONE_ENROLLED = 11;
    public volatile int answer = BIOMETRIC_ERROR_NONE_ENROLLED;

    public static final class Authenticators {
        public static final int BIOMETRIC_STRONG = 0x000F;
        public static final int DEVICE_CREDENTIAL = 0x8000;
    }

    public int canAuthenticate(int authenticators) { return answer; }
}
