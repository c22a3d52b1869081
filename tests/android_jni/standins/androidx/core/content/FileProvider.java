package androidx.core.content;

import android.content.Context;
import android.net.Uri;
import java.io.File;
import java.io.IOException;

// Desktop stand-in for the one root the app's provider serves (cache-path "exports/"): a file
// outside it is refused as the real provider refuses it.
public class FileProvider {
    public static Uri getUriForFile(Context context, String authority, File file) {
        try {
            String root = new File(context.getCacheDir(), "exports").getCanonicalPath() + File.separator;
            String path = file.getCanonicalPath();
            if (!path.startsWith(root))
                throw new IllegalArgumentException("Failed to find configured root that contains " + path);
            return Uri.parse("content://" + authority + "/exports/" + path.substring(root.length()));
        } catch (IOException e) {
            throw new IllegalArgumentException("Failed to resolve canonical path for " + file);
        }
    }
}
