/*
 * Holds the navigation position and the signed-in session as plain members and announces
 * navigation by signal. The navigation methods move between the current screen, a stack of earlier
 * ones and the selected tab, then emit changed. Session data is split: tokens go to the credential
 * store; profile, sharing scope and units go to the session file. The constructor picks the store
 * first because load_session, its last step, works through it.
 */
#include "app_state/app_state.h"

#include "app_state/keychain_credential_store.h"
#include "app_state/session_file.h"
#include "core/json.h"
#include "platform/files.h"
#include "platform/log.h"

namespace kelvaro {

AppState::AppState(Options options, QObject* parent)
    : QObject(parent),
      session_path_(options.session_path.isEmpty() ? data_path(QStringLiteral("session.cfg"))
                                                   : options.session_path),
      credentials_(options.credentials) {
    if (credentials_ == nullptr) {
        owned_credentials_ = std::make_unique<KeychainCredentialStore>();
        credentials_ = owned_credentials_.get();
    }
    load_session();
}

AppState::~AppState() = default;

Map AppState::default_profile() {
    return Map{{QStringLiteral("display_name"), QStringLiteral("Rider")},
               {QStringLiteral("email"), QString()},
               {QStringLiteral("coarse_location"), QString()},
               {QStringLiteral("plan"), QStringLiteral("FREE")}};
}

void AppState::navigate(const QString& screen) {
    // Asking for the screen already shown must not stack it, or the next step back would seem to
    // do nothing.
    if (screen == current_screen) return;
    previous_screen = current_screen;
    navigation_stack.append(current_screen);
    current_screen = screen;
    emit changed();
}

void AppState::go_back() {
    // With no history, going back leads to the tab's root screen, named as the tab in lower case:
    // "HOME" gives "home".
    if (navigation_stack.isEmpty()) {
        current_screen = selected_tab.toLower();
    } else {
        previous_screen = current_screen;
        current_screen = navigation_stack.takeLast();
    }
    emit changed();
}

void AppState::set_tab(const QString& tab) {
    selected_tab = tab;
    current_screen = tab.toLower();
    navigation_stack.clear();
    emit changed();
}

void AppState::reset_navigation(const QString& screen, const QString& tab) {
    selected_tab = tab;
    current_screen = screen;
    previous_screen = screen;
    navigation_stack.clear();
    emit changed();
}

void AppState::notify(const QString& message) {
    emit toast(message);
}

void AppState::save_session() {
    credentials_->write(kAccessTokenKey, access_token);
    credentials_->write(kRefreshTokenKey, refresh_token);
    if (!session_file::write(session_path_, QString::fromUtf8(to_json(user)),
                             location_sharing_scope, units)) {
        log_warning(QStringLiteral("Could not write the session file ") + session_path_);
    }
}

void AppState::load_session() {
    const std::optional<session_file::Contents> contents = session_file::read(session_path_);
    if (!contents) return;

    if (contents->profile_json) {
        const std::optional<Value> profile = parse_json(contents->profile_json->toUtf8());
        // A profile that does not parse to a map leaves user as it was.
        if (profile && profile->is_map()) user = profile->to_map();
    }
    location_sharing_scope = contents->location_scope.value_or(QStringLiteral("Nobody"));
    units = contents->units.value_or(QStringLiteral("automatic"));
    units = contents->units.value_or(QStringLiteral("automatic"));

    if (contents->has_auth) {
        // An older build kept the tokens in the clear here: move them into the credential
        // store and rewrite the file without them.
        access_token = contents->access_token;
        refresh_token = contents->refresh_token;
        // save_session rewrites the whole file from the members, so profile, scope and units must
        // be loaded before this call, as well as both tokens.
        save_session();
    } else {
        // With the keychain store, each read may run an event loop until it answers or times out,
        // and construction waits for it.
        access_token = credentials_->read(kAccessTokenKey);
        refresh_token = credentials_->read(kRefreshTokenKey);
    }
}

void AppState::logout() {
    // Empty tokens make save_session clear their store entries; the profile, scope and units are
    // kept.
    access_token.clear();
    refresh_token.clear();
    account_id.clear();
    location_sharing = false;
    save_session();
    notify(QStringLiteral("Signed out"));
}

}  // namespace kelvaro
