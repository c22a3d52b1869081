package android.os;

public final class Looper {
    private static final Looper main = new Looper();
    public static Looper getMainLooper() { return main; }
    // The desktop has no Android main thread: work runs where it is posted.
    public void post(Runnable r) { r.run(); }
}
