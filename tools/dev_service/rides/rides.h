#pragma once
// Rides as the offline replay sends them: creation, point batches, marks and the finish, where
// the service works out the totals from the points that arrived. Each rider sees only their own.

#include "server/service_wire.h"
#include "service_context.h"

namespace kelvaro::dev {

class Rides : public ServiceArea {
public:
    explicit Rides(ServiceContext& context) : context_(context), db_(context.db) {}

    QStringList heads() const override { return {"rides", "waypoints"}; }
    AreaAnswer route(Call& call) override;

private:
    HttpResponse list_rides(const Call& call, const QString& user_id);
    HttpResponse ride(Call& call, const Row& row);
    HttpResponse create_ride(Call& call);
    HttpResponse rename_ride(Call& call, const QString& ride_id);
    HttpResponse add_points(Call& call, const QString& ride_id);
    HttpResponse add_waypoint(Call& call);
    HttpResponse finish_ride(Call& call, const QString& ride_id);

    ServiceContext& context_;
    Database& db_;
};

}  // namespace kelvaro::dev
