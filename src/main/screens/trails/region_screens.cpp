// Offline regions on screen: the chooser with its estimate, the offline data screen with each
// region's progress and actions, and the group's regions themselves.
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/kit/screen_controls.h"
#include "main/screens/trails/region_bounds.h"
#include "main/screens/trails/trail_screens.h"
#include "main/shell/catalogue_rows.h"
#include "main/shell/screen_data.h"
#include "map_canvas/map_canvas.h"
#include "offline_regions/offline_regions.h"
#include "offline_store/offline_store.h"
#include "platform/colors.h"

namespace kelvaro {

namespace {

const QString kJoin = QStringLiteral(" \u2022 ");

// The unit changes at 2^30 bytes: 1610612736 bytes read as 1.50 GB, while 52428800 bytes read as
// 50.0 MB. The decimal sign follows the phone's locale.
QString size_text(qint64 bytes) {
    if (bytes >= (qint64(1) << 30))
        return QLocale().toString(double(bytes) / double(qint64(1) << 30), 'f', 2) +
               QCoreApplication::translate("TrailScreens", " GB");
    return QLocale().toString(double(bytes) / double(1 << 20), 'f', 1) +
           QCoreApplication::translate("TrailScreens", " MB");
}

// The sign moves into the letter, so -0.1278 with E and W reads 0.128°W. Zero takes the positive
// letter.
QString degrees(double value, QChar positive, QChar negative) {
    return QLocale().toString(std::abs(value), 'f', 3) + u'\u00b0' +
           (value < 0 ? negative : positive);
}

QString bounds_text(const PinnedArea& area) {
    return degrees(area.south, u'N', u'S') + QStringLiteral("\u2013") +
           degrees(area.north, u'N', u'S') + QStringLiteral(", ") + degrees(area.west, u'E', u'W') +
           QStringLiteral("\u2013") + degrees(area.east, u'E', u'W');
}

// Both ends are included, so 3 to 5 gives three items. The second half of an item is the zoom as
// text, which the chooser reads back as a number from the picker's current data.
PickerItems zoom_items(int from, int to) {
    PickerItems items;
    for (int zoom = from; zoom <= to; ++zoom)
        items.append({QCoreApplication::translate("TrailScreens", "ZOOM %1").arg(zoom),
                      QString::number(zoom)});
    return items;
}

// The data are byte counts as text. The shift is done in 64 bits because 2 GB, 2147483648, no
// longer fits a signed 32-bit int.
PickerItems budget_items() {
    return {{QCoreApplication::translate("TrailScreens", "BUDGET 1 GB"),
             QString::number(qint64(1) << 30)},
            {QCoreApplication::translate("TrailScreens", "BUDGET 2 GB"),
             QString::number(qint64(2) << 30)},
            {QCoreApplication::translate("TrailScreens", "BUDGET 4 GB"),
             QString::number(qint64(4) << 30)},
            {QCoreApplication::translate("TrailScreens", "BUDGET 8 GB"),
             QString::number(qint64(8) << 30)}};
}

// A label's font can only be replaced as a whole, so a copy is changed and set again. The same
// label comes back, which lets the call sit inside an add.
QLabel* bold(QLabel* label) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

}  // namespace

// Connects the regions' engine to the service and the shell. The tile source is handed over as a
// function that reads the API client's fields at each call, so values that arrive with a later
// client config are seen. The engine only borrows the API client and the clock, so both must
// outlive it.
TrailScreens::TrailScreens(const ScreenContext& context)
    : ScreenGroup(context), rows_(*this, app_, data_) {
    OfflineRegions::Options options;
    ApiClient* api = &api_;
    options.source = [api] {
        return RegionSource{api->map_provider, api->map_offline_tile_url,
                            api->map_tile_cache_seconds};
    };
    options.clock = &clock_;
    regions_ = std::make_unique<OfflineRegions>(store_, options);
    QObject::connect(&api_, &ApiClient::client_config_loaded, this, [this] {
        regions_->source_changed();
        // The service answers: regions whose lookups a past run did not finish get them now.
        for (const Value& entry : regions_->regions()) {
            const Map* region = entry.map_ptr();
            // A region without an area is passed over, because _save_region_rows needs the
            // rectangle's centre and size. Regions still downloading are left out too; only READY
            // ones without saved rows are looked up.
            if (region && region->text(u"status") == u"READY" && !region->boolean(u"rows_saved") &&
                OfflineRegions::area_of(*region))
                start_detached(_save_region_rows(region->value(u"id").as_text()));
        }
    });
    QObject::connect(regions_.get(), &OfflineRegions::region_changed, this,
                     [this](const QString& id) { on_region_changed_(id); });
    QObject::connect(
        regions_.get(), &OfflineRegions::region_ready, this,
        [this](const QString& id, qint64 failed) {
            // The region is looked up again by id when the signal comes. If it is no longer there,
            // the toast still appears, with a general word in place of the name.
            const std::optional<Map> region = regions_->region(id);
            const QString name = region ? record_text(*region, u"name")
                                        : QCoreApplication::translate("TrailScreens", "Region");
            shell_._show_toast(
                failed > 0
                    ? QCoreApplication::translate("TrailScreens",
                                                  "%1 is saved for offline use; %2 map "
                                                  "tiles could not be had")
                          .arg(name)
                          .arg(failed)
                    : QCoreApplication::translate("TrailScreens", "%1 is saved for offline use")
                          .arg(name));
        });
}

// Defined here, after the include of offline_regions.h, so that destroying regions_ sees the
// complete type it has to delete.
TrailScreens::~TrailScreens() = default;

// ---- choosing a region ----

void TrailScreens::_download_region(std::optional<QRectF> bounds, QString legacy_id) {
    // A refusal by the tile source ends the attempt before a draft exists, and the current screen
    // stays. Limits that depend on the rectangle and its zooms are checked later, in the chooser.
    const QString refused = regions_->source_refusal();
    if (!refused.isEmpty()) {
        shell_._show_toast(refused);
        return;
    }
    int zoom = 12;
    // The rectangle has three sources in order of preference: the one passed in, what the
    // discovery map shows while its screen is up, and a 10 km square around the map's centre. Only
    // the second keeps the map's own zoom; the other two get a zoom computed from their width.
    if (!bounds && discovery_map && app_.current_screen == u"map") {
        bounds = discovery_map->visible_bounds();
        zoom = discovery_map->zoom;
    } else {
        if (!bounds) bounds = bounds_around(data_.map_center);
        zoom = zoom_for(*bounds);
    }
    // Starting from an empty draft keeps the name, area and legacy id of an earlier, abandoned
    // choice out of this one.
    draft_ = RegionDraft{};
    draft_.area.west = bounds->left();
    draft_.area.east = bounds->right();
    // Top is the south edge here: these rectangles hold latitude as y, growing northwards, so the
    // smaller value is at the top.
    draft_.area.south = bounds->top();
    draft_.area.north = bounds->bottom();
    draft_.area.max_zoom = kRegionMaxZoom;
    // The download starts two levels further out than the view, so the rider can zoom out a little
    // offline. A 10 km square at the equator gives zoom 12 and so a lowest zoom of 10; the clamp
    // keeps a low zoom from going negative.
    draft_.area.min_zoom = std::clamp(zoom - 2, 0, kRegionMaxZoom);
    draft_.name =
        QCoreApplication::translate("TrailScreens", "Region of %1").arg(clock_.local_date_text());
    // Carried through the chooser untouched and handed to the engine with the finished choice, so
    // an entry being downloaded again can be matched to its old id.
    draft_.legacy_id = std::move(legacy_id);
    app_.navigate(QStringLiteral("region_chooser"));
}

// Builds the chooser from draft_, which holds the rider's choices between renders. A change of
// zoom writes the draft and renders again, so map, estimate and button are made anew from it. A
// change of name writes the draft without a render, since nothing else on the page depends on it.
void TrailScreens::region_chooser_() {
    if (!normalise_area(draft_.area)) {
        // Opened without a draft (a preview): the map's centre.
        const QRectF around = bounds_around(data_.map_center);
        draft_.area =
            PinnedArea{QString(), around.left(), around.top(), around.right(), around.bottom(),
                       10,        kRegionMaxZoom};
        draft_.name = QCoreApplication::translate("TrailScreens", "Region of %1")
                          .arg(clock_.local_date_text());
    }
    // A reference, not a copy: the widgets below start from the same draft that their handlers
    // change.
    PinnedArea& area = draft_.area;
    QWidget* page = _page();
    add(page, shell_._header(QCoreApplication::translate("TrailScreens", "SAVE FOR OFFLINE"),
                             QCoreApplication::translate("TrailScreens", "Choose a region"), true));
    MapCanvas* map = make_map();
    const QPointF middle((area.west + area.east) / 2.0, (area.south + area.north) / 2.0);
    map->zoom = zoom_for(QRectF(QPointF(area.west, area.south), QPointF(area.east, area.north)));
    map->configure(false, {}, data_.nearby_trails, middle, data_.riding_areas);
    add(page, map_panel_(map, 220));
    add(page, _label(bounds_text(area), kFontSmall, COLORS.muted));

    QLineEdit* name = _field(QCoreApplication::translate("TrailScreens", "Region name"));
    name->setAccessibleName(QCoreApplication::translate("TrailScreens", "Region name"));
    name->setText(draft_.name);
    // The draft follows every keystroke, so a render caused by a zoom picker puts the name typed
    // so far back into the new field.
    QObject::connect(name, &QLineEdit::textChanged, this,
                     [this](const QString& text) { draft_.name = text; });
    add(page, name);

    QWidget* zooms = row();
    QComboBox* from = make_picker(zoom_items(3, kRegionMaxZoom), QString::number(area.min_zoom),
                                  QCoreApplication::translate("TrailScreens", "Lowest zoom"));
    QComboBox* to = make_picker(zoom_items(3, kRegionMaxZoom), QString::number(area.max_zoom),
                                QCoreApplication::translate("TrailScreens", "Highest zoom"));
    // The handler belongs to the screen group, not to the pickers, and needs both of them. The
    // guarded pointers turn null when a picker is deleted, so a late call returns instead of
    // reading a dead widget.
    QPointer<QComboBox> from_picker(from), to_picker(to);
    const auto zooms_changed = [this, from_picker, to_picker] {
        if (!from_picker || !to_picker) return;
        const int low = from_picker->currentData().toInt();
        const int high = to_picker->currentData().toInt();
        // The pickers may be set in either order. Lowest 14 with highest 11 is stored as 11 to 14,
        // and the render that follows shows the two values the right way round.
        draft_.area.min_zoom = std::min(low, high);
        draft_.area.max_zoom = std::max(low, high);
        shell_._render();
    };
    // The activated signal comes from the rider's choice and not from setting the index in code,
    // so filling a picker cannot set off a render.
    QObject::connect(from, &QComboBox::activated, this, zooms_changed);
    QObject::connect(to, &QComboBox::activated, this, zooms_changed);
    add(zooms, from, 1);
    add(zooms, to, 1);
    add(page, zooms);

    // Worked out at each build from the draft's current zooms, so the figures follow every change
    // of the pickers.
    const RegionEstimate e = regions_->estimate(area);
    // The first arg call fills %1 with the tile count. The second takes four strings at once and
    // fills %2 to %5 in order: separator, download size, free bytes and budget.
    add(page,
        _info_card(QCoreApplication::translate("TrailScreens", "Estimated download"),
                   QCoreApplication::translate(
                       "TrailScreens", "About %1 map tiles%2%3\nFree offline budget: %4 of %5")
                       .arg(e.tiles)
                       .arg(kJoin, size_text(e.bytes), size_text(e.free_bytes()),
                            size_text(e.budget_bytes))));
    // A reason takes the place of the download button, so an area that is refused cannot be
    // started from this page. A narrower zoom choice renders the page again and asks anew.
    const QString refused = regions_->refusal(area);
    if (!refused.isEmpty()) {
        add(page, _info_card(QCoreApplication::translate("TrailScreens", "Cannot save this region"),
                             refused));
    } else {
        add(page, _button(
                      QCoreApplication::translate("TrailScreens", "DOWNLOAD REGION"),
                      [this] { start_detached(_start_region()); }, QStringLiteral("primary")));
    }
    add(page, _info_card(QCoreApplication::translate("TrailScreens", "What is kept"),
                         QCoreApplication::translate(
                             "TrailScreens",
                             "The map of this rectangle at the chosen zooms, and the "
                             "trails and riding areas inside it. Downloads continue "
                             "after a restart or a lost connection.")));
    shell_.show_page(scrolling(page));
}

// Hands the draft to the engine and moves on to the offline screen. It works on a copy, because
// draft_ is reset before the name is used in the toast. On failure draft_ is left alone, so the
// chooser still has the rider's choices.
QCoro::Task<> TrailScreens::_start_region() {
    const RegionDraft draft = draft_;
    const QString id = regions_->add(draft.name, draft.area, draft.legacy_id);
    if (id.isEmpty()) {
        // An empty id does not say why, so the engine is asked once more: a text means the area is
        // refused, and no text leaves only the failed write.
        const QString refused = regions_->refusal(draft.area);
        // Allowed but not kept: the phone could not write its files.
        shell_._show_toast(refused.isEmpty()
                               ? QCoreApplication::translate("TrailScreens",
                                                             "This region could not be saved "
                                                             "on this phone")
                               : refused);
        co_return;
    }
    draft_ = RegionDraft{};
    shell_._show_toast(QCoreApplication::translate("TrailScreens", "Downloading %1 for offline use")
                           .arg(draft.name.trimmed()));
    app_.navigate(QStringLiteral("offline"));
    // Comes last because it waits for the network. The toast and the change of screen have already
    // happened by then.
    co_await _save_region_rows(id);
}

// Fetches the trails and riding areas around a region's centre and stores them with the region.
// They are stored only after both lookups have come back, so a run cut short before that stores
// nothing; the handler in the constructor tries again for READY regions whose rows are not saved.
QCoro::Task<> TrailScreens::_save_region_rows(QString id) {
    // The group can be destroyed while a lookup is under way. The guarded pointer is tested after
    // each co_await, before any member is touched again.
    QPointer<TrailScreens> self(this);
    const std::optional<Map> region = regions_->region(id);
    const std::optional<PinnedArea> a = region ? OfflineRegions::area_of(*region) : std::nullopt;
    if (!a) co_return;
    const QPointF middle((a->west + a->east) / 2.0, (a->south + a->north) / 2.0);
    const QRectF box(QPointF(a->west, a->south), QPointF(a->east, a->north));
    const QRectF unit = bounds_around(middle, 1.0);
    // Dividing by a 1 km square at the same centre turns degrees into kilometres. Half the
    // diagonal is the circle that reaches the corners: 30 by 40 km gives 50 / 2 = 25 km. The
    // radius stops at 60 km, so a rectangle of 120 by 160 km asks for 60 and not 100.
    const double radius_km =
        std::min(60.0, std::hypot(box.width() / unit.width(), box.height() / unit.height()) / 2.0);
    const List trails = co_await api_.load_nearby_trails(middle.y(), middle.x(), radius_km);
    if (!self) co_return;
    const List areas = co_await api_.load_riding_areas(middle.y(), middle.x());
    if (!self) co_return;
    regions_->set_rows(id, normalise_trails(trails), areas);
}

// ---- the offline data screen ----

QWidget* TrailScreens::budget_row_() {
    // The picker's start value is the current budget as text, the same form that budget_items uses
    // for its data, so the two can be matched.
    QWidget* budget = row();
    auto* used =
        _label(tr("%1 of %2 used")
                   .arg(size_text(regions_->used_bytes()), size_text(regions_->budget_bytes())),
               kFontSmall, COLORS.muted);
    add(budget, used, 1);
    QComboBox* picker = make_picker(budget_items(), QString::number(regions_->budget_bytes()),
                                    QCoreApplication::translate("TrailScreens", "Offline budget"));
    QObject::connect(picker, &QComboBox::activated, this, [this, picker = QPointer(picker)] {
        if (!picker) return;
        // Read as a 64-bit number, since the larger budgets do not fit an int. The render
        // afterwards renews the line with the used and total sizes.
        regions_->set_budget_bytes(picker->currentData().toLongLong());
        shell_._render();
    });
    add(budget, picker);
    return budget;
}

// Builds one region's panel in one of two forms. With an area it has a name field, facts, a
// progress bar while loading, and actions. Without one it shows the stored facts, a button that
// leads to the chooser, and delete. The status comes from the engine's status_of and not straight
// from the record, and it decides the pill, the facts and the buttons.
QWidget* TrailScreens::region_panel_(const Map& region) {
    const QString id = region.value(u"id").as_text();
    const QString status = regions_->status_of(region);
    const std::optional<PinnedArea> area = OfflineRegions::area_of(region);
    QFrame* panel = _panel();
    QWidget* title = row();
    add(title,
        bold(_label(record_text(region, u"name",
                                QCoreApplication::translate("TrailScreens", "Saved region")),
                    kFontNormal, COLORS.text)),
        1);
    // Blue covers every status other than the two named, downloading and paused included.
    add(title, _pill(status, status == u"READY"         ? COLORS.green
                             : status == u"OUT OF DATE" ? COLORS.orange
                                                        : COLORS.blue));
    add(panel, title);
    if (!area) {
        // Kept by an earlier version: trail facts only, no map.
        add(panel, _label(QCoreApplication::translate("TrailScreens", "%1 \u2022 updated %2")
                              .arg(record_text(region, u"size", QStringLiteral("metadata")),
                                   record_text(region, u"updated")),
                          kFontSmall, COLORS.muted));
        // The handler runs long after this call has returned, so it keeps its own copy of the
        // region rather than the reference.
        add(panel, _button(QCoreApplication::translate("TrailScreens", "DOWNLOAD THIS AREA"),
                           [this, region, id] {
                               std::optional<QRectF> bounds;
                               for (const Value& trail : region.list(u"trails")) {
                                   const Map* row = trail.map_ptr();
                                   const std::optional<QRectF> b =
                                       row ? trail_bounds(*row) : std::nullopt;
                                   // The first trail with usable vertices starts the rectangle and
                                   // later ones widen it. If no trail has any, bounds stays empty
                                   // and _download_region falls back to the square around the
                                   // map's centre.
                                   if (b) bounds = bounds ? bounds->united(*b) : *b;
                               }
                               _download_region(bounds, id);
                           }));
    } else {
        QLineEdit* name = _field(QCoreApplication::translate("TrailScreens", "Region name"));
        name->setAccessibleName(QCoreApplication::translate("TrailScreens", "Region name"));
        name->setText(record_text(region, u"name"));
        // This signal comes on Enter or when the field loses focus, so the region is not renamed
        // at each keystroke.
        QObject::connect(name, &QLineEdit::editingFinished, this,
                         [this, id, name = QPointer(name)] {
                             if (name) regions_->rename(id, name->text());
                         });
        add(panel, name);
        add(panel, _label(bounds_text(*area), kFontSmall, COLORS.muted));
        // A paused region counts as loading: it keeps its bar and tile figures, and its last
        // button reads CANCEL.
        const bool loading = status == u"DOWNLOADING" || status == u"PAUSED";
        QString facts = tr("Zooms %1\u2013%2").arg(area->min_zoom).arg(area->max_zoom);
        // While it downloads, the progress line below has the figures.
        if (!loading) {
            facts += kJoin + tr("%1 on disk").arg(size_text(region.integer(u"bytes"))) + kJoin +
                     tr("updated %1").arg(_friendly_datetime(record_text(region, u"updated")));
        }
        add(panel, _label(facts, kFontSmall, COLORS.muted));
        // Counted first: lupdate does not read a u"" literal inside a translate call's arguments.
        const int trails = int(region.integer(u"trail_count"));
        const int areas = int(region.integer(u"area_count"));
        add(panel, _label(tr("%n trail(s)", nullptr, trails) + kJoin +
                              tr("%n riding area(s)", nullptr, areas),
                          kFontSmall, COLORS.muted));
        if (loading) {
            auto* bar = new QProgressBar;
            bar->setRange(0, 100);
            bar->setTextVisible(false);
            bar->setFixedHeight(8);
            bar->setAccessibleName(
                QCoreApplication::translate("TrailScreens", "Download progress"));
            add(panel, bar);
            QLabel* line = _label(QString(), kFontSmall, COLORS.text);
            add(panel, line);
            // Registered before the next call, which finds the widgets by id. The status is stored
            // along with them so that on_region_changed_ can tell mere progress from a change of
            // state.
            progress_widgets_.insert(id, {bar, line, status});
            show_region_progress_(id);
        }
        QWidget* actions = row(8);
        // The middle button depends on the status, and UPDATE serves everything that is neither
        // downloading nor paused, READY and OUT OF DATE alike.
        if (status == u"DOWNLOADING") {
            add(actions,
                _button(QCoreApplication::translate("TrailScreens", "PAUSE"),
                        [this, id] { regions_->pause(id); }),
                1);
        } else if (status == u"PAUSED") {
            add(actions,
                _button(QCoreApplication::translate("TrailScreens", "RESUME"),
                        [this, id] { regions_->resume(id); }),
                1);
        } else {
            add(actions,
                _button(QCoreApplication::translate("TrailScreens", "UPDATE"),
                        [this, id] { regions_->update(id); }),
                1);
        }
        // Cancelling and deleting are the same act, removing the region; only the label differs.
        // The render follows at once, so the panel goes without waiting for a signal.
        add(actions,
            _button(
                loading ? QCoreApplication::translate("TrailScreens", "CANCEL")
                        : QCoreApplication::translate("TrailScreens", "DELETE"),
                [this, id] {
                    regions_->remove(id);
                    shell_._render();
                },
                QStringLiteral("danger_outline")),
            1);
        add(panel, actions);
        return panel;
    }
    // Reached only by entries without an area, as the other form has returned above.
    add(panel, _button(
                   QCoreApplication::translate("TrailScreens", "DELETE"),
                   [this, id] {
                       regions_->remove(id);
                       shell_._render();
                   },
                   QStringLiteral("danger_outline")));
    return panel;
}

// Fills the bar and line of a panel already on screen. An id with no registered widgets, or a
// region that has gone, ends the call without effect.
void TrailScreens::show_region_progress_(const QString& id) {
    const ProgressWidgets widgets = progress_widgets_.value(id);
    if (!widgets.bar || !widgets.line) return;
    const std::optional<Map> region = regions_->region(id);
    if (!region) return;
    const RegionProgress* live = regions_->progress(id);
    const std::optional<PinnedArea> area = OfflineRegions::area_of(*region);
    // The stored tile count is preferred; a record without one has it counted from the area, and
    // with no area either the total is 0.
    const qint64 total = region->integer(u"tile_count", area ? area_tile_count(*area) : 0);
    // A running download's own counters win over the record, whose figures serve when the engine
    // has no live progress for this id.
    const qint64 done = live ? live->done : region->integer(u"tiles_done");
    const qint64 bytes = live ? live->bytes : region->integer(u"bytes");
    // Whole-number division rounds down, so 999 of 1000 tiles shows 99 and the bar is full only
    // when all are done. The test keeps a total of 0 from being divided by.
    widgets.bar->setValue(total > 0 ? int(done * 100 / total) : 0);
    QString text = QCoreApplication::translate("TrailScreens", "%1 of %2 tiles \u2022 %3")
                       .arg(done)
                       .arg(total)
                       .arg(size_text(bytes));
    // Two kinds of waiting are told apart: a live download held up by the connection, and a region
    // marked DOWNLOADING for which there is no live progress.
    if (live && live->waiting_for_connection)
        text += QCoreApplication::translate("TrailScreens", " \u2022 waiting for a connection");
    else if (!live && region->text(u"status") == u"DOWNLOADING")
        text += QCoreApplication::translate("TrailScreens", " \u2022 waiting");
    widgets.line->setText(text);
    // The bar shows no text of its own, so a screen reader gets the figures from here.
    widgets.bar->setAccessibleDescription(text);
}

// Decides between moving a bar and rebuilding the page. While a region stays DOWNLOADING only its
// bar and line change, so the page keeps its scroll position and a name being typed. Going from
// DOWNLOADING to PAUSED changes pill and buttons, so the page is rendered. On other screens
// nothing is done, since the offline screen reads the regions afresh whenever it is built.
void TrailScreens::on_region_changed_(const QString& id) {
    if (app_.current_screen != u"offline") return;
    const std::optional<Map> region = regions_->region(id);
    const auto shown = progress_widgets_.constFind(id);
    // Progress moves in place; anything else changes the screen.
    if (region && shown != progress_widgets_.cend() && shown->bar &&
        shown->status == regions_->status_of(*region)) {
        show_region_progress_(id);
        return;
    }
    shell_._render();
}

void TrailScreens::offline_regions_() {
    // The entries belong to the page being replaced. Panels register again below only while their
    // region is loading, so for a finished region no entry is found and a change leads to a
    // render.
    progress_widgets_.clear();
    QWidget* page = _page();
    add(page, shell_._header(QCoreApplication::translate("TrailScreens", "NO SIGNAL? BE PREPARED."),
                             QCoreApplication::translate("TrailScreens", "Offline data"), true));
    add(page, _info_card(QCoreApplication::translate("TrailScreens", "What stays available"),
                         QCoreApplication::translate(
                             "TrailScreens",
                             "GPS ride recording, saved regions (their map, trails and "
                             "riding areas), ride marks, and breadcrumb history work "
                             "without service.")));
    // No rectangle is passed and the current screen is not the map, so this starts from the square
    // around the map's centre.
    add(page, _button(
                  QCoreApplication::translate("TrailScreens", "SAVE THIS AREA FOR OFFLINE"),
                  [this] { _download_region(); }, QStringLiteral("primary")));
    add(page, budget_row_());
    add(page, _section_row(QCoreApplication::translate("TrailScreens", "SAVED TRAILS"),
                           QCoreApplication::translate("TrailScreens", "OPEN"),
                           [this] { app_.navigate(QStringLiteral("saved_trails")); }));
    // Counts the panels made and not the list's length, so a list holding only entries that are
    // not maps still gets the empty notice.
    qsizetype shown = 0;
    for (const Value& entry : regions_->regions()) {
        const Map* region = entry.map_ptr();
        if (!region) continue;
        add(page, region_panel_(*region));
        ++shown;
    }
    if (shown == 0) {
        add(page,
            _empty(QCoreApplication::translate("TrailScreens", "Nothing saved yet"),
                   QCoreApplication::translate("TrailScreens",
                                               "Save the map area you will ride before leaving "
                                               "coverage.")));
    }
    shell_.show_page(scrolling(page));
}

}  // namespace kelvaro
