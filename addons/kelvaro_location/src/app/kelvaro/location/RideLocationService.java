package app.kelvaro.location;

import android.app.Notification;
import android.app.NotificationChannel;
import android.app.NotificationManager;
import android.app.Service;
import android.content.Context;
import android.content.Intent;
import android.content.pm.ServiceInfo;
import android.os.IBinder;

// Keeps the process, and with it the location updates, alive while a ride is recorded with the
// screen off or another app in front. Its ongoing notification tells the rider why.
public final class RideLocationService extends Service {
    static final String CHANNEL = "kelvaro_ride";
    static final int NOTIFICATION_ID = 7001;

    static void start(Context context) {
        context.startForegroundService(new Intent(context, RideLocationService.class));
    }

    static void stop(Context context) {
        context.stopService(new Intent(context, RideLocationService.class));
    }

    @Override
    public int onStartCommand(Intent intent, int flags, int startId) {
        NotificationManager manager = getSystemService(NotificationManager.class);
        if (manager != null) {
            manager.createNotificationChannel(new NotificationChannel(
                CHANNEL, "Ride recording", NotificationManager.IMPORTANCE_LOW));
        }
        Notification notification = new Notification.Builder(this, CHANNEL)
                                        .setContentTitle("Recording your ride")
                                        .setContentText("Kelvaro keeps your track while the screen is off.")
                                        .setSmallIcon(android.R.drawable.ic_menu_mylocation)
                                        .setOngoing(true)
                                        .build();
        startForeground(NOTIFICATION_ID, notification, ServiceInfo.FOREGROUND_SERVICE_TYPE_LOCATION);
        return START_STICKY;
    }

    @Override
    public IBinder onBind(Intent intent) {
        return null;
    }
}
