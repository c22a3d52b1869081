/*
 * Runs frames from a timer or by hand, both through advance(), which fixes the order of signal,
 * timers and deferred work. Tasks wait in two lists and a map keyed by frame time until a frame
 * takes them. Frame time is the sum of the seconds passed in, so timers stand still while no frame
 * runs.
 */
#include "platform/frame_loop.h"

#include <QCoreApplication>
#include <algorithm>

namespace kelvaro {

namespace {
// A frame longer than this is a stall (a debugger, a suspended process); counting it whole
// would jump the ride clock, so it is cut here.
constexpr double kMaxFrameSeconds = 0.25;
}  // namespace

FrameLoop::FrameLoop(QObject* parent) : QObject(parent) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FrameLoop::tick);
}

void FrameLoop::start(int frames_per_second) {
    wall_.start();
    // 60 frames a second gives 1000 / 60 = 16 ms; the bounds rule out a division by zero and a 0
    // ms interval.
    timer_.start(std::max(1, 1000 / std::max(1, frames_per_second)));
}

void FrameLoop::stop() {
    timer_.stop();
}

void FrameLoop::tick() {
    const double seconds = std::min(kMaxFrameSeconds, wall_.nsecsElapsed() / 1e9);
    wall_.restart();
    advance(seconds);
}

void FrameLoop::advance(double seconds) {
    seconds = std::max(0.0, seconds);
    // Taken before the signal, so a task deferred during this frame waits for the next one.
    std::vector<Task> carried = std::move(next_frame_);
    next_frame_.clear();
    frame_time_ += seconds;
    ++frame_count_;
    emit frame(seconds);
    run_due_timers();
    for (Task& task : carried) end_of_frame_.push_back(std::move(task));
    // Work added while running end-of-frame work still belongs to this frame.
    while (!end_of_frame_.empty()) {
        std::vector<Task> batch = std::move(end_of_frame_);
        end_of_frame_.clear();
        for (Task& task : batch) task();
    }
    emit frame_finished();
}

void FrameLoop::advance_by(double seconds, double step) {
    double left = seconds;
    while (left > 1e-12) {
        // 1.0 by 0.4 runs 0.4, 0.4 and 0.2; the loop's margin keeps a rounding remainder from
        // adding a tiny frame.
        const double now = std::min(step, left);
        advance(now);
        left -= now;
    }
}

void FrameLoop::run_due_timers() {
    while (!timers_.empty() && timers_.begin()->first <= frame_time_ + 1e-9) {
        // Moved out and erased before it runs, since the task may itself start or cancel timers.
        Task task = std::move(timers_.begin()->second.second);
        timers_.erase(timers_.begin());
        task();
    }
}

void FrameLoop::at_end_of_frame(Task task) {
    end_of_frame_.push_back(std::move(task));
}
void FrameLoop::on_next_frame(Task task) {
    next_frame_.push_back(std::move(task));
}

FrameLoop::TimerId FrameLoop::start_timer(double seconds, Task task) {
    const TimerId id = next_timer_id_++;
    // Timers due at the same time run in the order they were started.
    timers_.emplace(frame_time_ + std::max(0.0, seconds), std::make_pair(id, std::move(task)));
    return id;
}

void FrameLoop::cancel_timer(TimerId id) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.first == id) {
            timers_.erase(it);
            return;
        }
    }
}

void FrameLoop::quit() {
    emit quitting();
    stop();
    if (QCoreApplication::instance()) QCoreApplication::quit();
}

}  // namespace kelvaro
