#pragma once
// One fix as the plugin hands it over, for the devices that stand in for the phone's plugin
// (the GPX replay, the simulated device): how it leaves by `location_updated` and how it reads
// in the text of `drainBufferedLocations`.

#include <QList>
#include <QString>
#include <optional>

namespace kelvaro {

class KelvaroLocation;

// A quantity the fix lacks is nullopt.
struct PluginFix {
    QString id;
    double latitude = 0.0;
    double longitude = 0.0;
    std::optional<double> altitude_m;
    std::optional<double> speed_mps;
    std::optional<double> accuracy_m;
    qint64 time_ms = 0;  // Unix milliseconds; 0 when the fix carries no time
};

// Emits `fix` through `plugin`'s `location_updated`, missing quantities as NaN.
void deliver_fix(KelvaroLocation& plugin, const PluginFix& fix);
// The JSON array `drainBufferedLocations` answers for `fixes` ("[]" for none).
QString buffered_fixes_text(const QList<PluginFix>& fixes);

}  // namespace kelvaro
