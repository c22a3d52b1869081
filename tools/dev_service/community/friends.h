#pragma once
// Friend connections between accounts: a request by username, acceptance by the rider asked,
// and either side ending it. Requests and acceptances notify the other rider.

#include <optional>

#include "accounts/notifications.h"
#include "server/service_wire.h"
#include "service_context.h"

namespace kelvaro::dev {

class Friends : public ServiceArea {
public:
    Friends(ServiceContext& context, Notifications& notifications)
        : context_(context), db_(context.db), notifications_(notifications) {}

    QStringList heads() const override { return {"friends"}; }
    AreaAnswer route(Call& call) override;

    // Two neighbouring riders for a development account: one friend, one asking to be.
    void seed_neighbours(const QString& user_id);

private:
    HttpResponse add_friend(Call& call);
    std::optional<Row> connection_row(const QString& me, const QString& id);
    // A pending request from one account to another; the other hears of it.
    QString request_friend(const QString& from_id, const QString& to_id);
    void accept_friend(const QString& id, const QString& requester_id, const QString& accepter_id);

    ServiceContext& context_;
    Database& db_;
    Notifications& notifications_;
};

}  // namespace kelvaro::dev
