package android.content;

import android.net.Uri;
import android.os.Parcelable;
import java.util.HashMap;
import java.util.Map;

public class Intent implements Parcelable {
    public static final String ACTION_SEND = "android.intent.action.SEND";
    public static final String ACTION_VIEW = "android.intent.action.VIEW";
    public static final String ACTION_GET_CONTENT = "android.intent.action.GET_CONTENT";
    public static final String ACTION_CHOOSER = "android.intent.action.CHOOSER";
    public static final String ACTION_OPEN_DOCUMENT = "android.intent.action.OPEN_DOCUMENT";
    public static final String EXTRA_STREAM = "android.intent.extra.STREAM";
    public static final String EXTRA_MIME_TYPES = "android.intent.extra.MIME_TYPES";
    public static final String EXTRA_TITLE = "android.intent.extra.TITLE";
    public static final int FLAG_GRANT_READ_URI_PERMISSION = 0x00000001;
    public static final String EXTRA_SUBJECT = "android.intent.extra.SUBJECT";
    public static final String EXTRA_TEXT = "android.intent.extra.TEXT";
    public static final String EXTRA_INTENT = "android.intent.extra.INTENT";
    public static final String CATEGORY_OPENABLE = "android.intent.category.OPENABLE";

    private String action;
    private String type;
    private Uri data;
    private int flags;
    private ClipData clip;
    private final Map<String, Object> extras = new HashMap<>();

    public Intent() {}
    public Intent(String action) { this.action = action; }
    public Intent(String action, Uri data) { this.action = action; this.data = data; }
    public Intent(Context context, Class<?> component) {}

    public String getAction() { return action; }
    public Uri getData() { return data; }
    public Intent setType(String type) { this.type = type; return this; }
    public String getType() { return type; }
    public Intent addCategory(String category) { return this; }
    public Intent putExtra(String key, String value) { extras.put(key, value); return this; }
    public Intent putExtra(String key, Parcelable value) { extras.put(key, value); return this; }
    public Intent putExtra(String key, CharSequence value) { extras.put(key, value); return this; }
    public Intent putExtra(String key, String[] value) { extras.put(key, value); return this; }
    public String[] getStringArrayExtra(String key) {
        Object value = extras.get(key);
        return value instanceof String[] ? (String[]) value : null;
    }
    public Intent addFlags(int flags) { this.flags |= flags; return this; }
    public int getFlags() { return flags; }
    public void setClipData(ClipData clip) { this.clip = clip; }
    public ClipData getClipData() { return clip; }
    public String getStringExtra(String key) {
        Object value = extras.get(key);
        return value instanceof String ? (String) value : null;
    }

    @SuppressWarnings("unchecked")
    public <T> T getParcelableExtra(String key) { return (T) extras.get(key); }

    public static Intent createChooser(Intent target, CharSequence title) {
        Intent chooser = new Intent(ACTION_CHOOSER);
        chooser.putExtra(EXTRA_INTENT, target);
        if (title != null) chooser.putExtra(EXTRA_TITLE, title);
        return chooser;
    }
}
