package android.content;

import java.util.HashMap;
import java.util.Map;

// Desktop stand-in: one in-memory map per name.
public final class SharedPreferences {
    private static final Map<String, SharedPreferences> all = new HashMap<>();
    private final Map<String, String> values = new HashMap<>();

    static synchronized SharedPreferences named(String name) {
        return all.computeIfAbsent(name, n -> new SharedPreferences());
    }

    public synchronized String getString(String key, String fallback) {
        return values.getOrDefault(key, fallback);
    }

    public Editor edit() { return new Editor(this); }

    public static final class Editor {
        private final SharedPreferences owner;
        private final Map<String, String> changes = new HashMap<>();
        private boolean clear;

        Editor(SharedPreferences owner) { this.owner = owner; }

        public Editor putString(String key, String value) { changes.put(key, value); return this; }
        public Editor remove(String key) { changes.put(key, null); return this; }
        public Editor clear() { clear = true; return this; }

        public void apply() {
            synchronized (owner) {
                if (clear) owner.values.clear();
                for (Map.Entry<String, String> e : changes.entrySet()) {
                    if (e.getValue() == null) owner.values.remove(e.getKey());
                    else owner.values.put(e.getKey(), e.getValue());
                }
            }
        }
    }
}
