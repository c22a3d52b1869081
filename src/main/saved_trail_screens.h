#pragma once
// SavedTrailScreens: the trails kept on this phone (imported GPX files and saved trails the map
// lists) and the GPX import that adds one.

#include <QString>
#include <functional>

#include "main/catalogue_rows.h"
#include "main/screen_group.h"

namespace kelvaro {

class SavedTrailScreens : public ScreenGroup {
public:
    explicit SavedTrailScreens(const ScreenContext& context);

    void saved_trails_();

    // Reads the GPX file at `path` into a saved trail of the phone; false (with a toast) when
    // it holds no usable track or route.
    bool _import_gpx_file(const QString& path);
    // Asks for a file, then imports it.
    void _import_gpx();

    // The file to import; "" cancels. Default: the desktop's file dialog.
    std::function<QString()> choose_import_path;

private:
    CatalogueRows rows_;
};

}  // namespace kelvaro
