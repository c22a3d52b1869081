package org.json;

// Desktop stand-in: a strict reader of one JSON text.
public class JSONTokener {
    private final String text;
    private int at;

    public JSONTokener(String text) { this.text = text == null ? "" : text; }

    Object readWhole() throws JSONException {
        Object value = nextValue();
        skipSpace();
        if (at != text.length()) throw error("trailing text");
        return value;
    }

    public Object nextValue() throws JSONException {
        skipSpace();
        if (at >= text.length()) throw error("end of text");
        char c = text.charAt(at);
        if (c == '{') return readObject();
        if (c == '[') return readArray();
        if (c == '"') return readString();
        if (text.startsWith("true", at)) { at += 4; return Boolean.TRUE; }
        if (text.startsWith("false", at)) { at += 5; return Boolean.FALSE; }
        if (text.startsWith("null", at)) { at += 4; return JSONObject.NULL; }
        return readNumber();
    }

    private JSONObject readObject() throws JSONException {
        JSONObject object = new JSONObject();
        at++;
        skipSpace();
        if (peek() == '}') { at++; return object; }
        while (true) {
            skipSpace();
            if (peek() != '"') throw error("key expected");
            String key = readString();
            skipSpace();
            if (next() != ':') throw error("':' expected");
            object.values.put(key, nextValue());
            skipSpace();
            char c = next();
            if (c == '}') return object;
            if (c != ',') throw error("',' or '}' expected");
        }
    }

    private JSONArray readArray() throws JSONException {
        JSONArray array = new JSONArray();
        at++;
        skipSpace();
        if (peek() == ']') { at++; return array; }
        while (true) {
            array.values.add(nextValue());
            skipSpace();
            char c = next();
            if (c == ']') return array;
            if (c != ',') throw error("',' or ']' expected");
        }
    }

    private String readString() throws JSONException {
        StringBuilder out = new StringBuilder();
        at++;
        while (true) {
            char c = next();
            if (c == '"') return out.toString();
            if (c != '\\') { out.append(c); continue; }
            char e = next();
            switch (e) {
                case 'n': out.append('\n'); break;
                case 't': out.append('\t'); break;
                case 'r': out.append('\r'); break;
                case 'b': out.append('\b'); break;
                case 'f': out.append('\f'); break;
                case 'u':
                    if (at + 4 > text.length()) throw error("bad escape");
                    try {
                        out.append((char) Integer.parseInt(text.substring(at, at + 4), 16));
                    } catch (NumberFormatException bad) {
                        throw error("bad escape");
                    }
                    at += 4;
                    break;
                default: out.append(e);
            }
        }
    }

    private Object readNumber() throws JSONException {
        int start = at;
        while (at < text.length() && "+-0123456789.eE".indexOf(text.charAt(at)) >= 0) at++;
        String number = text.substring(start, at);
        try {
            if (number.matches("-?\\d+")) {
                long value = Long.parseLong(number);
                return value == (int) value ? (Object) (int) value : (Object) value;
            }
            return Double.parseDouble(number);
        } catch (NumberFormatException bad) {
            throw error("bad value");
        }
    }

    private void skipSpace() {
        while (at < text.length() && Character.isWhitespace(text.charAt(at))) at++;
    }

    private char peek() { return at < text.length() ? text.charAt(at) : '\0'; }

    private char next() throws JSONException {
        if (at >= text.length()) throw error("end of text");
        return text.charAt(at++);
    }

    private JSONException error(String what) { return new JSONException(what + " at " + at); }
}
