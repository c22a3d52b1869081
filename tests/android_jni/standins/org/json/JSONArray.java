package org.json;

import java.util.ArrayList;
import java.util.List;

// Desktop stand-in (see JSONObject).
public class JSONArray {
    final List<Object> values = new ArrayList<>();

    JSONArray() {}

    public JSONArray(String text) throws JSONException {
        Object value = new JSONTokener(text).readWhole();
        if (!(value instanceof JSONArray)) throw new JSONException("not a JSON array");
        values.addAll(((JSONArray) value).values);
    }

    public int length() { return values.size(); }

    public Object opt(int index) { return index >= 0 && index < values.size() ? values.get(index) : null; }

    public JSONObject optJSONObject(int index) {
        Object value = opt(index);
        return value instanceof JSONObject ? (JSONObject) value : null;
    }

    @Override
    public String toString() {
        StringBuilder out = new StringBuilder("[");
        for (Object value : values) {
            if (out.length() > 1) out.append(',');
            JSONObject.write(out, value);
        }
        return out.append(']').toString();
    }
}
