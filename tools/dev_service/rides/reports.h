#pragma once
// Trail condition reports: the community's, so every rider sees every report.

#include "server/service_wire.h"
#include "service_context.h"

namespace kelvaro::dev {

class Reports : public ServiceArea {
public:
    explicit Reports(ServiceContext& context) : context_(context), db_(context.db) {}

    QStringList heads() const override { return {"conditions"}; }
    AreaAnswer route(Call& call) override;

private:
    HttpResponse create_condition(Call& call);

    ServiceContext& context_;
    Database& db_;
};

}  // namespace kelvaro::dev
