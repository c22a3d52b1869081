#pragma once
// The app's one loop. Each frame hands its elapsed seconds to the subscribers of `frame`, then
// runs work deferred "to the end of this frame"; work deferred "to the next frame" runs after
// the following frame. One-shot timers count frame time. In the app a QTimer drives it at
// display rate; tests call `advance()` by hand, so clocks and timers are deterministic.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace kelvaro {

class FrameLoop : public QObject {
    Q_OBJECT
public:
    using Task = std::function<void()>;
    using TimerId = std::uint64_t;

    explicit FrameLoop(QObject* parent = nullptr);

    // Drives frames from a QTimer at about `frames_per_second`.
    void start(int frames_per_second = 60);
    void stop();
    bool running() const { return timer_.isActive(); }

    // Runs one frame of `seconds`: `frame`, due timers, end-of-frame work.
    void advance(double seconds);
    // Runs frames of `step` seconds until `seconds` have passed (tests).
    void advance_by(double seconds, double step = 1.0 / 60.0);

    void at_end_of_frame(Task task);
    void on_next_frame(Task task);
    // Runs `task` once, at the first frame at or after `seconds` of frame time from now.
    TimerId start_timer(double seconds, Task task);
    void cancel_timer(TimerId id);

    double frame_time() const { return frame_time_; }
    std::uint64_t frame_count() const { return frame_count_; }

    // Lifecycle notices; the app wires them to the platform, tests call them directly.
    void notify_background() { emit went_to_background(); }
    void notify_foreground() { emit came_to_foreground(); }
    void request_back() { emit back_requested(); }
    void quit();

signals:
    void frame(double seconds);
    void frame_finished();
    void went_to_background();
    void came_to_foreground();
    void back_requested();
    void quitting();

private:
    void tick();
    void run_due_timers();

    QTimer timer_;
    QElapsedTimer wall_;
    double frame_time_ = 0.0;
    std::uint64_t frame_count_ = 0;
    std::vector<Task> end_of_frame_;
    std::vector<Task> next_frame_;
    std::multimap<double, std::pair<TimerId, Task>> timers_;
    TimerId next_timer_id_ = 1;
};

}  // namespace kelvaro
