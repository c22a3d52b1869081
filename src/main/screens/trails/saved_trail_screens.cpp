// Saved trails and the GPX import.
#include "main/screens/trails/saved_trail_screens.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <utility>

#include "android_location/native_location.h"
#include "app_state/app_state.h"
#include "gpx/gpx_file.h"
#include "main/kit/screen_controls.h"
#include "main/screens/trails/gpx_import.h"
#include "main/shell/screen_data.h"
#include "offline_store/offline_store.h"
#include "platform/colors.h"

namespace kelvaro {

SavedTrailScreens::SavedTrailScreens(const ScreenContext& context)
    : ScreenGroup(context), rows_(*this, app_, data_) {
    // The phone's picker answers later, whichever screen is up by then.
    connect(&location_, &NativeLocation::document_selected, this,
            [this](const QString& path, const QString& display_name) {
                _import_gpx_file(path, display_name);
            });
    connect(&location_, &NativeLocation::document_error, this,
            [this](const QString& message) { shell_._show_toast(message); });
}

void SavedTrailScreens::saved_trails_() {
    QWidget* page = _page();
    add(page, shell_._header(tr("ON THIS PHONE"), tr("Saved trails"), true));
    add(page, _button(
                  tr("IMPORT GPX"), [this] { _import_gpx(); }, QStringLiteral("primary")));
    if (import_.shown) add(page, import_progress_());
    // Imported trails first, then the saved ones the current map lists.
    List shown = phone_trails(store_);
    // Holds trail ids as text, not whole trails. The trails themselves come from the map's current
    // list, and entries that are not text match nothing.
    const List saved = store_.data.list(u"saved_trails");
    for (const Value& item : data_.nearby_trails) {
        const Map* trail = item.map_ptr();
        if (!trail) continue;
        const QString id = trail->value(u"id").as_text();
        if (std::any_of(saved.begin(), saved.end(), [&](const Value& entry) {
                return entry.is_text() && entry.as_text() == id;
            }))
            shown.append(item);
    }
    for (const Value& item : shown) add(page, rows_._trail_row(item.to_map()));
    if (shown.empty()) {
        add(page, _empty(tr("No saved trails yet"),
                         tr("Import a GPX file, or save a trail from the map.")));
    }
    shell_.show_page(scrolling(page));
}

void SavedTrailScreens::_import_gpx() {
    // A path chooser set from outside takes precedence. Otherwise the phone's picker is tried, and
    // true means its answer will come through document_selected; false leads on to the file
    // dialog.
    if (!choose_import_path && location_.pick_gpx_document()) return;
    const QString path =
        choose_import_path
            ? choose_import_path()
            : choose_file(FileChoice::open, tr("Import a GPX file"),
                          QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                          tr("GPX files (*.gpx);;All files (*)"));
    // A dialog closed without a choice gives an empty path, and nothing happens.
    if (!path.isEmpty()) _import_gpx_file(path);
}

void SavedTrailScreens::_import_gpx_file(const QString& path, const QString& display_name) {
    // A picked document's copy has a name of its own; the rider knows it by the one shown.
    const QFileInfo shown(display_name.isEmpty() ? path : display_name);
    const QString file_name = shown.fileName();
    // There is room for one import in import_, so a second is turned away and not queued.
    if (importing()) {
        shell_._show_toast(tr("%1 is still being imported").arg(import_.file_name));
        return;
    }
    // Only the last suffix is dropped: "loop.day1.gpx" becomes "loop.day1". A file called just
    // ".gpx" leaves nothing and gets the general name.
    QString name = shown.completeBaseName().trimmed();
    if (name.isEmpty()) name = tr("Imported trail");
    const QString id = kImportedTrailPrefix + store_.new_uuid();
    auto* watcher = new QFutureWatcher<GpxImport>(this);
    // Only a file larger than kProgressBytes gets the progress panel. The bar starts as null and
    // is set when the page is built.
    import_ = {watcher, file_name, name, QFileInfo(path).size() > kProgressBytes, nullptr};
    // Both signals are connected before setFuture starts the watch, so even a very short import
    // cannot finish unnoticed.
    connect(watcher, &QFutureWatcherBase::progressValueChanged, this, [this](int percent) {
        if (import_.bar) import_.bar->setValue(percent);
    });
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // After a cancel import_ no longer holds this watcher, so its result is dropped. Otherwise
        // import_ is emptied before the render and before the result is handled, so the page comes
        // back without the progress panel and the next import can begin.
        const bool ours = import_.watcher == watcher;
        const bool shown = ours && import_.shown;
        const Running running = ours ? std::exchange(import_, Running{}) : Running{};
        // Deleted later and not at once, because this runs inside the watcher's own signal.
        watcher->deleteLater();
        if (!ours || watcher->isCanceled() || watcher->future().resultCount() == 0) return;
        if (shown && app_.current_screen == u"saved_trails") shell_._render();
        import_read_(watcher->result(), running.file_name, running.name);
    });
    // The worker gets copies only: the screens may be gone before it ends.
    watcher->setFuture(QtConcurrent::run([path, id, name](QPromise<GpxImport>& promise) {
        promise.setProgressRange(0, 100);
        promise.addResult(import_gpx_file(path, id, name, [&promise](qint64 read, qint64 total) {
            // Held at 99 until the result is in: 50 of 200 bytes gives 25, and the last byte still
            // gives 99. An unknown total of 0 reports nothing, but the cancel check below runs all
            // the same.
            if (total > 0) promise.setProgressValue(int(std::min<qint64>(99, read * 100 / total)));
            return !promise.isCanceled();
        }));
    }));
    if (import_.shown && app_.current_screen == u"saved_trails") shell_._render();
}

void SavedTrailScreens::_cancel_import() {
    if (!importing()) return;
    // Read before import_ is reset, which would lose it.
    const bool shown = import_.shown;
    import_.watcher->cancel();  // the worker stops at its next progress report; its end is ignored
    import_ = Running{};
    shell_._show_toast(tr("Import cancelled; nothing was kept"));
    if (shown && app_.current_screen == u"saved_trails") shell_._render();
}

// Searches the children instead of using import_, because a cancelled import has left import_
// while its worker may still be running. Waiting for each keeps a worker from outliving this
// group.
SavedTrailScreens::~SavedTrailScreens() {
    for (auto* watcher : findChildren<QFutureWatcher<GpxImport>*>()) {
        watcher->cancel();
        watcher->waitForFinished();
    }
}

QWidget* SavedTrailScreens::import_progress_() {
    QFrame* panel = _panel();
    add(panel, _label(tr("Importing %1").arg(import_.file_name), kFontNormal, COLORS.text));
    auto* bar = new QProgressBar;
    bar->setRange(0, 100);
    // The page can be rebuilt in the middle of an import, so the bar starts from the progress
    // reached and not from 0.
    bar->setValue(import_.watcher ? import_.watcher->progressValue() : 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    bar->setAccessibleName(tr("Import progress"));
    add(panel, bar);
    // Points the progress handler at the newest bar; the one from an earlier page is no longer
    // updated.
    import_.bar = bar;
    add(panel, _button(
                   tr("CANCEL IMPORT"), [this] { _cancel_import(); }, QStringLiteral("outline")));
    return panel;
}

void SavedTrailScreens::import_read_(const GpxImport& import, const QString& file_name,
                                     const QString& name) {
    if (import.trail && !import.error.isEmpty()) {
        // A file that did not read to its end is not taken for the whole trail: the rider may
        // take the part before the break, told so.
        const QString where = import.ends_early
                                  ? tr("the file ends early at line %1").arg(import.error_line)
                                  : import.error;
        const int points = int(import.points);
        shell_._show_action_sheet(
            tr("IMPORT GPX"),
            tr("%1: %2; nothing imported. Import the %n point(s) read before it?", nullptr, points)
                .arg(file_name, where),
            {{tr("IMPORT THE PART READ"),
              [this, trail = *import.trail, name, where] {
                  shell_._close_dialog();
                  keep_import_(trail, name, where);
              }},
             {tr("CANCEL"), [this] { shell_._close_dialog(); }}});
        return;
    }
    if (!import.trail) {
        shell_._show_toast(tr("%1 holds no track or route to import").arg(file_name));
        return;
    }
    keep_import_(*import.trail, name, QString());
}

void SavedTrailScreens::keep_import_(const Map& trail, const QString& name,
                                     const QString& cut_short) {
    // A missing entry, or one that is not a list, is replaced by an empty list and looked up
    // again, since the first pointer was null or stood for the old value.
    Value* kept = store_.data.find(u"imported_trails");
    if (!kept || !kept->is_list()) {
        store_.data.insert(QStringLiteral("imported_trails"), List());
        kept = store_.data.find(u"imported_trails");
    }
    // Added before save_trail, so the one save of the store takes in both the trail and its id.
    kept->list_ptr()->append(trail);
    store_.save_trail(trail.text(u"id"));  // saves the store
    shell_._show_toast(cut_short.isEmpty()
                           ? tr("Imported %1 as a saved trail").arg(name)
                           : tr("Imported the part of %1 before the break (%2) as a "
                                "saved trail")
                                 .arg(name, cut_short));
    shell_._render();
}

}  // namespace kelvaro
