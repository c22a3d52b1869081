package android.app;

import java.util.ArrayList;
import java.util.List;

public class NotificationManager {
    public static final int IMPORTANCE_LOW = 2;
    public static final int IMPORTANCE_DEFAULT = 3;
    public final List<Integer> shown = new ArrayList<>();

    public void createNotificationChannel(NotificationChannel channel) {}
    public synchronized void notify(int id, Notification notification) { shown.add(id); }
    public final List<String> tagged = new ArrayList<>();
    public synchronized void notify(String tag, int id, Notification notification) {
        tagged.add(tag);
    }
}
