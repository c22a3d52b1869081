#pragma once
// The rider's garage: vehicles with their specs, each rider's own. A vehicle that arrives again
// with a known "client_id" is a repeat and is stored once.

#include "server/service_wire.h"
#include "service_context.h"

namespace kelvaro::dev {

class Vehicles : public ServiceArea {
public:
    explicit Vehicles(ServiceContext& context) : context_(context), db_(context.db) {}

    QStringList heads() const override { return {"vehicles"}; }
    AreaAnswer route(Call& call) override;

private:
    HttpResponse create_vehicle(Call& call);
    HttpResponse update_vehicle(Call& call, const QString& vehicle_id);

    ServiceContext& context_;
    Database& db_;
};

}  // namespace kelvaro::dev
