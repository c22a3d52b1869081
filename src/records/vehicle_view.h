#pragma once
// VehicleView: one machine of the garage, as the account answers it (under "vehicles" of the
// service's answer) or as the phone keeps it (the store's "vehicles", with "_local" set). A view
// holds the vehicle's map itself (a shared handle, no copy).
//
// The service and older phone records name two figures and the type differently; a view reads
// either: "vehicle_type" or "type", "mileage" or "miles", "engine_hours" or "hours". Every
// figure reads as text, whatever type it was stored with ("" when it is missing or null).

#include <QString>

#include "core/value.h"

namespace kelvaro {

class VehicleView {
public:
    explicit VehicleView(Map vehicle) : vehicle_(std::move(vehicle)) {}

    const Map& map() const { return vehicle_; }
    QString id() const { return shown(u"id"); }
    QString client_id() const { return shown(u"client_id"); }
    // Kept on the phone (not yet, or never, the account's).
    bool on_phone() const { return vehicle_.boolean(u"_local"); }

    // "UTV", "SIDE_BY_SIDE", ...; "" when the record names none.
    QString type() const { return first_of(u"vehicle_type", u"type"); }
    // `type()` as the garage shows it, underscores as spaces; `fallback` when there is none.
    QString type_label(const QString& fallback) const;
    QString year() const { return shown(u"year"); }
    QString make() const { return shown(u"make"); }
    QString model() const { return shown(u"model"); }
    QString nickname() const { return shown(u"nickname"); }
    QString mileage() const { return first_of(u"mileage", u"miles"); }
    QString engine_hours() const { return first_of(u"engine_hours", u"hours"); }
    QString modifications() const { return shown(u"modifications"); }
    QString notes() const { return shown(u"notes"); }

private:
    QString shown(QStringView key) const;
    QString first_of(QStringView key, QStringView older_key) const;

    Map vehicle_;
};

}  // namespace kelvaro
