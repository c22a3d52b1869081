#pragma once
// The router table: one row per screen identifier, naming the screen group that builds it, the
// group's builder and the frame around the screen. The app's table is `screen_routes()`
// (app/screen_routes.h), handed to the shell by whoever composes it; `ScreenRouter` makes each
// group of the table once and finds the row of an identifier.

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "main/shell/screen_group.h"

namespace kelvaro {

// The frame the shell puts around a screen.
enum class ScreenFrame {
    tab_bar,        // content margins and the tab bar
    empty_tab_bar,  // the tab bar's space, with no tabs in it
    no_tab_bar,     // content margins, no tab bar
    full_bleed,     // no margins, no tab bar
};

struct ScreenRoute {
    QString screen;
    ScreenFrame frame;
    std::type_index group;
    std::unique_ptr<ScreenGroup> (*make_group)(const ScreenContext& context);
    std::function<void(ScreenGroup& group)> build;
};

// A row: `screen` is built by `builder` of the group `Group`.
template <typename Group>
ScreenRoute route(const char* screen, void (Group::*builder)(),
                  ScreenFrame frame = ScreenFrame::tab_bar) {
    return {QString::fromLatin1(screen), frame, typeid(Group),
            [](const ScreenContext& context) -> std::unique_ptr<ScreenGroup> {
                return std::make_unique<Group>(context);
            },
            [builder](ScreenGroup& group) { (static_cast<Group&>(group).*builder)(); }};
}

class ScreenRouter {
public:
    // Makes each group named in `routes` once, in the order of the rows.
    ScreenRouter(QList<ScreenRoute> routes, const ScreenContext& context);
    ~ScreenRouter();

    // The row of `screen`; null when no row names it.
    const ScreenRoute* find(const QString& screen) const;
    void build(const ScreenRoute& route) const;
    ScreenGroup& group(std::type_index type) const;
    // Every group, in the order they were made.
    QList<QObject*> groups() const;

private:
    QList<ScreenRoute> routes_;
    std::vector<std::unique_ptr<ScreenGroup>> groups_;
    std::unordered_map<std::type_index, ScreenGroup*> by_type_;
};

}  // namespace kelvaro
