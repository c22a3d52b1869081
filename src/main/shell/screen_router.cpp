/*
 * Makes the screen groups from the table's rows and then answers two lookups: a row by its screen
 * identifier and a group by its type.
 */
#include "main/shell/screen_router.h"

#include <utility>

namespace kelvaro {

ScreenRouter::ScreenRouter(QList<ScreenRoute> routes, const ScreenContext& context)
    : routes_(std::move(routes)) {
    for (const ScreenRoute& route : routes_) {
        // Several rows may name one group: the first makes it, and the later ones skip their own
        // make_group.
        if (by_type_.count(route.group)) continue;
        groups_.push_back(route.make_group(context));
        by_type_.emplace(route.group, groups_.back().get());
    }
}

ScreenRouter::~ScreenRouter() = default;

const ScreenRoute* ScreenRouter::find(const QString& screen) const {
    for (const ScreenRoute& route : routes_) {
        if (route.screen == screen) return &route;
    }
    return nullptr;
}

void ScreenRouter::build(const ScreenRoute& route) const {
    route.build(group(route.group));
}

ScreenGroup& ScreenRouter::group(std::type_index type) const {
    // A type that no row named makes at() throw std::out_of_range.
    return *by_type_.at(type);
}

QList<QObject*> ScreenRouter::groups() const {
    QList<QObject*> all;
    all.reserve(static_cast<qsizetype>(groups_.size()));
    for (const auto& group : groups_) all.append(group.get());
    return all;
}

}  // namespace kelvaro
