/*
 * Decides for each left press over a scroll view whether it is a tap or a drag, and hides the
 * press from the widgets until that is known. An application-wide event filter picks out the mouse
 * events of the root's native window and passes them to on_press(), on_move() and on_release(),
 * which share the held gesture in pending_. A drag moves the scroll bar and calls suspend(); its
 * release queues restore_later(). A tap replays the held press. restore_generation_ ties a queued
 * restore to the suspension it was meant for, so a restore in between cancels it.
 */
#include "main/kit/scroll_gestures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "main/kit/kit_controls.h"

namespace kelvaro {

namespace {

bool is_control(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QLineEdit*>(widget);
}

// Kinds a drag may start on and still scroll: controls, labels, panels and plain boxes.
// Anything else (a map, an image view with input of its own) keeps the pointer.
bool passes_drag_on(const QWidget* widget) {
    // Controls and labels match with their subclasses, but QWidget and QFrame only exactly: a
    // subclass with a meta object of its own is refused here and so keeps its drags.
    if (is_control(widget) || qobject_cast<const QLabel*>(widget)) return true;
    const QMetaObject* meta = widget->metaObject();
    return meta == &QWidget::staticMetaObject || meta == &QFrame::staticMetaObject;
}

// A scroll area has other children than its viewport, such as those holding its scroll bars, so
// having one as parent is not enough.
KitScrollArea* view_of_viewport(const QWidget* widget) {
    if (!widget) return nullptr;
    auto* view = qobject_cast<KitScrollArea*>(widget->parentWidget());
    return view && view->viewport() == widget ? view : nullptr;
}

// With scroll views nested in each other, a widget below both is visited once for each view, so
// `visit` has to bear repeats.
template <typename Visit>
void for_each_below_scroll_view(QWidget* root, Visit visit) {
    for (KitScrollArea* view : root->findChildren<KitScrollArea*>()) {
        if (!view->widget()) continue;
        for (QWidget* child : view->widget()->findChildren<QWidget*>()) visit(child);
    }
}

// Focus as a real click would give it: the nearest enabled ancestor that takes click focus.
void give_click_focus(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        // A widget with Qt::TabFocus alone does not match, so a tap on it looks further up among
        // its parents. The walk ends at the window.
        if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) {
            w->setFocus(Qt::MouseFocusReason);
            return;
        }
        if (w->isWindow()) return;
    }
}

}  // namespace

ScrollGestures::ScrollGestures(QWidget& root, QWidget& content, FrameLoop& frames, QObject* parent)
    : QObject(parent), root_(root), content_(content), frames_(frames) {
    // Installed on the application, so events of every object pass through eventFilter(); its
    // first line has to stay cheap.
    qApp->installEventFilter(this);
}

ScrollGestures::~ScrollGestures() {
    if (qApp) qApp->removeEventFilter(this);
}

void ScrollGestures::suspend() {
    if (scroll_drag_active_) return;
    scroll_drag_active_ = true;
    for_each_below_scroll_view(&content_, [this](QWidget* child) {
        if (!is_control(child)) return;
        // A control may come up twice, through nested views or because a new drag starts before
        // the last one's restore. A second entry would record the suspended state as the original
        // one, and the control could stay deaf to the pointer.
        const bool known =
            std::any_of(suspended_scroll_controls_.begin(), suspended_scroll_controls_.end(),
                        [child](const auto& entry) { return entry.first == child; });
        if (known) return;
        suspended_scroll_controls_.emplace_back(
            child, child->testAttribute(Qt::WA_TransparentForMouseEvents));
        child->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    });
}

void ScrollGestures::restore_now() {
    // Makes requests already queued by restore_later() stale: one queued at generation 4 finds 5
    // and does nothing.
    ++restore_generation_;
    for (auto it = suspended_scroll_controls_.rbegin(); it != suspended_scroll_controls_.rend();
         ++it) {
        // The earlier value goes back, not plain false, so a control that let the pointer through
        // before the drag still does. Controls deleted meanwhile are null here.
        if (it->first) it->first->setAttribute(Qt::WA_TransparentForMouseEvents, it->second);
    }
    suspended_scroll_controls_.clear();
    scroll_drag_active_ = false;
}

void ScrollGestures::reset_for_render() {
    pending_.reset();
    restore_now();
}

void ScrollGestures::restore_later() {
    // A render in between restores at once; a stale request must not undo a newer drag.
    const int generation = restore_generation_;
    QPointer<ScrollGestures> self(this);
    frames_.at_end_of_frame([self, generation] {
        if (!self) return;
        self->frames_.on_next_frame([self, generation] {
            // A finger that is down but not dragging yet must find its controls back, or its
            // tap (and every tap after it) would land on nothing.
            const bool dragging = self && self->pending_ && self->pending_->dragging;
            // If a new drag is under way the controls stay suspended, and the release of that drag
            // queues its own restore.
            if (self && self->restore_generation_ == generation && !dragging) {
                self->restore_now();
            }
        });
    });
}

void ScrollGestures::apply_pass_through(QWidget* content) {
    for_each_below_scroll_view(content, [](QWidget* child) {
        // Labels placed directly in a button are left as they are. The attribute is only ever set
        // here, so a second call changes nothing.
        if (qobject_cast<QLabel*>(child) && !child->parentWidget()->inherits("QAbstractButton")) {
            child->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        }
    });
}

// Walks up from the pressed widget to the nearest scroll view. The view's content widget is
// recognised before its class is tested, so it may be of any class. A widget in between that keeps
// its own drags ends the search with null, as does a scroll bar.
QScrollArea* ScrollGestures::scroll_view_for(QWidget* target) const {
    for (QWidget* w = target; w && w != &root_; w = w->parentWidget()) {
        if (KitScrollArea* view = view_of_viewport(w)) return view;
        if (KitScrollArea* view = view_of_viewport(w->parentWidget());
            view && view->widget() == w) {
            return view;
        }
        if (!passes_drag_on(w)) return nullptr;
    }
    return nullptr;
}

bool ScrollGestures::eventFilter(QObject* watched, QEvent* event) {
    // The same click also reaches widgets as separate events; only the one sent to the native
    // window is handled. replaying_ lets the press sent by on_release() through, which would
    // otherwise be held back again.
    if (replaying_ || watched != root_.windowHandle()) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            return on_press(watched, static_cast<QMouseEvent*>(event));
        case QEvent::MouseMove:
            return on_move(static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease:
            return on_release(watched, static_cast<QMouseEvent*>(event));
        default:
            return false;
    }
}

bool ScrollGestures::on_press(QObject*, QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return false;
    // Lets suspend() scan the controls again for this gesture, even if those of the last drag
    // still wait for their restore.
    scroll_drag_active_ = false;
    pending_.reset();
    const QPoint at = root_.mapFromGlobal(event->globalPosition()).toPoint();
    QWidget* target = root_.childAt(at);
    QScrollArea* view = target ? scroll_view_for(target) : nullptr;
    if (!view) return false;
    Pending held;
    held.view = view;
    held.window_pos = event->position();
    held.global_pos = event->globalPosition();
    held.timestamp = event->timestamp();
    held.modifiers = event->modifiers();
    pending_ = held;
    return true;
}

bool ScrollGestures::on_move(QMouseEvent* event) {
    if (!pending_) return false;
    if (!(event->buttons() & Qt::LeftButton)) {
        pending_.reset();
        return false;
    }
    Pending& held = *pending_;
    const QPointF moved = event->globalPosition() - held.global_pos;
    // The distance counts in any direction: a move of 5 and 6 px is 7.8 and still a tap, 6 and 6
    // px is 8.5 and a drag.
    if (!held.dragging && std::hypot(moved.x(), moved.y()) >= kDeadZonePx) {
        held.dragging = true;
        // Anchored where the drag is recognised, not where the press was, so the content does not
        // jump by the dead zone.
        held.anchor_y = event->globalPosition().y();
        held.anchor_value = held.view ? held.view->verticalScrollBar()->value() : 0;
        suspend();
    }
    if (held.dragging && held.view) {
        const double dy = event->globalPosition().y() - held.anchor_y;
        // The content follows the finger: from value 100, moving up 20 px gives dy = -20 and sets
        // 120. The scroll bar clamps the value to its range.
        held.view->verticalScrollBar()->setValue(held.anchor_value - int(std::lround(dy)));
    }
    return true;
}

bool ScrollGestures::on_release(QObject* window, QMouseEvent* event) {
    if (!pending_ || event->button() != Qt::LeftButton) return false;
    // Copied and cleared first, so code run by the replayed press finds no gesture in progress.
    const Pending held = *pending_;
    pending_.reset();
    if (held.dragging) {
        restore_later();
        // Swallowed, since the widgets never got the press that belongs to this release.
        return true;
    }
    // A tap: hand the held press on, then let the release follow it as usual.
    const QPoint at = root_.mapFromGlobal(held.global_pos).toPoint();
    // Focus goes to what lies under the held press, not under the release, which may be a few
    // pixels away.
    if (QWidget* target = root_.childAt(at)) give_click_focus(target);
    QMouseEvent press(QEvent::MouseButtonPress, held.window_pos, held.window_pos, held.global_pos,
                      Qt::LeftButton, Qt::LeftButton, held.modifiers, event->pointingDevice());
    // The replayed press carries its original time and position, so the widgets see when and where
    // the finger really went down.
    press.setTimestamp(held.timestamp);
    replaying_ = true;
    QCoreApplication::sendEvent(window, &press);
    replaying_ = false;
    return false;
}

}  // namespace kelvaro
