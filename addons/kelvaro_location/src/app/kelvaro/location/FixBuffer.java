package app.kelvaro.location;

import java.util.ArrayDeque;

// Fixes that could not be handed to the app as they came (no native peer yet, or the app in
// the background), held until the app drains them as JSON text.
final class FixBuffer {
    static final class Fix {
        final String id;
        final double latitude, longitude, altitudeM, speedMps, accuracyM;  // NaN when lacking
        final long timeMs;

        Fix(String id, double latitude, double longitude, double altitudeM, double speedMps,
            double accuracyM, long timeMs) {
            this.id = id;
            this.latitude = latitude;
            this.longitude = longitude;
            this.altitudeM = altitudeM;
            this.speedMps = speedMps;
            this.accuracyM = accuracyM;
            this.timeMs = timeMs;
        }
    }

    private final int capacity;
    private final ArrayDeque<Fix> fixes = new ArrayDeque<>();

    FixBuffer(int capacity) { this.capacity = capacity; }

    // The oldest fix gives way: a ride left in the background for hours keeps its latest track.
    synchronized void add(Fix fix) {
        if (fixes.size() == capacity) fixes.removeFirst();
        fixes.addLast(fix);
    }

    synchronized int size() { return fixes.size(); }

    // "[]" when empty; every fix handed out once.
    synchronized String drainAsJson() {
        StringBuilder out = new StringBuilder(64 + fixes.size() * 160).append('[');
        boolean first = true;
        for (Fix fix : fixes) {
            if (!first) out.append(',');
            first = false;
            out.append("{\"id\":");
            appendString(out, fix.id);
            out.append(",\"latitude\":");
            appendNumber(out, fix.latitude);
            out.append(",\"longitude\":");
            appendNumber(out, fix.longitude);
            out.append(",\"altitude_m\":");
            appendNumber(out, fix.altitudeM);
            out.append(",\"speed_mps\":");
            appendNumber(out, fix.speedMps);
            out.append(",\"accuracy_m\":");
            appendNumber(out, fix.accuracyM);
            out.append(",\"recorded_at_ms\":").append(fix.timeMs).append('}');
        }
        fixes.clear();
        return out.append(']').toString();
    }

    private static void appendNumber(StringBuilder out, double value) {
        if (Double.isNaN(value) || Double.isInfinite(value)) {
            out.append("null");
        } else {
            out.append(Double.toString(value));
        }
    }

    static void appendString(StringBuilder out, String text) {
        out.append('"');
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            switch (c) {
                case '"': out.append("\\\""); break;
                case '\\': out.append("\\\\"); break;
                case '\n': out.append("\\n"); break;
                case '\r': out.append("\\r"); break;
                case '\t': out.append("\\t"); break;
                default:
                    if (c < 0x20) {
                        out.append(String.format("\\u%04x", (int) c));
                    } else {
                        out.append(c);
                    }
            }
        }
        out.append('"');
    }
}
