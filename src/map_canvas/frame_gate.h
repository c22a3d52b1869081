#pragma once
// Where the map's pool shares the one core with the GUI thread, its jobs stand aside while the
// GUI thread does a frame's work: a job waits at its next pause until the work is done, so a
// frame has the core to itself. With more cores the gate is always open. Private to
// map_canvas.

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace kelvaro {

class FrameGate {
public:
    explicit FrameGate(bool shared_core) : shared_core_(shared_core) {}

    // The GUI thread, around a frame's work; the spans may nest (several controls in a pass).
    void close();
    void open();

    // Marks the calling thread as one of the pool's: only those ever wait at a gate, so code
    // shared with the GUI thread may pass it too.
    static void join();

    // The pool, before a job and between its pieces (a trail, a cell): waits while the gate
    // is closed on a shared core; returns at once otherwise.
    void pass();

    bool shared_core() const { return shared_core_; }

private:
    const bool shared_core_;
    std::atomic<int> closed_{0};  // frame spans under way
    std::mutex mutex_;
    std::condition_variable opened_;
};

// The map's gate: shared when the process may run on one core only.
FrameGate& frame_gate();

}  // namespace kelvaro
