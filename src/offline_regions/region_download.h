#pragma once
// The download of an offline region's tiles: every tile of its rectangle and zooms fetched
// with the map's own request (tile_request.h) and written to the map's cache file byte for
// byte, a few requests at once, on a thread of its own. Tiles already fresh on the disk are
// not fetched again, so a download started anew after a restart picks up where the last one
// stopped. A lost connection holds the download and tries again after a pause, and so does a
// busy server (429, 5xx) a few times per tile; a tile the server refuses (an error status, a
// body that is no PNG) is counted as failed and left.
// Private to offline_regions.

#include <QObject>
#include <QString>
#include <memory>

#include "map_canvas/tile_pins.h"

class QThread;

namespace kelvaro {

struct BuildInfo;

struct RegionDownloadJob {
    PinnedArea area;
    QString url_template;
    QString cache_root;  // the "map_tiles" directory
    // A tile file younger than this counts as downloaded.
    qint64 max_age_seconds = 604800;
    int parallel = 4;
    // First pause after a lost connection; it doubles up to a minute.
    int retry_ms = 2000;
    const BuildInfo* build = nullptr;  // default current(); must outlive the download
};

struct RegionProgress {
    qint64 total = 0;   // tiles of the region
    qint64 done = 0;    // on the disk now, or refused by the server
    qint64 failed = 0;  // of `done`, refused
    qint64 bytes = 0;   // on the disk, of the tiles done
    bool waiting_for_connection = false;
};

class RegionDownload : public QObject {
    Q_OBJECT
public:
    explicit RegionDownload(RegionDownloadJob job, QObject* parent = nullptr);
    // Abandons the requests in flight and waits for the download's thread to end.
    ~RegionDownload() override;

    void start();
    // Starts no new request; those in flight complete.
    void pause();
    void resume();
    bool is_paused() const { return paused_; }
    const RegionProgress& progress() const { return progress_; }

signals:
    // At most every few tens of milliseconds, and once at the end.
    void progressed(const kelvaro::RegionProgress& progress);
    // Every tile done or failed.
    void completed(const kelvaro::RegionProgress& progress);

private:
    class Worker;

    RegionDownloadJob job_;
    std::unique_ptr<QThread> thread_;
    Worker* worker_ = nullptr;  // lives on thread_, deleted when it ends
    RegionProgress progress_;
    bool paused_ = false;
};

}  // namespace kelvaro

Q_DECLARE_METATYPE(kelvaro::RegionProgress)
