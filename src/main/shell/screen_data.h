#pragma once
// The lists and selections that screens share: account and map data as the service sends it,
// and what the rider has picked to look at. Owned by the shell, which hands it to every screen
// group; sign-out empties the account lists.

#include <QDateTime>
#include <QPointF>
#include <QString>
#include <functional>

#include "core/value.h"

namespace kelvaro {

struct ScreenData {
    // Public map data, with the start centre of the map.
    List nearby_trails;  // `TrailRow` maps
    List riding_areas;
    List journal_posts;
    QPointF map_center{-92.2896, 34.7465};  // (longitude, latitude)

    // The account's data, from the account data load.
    List remote_vehicles, groups, events, friends, notifications, conditions;
    Map account_privacy;

    // Records being shown.
    Map selected_post, selected_area;
    QString trail_vehicle_filter, trail_kind_filter;  // the map's picker values, "" at start
    bool open_to_machine_filter = false;              // the map's "Open to my machine today"
    // The garage's starred machine as a display copy, empty when none is starred; set by the
    // garage, read where trails say whether they fit it.
    std::function<Map()> default_machine;
    Map selected_vehicle;      // the garage's display copy being edited; empty: a new vehicle
    QString selected_ride_id;  // the ride detail's ride, by its id in the store's "rides"

    // The community: the group shown and its content, the invitation shown, the event shown or
    // edited (the list's own entry when opened from a row; empty: a new event).
    Map selected_group, selected_invite, selected_event;
    List group_posts, group_messages, group_members;
    // When the group content shown is the saved copy because the last load got no answer: the
    // time it was saved (UTC); invalid while it is the service's latest.
    QDateTime group_saved_at;
    bool group_content_loaded = false;  // some content of the shown group is known
    // Launch values waiting for the rider to be in; "" when none. Kept for the run only, and
    // only for the account they waited for: `pending_account` is the account in when they
    // arrived, "" when they arrived signed out (then the next account in takes them).
    QString pending_invite_token, pending_deep_link, pending_account;

    void clear_pending() {
        pending_invite_token.clear();
        pending_deep_link.clear();
        pending_account.clear();
    }
    // Before holding a new value for `account` ("" while signed out): what was held for
    // another account goes.
    void pend_for(const QString& account) {
        if (pending_account != account) clear_pending();
        pending_account = account;
    }
    // Before acting on a pending value for `account`: values held for another account are
    // dropped, so one rider's link never acts for the next rider of a shared phone.
    void hold_pending_for(const QString& account) {
        if (pending_account.isEmpty()) {
            pending_account = account;
        } else if (pending_account != account) {
            clear_pending();
        }
    }
};

// Who the signed-in account is, from its profile: its "id", else its "username"; "" when the
// profile names neither.
inline QString account_of(const Map& user) {
    const QString id = user.value(u"id").as_text();
    return id.isEmpty() ? user.value(u"username").as_text() : id;
}

// Unread is a "read_at" that holds nothing: null, absent or empty text. The unread count, the
// colour and "MARK ALL READ" all read it the same way.
inline bool notification_unread(const Map& notice) {
    const Value read_at = notice.value(u"read_at");
    return read_at.is_null() || (read_at.is_text() && read_at.text_ptr()->isEmpty());
}

inline qint64 unread_count(const List& notifications) {
    qint64 unread = 0;
    for (const Value& item : notifications) {
        const Map* notice = item.map_ptr();
        if (notice && notification_unread(*notice)) ++unread;
    }
    return unread;
}

}  // namespace kelvaro
