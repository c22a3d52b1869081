#include "map_canvas/tile_cache.h"

#include <gtest/gtest.h>

#include <QDir>

#include "qt_printers.h"

using namespace kelvaro;

TEST(TileCache, NamespacesNeverLeaveTheCacheRoot) {
    const struct {
        const char* provider;
        const char* space;
    } rows[] = {
        {"openstreetmap", "openstreetmap"},
        {"", "map"},
        {"   ", "map"},
        {"  Topo Maps ", "topo maps"},
        {"OSM/Dark", "osm_dark"},
        {"a\\b:c?d*e\"f|g%h<i>j", "a_b_c_d_e_f_g_h_i_j"},
        {".", "_"},
        {"..", "__"},
        {" .. ", "__"},
        {"...", "___"},
        {"../..", ".._.."},
        {"..\\etc", ".._etc"},
        {"%2e%2e", "_2e_2e"},
        {"v1.2", "v1.2"},
    };
    const TileCache cache(QStringLiteral("/data/map_tiles"));
    for (const auto& row : rows) {
        const QString space = TileCache::safe_namespace(QString::fromUtf8(row.provider));
        EXPECT_EQ(space, QString::fromUtf8(row.space)) << row.provider;
        const QString path = QDir::cleanPath(cache.tile_path(space, 3, 1, 2));
        EXPECT_EQ(path, "/data/map_tiles/" + space + "/3/1/2.png") << row.provider;
    }
}
