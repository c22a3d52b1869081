// An offline region against the real stand-in service: chosen on the map screen, downloaded,
// and used after the stand-in is gone and the app launched again.
#include <QComboBox>
#include <QDirIterator>
#include <QProgressBar>

#include "dev_service.h"
#include "main/screens/trails/trail_screens.h"
#include "main/shell/shell_fixture.h"
#include "map_canvas/map_canvas.h"
#include "offline_regions/offline_regions.h"

namespace kelvaro::testing {
namespace {

class OfflineRegionEndToEnd : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The tile cache and the regions' files go with the test's directory.
        qputenv("KELVARO_DATA_DIR", dir.path().toLocal8Bit());
    }
    void TearDown() override {
        ShellTest::TearDown();
        OfflineRegions::wait_for_removals();
        qunsetenv("KELVARO_DATA_DIR");
    }

    QComboBox* picker(const QString& name) const {
        for (QComboBox* box : visible<QComboBox>())
            if (box->accessibleName() == name) return box;
        return nullptr;
    }
    void choose(const QString& name, const QString& value) {
        QComboBox* box = picker(name);
        ASSERT_NE(box, nullptr) << name.toStdString();
        const int index = box->findData(value);
        ASSERT_GE(index, 0);
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    MapCanvas* discovery_map() const { return screen->group<TrailScreens>().discovery_map; }
    bool label_contains(const QString& part) const {
        const QList<QLabel*> labels = visible<QLabel>();
        return std::any_of(labels.begin(), labels.end(),
                           [&](const QLabel* l) { return l->text().contains(part); });
    }
    // Keys of the tiles the map's view covers, from its last signature.
    static QStringList view_keys(const MapCanvas& map) {
        const QStringList n = map.last_tile_signature().split('/');
        QStringList keys;
        for (qint64 y = n[2].toLongLong(); y <= n[4].toLongLong(); ++y)
            for (qint64 x = n[1].toLongLong(); x <= n[3].toLongLong(); ++x)
                keys << QStringLiteral("%1/%2/%3").arg(n[0]).arg(x).arg(y);
        return keys;
    }
    qsizetype tile_requests() const {
        return std::count_if(service.requests().begin(), service.requests().end(),
                             [](const LoopbackRequest& r) { return r.path.contains("/tiles/"); });
    }
};

TEST_F(OfflineRegionEndToEnd, TheOpenStreetMapServerIsNeverDownloadedInBulk) {
    launch_offline({.device = false});
    screen->open_screen("map");
    click(button("SAVE THIS AREA FOR OFFLINE"));
    EXPECT_EQ(toast(), "This map source does not allow offline downloads");
    EXPECT_EQ(app->current_screen, "map");
    EXPECT_TRUE(store->data.list(u"regions").empty());
}

TEST_F(OfflineRegionEndToEnd, ATrailsBoundsAreChosenAndABudgetTooSmallRefusesThem) {
    launch_offline({.device = false});
    api->map_offline_tile_url = service.base_url() + "/tiles/{z}/{x}/{y}.png";
    List line{List{-92.40, 34.70}, List{-92.30, 34.75}};
    app->selected_trail =
        Map{{"id", "t"}, {"name", "Ridge"}, {"geometry", line}, {"geometry_parts", List{line}}};
    screen->open_screen("trail_detail");
    click(button("SAVE THIS AREA FOR OFFLINE"));
    ASSERT_EQ(app->current_screen, "region_chooser");
    // The trail's lines with a kilometre around them.
    EXPECT_TRUE(shows_label("34.691\u00b0N\u201334.759\u00b0N, 92.411\u00b0W\u201392.289\u00b0W"));
    EXPECT_NE(button("DOWNLOAD REGION"), nullptr);

    screen->group<TrailScreens>().regions().set_budget_bytes(1 << 20);
    screen->_render();
    EXPECT_TRUE(shows_label("Cannot save this region"));
    EXPECT_TRUE(label_contains("offline budget is free"));
    EXPECT_EQ(button("DOWNLOAD REGION"), nullptr);
}

TEST_F(OfflineRegionEndToEnd, ARegionOfTheStandInWorksWhenItIsGone) {
    dev::DevService::Options options;
    options.port = 0;
    options.local_tiles = true;
    auto stand_in = std::make_unique<dev::DevService>(options);
    ASSERT_TRUE(stand_in->start()) << stand_in->error_text().toStdString();
    launch_offline({.device = false});
    api->base_url = stand_in->base_url();
    start_detached(api->load_client_config());
    ASSERT_TRUE(wait_until([&] { return !api->map_offline_tile_url.isEmpty(); }));
    api->map_tile_url = api->map_offline_tile_url;
    const QPointF inside(-92.33, 34.79);  // Cedar Hollow, with the stand-in's trails
    data().map_center = inside;
    screen->open_screen("map");

    click(button("SAVE THIS AREA FOR OFFLINE"));
    ASSERT_EQ(app->current_screen, "region_chooser");
    EXPECT_TRUE(label_contains("map tiles"));
    EXPECT_TRUE(label_contains("Free offline budget: 2.00 GB of 2.00 GB"));
    choose("Highest zoom", "13");
    EXPECT_EQ(picker("Lowest zoom")->currentData().toString(), "9");
    click(button("DOWNLOAD REGION"));
    ASSERT_EQ(app->current_screen, "offline");
    EXPECT_FALSE(visible<QProgressBar>().isEmpty());
    EXPECT_NE(button("PAUSE"), nullptr);
    ASSERT_TRUE(wait_until([&] { return toast().endsWith("is saved for offline use"); }, 30000));
    const Map region = store->data.list(u"regions").at(0).to_map();
    EXPECT_EQ(region.text(u"status"), "READY");
    EXPECT_EQ(region.integer(u"tiles_done"), region.integer(u"tile_count"));
    ASSERT_TRUE(wait_until(
        [&] { return store->data.list(u"regions").at(0).to_map().integer(u"trail_count") > 0; }));
    EXPECT_NE(button("DELETE"), nullptr);

    // The stand-in is gone; the app starts again with only the fixture's service, which has no
    // tiles and no catalogue.
    stand_in.reset();
    // Days later: every tile is past the cache's age limit; only the region keeps it shown.
    QDirIterator files(dir.filePath("map_tiles"), {"*.png"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile tile(files.next());
        ASSERT_TRUE(tile.open(QIODevice::ReadWrite));
        ASSERT_TRUE(tile.setFileTime(QDateTime::currentDateTime().addDays(-3),
                                     QFileDevice::FileModificationTime));
    }
    ShellTest::TearDown();
    service.clear_requests();
    launch_offline({.device = false});
    EXPECT_EQ(api->map_provider, "kelvaro-dev");  // kept from the last configuration
    data().map_center = inside;
    screen->open_screen("map");
    MapCanvas* map = discovery_map();
    ASSERT_NE(map, nullptr);
    const QStringList inside_keys = view_keys(*map);
    ASSERT_FALSE(inside_keys.isEmpty());
    for (const QString& key : inside_keys) EXPECT_TRUE(map->has_tile(key)) << key.toStdString();
    EXPECT_EQ(map->loading_count(), 0);
    EXPECT_EQ(tile_requests(), 0);
    // The region's trails, listed and drawn, marked saved.
    EXPECT_TRUE(data().nearby_trails.empty());
    EXPECT_FALSE(map->trail_rows.empty());
    EXPECT_TRUE(label_contains("SAVED"));

    // Outside the region the map asks the network, as ever, and stays blank.
    map->configure(false, {}, map->trail_rows, QPointF(inside.x() + 3.0, inside.y()));
    ASSERT_TRUE(wait_until([&] { return tile_requests() > 0 && map->loading_count() == 0; }));
    for (const QString& key : view_keys(*map))
        EXPECT_FALSE(map->has_tile(key)) << key.toStdString();
}

}  // namespace
}  // namespace kelvaro::testing
