// The ride detail: figures, route map with marks, elevation profile, rename and delete.
#include "main/screens/ride/ride_detail_screens.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimeZone>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

#include "android_location/native_location.h"
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "core/utc_time.h"
#include "main/kit/kit_controls.h"
#include "main/kit/kit_style.h"
#include "main/kit/local_time.h"
#include "main/kit/measures.h"
#include "main/kit/screen_controls.h"
#include "main/screens/ride/elevation_profile.h"
#include "main/screens/ride/recording_health.h"
#include "main/screens/ride/ride_gpx.h"
#include "main/screens/ride/route_thumbnail.h"
#include "main/shell/route_overlay.h"
#include "main/shell/screen_data.h"
#include "map_canvas/map_canvas.h"
#include "offline_store/offline_store.h"
#include "platform/clock.h"
#include "platform/colors.h"
#include "records/ride_view.h"
#include "ride_recorder/ride_recorder.h"

namespace kelvaro {

namespace {

// Counted in UTF-16 units. It limits the rename field and is applied again in _name_selected,
// because a name given at finish does not come through that field.
constexpr qsizetype kMaxNameLength = 80;
const QString kGpxMimeType = QStringLiteral("application/gpx+xml");

}  // namespace

QString ride_start_text(const QString& started_at, const Clock& clock) {
    const auto start = utc_ms_of(started_at);
    if (!start) return {};
    return local_date_time_text(QDateTime::fromMSecsSinceEpoch(*start, QTimeZone::utc()), clock,
                                QLocale());
}

RideDetailScreens::RideDetailScreens(const ScreenContext& context) : ScreenGroup(context) {}

// An empty Map stands for three cases: nothing selected, an id the store does not have, and an
// entry that is not a map. Callers test empty() once and need not tell them apart.
Map RideDetailScreens::_selected_ride() const {
    if (data_.selected_ride_id.isEmpty()) return {};
    const Value* ride = store_.data.map(u"rides").find(data_.selected_ride_id);
    return ride && ride->is_map() ? ride->to_map() : Map();
}

// The id is stored before either branch, because both the redraw of a wide history and the detail
// screen find the ride through it.
void RideDetailScreens::_open_ride(const QString& ride_id) {
    data_.selected_ride_id = ride_id;
    // A wide history shows the detail beside its list.
    if (shell_.wide() && app_.current_screen == u"ride_history") {
        shell_._render();
        return;
    }
    app_.navigate(QStringLiteral("ride_detail"));
}

// Builds one tappable row. The button is returned without a parent, so the caller has to put it
// into a layout or another widget that will own it.
QPushButton* RideDetailScreens::_ride_row(const Map& record) {
    const RideView ride(record);
    const QString name = ride.name();
    const QString meta =
        QCoreApplication::translate("RideDetailScreens", "%1 \u2022 %2 \u2022 %n mark(s)", nullptr,
                                    int(ride.mark_count()))
            .arg(_distance(ride.distance_m()), _duration(qint64(ride.duration_s())));
    const QString when = ride_start_text(ride.started_at(), clock_);
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("ride_row"));
    button->setProperty("flat_tone", "text");
    button->setFocusPolicy(Qt::NoFocus);
    // The button has no text of its own, only labels inside it, so the whole row is spelled out
    // here for screen readers. The start time is left out together with its comma when the stored
    // text is no date-time.
    button->setAccessibleName(name + QStringLiteral(", ") +
                              (when.isEmpty() ? QString() : when + QStringLiteral(", ")) + meta);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    row->addWidget(new RouteThumbnail(ride.map()), 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    // A name from time and place is often longer than the row: cut with an ellipsis, whole in
    // the row's accessible name and on the detail.
    auto* title = new ElideLabel(name);
    QFont font = title->font();
    font.setPixelSize(kFontNormal);
    font.setBold(true);
    title->setFont(font);
    title->setProperty("tone", palette_name(COLORS.text));
    QList<QLabel*> labels{title};
    if (!when.isEmpty()) labels.append(_label(when, kFontSmall, COLORS.muted));
    labels.append(_label(meta, kFontSmall, COLORS.muted));
    for (QLabel* label : labels) {
        // Without this a label would be the widget under the finger; letting the mouse events
        // through makes a tap anywhere on the text land on the button.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        lines->addWidget(label);
    }
    row->addLayout(lines, 1);
    // A button sizes itself by its own text, not by a layout inside it: without this a page taller
    // than the screen squeezes the row until its lines overlap.
    button->setMinimumHeight(row->totalMinimumSize().height());
    // The handler keeps its own copy of the id, since the view and the record it reads are gone or
    // out of reach by the time of the tap. With the button as context, the connection ends when
    // the button does.
    const QString id = ride.id();
    QObject::connect(button, &QPushButton::clicked, button, [this, id] { _open_ride(id); });
    return button;
}

// Shows the selected ride as a page of its own. When the selection no longer leads to a ride there
// is nothing to draw, so it steps back instead of showing an empty detail.
void RideDetailScreens::ride_detail_() {
    const Map record = _selected_ride();
    if (record.empty()) {
        app_.go_back();
        return;
    }
    shell_.show_page(scrolling(_detail_page(record)));
}

// Puts the page together from top to bottom and returns it unshown. The rename, machine, export
// and delete controls do not keep the record: they look the ride up again through the selected id
// when used, so the ride shown here has to be the selected one.
QWidget* RideDetailScreens::_detail_page(const Map& record) {
    const RideView ride(record);
    QWidget* page = _page();
    add(page, shell_._header(QCoreApplication::translate("RideDetailScreens", "RIDE DETAIL"),
                             ride.name(), true));
    add(page, _label(ride_start_text(ride.started_at(), clock_), kFontSmall + 1, COLORS.muted));

    MapCanvas* map = make_map();
    map->setMinimumHeight(260);
    map->setAccessibleName(QCoreApplication::translate("RideDetailScreens", "Ride route map"));
    map->ride_segment_starts = ride.map().list(u"segment_starts");
    // The marks get the service's zoom range, but no deeper than 17: a service maximum of 19 gives
    // 17, one of 15 stays 15. A tapped mark shows its text as a toast.
    auto* marks = new RouteOverlay(map, {ride.points(), {}, ride.marks()}, int(api_.map_min_zoom),
                                   std::min(17, int(api_.map_max_zoom)), [this](const Map& mark) {
                                       shell_._show_toast(RouteOverlay::mark_text(mark));
                                   });
    QFrame* map_panel = _panel();
    map_panel->layout()->setContentsMargins(0, 0, 0, 0);
    add(map_panel, map);
    add(page, map_panel);
    // Each build points these at the newest map and marks. As QPointers they turn null when the
    // widgets are destroyed, so test them before use.
    route_map = map;
    route_marks = marks;

    add(page, stats_(ride));
    add(page,
        _section_row(QCoreApplication::translate("RideDetailScreens", "ELEVATION"), QString()));
    QFrame* profile_panel = _panel();
    add(profile_panel, new ElevationProfile(ride.map()));
    add(page, profile_panel);
    // What the receiver did, when it did anything worth telling.
    const QString health = health_summary(stored_health(ride.map()));
    if (!health.isEmpty()) {
        QLabel* summary = _label(health, kFontSmall, COLORS.orange);
        summary->setObjectName(QStringLiteral("ride_health_summary"));
        summary->setWordWrap(true);
        summary->setAccessibleName(QCoreApplication::translate("RideDetailScreens", "Recording: ") +
                                   health);
        add(page, summary);
    }

    add(page, rename_row_(ride));
    add(page, machine_row_(ride));
    add(page, _button(
                  QCoreApplication::translate("RideDetailScreens", "EXPORT GPX"),
                  [this] { _export_selected(); }, QStringLiteral("primary")));
    add(page, _button(
                  QCoreApplication::translate("RideDetailScreens", "DELETE RIDE"),
                  [this] { _delete_dialog(); }, QStringLiteral("danger")));
    return page;
}

// Two rows of three figures. TIME shows the whole stored duration, while the average leaves the
// gaps out, so dividing the distance shown by the time shown need not give the average shown.
QWidget* RideDetailScreens::stats_(const RideView& ride) const {
    const double metres = ride.distance_m();
    const qint64 seconds = qint64(ride.duration_s());
    // The average is over ridden time: the receiver's gaps are neither distance nor time.
    const double ridden_s = double(seconds) - stored_health(ride.map()).gap_seconds;
    // A ride with no time, or one whose gaps cover all of it, gets an average of 0 instead of a
    // division by zero or a negative speed.
    const double average = ridden_s > 0.0 ? metres / ridden_s : 0.0;
    auto* grid = new QWidget;
    auto* rows = new QVBoxLayout(grid);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    const Measures measures = Measures::current();
    QWidget* first = row();
    add(first,
        _mini_stat(measures.distance(metres),
                   QCoreApplication::translate("RideDetailScreens", "DISTANCE")),
        1);
    add(first,
        _mini_stat(_duration(seconds), QCoreApplication::translate("RideDetailScreens", "TIME")),
        1);
    add(first,
        _mini_stat(measures.climb(ride.elevation_gain_m()),
                   QCoreApplication::translate("RideDetailScreens", "CLIMB")),
        1);
    QWidget* second = row();
    // Speeds without their unit in the figure: "km/h" would not fit a narrow phone's column.
    const QString unit = measures.speed_unit().toUpper();
    add(second,
        _mini_stat(measures.speed_number(average),
                   QCoreApplication::translate("RideDetailScreens", "AVG ") + unit),
        1);
    add(second,
        _mini_stat(measures.speed_number(ride.max_speed_mps()),
                   QCoreApplication::translate("RideDetailScreens", "TOP ") + unit),
        1);
    add(second,
        _mini_stat(QLocale().toString(ride.mark_count()),
                   QCoreApplication::translate("RideDetailScreens", "MARKS")),
        1);
    rows->addWidget(first);
    rows->addWidget(second);
    return grid;
}

// The return key and the RENAME button run the same handler. It speaks up only when the name is
// refused; on success _rename_selected shows its own toast.
QWidget* RideDetailScreens::rename_row_(const RideView& ride) {
    QWidget* line = row();
    QLineEdit* name = _field(QCoreApplication::translate("RideDetailScreens", "Ride name"));
    name->setText(ride.name());
    name->setMaxLength(int(kMaxNameLength));
    name->setFocusPolicy(Qt::StrongFocus);
    name->setAccessibleName(QCoreApplication::translate("RideDetailScreens", "Ride name"));
    // The button holds a copy of the handler too, and nothing ties the field's life to the
    // button's. The guarded pointer turns null when the field goes, and the handler then does
    // nothing. A successful rename redraws the screen, so do not use the field after that call.
    QPointer<QLineEdit> field(name);
    const auto rename = [this, field] {
        if (field && !_rename_selected(field->text()))
            shell_._show_toast(
                QCoreApplication::translate("RideDetailScreens", "Give the ride a name"));
    };
    QObject::connect(name, &QLineEdit::returnPressed, name, rename);
    add(line, name, 1);
    add(line, _button(QCoreApplication::translate("RideDetailScreens", "RENAME"), rename,
                      QStringLiteral("outline")));
    return line;
}

// Looks up the account's id for a ride by its id on the phone. Empty text means that no server id
// is known for it yet.
QString RideDetailScreens::server_id_(const QString& ride_id) const {
    return store_.data.map(u"ride_server_ids").value(ride_id).as_text();
}

// The payload must hold the phone's ride id under "id"; the server id is added here. It is looked
// up at the time of the call, which for a deletion is after remove_ride, so that step relies on
// "ride_server_ids" still having the entry.
void RideDetailScreens::queue_ride_edit_(const QString& kind, Map payload) {
    const QString id = payload.text(u"id");
    const QString server_id = server_id_(id);
    // A ride the service never created needs nothing; a replay under way may be creating it
    // now, and the edit then finds its server id when it is replayed.
    if (server_id.isEmpty() && !api_.busy()) return;
    payload.insert(QStringLiteral("server_id"), server_id);
    store_.queue_operation(kind, payload);
    // Without an access token the operation stays in the queue and no replay is started. With one,
    // the replay runs detached and the caller does not wait for it.
    if (!app_.access_token.isEmpty()) start_detached(api_.sync_pending());
}

// Also tells the rider and redraws when the name was the same as before, because _name_selected
// counts that as success.
bool RideDetailScreens::_rename_selected(const QString& text) {
    if (!_name_selected(text)) return false;
    shell_._show_toast(QCoreApplication::translate("RideDetailScreens", "Ride renamed"));
    shell_._render();
    return true;
}

bool RideDetailScreens::_name_selected(const QString& text) {
    // Runs of white space shrink to one space before the cut, so padding does not use up the 80
    // places: "  Ridge   loop " becomes "Ridge loop". A name of spaces alone ends up empty and is
    // refused below.
    const QString name = text.simplified().left(kMaxNameLength);
    const Map record = _selected_ride();
    if (name.isEmpty() || record.empty()) return false;
    RideView ride(record);
    const QString id = ride.id();
    // An unchanged name saves nothing and queues nothing, yet the method still returns true.
    if (name != record.text(u"name")) {
        ride.set_name(name);
        store_.mark_ride_changed(data_.selected_ride_id);
        store_.save_store();
        // One rename in the queue is enough: the latest name is the one that counts.
        store_.withdraw_queued_ride(id, {QStringLiteral("rename_ride")});
        queue_ride_edit_(QStringLiteral("rename_ride"), Map{{"id", id}, {"name", name}});
    }
    return true;
}

void RideDetailScreens::_delete_dialog() {
    shell_._show_action_sheet(
        QCoreApplication::translate("RideDetailScreens", "DELETE RIDE"),
        QCoreApplication::translate(
            "RideDetailScreens",
            "This removes the ride, its track and its marks from this phone and from "
            "your account. It cannot be undone."),
        {{QCoreApplication::translate("RideDetailScreens", "DELETE RIDE"),
          [this] { _delete_selected(); }},
         {QCoreApplication::translate("RideDetailScreens", "CANCEL"),
          [this] { shell_._close_dialog(); }}});
}

// Removes the selected ride from the phone, the machine's figures and, where needed, the account.
// The order counts: the id is read first, because the ride and the selection are gone by the end,
// and the older operations are withdrawn before the deletion is queued.
void RideDetailScreens::_delete_selected() {
    shell_._close_dialog();
    const Map ride = _selected_ride();
    if (ride.empty()) return;
    const QString id = RideView(ride).id();
    // The ride being recorded is refused before anything is changed, so the recorder never loses
    // the ride it is still writing to.
    if (recorder_.active && RideView(recorder_.ride).id() == id) {
        shell_._show_toast(
            QCoreApplication::translate("RideDetailScreens", "Finish the ride before deleting it"));
        return;
    }
    // What never reached the account is withdrawn; what did is deleted there too.
    store_.withdraw_queued_ride(id, {QStringLiteral("create_ride"), QStringLiteral("finish_ride"),
                                     QStringLiteral("rename_ride")});
    // The machine's figures give back what this ride added.
    shell_.offered<MachineLedger>()._take_back_ride(id);
    store_.remove_ride(data_.selected_ride_id);
    // For a ride with no server id and no replay under way this queues nothing, and the deletion
    // ends on the phone.
    queue_ride_edit_(QStringLiteral("delete_ride"), Map{{"id", id}});
    // Cleared before the redraw below, so the screen does not go looking for the ride just
    // removed.
    data_.selected_ride_id.clear();
    shell_._show_toast(QCoreApplication::translate("RideDetailScreens", "Ride deleted"));
    // From a wide history the list stays, with the next ride beside it.
    if (app_.current_screen == u"ride_history") {
        shell_._render();
        return;
    }
    app_.go_back();
}

QWidget* RideDetailScreens::machine_row_(const RideView& ride) {
    const QString title = shell_.offered<MachineLedger>().machine_title(ride.vehicle_id());
    // tr() comes from Q_DECLARE_TR_FUNCTIONS and uses the class name as its context, the same one
    // the longer translate calls in this class spell out, so both draw on one set of translations.
    QPushButton* button = _button(
        title.isEmpty() ? tr("MACHINE: NONE") : tr("MACHINE: %1").arg(title),
        [this] { _machine_dialog(); }, QStringLiteral("outline"), 46);
    button->setObjectName(QStringLiteral("ride_machine"));
    button->setAccessibleName(title.isEmpty() ? tr("Ridden on no machine, tap to choose one")
                                              : tr("Ridden on %1, tap to change").arg(title));
    return button;
}

void RideDetailScreens::_machine_dialog() {
    QList<ScreenShell::Action> actions;
    for (const auto& [id, title] : shell_.offered<MachineLedger>().machine_choices()) {
        // A plain copy, because before C++20 a lambda cannot capture a structured binding; it also
        // keeps the id alive after the loop moves on.
        const QString chosen = id;
        actions.append({title, [this, chosen] { _set_machine(chosen); }});
    }
    actions.append({tr("NO MACHINE"), [this] { _set_machine(QString()); }});
    actions.append({tr("CANCEL"), [this] { shell_._close_dialog(); }});
    shell_._show_action_sheet(tr("RIDDEN ON"),
                              tr("The ride's distance and time move to the machine you choose."),
                              actions);
}

// The ledger does the move, given the ride and the new machine. The redraw afterwards rebuilds the
// machine row with its new title.
void RideDetailScreens::_set_machine(const QString& vehicle_id) {
    shell_._close_dialog();
    const Map ride = _selected_ride();
    if (ride.empty()) return;
    shell_.offered<MachineLedger>()._move_ride(RideView(ride).id(), vehicle_id);
    shell_._render();
}

// Picks the path and reads the ride on the calling thread, then leaves the writing to a worker.
// The result comes back through the watcher, which shares the file, names it in a toast or reports
// the error.
void RideDetailScreens::_export_selected() {
    const Map ride = _selected_ride();
    if (ride.empty()) return;
    const QString suggested = ride_gpx_file_name(ride, clock_);
    // A phone hands the file to the share sheet; a desktop saves it where the rider says.
    const QString share_directory = location_.share_directory();
    // An empty share directory is the sign that there is no share sheet; the path is then asked
    // for, and an empty answer ends the export without a message.
    const bool share = !share_directory.isEmpty();
    const QString path =
        share ? QDir(share_directory).filePath(suggested) : export_path_(suggested);
    if (path.isEmpty()) return;
    // Read here, written on a worker: a long ride's file never stalls the screen.
    auto gpx = std::make_shared<RideGpx>(ride_gpx(ride));
    // Written by the worker and read only after it has finished, so it needs no lock. Both lambdas
    // hold it, which keeps it alive whichever is destroyed first.
    auto error = std::make_shared<QString>();
    // One watcher per export, owned by this object and let go in its own handler, so finished
    // exports do not pile up.
    auto* watcher = new QFutureWatcher<bool>(this);
    QObject::connect(
        watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, path, share, error] {
            watcher->deleteLater();
            if (!watcher->result()) {
                shell_._show_toast(QCoreApplication::translate("RideDetailScreens",
                                                               "The ride could not be exported: ") +
                                   *error);
            } else if (share) {
                share_export_(path);
            } else {
                shell_._show_toast(
                    QCoreApplication::translate("RideDetailScreens", "Ride exported as ") +
                    QFileInfo(path).fileName());
            }
        });
    // The future is set after the handler is connected, so even a write that ends at once is
    // reported. The worker captures the shared data and the path but not this, and must stay clear
    // of widgets and the store.
    watcher->setFuture(QtConcurrent::run([gpx, path, share, error] {
        // Only the share directory may have to be created first; a path the rider chose is used as
        // given.
        if (share && !QDir().mkpath(QFileInfo(path).absolutePath())) {
            *error = QCoreApplication::translate("RideDetailScreens",
                                                 "no room for the file on this phone");
            return false;
        }
        return write_ride_gpx(*gpx, path, error.get());
    }));
}

// When choose_export_path is set it replaces the dialog, and its answer is passed on unchanged.
QString RideDetailScreens::export_path_(const QString& suggested) {
    if (choose_export_path) return choose_export_path(suggested);
    return choose_file(FileChoice::save,
                       QCoreApplication::translate("RideDetailScreens", "Export ride as GPX"),
                       QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                           .filePath(suggested),
                       QCoreApplication::translate("RideDetailScreens", "GPX files (*.gpx)"));
}

// Runs after the file is fully written. When sharing fails the rider is told, and the file stays
// where it is.
void RideDetailScreens::share_export_(const QString& path) {
    if (!location_.share_file(path, kGpxMimeType, QFileInfo(path).fileName()))
        shell_._show_toast(
            QCoreApplication::translate("RideDetailScreens", "The ride could not be shared"));
}

}  // namespace kelvaro
