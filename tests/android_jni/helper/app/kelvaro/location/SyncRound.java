package app.kelvaro.location;

// Runs one notification-sync round now, on a thread of its own as the plugin's scheduler would,
// so the test's loop can serve the loopback service meanwhile.
public final class SyncRound {
    public static Thread start(KelvaroLocation plugin) {
        Thread round = new Thread(() -> plugin.notificationSync().syncOnce(), "notification-sync");
        round.start();
        return round;
    }
}
