#pragma once
// The lists and selections that screens share: account and map data as the service sends it,
// and what the rider has picked to look at. Owned by the shell, which hands it to every screen
// group; sign-out empties the account lists.

#include <QPointF>
#include <QString>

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
    Map selected_vehicle;      // the garage's display copy being edited; empty: a new vehicle
    QString selected_ride_id;  // the ride detail's ride, by its id in the store's "rides"

    // The community: the group shown and its content, the invitation shown, the event shown or
    // edited (the list's own entry when opened from a row; empty: a new event).
    Map selected_group, selected_invite, selected_event;
    List group_posts, group_messages, group_members;
    // Launch values waiting for the rider to be in; "" when none. Kept for the run only.
    QString pending_invite_token, pending_deep_link;
};

}  // namespace kelvaro
