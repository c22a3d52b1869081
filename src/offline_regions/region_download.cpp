/*
 * Downloads one region's map tiles into the tile cache through a worker object on its own
 * low-priority thread. Calls reach the worker through its event queue, and its progress comes back
 * as copied values in queued signals, so the two sides share no counters. Inside the worker, a
 * pump takes tiles from a retry queue first and then from a cursor over the region, counts the
 * fresh ones and requests the rest up to the parallel limit. Each reply either settles its tile
 * and pumps again, or puts the tile back and starts a pause.
 */
#include "offline_regions/region_download.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <deque>
#include <vector>

#include "map_canvas/tile_cache.h"
#include "map_canvas/tile_request.h"
#include "platform/build_info.h"

namespace kelvaro {

namespace {

constexpr int kProgressEveryMs = 50;
constexpr int kLongestRetryMs = 60000;
// Times a tile is asked again of a server that answers it is busy.
constexpr int kBusyRetries = 3;

// The count of busy answers travels with the tile through the retry queue, so the limit holds per
// tile and not for the whole download.
struct TileAt {
    int zoom = 0;
    qint64 column = 0, row = 0;
    int busy_answers = 0;
};

// Walks the region's tiles zoom by zoom, row by row, without listing them.
class TileCursor {
public:
    // Starts one zoom below the first because next_zoom() increments before it computes the span.
    explicit TileCursor(const PinnedArea& area) : area_(area), zoom_(area.min_zoom - 1) {
        next_zoom();
    }

    // With columns 5 to 6 and rows 9 to 10 it yields (5,9), (6,9), (5,10), (6,10); row 11 then
    // lies past the span and the next zoom begins. A zoom with an empty span is skipped, and once
    // past max_zoom each further call returns false.
    bool next(TileAt& tile) {
        while (zoom_ <= area_.max_zoom) {
            if (span_.count() > 0 && row_ <= span_.last_row) {
                tile = {zoom_, column_, row_, 0};
                if (++column_ > span_.last_column) {
                    column_ = span_.first_column;
                    ++row_;
                }
                return true;
            }
            next_zoom();
        }
        return false;
    }

private:
    void next_zoom() {
        ++zoom_;
        span_ = area_tiles(area_, zoom_);
        column_ = span_.first_column;
        row_ = span_.first_row;
    }

    PinnedArea area_;
    int zoom_;
    TileSpan span_;
    qint64 column_ = 0, row_ = 0;
};

}  // namespace

class RegionDownload::Worker : public QObject {
    Q_OBJECT
public:
    Worker(RegionDownloadJob job)
        : job_(std::move(job)), cursor_(job_.area), cache_(job_.cache_root) {
        progress_.total = area_tile_count(job_.area);
        space_ = job_.area.space;
        retry_ms_ = job_.retry_ms;
    }

    // Runs on the worker's thread, so the network manager and the timer are created there and
    // belong to it; the constructor still runs on the caller's thread.
    void begin() {
        network_ = new QNetworkAccessManager(this);
        retry_timer_ = new QTimer(this);
        retry_timer_->setSingleShot(true);
        connect(retry_timer_, &QTimer::timeout, this, [this] {
            progress_.waiting_for_connection = false;
            pump();
        });
        since_report_.start();
        pump();
    }

    void set_paused(bool paused) {
        if (finished_) return;
        paused_ = paused;
        if (!paused_) pump();
    }

    void abandon() {
        // Set first, so that a pump or pause call arriving later returns before it touches the
        // deleted timer and manager.
        finished_ = true;
        for (const QPointer<QNetworkReply>& reply : std::as_const(in_flight_)) {
            if (!reply) continue;
            // abort() emits finished at once, which would call arrived() and change in_flight_
            // during this loop.
            disconnect(reply, nullptr, this, nullptr);
            reply->abort();
        }
        in_flight_.clear();
        // On this thread, while it runs: the manager's replies and the timer go with them.
        delete network_;
        network_ = nullptr;
        delete retry_timer_;
        retry_timer_ = nullptr;
    }

signals:
    void progressed(const kelvaro::RegionProgress& progress);
    void completed(const kelvaro::RegionProgress& progress);

private:
    bool next_tile(TileAt& tile) {
        if (!retry_.empty()) {
            tile = retry_.front();
            retry_.pop_front();
            return true;
        }
        return cursor_.next(tile);
    }

    void pump() {
        if (finished_) return;
        const qint64 now_ms = QDateTime::currentMSecsSinceEpoch();
        TileAt tile;
        // next_tile() must stay the last condition: it removes the tile it returns, so testing a
        // limit after it would lose that tile.
        while (!paused_ && !retry_timer_->isActive() &&
               qsizetype(in_flight_.size()) < job_.parallel && next_tile(tile)) {
            const QString path = cache_.tile_path(space_, tile.zoom, tile.column, tile.row);
            if (TileCache::is_fresh(path, now_ms, job_.max_age_seconds)) {
                progress_.bytes += QFileInfo(path).size();
                ++progress_.done;
                continue;
            }
            request(tile, path);
        }
        report(false);
        // Completion needs both queues drained and no pause. If the last reply lands while paused,
        // the pump run by the resume completes the download.
        if (in_flight_.empty() && retry_.empty() && !paused_ && !retry_timer_->isActive() &&
            progress_.done >= progress_.total) {
            finished_ = true;
            report(true);
            emit completed(progress_);
        }
    }

    void request(const TileAt& tile, const QString& path) {
        const BuildInfo& build = job_.build ? *job_.build : BuildInfo::current();
        const std::optional<QNetworkRequest> request =
            tile_request(job_.url_template, tile.zoom, tile.column, tile.row, build);
        QNetworkReply* reply = request ? network_->get(*request) : nullptr;
        if (!reply) {
            // No reply will come for this tile, so it is settled here; otherwise done would never
            // reach total.
            ++progress_.failed;
            ++progress_.done;
            return;
        }
        in_flight_.push_back(reply);
        connect(reply, &QNetworkReply::finished, this,
                [this, reply, tile, path] { arrived(reply, tile, path); });
    }

    void arrived(QNetworkReply* reply, const TileAt& tile, const QString& path) {
        std::erase(in_flight_, QPointer<QNetworkReply>(reply));
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 0) {
            // No answer at all: the connection is gone, not the tile.
            retry_.push_back(tile);
            hold(true);
            return;
        }
        // Throttled or overloaded: a bulk download is what such answers are for.
        if ((status == 429 || status >= 500) && tile.busy_answers < kBusyRetries) {
            // Counts 0, 1 and 2 send the tile back; a fourth busy answer finds 3 and falls through
            // to be counted as failed. Lost connections leave the count unchanged.
            TileAt again = tile;
            ++again.busy_answers;
            retry_.push_back(again);
            hold(false);
            return;
        }
        // Any final answer, even a refusal, ends the growth of the pause.
        retry_ms_ = job_.retry_ms;
        const QByteArray body = reply->readAll();
        if (status >= 200 && status <= 299 && is_png_body(body) && TileCache::store(path, body)) {
            progress_.bytes += body.size();
        } else {
            ++progress_.failed;
        }
        ++progress_.done;
        pump();
    }

    void hold(bool for_connection) {
        // Several parallel requests often fail together; only the first starts the timer and
        // doubles the pause. From 2000 ms the pauses run 4000, 8000, 16000, 32000 and then stay at
        // 60000.
        if (retry_timer_->isActive()) return;
        progress_.waiting_for_connection = for_connection;
        report(true);
        retry_timer_->start(retry_ms_);
        retry_ms_ = std::min(kLongestRetryMs, retry_ms_ * 2);
    }

    void report(bool now) {
        // Changes skipped here are not lost: progress_ is cumulative, and the forced report before
        // completion carries the final figures.
        if (!now && since_report_.elapsed() < kProgressEveryMs) return;
        since_report_.restart();
        emit progressed(progress_);
    }

    // Must stay declared before cursor_ and cache_, which are initialized from it after the
    // constructor's argument has been moved away.
    RegionDownloadJob job_;
    TileCursor cursor_;
    TileCache cache_;
    QString space_;
    QNetworkAccessManager* network_ = nullptr;
    QTimer* retry_timer_ = nullptr;
    std::vector<QPointer<QNetworkReply>> in_flight_;
    std::deque<TileAt> retry_;
    RegionProgress progress_;
    QElapsedTimer since_report_;
    int retry_ms_ = 0;
    bool paused_ = false;
    bool finished_ = false;
};

RegionDownload::RegionDownload(RegionDownloadJob job, QObject* parent)
    : QObject(parent), job_(std::move(job)), thread_(std::make_unique<QThread>()) {
    qRegisterMetaType<RegionProgress>();
    // Gives progress() the right total before the worker's first report.
    progress_.total = area_tile_count(job_.area);
    thread_->setObjectName(QStringLiteral("region download"));
}

RegionDownload::~RegionDownload() {
    // Blocks until the worker has dropped its requests, so the destructor must not run on the
    // download's own thread. A begin() still queued runs first, since the queue keeps its order.
    if (worker_) QMetaObject::invokeMethod(worker_, &Worker::abandon, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete worker_;  // its thread is over: nothing of it runs any more
}

void RegionDownload::start() {
    if (worker_) return;
    // Created without a parent, because an object with one cannot be moved to another thread.
    worker_ = new Worker(job_);
    worker_->moveToThread(thread_.get());
    connect(worker_, &Worker::progressed, this, [this](const RegionProgress& progress) {
        progress_ = progress;
        emit progressed(progress_);
    });
    connect(worker_, &Worker::completed, this, [this](const RegionProgress& progress) {
        progress_ = progress;
        emit completed(progress_);
    });
    thread_->start(QThread::LowPriority);
    // Waits in the worker's queue until the thread's event loop runs; a pause asked for before the
    // start follows it.
    QMetaObject::invokeMethod(worker_, &Worker::begin);
    if (paused_) QMetaObject::invokeMethod(worker_, [w = worker_] { w->set_paused(true); });
}

void RegionDownload::pause() {
    paused_ = true;
    if (worker_) QMetaObject::invokeMethod(worker_, [w = worker_] { w->set_paused(true); });
}

void RegionDownload::resume() {
    paused_ = false;
    if (worker_) QMetaObject::invokeMethod(worker_, [w = worker_] { w->set_paused(false); });
}

}  // namespace kelvaro

#include "region_download.moc"
