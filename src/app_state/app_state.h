#pragma once
// Where the rider is in the app and who is signed in. Navigation publishes `changed` (the root
// screen re-renders on it, synchronously); `notify` publishes `toast`. The session is the file
// "session.cfg" (profile, privacy choice and units) plus two credential-store entries for the
// tokens; it is restored once, when the object is created.

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "core/value.h"

namespace kelvaro {

// The protected store for the session tokens. A missing entry reads as ""; writing "" clears
// the entry. Writes may complete later, but a later read sees every earlier write.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual QString read(const QString& key) = 0;
    virtual void write(const QString& key, const QString& value) = 0;
};

// Declared outside AppState so it can serve as a default argument of AppState's constructor.
struct AppStateOptions {
    QString session_path;  // default data_path("session.cfg")
    // Not owned; must outlive the AppState. Default: the system keychain, falling back to
    // memory for the run where none answers.
    CredentialStore* credentials = nullptr;
};

class AppState : public QObject {
    Q_OBJECT
public:
    using Options = AppStateOptions;

    explicit AppState(Options options = {}, QObject* parent = nullptr);
    ~AppState() override;

    QString current_screen = QStringLiteral("home");
    QString previous_screen = QStringLiteral("home");
    QString selected_tab = QStringLiteral("HOME");
    QStringList navigation_stack;
    QString access_token;
    QString refresh_token;
    Map user = default_profile();
    // The "id" of the account the current tokens belong to, as the service named it in the
    // profile loaded with them; empty while signed out or until that profile has come. Unlike
    // `user`, which outlives sign-out for the greetings, it never names an earlier account.
    QString account_id;
    bool is_online = true;
    QString last_sync_at = QStringLiteral("Never");
    Map selected_trail;
    bool location_sharing = false;
    QString location_sharing_scope = QStringLiteral("Nobody");
    qint64 notifications = 0;
    // The rider's "Units" setting, kept in the session file: "automatic" (from the phone's
    // locale), "metric" or "imperial".
    QString units = QStringLiteral("automatic");

    void navigate(const QString& screen);
    void go_back();
    void set_tab(const QString& tab);
    void reset_navigation(const QString& screen = QStringLiteral("home"),
                          const QString& tab = QStringLiteral("HOME"));
    void notify(const QString& message);

    // Tokens to the credential store, then the session file replaced whole (never "auth").
    // Failures are logged, not reported: the values in memory are written again next time.
    void save_session();
    // Called once by the constructor. A missing or unparsable file restores nothing and leaves
    // the credential store alone; a file with an "auth" section is migrated at once.
    void load_session();
    void logout();
    bool is_signed_in() const { return !access_token.isEmpty(); }

    QString session_path() const { return session_path_; }

    // "display_name" "Rider", "email" "", "coarse_location" "", "plan" "FREE"; a new map each time.
    static Map default_profile();

signals:
    void changed();
    void toast(const QString& message);

private:
    QString session_path_;
    std::unique_ptr<CredentialStore> owned_credentials_;
    CredentialStore* credentials_ = nullptr;
};

inline const QString kAccessTokenKey = QStringLiteral("access_token");
inline const QString kRefreshTokenKey = QStringLiteral("refresh_token");

}  // namespace kelvaro
