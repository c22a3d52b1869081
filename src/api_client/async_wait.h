#pragma once
// Awaitables that resume their coroutine from the event loop, never from inside the signal
// that ended the wait. QCoro 0.8 resumes a coroutine awaiting a QNetworkReply inside the
// reply's own `finished`; when an abort (our time-out) emits it, the coroutine goes on to
// delete the reply while the reply is still emitting. A queued resume keeps that apart.

#include <QNetworkReply>
#include <QPointer>
#include <coroutine>
#include <memory>
#include <vector>

namespace kelvaro::detail {

// Posts `handle.resume()` to the event loop.
void resume_later(std::coroutine_handle<> handle);

// Waits until the reply has finished or has been destroyed (its manager went away). Afterwards
// the caller checks its QPointer to the reply before reading it.
class ReplyFinished {
public:
    explicit ReplyFinished(QNetworkReply* reply) : reply_(reply) {}
    bool await_ready() const noexcept { return reply_.isNull() || reply_->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const noexcept {}

private:
    QPointer<QNetworkReply> reply_;
};

// Suspends the coroutine into `list`, to be resumed by `resume_all_later(list)`.
class JoinWaitList {
public:
    explicit JoinWaitList(std::vector<std::coroutine_handle<>>& list) : list_(list) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { list_.push_back(handle); }
    void await_resume() const noexcept {}

private:
    std::vector<std::coroutine_handle<>>& list_;
};

// Resumes (later) every coroutine in `list` and empties it.
void resume_all_later(std::vector<std::coroutine_handle<>>& list);

}  // namespace kelvaro::detail
