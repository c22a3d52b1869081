#pragma once
// Work a coroutine of the app thread hands to a worker thread and awaits later. The coroutine
// resumes from the event loop (as with every wait of the client), never on the worker.
//
// The work owns what it reads (record handles copied into it) and reads only what nobody
// changes meanwhile; handles it drops last free their records on the worker.

#include <QThreadPool>
#include <coroutine>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "api_client/async_wait.h"

namespace kelvaro::detail {

template <typename T>
class OffThread {
public:
    // A result already at hand, awaited like one from a worker.
    static OffThread ready(T result) {
        OffThread job;
        job.state_->result = std::move(result);
        return job;
    }

    // Runs `work` on `pool`. A job nobody awaits any more still runs to its end, then goes.
    template <typename Work>
    static OffThread start(QThreadPool& pool, Work work) {
        OffThread job;
        pool.start([state = job.state_, work = std::move(work)]() mutable {
            T result = work();
            std::coroutine_handle<> waiter;
            {
                std::lock_guard lock(state->mutex);
                state->result = std::move(result);
                waiter = std::exchange(state->waiter, {});
            }
            if (waiter) resume_later(waiter);
        });
        return job;
    }

    bool await_ready() const {
        std::lock_guard lock(state_->mutex);
        return state_->result.has_value();
    }
    bool await_suspend(std::coroutine_handle<> handle) {
        std::lock_guard lock(state_->mutex);
        if (state_->result) return false;  // done meanwhile: go on at once
        state_->waiter = handle;
        return true;
    }
    // Once per job.
    T await_resume() {
        std::lock_guard lock(state_->mutex);
        return std::move(*state_->result);
    }

private:
    struct State {
        std::mutex mutex;
        std::optional<T> result;
        std::coroutine_handle<> waiter;
    };
    OffThread() : state_(std::make_shared<State>()) {}
    std::shared_ptr<State> state_;
};

// Drops `held` on `pool`: the last handles of large records free them there, not on the app
// thread.
template <typename Held>
void release_on(QThreadPool& pool, Held held) {
    pool.start([held = std::move(held)]() mutable { held = Held(); });
}

}  // namespace kelvaro::detail
