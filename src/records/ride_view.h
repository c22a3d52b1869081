#pragma once
// RideView: one ride as the store keeps it under "rides" and the screens show it. A view holds
// the ride's map itself (a shared handle, no copy): what it sets is in the store's document.
//
// Keys: "id" (the phone's id, text), "name", "started_at" (text), "distance_m", "duration_s"
// (moving time), "paused_s", "max_speed_mps", "elevation_gain_m" (reals, 0 when missing), "points"
// (`PointView` maps), "waypoints" (the marks: "kind", "description", ...), "vehicle_id" and
// "machine_share" (see machine_share.h).

#include <QString>

#include "core/value.h"

namespace kelvaro {

class RideView {
public:
    explicit RideView(Map ride) : ride_(std::move(ride)) {}

    // What a ride without a name is called.
    static inline const QString kDefaultName = QStringLiteral("Trail Ride");

    const Map& map() const { return ride_; }
    QString id() const { return ride_.value(u"id").as_text(); }
    // The trimmed name; `kDefaultName` when it is blank.
    QString name() const;
    QString started_at() const { return ride_.text(u"started_at"); }
    double distance_m() const { return ride_.real(u"distance_m"); }
    double duration_s() const { return ride_.real(u"duration_s"); }
    double paused_s() const { return ride_.real(u"paused_s"); }
    // Moving and paused time together: the ride from its start to its finish.
    double total_s() const { return duration_s() + paused_s(); }
    double max_speed_mps() const { return ride_.real(u"max_speed_mps"); }
    double elevation_gain_m() const { return ride_.real(u"elevation_gain_m"); }
    List points() const { return ride_.list(u"points"); }
    List marks() const { return ride_.list(u"waypoints"); }
    // The machine the ride was ridden on (a garage vehicle's id); "" for none.
    QString vehicle_id() const { return ride_.text(u"vehicle_id"); }
    // What the finished ride added to a machine's figures (`MachineShare`); empty when none.
    Map machine_share() const { return ride_.map(u"machine_share"); }
    qsizetype mark_count() const { return marks().size(); }

    void set_name(const QString& name) { ride_.insert(QStringLiteral("name"), name); }

    // A mark's kind as the marks sheet offers it; "OTHER" when it has none.
    static QString mark_kind(const Map& mark) {
        return mark.text(u"kind", QStringLiteral("OTHER"));
    }

private:
    Map ride_;
};

}  // namespace kelvaro
