// Drag-to-scroll on the kit's scroll views: the dead zone, no presses or focus under a drag,
// and controls taking input again one frame after the finger lifts. Input enters through the
// window, by mouse and by touch.
#include "main/kit/scroll_gestures.h"

#include <QPointingDevice>
#include <QScrollBar>

#include "main/kit/kit_controls.h"
#include "main/shell/shell_fixture.h"

namespace kelvaro::testing {
namespace {

// Sends mouse and touch events to the shell's window and checks whether they end as a scroll, a
// tap or a focus change. The fixture opens home in a window too small for it and keeps the scroll
// area; its drag helper plays a whole gesture. A drag suspends the controls of the content area,
// and they stay suspended after the release until frames have run, so a test that taps after a
// drag must call frame() first unless the suspension itself is under test. Whether a tap got
// through is mostly read from the recorder, which START RIDE activates.
enum class Pointer { Mouse, Touch };

// One touch screen for the whole run: Qt keeps every registered device until exit.
QPointingDevice* touch_screen() {
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

class Scrolling : public ShellTest {
protected:
    // Returns void because the ASSERT macros leave the function they stand in with a plain return.
    void open_home() {
        // Arrivals of the start-up lookups would re-render home under the finger; they stay
        // unanswered here.
        service.on("GET", "/api/v1/riding-areas/", LoopbackResponse::hold());
        service.on("GET", "/api/v1/journal/", LoopbackResponse::hold());
        // The low height makes home overflow; the range check below guards this, as a drag is
        // later expected to scroll by at least 100 pixels.
        launch({.size = QSize(412, 520)});
        click(button("CONTINUE OFFLINE"));
        ASSERT_EQ(current(), "home");
        // value(0) gives null on an empty list where an index would fail, and the next check
        // reports it.
        view = visible<KitScrollArea>().value(0);
        ASSERT_NE(view, nullptr);
        ASSERT_GT(view->verticalScrollBar()->maximum(), 100) << "home must overflow the window";
    }

    // Presses at `from`, moves in small steps by `offset`, releases.
    void drag(Pointer pointer, QPoint from, QPoint offset) {
        // Multiplying before dividing keeps the steps even, and the last one lands exactly on the
        // full offset, so the release adds no movement. An offset of -120 moves in steps of 12
        // pixels.
        const int steps = 10;
        if (pointer == Pointer::Mouse) {
            QTest::mousePress(window(), Qt::LeftButton, {}, from);
            for (int i = 1; i <= steps; ++i) {
                QTest::mouseMove(window(), from + offset * i / steps);
            }
            QTest::mouseRelease(window(), Qt::LeftButton, {}, from + offset);
        } else {
            // Each touchEvent() is a temporary that sends its event when the statement ends, so
            // every call is one event. The point id stays 0 to make them one finger.
            QTest::touchEvent(window(), touch).press(0, from);
            for (int i = 1; i <= steps; ++i) {
                QTest::touchEvent(window(), touch).move(0, from + offset * i / steps);
            }
            QTest::touchEvent(window(), touch).release(0, from + offset);
        }
    }

    // Null until open_home() has run; tests that launch by themselves must not use it.
    KitScrollArea* view = nullptr;
    QPointingDevice* touch = touch_screen();
};

TEST_F(Scrolling, DragAcrossAButtonScrollsAndDoesNotPressIt) {
    for (Pointer pointer : {Pointer::Mouse, Pointer::Touch}) {
        SCOPED_TRACE(pointer == Pointer::Mouse ? "mouse" : "touch");
        fresh();
        open_home();
        // Looked up anew in each pass, since the shell has been started again and a pointer from
        // the previous pass would be stale.
        QPushButton* start = button("START RIDE");
        int presses = 0;
        // pressed fires as soon as a button goes down, so counting it also catches a press that is
        // cancelled later, which clicked would miss.
        QObject::connect(start, &QPushButton::pressed, [&] { ++presses; });
        drag(pointer, in_window(start), QPoint(0, -120));
        // The finger travels 120 pixels; the margin of 20 leaves room for what the dead zone
        // takes.
        EXPECT_GE(view->verticalScrollBar()->value(), 100);
        EXPECT_EQ(presses, 0);
        EXPECT_FALSE(recorder->active);
        EXPECT_EQ(current(), "home");
    }
}

TEST_F(Scrolling, MovesInsideTheDeadZoneAreTaps) {
    struct Case {
        int moved_px;
        bool taps;
    };
    // The two sides of the limit: 7 pixels still tap, 8 already count as a drag.
    for (const Case& c : {Case{7, true}, Case{8, false}}) {
        SCOPED_TRACE(c.moved_px);
        fresh();
        open_home();
        QPushButton* start = button("START RIDE");
        const QPoint at = in_window(start);
        QTest::mousePress(window(), Qt::LeftButton, {}, at);
        QTest::mouseMove(window(), at + QPoint(0, c.moved_px));
        QTest::mouseRelease(window(), Qt::LeftButton, {}, at + QPoint(0, c.moved_px));
        EXPECT_EQ(recorder->active, c.taps);
        if (!c.taps) {
            // The finger moves down while the view is at its top, so there is nothing to scroll
            // to, yet the tap is still lost.
            EXPECT_EQ(view->verticalScrollBar()->value(), 0);
        }
    }
}

TEST_F(Scrolling, ControlsTakeTapsAgainOneFrameAfterTheFingerLifts) {
    open_home();
    QPushButton* start = button("START RIDE");
    drag(Pointer::Touch, in_window(start), QPoint(0, -40));
    // The finger has lifted, but the drag counts as active until frames have run.
    ASSERT_TRUE(screen->scroll_gestures().drag_active());
    EXPECT_GT(screen->scroll_gestures().suspended_count(), 0);
    // Lands on a suspended button and must be lost, so the end of a scroll cannot start a ride.
    click(start);
    EXPECT_FALSE(recorder->active) << "still suspended in the frame of the release";
    frame();
    frame();
    EXPECT_FALSE(screen->scroll_gestures().drag_active());
    EXPECT_EQ(screen->scroll_gestures().suspended_count(), 0);
    click(start);
    EXPECT_TRUE(recorder->active);
    EXPECT_EQ(current(), "ride");
}

TEST_F(Scrolling, APressHeldWhileControlsComeBackStillTaps) {
    open_home();
    QPushButton* start = button("START RIDE");
    drag(Pointer::Touch, in_window(start), QPoint(0, -40));
    // The next finger is already down when the controls come back, and lifts without moving.
    QTest::mousePress(window(), Qt::LeftButton, {}, in_window(start));
    frame();
    frame();
    // The controls come back although a finger is down; a held press does not prolong the
    // suspension.
    EXPECT_EQ(screen->scroll_gestures().suspended_count(), 0);
    QTest::mouseRelease(window(), Qt::LeftButton, {}, in_window(start));
    EXPECT_TRUE(recorder->active);
    EXPECT_EQ(current(), "ride");
}

TEST_F(Scrolling, ADragInAnActionSheetLeavesItsButtonsLive) {
    launch({.size = QSize(412, 520)});
    click(button("CONTINUE OFFLINE"));
    int pressed = 0;
    QList<MainScreen::Action> actions;
    // The handlers capture the local counter by reference, so they may only run while this test
    // does.
    for (int i = 0; i < 12; ++i) actions.append({QString("ACTION %1").arg(i), [&] { ++pressed; }});
    screen->_show_action_sheet("TITLE", "Body", actions);
    QPushButton* first = button("ACTION 1");
    ASSERT_NE(first, nullptr);
    const QPoint at = in_window(first);
    QTest::mousePress(window(), Qt::LeftButton, {}, at);
    // 20 pixels is well past the dead zone, so this is a drag even though it starts on a button of
    // the sheet.
    QTest::mouseMove(window(), at + QPoint(0, -20));
    ASSERT_TRUE(screen->scroll_gestures().drag_active());
    QTest::mouseRelease(window(), Qt::LeftButton, {}, at + QPoint(0, -20));
    EXPECT_EQ(pressed, 0);
    // Only the content area is held back; the sheet answers the next tap at once.
    click(first);
    // No frame has run since the release, which on home would have cost the tap.
    EXPECT_EQ(pressed, 1);
}

TEST_F(Scrolling, RenderRestoresSuspendedControlsAtOnce) {
    open_home();
    QTest::mousePress(window(), Qt::LeftButton, {}, in_window(button("START RIDE")));
    QTest::mouseMove(window(), in_window(button("START RIDE")) + QPoint(0, -30));
    ASSERT_TRUE(screen->scroll_gestures().drag_active());
    // Taken before the render, so that the later check looks at the very button that was suspended
    // and not at one built in its place.
    QPushButton* old = button("START RIDE");
    // Qt passes mouse events by a widget with this attribute; this is how a suspended control
    // stops taking input.
    ASSERT_TRUE(old->testAttribute(Qt::WA_TransparentForMouseEvents));
    screen->_render();
    EXPECT_FALSE(old->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(screen->scroll_gestures().drag_active());
    // Ends the press begun above, so no mouse button stays down for the tests that follow.
    QTest::mouseRelease(window(), Qt::LeftButton, {}, QPoint(10, 10));
}

TEST_F(Scrolling, TapFocusesAFieldInAScrollViewAndADragDoesNot) {
    launch({.size = QSize(412, 520)});
    click(button("CREATE ACCOUNT"));
    ASSERT_EQ(current(), "register");
    QLineEdit* email = field("Email");
    drag(Pointer::Mouse, in_window(email), QPoint(0, -60));
    EXPECT_FALSE(email->hasFocus());
    // The drag may have suspended the field, so frames must pass before the click can give it
    // focus.
    frame();
    frame();
    click(email);
    EXPECT_TRUE(email->hasFocus());
}

}  // namespace
}  // namespace kelvaro::testing
