#pragma once
// The signed-in rider's own profile ("/me/"): its texts, riding styles and photo, and who may
// see the rider's equipment.

#include "accounts/profile_photos.h"
#include "server/service_wire.h"
#include "service_context.h"

namespace kelvaro::dev {

class Profile : public ServiceArea {
public:
    Profile(ServiceContext& context, ProfilePhotos& photos) : db_(context.db), photos_(photos) {}

    QStringList heads() const override { return {"me"}; }
    AreaAnswer route(Call& call) override;

private:
    HttpResponse update_profile(Call& call);
    HttpResponse update_privacy(Call& call);

    Database& db_;
    ProfilePhotos& photos_;
};

}  // namespace kelvaro::dev
