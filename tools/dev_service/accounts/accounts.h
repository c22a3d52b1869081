#pragma once
// Accounts: registration, sign-in with rotating refresh tokens, and the bearer token every
// other area's calls are signed in with. Passwords are kept as salted PBKDF2 digests and tokens
// as SHA-256 digests, also on disk.

#include <optional>

#include "accounts/notifications.h"
#include "server/service_wire.h"
#include "service_context.h"

namespace kelvaro::dev {

class Accounts : public ServiceArea {
public:
    Accounts(ServiceContext& context, Notifications& notifications)
        : context_(context), db_(context.db), notifications_(notifications) {}

    QStringList heads() const override { return {"auth"}; }
    bool needs_account(const Call&) const override { return false; }
    HttpResponse route(Call& call) override;

    // The signed-in account's public profile, or nullopt (the call then answers 401).
    std::optional<Map> authenticate(const HttpRequest& request);
    Map create_account(const QString& username, const QString& email, const QString& password,
                       const QString& display_name);
    void set_password(const QString& user_id, const QString& password);

private:
    HttpResponse register_account(Call& call);
    HttpResponse issue_tokens(Call& call);
    HttpResponse refresh_tokens(Call& call);
    bool password_matches(const Row& user, const QString& password) const;
    Map issue_pair(const QString& user_id);

    ServiceContext& context_;
    Database& db_;
    Notifications& notifications_;
};

// An account row as anyone may see it.
Map public_profile(const Row& user);

}  // namespace kelvaro::dev
