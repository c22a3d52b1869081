#pragma once
// Each account's notifications: made by what happens on the service (a new account, a friend
// request, an event), listed to their owner and marked read by their owner alone.

#include "server/service_wire.h"
#include "service_context.h"

namespace kelvaro::dev {

class Notifications : public ServiceArea {
public:
    explicit Notifications(ServiceContext& context) : context_(context) {}

    QStringList heads() const override { return {"notifications"}; }
    AreaAnswer route(Call& call) override;

    // A notification for the account, unread; any area calls it for something the account
    // should hear of ("FRIEND_REQUEST", "EVENT", ...). `subject`: the id of what it is about
    // (a friend request's connection), "" for none.
    void add(const QString& user_id, const QString& category, const QString& title,
             const QString& body, const QString& subject = {});

private:
    ServiceContext& context_;
};

}  // namespace kelvaro::dev
