/*
 * Gives screen groups their shared parts: buttons that send once per press, the storage notice,
 * scrolling pages and maps. A press marks its key as running, disables that key's buttons and
 * starts the task; when the task ends, follow_sending frees the key and enables the buttons that
 * still exist. This state lives apart from the group and its pages, so a page rebuilt during a
 * request shows the button disabled.
 */
#include "main/shell/screen_group.h"

#include <QFrame>
#include <QLabel>
#include <QMultiHash>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSizePolicy>
#include <QVBoxLayout>

#include "android_location/native_location.h"
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/kit/kit_controls.h"
#include "main/kit/measures.h"
#include "map_canvas/map_canvas.h"
#include "offline_store/offline_store.h"
#include "platform/colors.h"

namespace kelvaro {

// `running` decides whether a press may start; `buttons` only mirrors it on screen. The buttons
// are held by QPointer because their pages may be deleted while a task runs.
struct ScreenGroup::Sending {
    QSet<QString> running;
    QMultiHash<QString, QPointer<QPushButton>> buttons;

    void enable(const QString& key, bool enabled) {
        // Entries with equal keys lie next to each other in a QMultiHash, so the walk starts at
        // the first and stops at another key. erase() returns the next entry, hence no step after
        // it.
        for (auto it = buttons.find(key); it != buttons.end() && it.key() == key;) {
            if (!it.value()) {
                it = buttons.erase(it);
                continue;
            }
            it.value()->setEnabled(enabled);
            ++it;
        }
    }
    void track(const QString& key, QPushButton* button) {
        enable(key, !running.contains(key));  // drops the buttons of pages gone
        button->setEnabled(!running.contains(key));
        buttons.insert(key, button);
    }
};

// Static, with its own shared_ptr and key, so nothing of the group is touched after the wait.
QCoro::Task<> ScreenGroup::follow_sending(std::shared_ptr<Sending> sending, QString key,
                                          QCoro::Task<> task) {
    co_await std::move(task);
    sending->running.remove(key);
    sending->enable(key, true);
}

ScreenGroup::ScreenGroup(const ScreenContext& context)
    : WidgetKit(context.kit),
      app_(context.app),
      store_(context.store),
      location_(context.location),
      api_(context.api),
      recorder_(context.recorder),
      clock_(context.clock),
      shell_(context.shell),
      data_(context.data),
      sending_(std::make_shared<Sending>()) {}

ScreenGroup::~ScreenGroup() = default;

bool ScreenGroup::refresh_shown(const QString&) {
    return false;
}

QPushButton* ScreenGroup::_sending_button(const QString& text, const QString& key,
                                          std::function<QCoro::Task<>()> send, const QString& kind,
                                          int height) {
    QPushButton* button = _button(text, sending_press(key, std::move(send)), kind, height);
    sending_->track(key, button);
    return button;
}

WidgetKit::Operation ScreenGroup::sending_press(const QString& key,
                                                std::function<QCoro::Task<>()> send) {
    // The press holds the state weakly: once the group and its running tasks have let go of it, a
    // late press does nothing. The check of `running` is needed beside the disabled buttons
    // because Enter in a field can call this too.
    std::weak_ptr<Sending> weak = sending_;
    return [weak, key, send = std::move(send)] {
        const auto sending = weak.lock();
        if (!sending || sending->running.contains(key)) return;
        // Marked before the task starts: what it renders at once already shows it running.
        sending->running.insert(key);
        sending->enable(key, false);
        // A QCoro task runs at once up to its first suspension, so send() may render, or even
        // finish, before follow_sending is entered. A task that never suspends frees its key
        // within this same press.
        start_detached(follow_sending(sending, key, send()));
    };
}

QCoro::Task<> ScreenGroup::nothing_sent() {
    co_return;
}

bool ScreenGroup::sending(const QString& key) const {
    return sending_->running.contains(key);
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
    // With `this` as context the connection ends with the group. The screen is checked at each
    // signal, since the group stays while screens change.
    QObject::connect(&store_, &OfflineStore::storage_failing_changed, this,
                     [this, screens = std::move(screens)] {
                         if (screens.contains(app_.current_screen)) shell_._render();
                     });
}

QWidget* ScreenGroup::scrolling(QWidget* page) const {
    KitScrollArea* view = _scroll();
    // As wide as the view, never wider: the view scrolls vertically only.
    page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    // The cast needs a page whose layout is a QVBoxLayout. Add the content before calling this, or
    // it lands below the stretch.
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    view->set_page(page);
    return view;
}

void ScreenGroup::reset_scroll_top(QScrollArea* view) {
    QPointer<QScrollArea> target(view);
    FrameLoop* frames = &frames_;
    // The nested callbacks capture the frame loop and a QPointer, so a view deleted during the
    // wait is skipped.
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
    // The map calls these functions when it needs a value, so each call reads the current
    // settings, fix and units. They capture the shared objects, not the group.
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
    options.imperial_units = [] { return Measures::current().units() == UnitSystem::imperial; };
    // Made without a parent, so the caller must place it in a page that will own it.
    return new MapCanvas(options);
}

}  // namespace kelvaro
