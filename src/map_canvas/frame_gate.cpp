#include "map_canvas/frame_gate.h"

#include <QThread>

namespace kelvaro {

namespace {

thread_local bool in_pool = false;

}  // namespace

void FrameGate::close() {
    if (!shared_core_) return;
    std::lock_guard lock(mutex_);
    closed_.fetch_add(1, std::memory_order_relaxed);
}

void FrameGate::open() {
    if (!shared_core_) return;
    {
        std::lock_guard lock(mutex_);
        // An unmatched open leaves the gate open rather than counting below zero.
        const int spans = closed_.load(std::memory_order_relaxed);
        if (spans == 0) return;
        closed_.store(spans - 1, std::memory_order_relaxed);
        if (spans > 1) return;
    }
    opened_.notify_all();
}

void FrameGate::join() {
    in_pool = true;
}

void FrameGate::pass() {
    if (!in_pool || !shared_core_ || closed_.load(std::memory_order_relaxed) == 0) return;
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return closed_.load(std::memory_order_relaxed) == 0; });
}

FrameGate& frame_gate() {
    // Read once: QThread counts the cores the process may run on.
    static FrameGate gate(QThread::idealThreadCount() <= 1);
    return gate;
}

}  // namespace kelvaro
