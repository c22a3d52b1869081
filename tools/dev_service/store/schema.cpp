/*
 * Gathers the areas' schemas into one list; accounts comes first because other areas' tables, such
 * as creation_answers, refer to users.
 */
#include "store/schema.h"

#include "store/repeats.h"

namespace kelvaro::dev {

std::vector<SchemaArea> service_schema() {
    return {accounts_schema(), notifications_schema(), rides_schema(),          vehicles_schema(),
            reports_schema(),  saved_trails_schema(),  profile_photos_schema(), friends_schema(),
            groups_schema(),   events_schema(),        repeats_schema()};
}

}  // namespace kelvaro::dev
