// Saved trails and the GPX import.
#include "main/screens/trails/saved_trail_screens.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "android_location/native_location.h"
#include "app_state/app_state.h"
#include "gpx/gpx_file.h"
#include "main/screens/trails/gpx_import.h"
#include "main/shell/screen_data.h"
#include "offline_store/offline_store.h"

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
    // Imported trails first, then the saved ones the current map lists.
    List shown = phone_trails(store_);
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
    if (!choose_import_path && location_.pick_gpx_document()) return;
    const QString path =
        choose_import_path
            ? choose_import_path()
            : QFileDialog::getOpenFileName(
                  nullptr, tr("Import a GPX file"),
                  QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                  tr("GPX files (*.gpx);;All files (*)"));
    if (!path.isEmpty()) _import_gpx_file(path);
}

bool SavedTrailScreens::_import_gpx_file(const QString& path, const QString& display_name) {
    // A picked document's copy has a name of its own; the rider knows it by the one shown.
    const QFileInfo shown(display_name.isEmpty() ? path : display_name);
    const QString file_name = shown.fileName();
    QString name = shown.completeBaseName().trimmed();
    if (name.isEmpty()) name = tr("Imported trail");
    const GpxRead read = read_gpx_file(path);
    if (read.usable() && !read.error.isEmpty()) {
        // A file that did not read to its end is not taken for the whole trail: the rider may
        // take the part before the break, told so.
        const QString where = read.ends_early
                                  ? tr("the file ends early at line %1").arg(read.error_line)
                                  : read.error;
        const int points = static_cast<int>(read.points.size());
        shell_._show_action_sheet(
            tr("IMPORT GPX"),
            tr("%1: %2; nothing imported. Import the %n point(s) read before it?", nullptr, points)
                .arg(file_name, where),
            {{tr("IMPORT THE PART READ"),
              [this, read, name, where] {
                  shell_._close_dialog();
                  keep_import_(read, name, where);
              }},
             {tr("CANCEL"), [this] { shell_._close_dialog(); }}});
        return false;
    }
    if (!keep_import_(read, name, QString())) {
        shell_._show_toast(file_name + tr(" holds no track or route to import"));
        return false;
    }
    return true;
}

bool SavedTrailScreens::keep_import_(const GpxRead& read, const QString& name,
                                     const QString& cut_short) {
    const std::optional<Map> trail =
        trail_from_gpx(read, kImportedTrailPrefix + store_.new_uuid(), name);
    if (!trail) return false;
    Value* kept = store_.data.find(u"imported_trails");
    if (!kept || !kept->is_list()) {
        store_.data.insert(QStringLiteral("imported_trails"), List());
        kept = store_.data.find(u"imported_trails");
    }
    kept->list_ptr()->append(*trail);
    store_.save_trail(trail->text(u"id"));  // saves the store
    shell_._show_toast(cut_short.isEmpty()
                           ? tr("Imported %1 as a saved trail").arg(name)
                           : tr("Imported the part of %1 before the break (%2) as a "
                                "saved trail")
                                 .arg(name, cut_short));
    shell_._render();
    return true;
}

}  // namespace kelvaro
