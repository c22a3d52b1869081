#pragma once
// Events, per group or for the organizer's friends, with attendance answers. A rider sees public
// events, their own, their groups' and their friends'; only the organizer edits or deletes.

#include <optional>

#include "accounts/notifications.h"
#include "community/memberships.h"
#include "server/service_wire.h"
#include "service_context.h"

namespace kelvaro::dev {

class Events : public ServiceArea {
public:
    Events(ServiceContext& context, Memberships& memberships, Notifications& notifications)
        : context_(context),
          db_(context.db),
          memberships_(memberships),
          notifications_(notifications) {}

    QStringList heads() const override { return {"events"}; }
    HttpResponse route(Call& call) override;

private:
    HttpResponse list_events(const QString& me);
    HttpResponse event(Call& call, const Row& row);
    HttpResponse answer(Call& call, const Row& row);
    Map event_for(const Row& event, const QString& me);
    // Creates an event, or changes `existing` (absent fields stay as they are).
    HttpResponse save_event(Call& call, const std::optional<Row>& existing);
    void notify_guests(const QString& event_id, const QString& group_id, const QString& organizer);

    ServiceContext& context_;
    Database& db_;
    Memberships& memberships_;
    Notifications& notifications_;
};

}  // namespace kelvaro::dev
