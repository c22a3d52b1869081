package android.location;

import android.os.Looper;

// Desktop stand-in: one provider, a scriptable last known fix, and a listener the test can
// feed from any thread.
public class LocationManager {
    public static final String GPS_PROVIDER = "gps";

    public volatile Location lastKnown;
    public volatile String lastKnownFailure;
    public volatile LocationListener listener;
    public volatile long minTimeMs;
    public volatile float minDistanceM;

    public Location getLastKnownLocation(String provider) {
        if (lastKnownFailure != null) throw new SecurityException(lastKnownFailure);
        return GPS_PROVIDER.equals(provider) ? lastKnown : null;
    }

    public void requestLocationUpdates(String provider, long minTimeMs, float minDistanceM,
                                       LocationListener listener, Looper looper) {
        if (!GPS_PROVIDER.equals(provider)) throw new IllegalArgumentException(provider);
        this.minTimeMs = minTimeMs;
        this.minDistanceM = minDistanceM;
        this.listener = listener;
    }

    public void removeUpdates(LocationListener listener) {
        if (this.listener == listener) this.listener = null;
    }
}
