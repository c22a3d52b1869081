#pragma once
// The public catalogue (riding areas, trails, journal posts), open to anyone, and the trails an
// account saves from it, which need the account.

#include "catalogue/catalogue.h"
#include "server/service_wire.h"
#include "service_context.h"

namespace kelvaro::dev {

class Trails : public ServiceArea {
public:
    explicit Trails(ServiceContext& context) : db_(context.db), catalogue_(shared_catalogue()) {}

    QStringList heads() const override { return {"trails", "riding-areas", "journal"}; }
    // Only saving a trail and the account's saved trails.
    bool needs_account(const Call& call) const override;
    AreaAnswer route(Call& call) override;

private:
    HttpResponse riding_areas(const Call& call) const;
    HttpResponse nearby_trails(const Call& call, bool official) const;
    HttpResponse search_trails(const Call& call, bool official_only) const;
    HttpResponse save_trail(Call& call, const QString& trail_id);
    HttpResponse saved_trails(Call& call);

    Database& db_;
    const Catalogue& catalogue_;
};

}  // namespace kelvaro::dev
