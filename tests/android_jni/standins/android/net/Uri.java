package android.net;

public final class Uri {
    private final String text;
    private Uri(String text) { this.text = text; }
    public static Uri parse(String text) { return new Uri(text); }
    public String getPath() {
        int scheme = text.indexOf("://");
        return scheme < 0 ? text : text.substring(scheme + 2);
    }
    public String getLastPathSegment() {
        String path = getPath();
        return path.substring(path.lastIndexOf('/') + 1);
    }
    @Override public String toString() { return text; }
}
