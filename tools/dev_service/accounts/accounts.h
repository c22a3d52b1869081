#pragma once
// Accounts: registration, sign-in with rotating refresh tokens, sign-out, and the bearer token
// every other area's calls are signed in with. Passwords are kept as salted PBKDF2 digests and
// tokens as SHA-256 digests, also on disk. The tokens of one sign-in are a family: a refresh
// token used twice (a stolen copy, or the original after a thief) revokes the whole family, and
// so does signing out. Obvious passwords are refused, and failed sign-ins are limited per
// account and per peer.

#include <optional>

#include "accounts/notifications.h"
#include "accounts/sign_in_guard.h"
#include "server/service_wire.h"
#include "service_context.h"

namespace kelvaro::dev {

class Accounts : public ServiceArea {
public:
    Accounts(ServiceContext& context, Notifications& notifications)
        : context_(context),
          db_(context.db),
          notifications_(notifications),
          guard_(context.clock) {}

    QStringList heads() const override { return {"auth"}; }
    bool needs_account(const Call&) const override { return false; }
    AreaAnswer route(Call& call) override;

    // The signed-in account's public profile, or nullopt (the call then answers 401).
    std::optional<Map> authenticate(const HttpRequest& request);
    Map create_account(const QString& username, const QString& email, const QString& password,
                       const QString& display_name);
    void set_password(const QString& user_id, const QString& password);

private:
    // The new password is digested off the service's thread; the account is made back on it.
    AreaAnswer register_account(Call& call);
    // The password is digested off the service's thread; the tokens are issued back on it.
    AreaAnswer issue_tokens(Call& call);
    HttpResponse refresh_tokens(Call& call);
    // Revokes the session of the access token, or of the refresh token in the body.
    HttpResponse sign_out(Call& call);
    // How to digest the password for this account, on any thread: unknown accounts are
    // digested against a stand-in salt, so they take as long. Answers the digest to compare,
    // or an empty array when the account has no usable password.
    std::function<QByteArray()> digest_for(const std::optional<Row>& user,
                                           const QString& password) const;
    Map add_account(const QString& username, const QString& email, const QString& display_name,
                    const QByteArray& salt, const QByteArray& key);
    void store_password(const QString& user_id, const QByteArray& salt, const QByteArray& key);
    // A new access and refresh token in `family` (a new family when empty).
    Map issue_pair(const QString& user_id, QString family = {});

    ServiceContext& context_;
    Database& db_;
    Notifications& notifications_;
    SignInGuard guard_;
};

// An account row as anyone may see it.
Map public_profile(const Row& user);

}  // namespace kelvaro::dev
