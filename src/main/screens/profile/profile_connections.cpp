// The friend connections and the account notifications with mark-all-read.
#include <QPointer>
#include <QUrl>

#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/screens/profile/profile_screens.h"
#include "main/shell/screen_data.h"
#include "main/shell/service_words.h"
#include "platform/colors.h"

namespace kelvaro {

namespace {

// A text field that may arrive null or not at all reads as the fallback.
QString text_or(const Map& record, QStringView key, const QString& fallback) {
    // Numbers are accepted because an identifier may arrive as one: 42 reads as "42" and can then
    // be compared or put into a path. An empty text is not replaced by the fallback.
    const Value value = record.value(key);
    if (value.is_text() || value.is_number()) return value.as_text();
    return fallback;
}

}  // namespace

void ProfileScreens::friends_() {
    QWidget* page = _page();
    add(page, shell_._header(tr("PRIVATE CONNECTIONS"), tr("Friends")));
    if (app_.access_token.isEmpty()) {
        add(page,
            _empty(tr("Sign in required"), tr("Friend connections are private account data.")));
        shell_.show_page(scrolling(page));
        return;
    }
    // Tied to the opening of the screen because the reload ends by refreshing this same screen; a
    // reload on each build would start the next one without end. Passing false keeps a failure
    // quiet, while the REFRESH press passes true and gets a toast.
    if (shell_.screen_opened()) start_detached(_reload_connections(false));
    add(page, _section_row(tr("CONNECTIONS"), tr("REFRESH"),
                           [this] { start_detached(_reload_connections(true)); }));
    if (data_.friends.empty()) {
        add(page, _empty(tr("No connections yet"),
                         tr("Friend requests and accepted riders will appear here.")));
    }
    for (const Value& item : data_.friends) {
        const Map* connection = item.map_ptr();
        if (!connection) continue;
        // The fallback serves the wording of the row alone; friend_actions reads the status from
        // the record itself.
        const QString status = text_or(*connection, u"status", QStringLiteral("PENDING"));
        add(page, _person_row(text_or(*connection, u"other_name", tr("Rider")),
                              service_word(ServiceValue::connection, status) +
                                  tr(" \u2022 location not shared")));
        // Null comes back for a connection that offers nothing to do, and then the row stands
        // without buttons.
        if (QWidget* actions = friend_actions(*connection)) add(page, actions);
    }
    // Placed after the list and outside the empty check, so a rider with no friends yet can still
    // ask for one.
    add_friend_finder(page);
    add(page, _info_card(tr("Location privacy"),
                         tr("Being friends never starts continuous location sharing. "
                            "That requires a separate ride-group opt-in.")));
    shell_.show_page(scrolling(page));
}

void ProfileScreens::notifications_() {
    QWidget* page = _page();
    add(page, shell_._header(tr("ACCOUNT ALERTS"), tr("Notifications")));
    if (app_.access_token.isEmpty()) {
        add(page, _empty(tr("Sign in required"), tr("Notifications are private to your account.")));
        add(page, _button(
                      tr("SIGN IN"), [this] { app_.navigate(QStringLiteral("auth")); },
                      QStringLiteral("primary")));
        shell_.show_page(scrolling(page));
        return;
    }
    if (shell_.screen_opened()) start_detached(_reload_connections(false));
    add(page, _section_row(tr("ALERTS"), tr("REFRESH"),
                           [this] { start_detached(_reload_connections(true)); }));
    if (data_.notifications.empty()) {
        add(page, _empty(tr("You\u2019re all caught up"),
                         tr("New account and trail alerts will appear here.")));
        // Ending here keeps MARK ALL READ off a page that has nothing to mark.
        shell_.show_page(scrolling(page));
        return;
    }
    // The count is not taken from the rows here; _reload_connections sets it from the same list
    // that it stores.
    if (app_.notifications > 0) {
        add(page, _label(tr("%1 UNREAD").arg(app_.notifications), kFontSmall, COLORS.orange));
    }
    for (const Value& item : data_.notifications) {
        const Map* notice = item.map_ptr();
        if (!notice) continue;
        add(page, _activity(service_word(ServiceValue::notification,
                                         text_or(*notice, u"category", QStringLiteral("UPDATE")))
                                .toUpper(),
                            text_or(*notice, u"title", tr("Notification")),
                            text_or(*notice, u"body", QString()),
                            notification_unread(*notice) ? COLORS.orange : COLORS.green));
        // A friend request still waiting is answered where it is read.
        if (text_or(*notice, u"category", {}) == u"FRIEND_REQUEST") {
            // The notice's subject is looked up as a connection id in data_.friends. Once the
            // request is answered or withdrawn, or while that list lacks it, nothing is found and
            // the notice shows no buttons.
            if (const auto request = incoming_request(text_or(*notice, u"subject", {}))) {
                add(page, answer_buttons(*request));
            }
        }
    }
    add(page, _sending_button(
                  tr("MARK ALL READ"), QStringLiteral("mark_all_read"),
                  [this] { return _mark_all_notifications(); }, QStringLiteral("outline")));
    shell_.show_page(scrolling(page));
}

QCoro::Task<> ProfileScreens::_reload_connections(bool asked) {
    // One reload at a time: an open and a press at once ask the service once.
    if (reloading_) co_return;
    // Set before the first wait, so a second call arriving during the loads already sees it.
    reloading_ = true;
    QPointer<ProfileScreens> self(this);
    // Both lists: a friend request is answered on its notification, with its connection.
    const std::optional<List> friends = co_await api_.load_list(QStringLiteral("/friends/"));
    if (!self) co_return;
    // The loads run one after the other, and the group can be destroyed during either, so self is
    // checked after each before a member is touched.
    const std::optional<List> notices = co_await api_.load_list(QStringLiteral("/notifications/"));
    if (!self) co_return;
    // Cleared before the sign-in check below: a sign-out during the load would otherwise leave the
    // flag set and block later reloads.
    reloading_ = false;
    // An answer for an account that has gone since is not shown to the next one.
    if (app_.access_token.isEmpty()) co_return;
    // A failed load has no value and leaves the old list in place, while an empty list that did
    // arrive replaces it. The two are judged apart, so one can be updated when the other fails.
    if (friends) data_.friends = *friends;
    if (notices) {
        data_.notifications = *notices;
        app_.notifications = unread_count(*notices);
    }
    if (asked && (!friends || !notices)) shell_._show_toast(tr("Could not refresh the lists"));
    // The rider may have moved on during the loads. The data is kept either way, but only a screen
    // that shows it is redrawn.
    const QString& shown = app_.current_screen;
    if (shown == u"friends" || shown == u"notifications") shell_._refresh();
}

QCoro::Task<> ProfileScreens::_mark_all_notifications() {
    QPointer<ProfileScreens> self(this);
    // The list is replaced by the reload at the end; walk the one shown when the rider tapped.
    const List shown = data_.notifications;
    qsizetype failed = 0;
    for (const Value& item : shown) {
        const Map* notice = item.map_ptr();
        // Notices already read cost no request.
        if (!notice || !notification_unread(*notice)) continue;
        // Requests go one at a time, and a refusal is counted without stopping the rest. The id is
        // percent-encoded so that it stays one path segment: a slash inside it becomes %2F.
        const ApiResponse response = co_await api_.request(
            QStringLiteral("/notifications/%1/read/")
                .arg(QString::fromLatin1(QUrl::toPercentEncoding(text_or(*notice, u"id", {})))),
            QStringLiteral("POST"), Map{});
        if (!self) co_return;
        if (!response.ok) ++failed;
    }
    // Reloaded even after failures, so the list shows which notices the service really took as
    // read.
    co_await shell_._load_account_data();
    if (!self) co_return;
    if (failed == 0) {
        shell_._show_toast(tr("Notifications marked read"));
    } else {
        // The count fills %n and picks the plural form; with 5 unread and 2 refused it is 2.
        shell_._show_toast(tr("%n notification(s) could not be marked read", nullptr, int(failed)));
    }
}

}  // namespace kelvaro
