#pragma once
// Group invitations: a token with an expiry and a number of uses, a join link pointing at this
// service, a PNG of its QR code, and joining through it. The invitation and its picture are
// public; joining signs the call in.

#include <QByteArray>
#include <variant>

#include "accounts/accounts.h"
#include "community/memberships.h"
#include "server/service_wire.h"
#include "service_context.h"

namespace kelvaro::dev {

class Invites : public ServiceArea {
public:
    Invites(ServiceContext& context, Accounts& accounts, Memberships& memberships)
        : context_(context), db_(context.db), accounts_(accounts), memberships_(memberships) {}

    QStringList heads() const override { return {"group-invites"}; }
    bool needs_account(const Call&) const override { return false; }
    AreaAnswer route(Call& call) override;

    // A new invitation to `group` by the signed-in rider, when they may invite.
    HttpResponse create(Call& call, const Row& group);
    // The join link itself ("/join/<token>/"): a page that hands the invitation to the app.
    static HttpResponse join_page(const QString& token);

private:
    std::variant<Row, HttpResponse> usable(const QString& token);
    HttpResponse join(Call& call, const QString& token);

    ServiceContext& context_;
    Database& db_;
    Accounts& accounts_;
    Memberships& memberships_;
};

// A PNG of the QR code (error correction M) of `text`, 8 px per module with the standard
// four-module quiet zone; empty when the text cannot be encoded.
QByteArray qr_png(const QString& text);

}  // namespace kelvaro::dev
