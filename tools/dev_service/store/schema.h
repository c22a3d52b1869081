#pragma once
// The stand-in's schema, area by area. Each area's tables and migrations live in the file of its
// area class; `service_schema` lists the areas in the order they are brought up to date (an area
// comes after the areas its tables refer to).

#include <vector>

#include "store/database.h"

namespace kelvaro::dev {

SchemaArea accounts_schema();        // users (profile, privacy, password digest), tokens
SchemaArea notifications_schema();   // notifications per account
SchemaArea rides_schema();           // rides, their points and marks
SchemaArea vehicles_schema();        // the garage
SchemaArea reports_schema();         // trail condition reports
SchemaArea saved_trails_schema();    // catalogue trails an account saved
SchemaArea profile_photos_schema();  // profile pictures as uploaded
SchemaArea groups_schema();          // groups, members, feed, chat, invitations
SchemaArea events_schema();          // events and their attendance answers
SchemaArea friends_schema();         // friend requests and connections between accounts

std::vector<SchemaArea> service_schema();

}  // namespace kelvaro::dev
