// The gate that keeps the map's pool out of the GUI thread's frames on a single core.

#include "map_canvas/frame_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace kelvaro;
using namespace std::chrono_literals;

namespace {

// A thread that passes `gate` once, as a pool thread (joined) or as any other thread.
class Passer {
public:
    Passer(FrameGate& gate, bool joined)
        : thread_([&gate, joined, this] {
              if (joined) FrameGate::join();
              gate.pass();
              passed_ = true;
          }) {}
    ~Passer() { thread_.join(); }

    bool passed_within(std::chrono::milliseconds limit) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!passed_ && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        return passed_;
    }

private:
    std::atomic<bool> passed_{false};
    std::thread thread_;
};

}  // namespace

TEST(FrameGate, OnASharedCoreThePoolWaitsUntilEveryFrameSpanIsOver) {
    FrameGate gate(true);
    gate.close();
    gate.close();  // a second control's paint inside the first
    Passer pool(gate, true);
    EXPECT_FALSE(pool.passed_within(30ms));
    gate.open();
    EXPECT_FALSE(pool.passed_within(30ms));
    gate.open();
    EXPECT_TRUE(pool.passed_within(5s));

    // An open too many leaves the gate open, not owed a close.
    gate.open();
    Passer next(gate, true);
    EXPECT_TRUE(next.passed_within(5s));
}

TEST(FrameGate, OnlyPoolThreadsOnASharedCoreEverWait) {
    FrameGate shared(true);
    shared.close();
    Passer other(shared, false);  // the GUI thread's own code takes the same paths
    EXPECT_TRUE(other.passed_within(5s));

    FrameGate many_cores(false);
    many_cores.close();
    Passer pool(many_cores, true);
    EXPECT_TRUE(pool.passed_within(5s));
    shared.open();
}
