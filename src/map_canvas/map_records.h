#pragma once
// How drawing and tapping read the records they are given; private to map_canvas. Every
// reader checks types and skips what does not fit.

#include <QPointF>
#include <optional>

#include "core/value.h"

namespace kelvaro {

// (longitude, latitude) of a GeoJSON position: a list of at least two entries.
inline std::optional<QPointF> coordinate_lonlat(const Value& entry) {
    const List* coordinate = entry.list_ptr();
    if (!coordinate || coordinate->size() < 2) return std::nullopt;
    return QPointF(coordinate->at(0).to_real(), coordinate->at(1).to_real());
}

// (longitude, latitude) of a riding area's "location" map, each 0.0 when absent; nothing when
// the row is no map or has no location map.
inline std::optional<QPointF> area_lonlat(const Value& row) {
    const Map* area = row.map_ptr();
    const Value* location = area ? area->find(u"location") : nullptr;
    if (!location || !location->map_ptr()) return std::nullopt;
    const Map& where = *location->map_ptr();
    return QPointF(where.real(u"longitude"), where.real(u"latitude"));
}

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
