#pragma once
// MapDataFeed: the public map data as it arrives from the service (trails, riding areas, journal
// posts) and the first device fix of the run, which recentres both lists on the rider. Made once
// by the shell; it fills the shared lists and re-renders the screens that show them.

#include <QCoreApplication>
#include <QObject>
#include <initializer_list>

#include "core/value.h"
#include "main/shell/screen_context.h"

namespace kelvaro {

class MapDataFeed : public QObject {
    Q_DECLARE_TR_FUNCTIONS(MapDataFeed)

public:
    explicit MapDataFeed(const ScreenContext& context);

private:
    void apply_remote_trails_(const List& rows);
    void apply_riding_areas_(const List& areas);
    void apply_journal_(const List& posts);
    QCoro::Task<> on_initial_location_(Map fix);
    // Refreshes the current screen when it is one of `screens`.
    void render_on(std::initializer_list<const char16_t*> screens);

    ScreenContext context_;
    bool location_loaded_ = false;
};

}  // namespace kelvaro
