#pragma once
// SavedTrailScreens: the trails kept on this phone (imported GPX files and saved trails the map
// lists) and the GPX import that adds one.

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPointer>
#include <QString>
#include <functional>

#include "main/screens/trails/gpx_import.h"
#include "main/shell/catalogue_rows.h"
#include "main/shell/screen_group.h"

class QProgressBar;

namespace kelvaro {

class SavedTrailScreens : public ScreenGroup {
    Q_DECLARE_TR_FUNCTIONS(SavedTrailScreens)

public:
    explicit SavedTrailScreens(const ScreenContext& context);
    // Stops an import still reading and waits for its worker.
    ~SavedTrailScreens() override;

    void saved_trails_();

    // Reads the GPX file at `path` into a saved trail of the phone, named after `display_name`
    // (default: the file's own name), on a worker: the toast tells the outcome when it is read
    // (none kept when it holds no usable track or route). A file over kProgressBytes shows its
    // progress on the saved trails screen with a cancel; a cancelled import keeps nothing. A
    // file that breaks off is not imported: a sheet says where it broke and offers the part
    // read before it. One import at a time.
    void _import_gpx_file(const QString& path, const QString& display_name = {});
    // Stops the running import; nothing of it is kept.
    void _cancel_import();
    bool importing() const { return import_.watcher != nullptr; }

    // Files larger than this show their progress while they are read.
    static constexpr qint64 kProgressBytes = 1 << 20;
    // Asks for a file, then imports it: the phone's document picker through the plugin, else
    // `choose_import_path`.
    void _import_gpx();

    // The file to import off the phone; "" cancels. Default: the desktop's file dialog.
    std::function<QString()> choose_import_path;

private:
    struct Running {
        QPointer<QFutureWatcher<GpxImport>> watcher;
        QString file_name;   // as the rider knows it
        QString name;        // of the trail
        bool shown = false;  // its progress is on the screen
        QPointer<QProgressBar> bar;
    };

    void import_read_(const GpxImport& import, const QString& file_name, const QString& name);
    // Keeps the trail as a saved trail; `cut_short` (where the file broke) goes into the toast.
    void keep_import_(const Map& trail, const QString& name, const QString& cut_short);
    QWidget* import_progress_();

    Running import_;
    CatalogueRows rows_;
};

}  // namespace kelvaro
