package android.content;

import android.database.Cursor;
import android.net.Uri;
import android.provider.OpenableColumns;
import java.io.FileInputStream;
import java.io.FileNotFoundException;
import java.io.InputStream;
import java.util.HashMap;
import java.util.Map;

// Desktop stand-in: content URIs are file paths; a document's display name is whatever the
// test registered for its path, and a path in `denied` raises as a revoked grant does.
public final class ContentResolver {
    public static final Map<String, String> displayNames = new HashMap<>();
    public static String denied;

    public InputStream openInputStream(Uri uri) throws FileNotFoundException {
        if (uri.getPath().equals(denied)) throw new SecurityException("Permission Denial: " + uri);
        return new FileInputStream(uri.getPath());
    }

    public String getType(Uri uri) {
        String path = uri.getPath();
        if (path.endsWith(".png")) return "image/png";
        if (path.endsWith(".jpg") || path.endsWith(".jpeg")) return "image/jpeg";
        return null;
    }

    public Cursor query(Uri uri, String[] projection, String selection, String[] selectionArgs,
                        String sortOrder) {
        String name = displayNames.get(uri.getPath());
        if (name == null) return null;
        return new Cursor() {
            @Override public boolean moveToFirst() { return true; }
            @Override public int getColumnIndex(String column) {
                return OpenableColumns.DISPLAY_NAME.equals(column) ? 0 : -1;
            }
            @Override public String getString(int column) { return column == 0 ? name : null; }
            @Override public void close() {}
        };
    }
}
