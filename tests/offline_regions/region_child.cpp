// A process that downloads one region into a data directory and runs until it is killed: the
// kill -9 of a download in the middle, for the resume test.
//
//   region_child DATA_DIR TILE_TEMPLATE

#include <QCoreApplication>

#include "offline_regions/offline_regions.h"
#include "offline_store/offline_store.h"
#include "region_fixture.h"

using namespace kelvaro;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString url = QString::fromLocal8Bit(argv[2]);
    OfflineStore store(OfflineStore::Options{dir + "/kelvaro_offline.json"});
    OfflineRegions regions(store, testing::region_options(dir, url));
    if (regions.add("Killed midway", testing::test_area()).isEmpty()) return 3;
    store.flush();
    return app.exec();
}
