#include "main/shell/screen_group.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSizePolicy>
#include <QVBoxLayout>

#include "android_location/native_location.h"
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/kit/kit_controls.h"
#include "map_canvas/map_canvas.h"
#include "offline_store/offline_store.h"
#include "platform/colors.h"

namespace kelvaro {

ScreenGroup::ScreenGroup(const ScreenContext& context)
    : WidgetKit(context.kit),
      app_(context.app),
      store_(context.store),
      location_(context.location),
      api_(context.api),
      recorder_(context.recorder),
      clock_(context.clock),
      shell_(context.shell),
      data_(context.data) {}

ScreenGroup::~ScreenGroup() = default;

bool ScreenGroup::refresh_shown(const QString&) {
    return false;
}

QWidget* ScreenGroup::storage_notice() const {
    if (!store_.storage_failing()) return nullptr;
    QFrame* panel = _panel();
    const QString text =
        tr("Phone storage is full \u2014 this ride is not saved yet. Free some space.");
    QLabel* label = _label(text, kFontSmall + 1, COLORS.red);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("storage_notice"));
    label->setAccessibleName(text);
    add(panel, label);
    return panel;
}

void ScreenGroup::follow_storage(QStringList screens) {
    QObject::connect(&store_, &OfflineStore::storage_failing_changed, this,
                     [this, screens = std::move(screens)] {
                         if (screens.contains(app_.current_screen)) shell_._render();
                     });
}

QWidget* ScreenGroup::scrolling(QWidget* page) const {
    KitScrollArea* view = _scroll();
    // As wide as the view, never wider: the view scrolls vertically only.
    page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    view->set_page(page);
    return view;
}

void ScreenGroup::reset_scroll_top(QScrollArea* view) {
    QPointer<QScrollArea> target(view);
    FrameLoop* frames = &frames_;
    frames_.at_end_of_frame([frames, target] {
        frames->on_next_frame([frames, target] {
            frames->on_next_frame([target] {
                if (target) target->verticalScrollBar()->setValue(0);
            });
        });
    });
}

MapCanvas* ScreenGroup::make_map() const {
    MapCanvas::Options options;
    ApiClient* api = &api_;
    options.settings = [api] {
        MapSettings s;
        s.provider = api->map_provider;
        s.tile_url = api->map_tile_url;
        s.attribution = api->map_attribution;
        s.cache_seconds = api->map_tile_cache_seconds;
        s.min_zoom = api->map_min_zoom;
        s.max_zoom = api->map_max_zoom;
        return s;
    };
    NativeLocation* location = &location_;
    options.last_location = [location] { return location->get_last_location(); };
    return new MapCanvas(options);
}

}  // namespace kelvaro
