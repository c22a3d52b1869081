package org.json;

// Desktop stand-in for compiling only: the notification sync that reads service answers with it
// is not run in the desktop JVM.
public class JSONObject {
    public JSONObject() {}
    public JSONObject(String text) throws JSONException {
        throw new JSONException("org.json is not available on the desktop");
    }
    public JSONObject put(String key, Object value) throws JSONException { return this; }
    public String optString(String key, String fallback) { return fallback; }
    public Object opt(String key) { return null; }
    public JSONArray optJSONArray(String key) { return null; }
    public boolean isNull(String key) { return true; }
    @Override public String toString() { return "{}"; }
}
