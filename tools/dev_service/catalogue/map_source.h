#pragma once
// The map's settings for the app ("/config/"), and with local tiles the generated tiles
// themselves, so the desktop works without internet.

#include "catalogue/tile_renderer.h"
#include "server/service_wire.h"
#include "service_context.h"

namespace kelvaro::dev {

class MapSource : public ServiceArea {
public:
    explicit MapSource(ServiceContext& context) : context_(context) {}

    QStringList heads() const override { return {"config", "tiles"}; }
    bool needs_account(const Call&) const override { return false; }
    AreaAnswer route(Call& call) override;

private:
    HttpResponse client_config() const;
    HttpResponse tile(const Call& call);

    ServiceContext& context_;
    TileRenderer tiles_;
};

}  // namespace kelvaro::dev
