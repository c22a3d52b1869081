/*
 * Both kinds of wait end in resume_later, which queues the resume on the application object, so
 * coroutines continue in that object's thread.
 */
#include "api_client/async_wait.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace kelvaro::detail {

void resume_later(std::coroutine_handle<> handle) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

void ReplyFinished::await_suspend(std::coroutine_handle<> handle) {
    // Whichever comes first, `finished` or destruction, resumes; the other is ignored.
    auto resumed = std::make_shared<bool>(false);
    auto once = [handle, resumed] {
        // Deleting a reply that has finished emits `destroyed` as well, and a second resume
        // through the same handle could be undefined behaviour.
        if (*resumed) return;
        *resumed = true;
        resume_later(handle);
    };
    QObject::connect(reply_.data(), &QNetworkReply::finished, QCoreApplication::instance(), once);
    QObject::connect(reply_.data(), &QObject::destroyed, QCoreApplication::instance(), once);
}

void resume_all_later(std::vector<std::coroutine_handle<>>& list) {
    std::vector<std::coroutine_handle<>> handles;
    // The swap empties `list` before anything is posted, so a coroutine that joins afterwards
    // waits for the next call.
    handles.swap(list);
    for (auto handle : handles) resume_later(handle);
}

}  // namespace kelvaro::detail
