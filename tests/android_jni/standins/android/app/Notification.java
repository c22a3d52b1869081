package android.app;

import android.content.Context;

public final class Notification {
    public static final class Builder {
        public Builder(Context context, String channelId) {}
        public Builder setContentTitle(CharSequence title) { return this; }
        public Builder setContentText(CharSequence text) { return this; }
        public Builder setSmallIcon(int icon) { return this; }
        public Builder setOngoing(boolean ongoing) { return this; }
        public Builder setAutoCancel(boolean cancel) { return this; }
        public Notification build() { return new Notification(); }
    }
}
