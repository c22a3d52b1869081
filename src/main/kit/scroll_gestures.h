#pragma once
// Drag-to-scroll for the kit's scroll views, for mouse drags and for touches (which reach us as
// synthesised mouse events). It watches the window's input before any control sees it:
//  - a left press over a control inside a scroll view is held back;
//  - once the pointer has moved 8 px the gesture is a drag: the view scrolls, the held press is
//    dropped, and every button, picker and text field inside scroll views ignores the pointer,
//    so nothing beneath is pressed or focused;
//  - a release without a drag delivers the held press and the release, so taps work as ever;
//  - after a drag, controls take the pointer again one frame after the finger lifts.
// Controls that do their own dragging (a map) are left alone.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

#include "platform/frame_loop.h"

class QMouseEvent;
class QScrollArea;

namespace kelvaro {

class ScrollGestures : public QObject {
    Q_OBJECT
public:
    // `root` is the window whose input is watched; `content` is the part of it whose controls
    // a drag suspends (overlays such as an action sheet stay live).
    ScrollGestures(QWidget& root, QWidget& content, FrameLoop& frames, QObject* parent = nullptr);
    ~ScrollGestures() override;

    static constexpr double kDeadZonePx = 8.0;

    bool drag_active() const { return scroll_drag_active_; }
    qsizetype suspended_count() const { return qsizetype(suspended_scroll_controls_.size()); }

    // Switches every control below a scroll view to ignore the pointer (once per drag).
    void suspend();
    // Puts back what suspend() changed and clears the drag flag.
    void restore_now();
    // A render replaced the content: restore at once and forget a gesture in progress, whose
    // view is gone; the rest of that touch reaches the new screen as plain moves.
    void reset_for_render();
    // After a drag: restore one further frame after the end of this one.
    void restore_later();
    // After a render: labels inside scroll views let the pointer through to what holds them.
    static void apply_pass_through(QWidget* content);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool on_press(QObject* window, QMouseEvent* event);
    bool on_move(QMouseEvent* event);
    bool on_release(QObject* window, QMouseEvent* event);
    QScrollArea* scroll_view_for(QWidget* target) const;

    QWidget& root_;
    QWidget& content_;
    FrameLoop& frames_;
    bool scroll_drag_active_ = false;
    std::vector<std::pair<QPointer<QWidget>, bool>> suspended_scroll_controls_;

    // The press being held back, while the left button is down over a scroll view.
    struct Pending {
        QPointer<QScrollArea> view;
        QPointF window_pos, global_pos;
        double anchor_y = 0.0;
        int anchor_value = 0;
        bool dragging = false;
        ulong timestamp = 0;
        Qt::KeyboardModifiers modifiers;
        bool synthesised = false;
    };
    std::optional<Pending> pending_;
    bool replaying_ = false;
    int restore_generation_ = 0;
};

}  // namespace kelvaro
