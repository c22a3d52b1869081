package android.location;

// Desktop stand-in with the real getters; `raiseFrom` makes the named getter throw.
public class Location {
    public static volatile String raiseFrom;
    public static volatile String raiseMessage = "java.lang.SecurityException: denied";

    private final String provider;
    private double latitude, longitude, altitude;
    private float speed, accuracy;
    private boolean hasAltitude, hasSpeed, hasAccuracy;
    private long time, elapsedRealtimeNanos;

    public Location(String provider) { this.provider = provider; }

    private static void check(String getter) {
        if (getter.equals(raiseFrom)) throw new SecurityException(raiseMessage);
    }

    public String getProvider() { return provider; }
    public double getLatitude() { check("getLatitude"); return latitude; }
    public double getLongitude() { check("getLongitude"); return longitude; }
    public boolean hasAltitude() { check("hasAltitude"); return hasAltitude; }
    public double getAltitude() { check("getAltitude"); return altitude; }
    public boolean hasSpeed() { check("hasSpeed"); return hasSpeed; }
    public float getSpeed() { check("getSpeed"); return speed; }
    public boolean hasAccuracy() { check("hasAccuracy"); return hasAccuracy; }
    public float getAccuracy() { check("getAccuracy"); return accuracy; }
    public long getTime() { check("getTime"); return time; }
    public long getElapsedRealtimeNanos() {
        check("getElapsedRealtimeNanos");
        return elapsedRealtimeNanos;
    }

    public void setLatitude(double v) { latitude = v; }
    public void setLongitude(double v) { longitude = v; }
    public void setAltitude(double v) { altitude = v; hasAltitude = true; }
    public void setSpeed(float v) { speed = v; hasSpeed = true; }
    public void setAccuracy(float v) { accuracy = v; hasAccuracy = true; }
    public void setTime(long v) { time = v; }
    public void setElapsedRealtimeNanos(long v) { elapsedRealtimeNanos = v; }
}
