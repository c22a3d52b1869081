// Launch links: classified, held until the rider is in, and acted on once.
#include "main/shell/launch_links.h"

#include <QPointer>
#include <QUrl>

#include "android_location/native_location.h"
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/shell/screen_data.h"
#include "main/shell/screen_ports.h"

namespace kelvaro {

namespace {

const QString kEventLink = QStringLiteral("kelvaro://event/");
const QString kGroupLink = QStringLiteral("kelvaro://group-view/");
const QString kNotificationsLink = QStringLiteral("kelvaro://notifications");

// Returns a copy, which stays valid if the list is replaced while a caller is waiting on the
// service.
std::optional<Map> find_by_id(const List& list, const QString& id) {
    for (const Value& entry : list) {
        const Map* map = entry.map_ptr();
        if (map && map->value(u"id").as_text() == id) return *map;
    }
    return std::nullopt;
}

}  // namespace

LaunchLinks::LaunchLinks(const ScreenContext& context) : context_(context) {}

QString LaunchLinks::link_id(const QString& link, QStringView prefix) {
    const QString rest = link.mid(prefix.size());
    const qsizetype query = rest.indexOf(u'?');
    return query < 0 ? rest : rest.left(query);
}

QCoro::Task<> LaunchLinks::_check_launch_url() {
    // Consuming the link takes it from the platform, so from here on the copy in ScreenData is
    // what keeps it until it can be opened.
    const QString link = context_.location.consume_launch_url();
    if (link.isEmpty()) co_return;
    ScreenData& data = context_.data;
    const QString token = context_.shell.offered<CommunityLinks>().invite_token_of_link(link);
    const bool signed_in = !context_.app.access_token.isEmpty();
    // Notes whose link this is; the empty account stands for a link that arrived while signed out.
    data.pend_for(signed_in ? account_of(context_.app.user) : QString());
    // Invitations are kept apart from the other links. A link of an unknown kind is stored too,
    // and dropped when it is opened.
    if (!token.isEmpty()) {
        data.pending_invite_token = token;
    } else {
        data.pending_deep_link = link;
    }
    if (!signed_in) {
        context_.app.navigate(QStringLiteral("auth"));
        context_.shell._show_toast(tr("Sign in to join this group"));
        co_return;
    }
    // Locked: held until the unlock.
    if (!context_.shell.auth_unlocked()) co_return;
    if (!token.isEmpty()) {
        co_await context_.shell.offered<CommunityLinks>()._check_pending_invite();
    } else {
        co_await _open_pending_deep_link();
    }
}

// Waiting for the invitation can outlast this object, hence the check before the members are used
// again.
QCoro::Task<> LaunchLinks::open_pending() {
    QPointer<LaunchLinks> self(this);
    co_await context_.shell.offered<CommunityLinks>()._check_pending_invite();
    if (!self) co_return;
    co_await _open_pending_deep_link();
}

// The id is taken by value, because a reference could dangle once the coroutine has been
// suspended.
QCoro::Task<> LaunchLinks::open_group_link(QString id) {
    CommunityLinks& community = context_.shell.offered<CommunityLinks>();
    if (const auto known = find_by_id(context_.data.groups, id)) {
        co_await community._open_group(*known);
        co_return;
    }
    // A group the list does not hold (a public one, or one the rider was just asked to look at).
    QPointer<LaunchLinks> self(this);
    const ApiResponse answer = co_await context_.api.request(
        QStringLiteral("/groups/") + QString::fromLatin1(QUrl::toPercentEncoding(id)) + u'/');
    // A failed lookup ends without a message, and the link is already spent by then.
    if (!self || !answer.ok || !answer.data.is_map()) co_return;
    co_await community._open_group(answer.data.to_map());
}

QCoro::Task<> LaunchLinks::_open_pending_deep_link() {
    ScreenData& data = context_.data;
    AppState& app = context_.app;
    // Leaving before the link is taken keeps it held for a later call, after sign-in or unlock.
    if (data.pending_deep_link.isEmpty() || app.access_token.isEmpty() ||
        !context_.shell.auth_unlocked()) {
        co_return;
    }
    // Must come before the link is taken. The link was not empty a moment ago, so finding it empty
    // below means this call dropped it, as happens with one held for another account.
    data.hold_pending_for(account_of(app.user));
    // Taken now: a link is acted on once.
    const QString link = std::exchange(data.pending_deep_link, QString());
    if (link.isEmpty()) co_return;
    if (link.startsWith(kEventLink)) {
        const QString id = link_id(link, kEventLink);
        if (const auto known = find_by_id(data.events, id)) {
            context_.shell.offered<EventLinks>()._open_event(*known);
            co_return;
        }
        // The id is one path segment, whatever it holds.
        const QString path =
            QStringLiteral("/events/") + QString::fromLatin1(QUrl::toPercentEncoding(id)) + u'/';
        QPointer<LaunchLinks> self(this);
        const ApiResponse answer = co_await context_.api.request(path);
        if (!self || !answer.ok || !answer.data.is_map()) co_return;
        // An event fetched here was not in the list, so it is selected directly and then its
        // screen opened.
        data.selected_event = answer.data.to_map();
        app.navigate(QStringLiteral("event_detail"));
    } else if (link.startsWith(kGroupLink)) {
        co_await open_group_link(link_id(link, kGroupLink));
    } else if (link.startsWith(kNotificationsLink)) {
        app.navigate(QStringLiteral("notifications"));
    }
}

}  // namespace kelvaro
