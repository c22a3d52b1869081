#pragma once
// What the map tests share: a temporary data directory, a loopback tile server, a network
// manager that records every request it creates (the order of creation is deterministic,
// the order of arrival at the server is not), and a factory for controls wired to them.

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "map_canvas/map_canvas.h"
#include "map_canvas/map_projection.h"
#include "platform/build_info.h"
#include "platform/clock.h"
#include "qt_printers.h"
#include "support/tile_server.h"

namespace kelvaro::testing {

class RecordingNetwork : public QNetworkAccessManager {
public:
    QList<QNetworkRequest> created;

    // "z/x/y" of every tile URL asked for, in the order asked.
    QStringList tile_keys() const {
        QStringList keys;
        for (const QNetworkRequest& request : created) {
            const QStringList parts = request.url().path().split(u'/');
            if (parts.size() < 3) continue;
            QString y = parts.last();
            y.chop(4);  // ".png"
            keys.append(parts[parts.size() - 3] + u'/' + parts[parts.size() - 2] + u'/' + y);
        }
        return keys;
    }

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* body) override {
        created.append(request);
        return QNetworkAccessManager::createRequest(op, request, body);
    }
};

class MapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(tiles.listen());
        settings.tile_url = tiles.url_template();
        settings.min_zoom = 0;
        build.settings.insert(kSettingHomepageUrl, QStringLiteral("https://home.example"));
        build.settings.insert(kSettingApplicationId, QStringLiteral("example.kelvaro.test"));
        clock.set_utc(QDateTime::currentDateTimeUtc());
    }

    QString cache_root() const { return dir.path() + QStringLiteral("/map_tiles"); }
    QString tile_file(const QString& key, const QString& space = "openstreetmap") const {
        return cache_root() + u'/' + space + u'/' + key + QStringLiteral(".png");
    }

    // A control of `size` at `zoom` centred on `center`; shown unless told otherwise.
    std::unique_ptr<MapCanvas> make_map(QSize size = {360, 280}, int zoom = 3,
                                        QPointF center = {-92.2896, 34.7465}, bool show = true) {
        MapCanvas::Options options;
        options.settings = [this] { return settings; };
        options.last_location = [this] { return device_fix; };
        options.network = &network;
        options.cache_root = cache_root();
        options.clock = &clock;
        options.build = &build;
        options.tile_memory_bytes = tile_memory_bytes;
        auto map = std::make_unique<MapCanvas>(options);
        map->resize(size);
        map->zoom = zoom;
        map->configure(false, {}, {}, center);
        if (show) map->show();
        return map;
    }

    // Waits for the control's downloads to finish (each ends in a tile or in nothing).
    static bool settle(const MapCanvas& map) {
        return QTest::qWaitFor([&] { return map.loading_count() == 0; }, 60000);
    }
    // Waits until the layers prepared away from the GUI thread are on screen.
    static bool layers_ready(const MapCanvas& map) {
        return QTest::qWaitFor([&] { return !map.layers_pending(); }, 60000);
    }

    QTemporaryDir dir;
    TileServer tiles;
    RecordingNetwork network;
    MapSettings settings;
    ManualClock clock;
    BuildInfo build;
    Map device_fix;
    qint64 tile_memory_bytes = MapCanvasOptions{}.tile_memory_bytes;
};

// The geographic point that `map` shows at `screen`.
inline QPointF lonlat_at(const MapCanvas& map, QPointF screen) {
    const QPointF half(map.width() / 2.0, map.height() / 2.0);
    return world_to_lonlat(lonlat_to_world(map.center, map.zoom) + screen - half, map.zoom);
}

// A GeoJSON position for the point shown at `screen`.
inline List coordinate_at(const MapCanvas& map, QPointF screen) {
    const QPointF p = lonlat_at(map, screen);
    return List{p.x(), p.y()};
}

inline Map location_at(const MapCanvas& map, QPointF screen) {
    const QPointF p = lonlat_at(map, screen);
    return Map{{"longitude", p.x()}, {"latitude", p.y()}};
}

}  // namespace kelvaro::testing
