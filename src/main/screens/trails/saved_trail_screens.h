#pragma once
// SavedTrailScreens: the trails kept on this phone (imported GPX files and saved trails the map
// lists) and the GPX import that adds one.

#include <QCoreApplication>
#include <QString>
#include <functional>

#include "gpx/gpx_file.h"
#include "main/shell/catalogue_rows.h"
#include "main/shell/screen_group.h"

namespace kelvaro {

class SavedTrailScreens : public ScreenGroup {
    Q_DECLARE_TR_FUNCTIONS(SavedTrailScreens)

public:
    explicit SavedTrailScreens(const ScreenContext& context);

    void saved_trails_();

    // Reads the GPX file at `path` into a saved trail of the phone, named after `display_name`
    // (default: the file's own name); false (with a toast) when it holds no usable track or
    // route. A file that breaks off is not imported: a sheet says where it broke and offers the
    // part read before it.
    bool _import_gpx_file(const QString& path, const QString& display_name = {});
    // Asks for a file, then imports it: the phone's document picker through the plugin, else
    // `choose_import_path`.
    void _import_gpx();

    // The file to import off the phone; "" cancels. Default: the desktop's file dialog.
    std::function<QString()> choose_import_path;

private:
    // Keeps the read as a saved trail; `cut_short` (where the file broke) goes into the toast.
    bool keep_import_(const GpxRead& read, const QString& name, const QString& cut_short);

    CatalogueRows rows_;
};

}  // namespace kelvaro
