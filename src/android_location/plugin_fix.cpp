/*
 * Gives a fix the two shapes its receivers read, signal arguments and JSON text: a quantity the
 * fix lacks becomes NaN in the first, whose parameters are plain doubles, and null in the second.
 */
#include "android_location/plugin_fix.h"

#include <limits>

#include "android_location/kelvaro_location.h"
#include "core/json.h"

namespace kelvaro {

namespace {

double or_nan(const std::optional<double>& v) {
    return v ? *v : std::numeric_limits<double>::quiet_NaN();
}
// JSON has no way to write NaN, so the text cannot share `or_nan` with the signal.
Value or_null(const std::optional<double>& v) {
    return v ? Value(*v) : Value(nullptr);
}

}  // namespace

void deliver_fix(KelvaroLocation& plugin, const PluginFix& fix) {
    emit plugin.location_updated(fix.id, fix.latitude, fix.longitude, or_nan(fix.altitude_m),
                                 or_nan(fix.speed_mps), or_nan(fix.accuracy_m), fix.time_ms);
}

QString buffered_fixes_text(const QList<PluginFix>& fixes) {
    if (fixes.isEmpty()) return QStringLiteral("[]");
    List list;
    for (const PluginFix& fix : fixes) {
        // These keys are the ones NativeLocation also fills in for a positioning source; both
        // forms must keep the same spelling.
        list.append(Map{{QStringLiteral("id"), fix.id},
                        {QStringLiteral("latitude"), fix.latitude},
                        {QStringLiteral("longitude"), fix.longitude},
                        {QStringLiteral("altitude_m"), or_null(fix.altitude_m)},
                        {QStringLiteral("speed_mps"), or_null(fix.speed_mps)},
                        {QStringLiteral("accuracy_m"), or_null(fix.accuracy_m)},
                        {QStringLiteral("recorded_at_ms"), fix.time_ms}});
    }
    return QString::fromUtf8(to_json(list));
}

}  // namespace kelvaro
