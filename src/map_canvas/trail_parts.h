#pragma once
// How drawing and tapping read a trail row's lines; private to map_canvas.

#include "core/value.h"

namespace kelvaro {

// Visits the parts of a trail row: its "geometry_parts" when that is a non-empty list, else
// its "geometry" as the only part when that is a non-empty list, else nothing. Parts are
// visited as they stand; callers skip those that are not lists.
template <typename Visit>
void for_each_trail_part(const Map& row, Visit&& visit) {
    const Value* parts = row.find(u"geometry_parts");
    if (parts && parts->list_ptr() && !parts->list_ptr()->empty()) {
        for (const Value& part : *parts->list_ptr()) visit(part);
        return;
    }
    const Value* geometry = row.find(u"geometry");
    if (geometry && geometry->list_ptr() && !geometry->list_ptr()->empty()) visit(*geometry);
}

}  // namespace kelvaro
