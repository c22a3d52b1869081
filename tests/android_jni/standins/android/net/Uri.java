package android.net;

import android.os.Parcelable;

public final class Uri implements Parcelable {
    private final String text;
    private Uri(String text) { this.text = text; }
    public static Uri parse(String text) { return new Uri(text); }
    public String getPath() {
        int scheme = text.indexOf("://");
        if (scheme < 0) return text;
        int path = text.indexOf('/', scheme + 3);
        return path < 0 ? "" : text.substring(path);
    }
    public String getLastPathSegment() {
        String path = getPath();
        return path.substring(path.lastIndexOf('/') + 1);
    }
    @Override public String toString() { return text; }
}
