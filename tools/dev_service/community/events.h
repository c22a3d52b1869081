#pragma once
// Events, per group or for the organizer's friends, with attendance answers. A group's event is
// seen by the group's members, and by everyone only when the group and the event are public; any
// other event by its organizer, their friends, or everyone when public. Only the organizer, while
// still in the event's group, edits or deletes; capacity bounds the riders going.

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
    AreaAnswer route(Call& call) override;

private:
    HttpResponse list_events(const QString& me);
    HttpResponse event(Call& call, const Row& row);
    HttpResponse answer(Call& call, const Row& row);
    Map event_for(const Row& event, const QString& me);
    // Its capacity is taken by riders going other than `me`.
    bool is_full(const Row& event, const QString& me);
    bool group_is_public(const QString& group_id);
    // Creates an event, or changes `existing` (absent fields stay as they are).
    HttpResponse save_event(Call& call, const std::optional<Row>& existing);
    void notify_guests(const QString& event_id, const QString& group_id, const QString& organizer);

    ServiceContext& context_;
    Database& db_;
    Memberships& memberships_;
    Notifications& notifications_;
};

}  // namespace kelvaro::dev
