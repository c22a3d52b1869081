#pragma once
// How MapCanvas runs work on its pool and gets the results back on the GUI thread; private to
// map_canvas.

#include <QMetaObject>
#include <QThreadPool>
#include <memory>
#include <mutex>

#include "map_canvas/frame_gate.h"
#include "map_canvas/map_canvas.h"

namespace kelvaro {

// The map's own pool (map_canvas_layers.cpp).
QThreadPool* map_pool();

// Called first in every job on the map's pool: the thread takes a background priority once
// (map_canvas_layers.cpp).
void run_in_background();

// Results come back through the mailbox: a job that ends after its control is gone finds it
// empty, and one that posts before that has its event dropped with the control.
struct MapCanvas::Mailbox {
    std::mutex mutex;
    MapCanvas* canvas = nullptr;
};

template <typename Work, typename Deliver>
void MapCanvas::run_in_pool(Work work, Deliver deliver) {
    map_pool()->start([mailbox = mailbox_, work = std::move(work), deliver = std::move(deliver)] {
        run_in_background();
        frame_gate().pass();
        auto result = work();
        std::lock_guard lock(mailbox->mutex);
        if (!mailbox->canvas) return;
        QMetaObject::invokeMethod(
            mailbox->canvas, [deliver, result = std::move(result)] { deliver(result); },
            Qt::QueuedConnection);
    });
}

}  // namespace kelvaro
