/*
 * Drives the frame loop by hand to fix the order of callbacks within and across frames, and when
 * timers fire.
 */
#include "platform/frame_loop.h"

#include <gtest/gtest.h>

using namespace kelvaro;

TEST(FrameLoop, FrameThenEndOfFrameThenNextFrame) {
    FrameLoop loop;
    QStringList order;
    QObject::connect(&loop, &FrameLoop::frame,
                     [&](double s) { order << QString("frame %1").arg(s); });
    loop.at_end_of_frame([&] {
        order << "end";
        // Work queued from an end-of-frame callback splits here: end-of-frame work still runs in
        // the same advance, next-frame work waits and then follows the frame signal.
        loop.on_next_frame([&] { order << "next"; });
        loop.at_end_of_frame([&] { order << "end again"; });
    });
    loop.advance(0.5);
    EXPECT_EQ(order, QStringList({"frame 0.5", "end", "end again"}));
    loop.advance(0.25);
    EXPECT_EQ(order.mid(3), QStringList({"frame 0.25", "next"}));
}

TEST(FrameLoop, TimersFireAtTheFirstFrameAtOrPastTheirTime) {
    FrameLoop loop;
    int fired = 0;
    loop.start_timer(2.4, [&] { ++fired; });
    // Adding 100 rather than 1 makes a cancelled timer that still fires stand out in the count.
    auto cancelled = loop.start_timer(1.0, [&] { fired += 100; });
    loop.cancel_timer(cancelled);
    loop.advance_by(2.3, 0.1);
    EXPECT_EQ(fired, 0);
    loop.advance(0.1);
    EXPECT_EQ(fired, 1);
    // A timer fires once; a long frame far past its time does not repeat it.
    loop.advance(10);
    EXPECT_EQ(fired, 1);
}
