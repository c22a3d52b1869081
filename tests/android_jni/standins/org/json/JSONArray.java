package org.json;

// Desktop stand-in for compiling only (see JSONObject).
public class JSONArray {
    public JSONArray(String text) throws JSONException {
        throw new JSONException("org.json is not available on the desktop");
    }
    public int length() { return 0; }
    public JSONObject optJSONObject(int index) { return null; }
}
