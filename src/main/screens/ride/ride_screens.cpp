// The ride screen with its live statistics, and the ride summary and history around it.
#include "main/screens/ride/ride_screens.h"

#include <QEvent>
#include <QGridLayout>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/kit/kit_style.h"
#include "main/kit/measures.h"
#include "main/screens/ride/recording_health.h"
#include "main/screens/ride/ride_detail_screens.h"
#include "main/screens/ride/ride_names.h"
#include "main/shell/route_overlay.h"
#include "main/shell/screen_data.h"
#include "map_canvas/map_canvas.h"
#include "offline_store/offline_store.h"
#include "platform/colors.h"
#include "records/ride_view.h"
#include "ride_recorder/ride_recorder.h"

namespace kelvaro {

namespace {

constexpr int kOverlayMargin = 12;

// The map filling the stage, one overlay across its top and one across its bottom. The stage
// places its three children itself: a live figure that changes size re-lays out the overlay it
// sits in, never the map or the page.
class RideStage : public QWidget {
public:
    RideStage(QWidget* map, QWidget* top, QWidget* bottom) : map_(map), top_(top), bottom_(bottom) {
        setObjectName(QStringLiteral("ride_stage"));
        // The stage has no layout, so it adopts the children by hand. Raising the two overlays
        // afterwards keeps them above the map whatever the stacking order was before.
        for (QWidget* child : {map, top, bottom}) child->setParent(this);
        top->raise();
        bottom->raise();
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }
    // The map builds its own controls when it is first shown, after the first resize here.
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        place();
    }
    // Qt posts a LayoutRequest to the parent when a child's size needs change. With no layout here
    // to act on it, the stage has to place the children itself, for example when the paused banner
    // appears.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) place();
        return QWidget::event(event);
    }

private:
    // Sizes the map first, since the space kept free for its controls is measured from their
    // positions inside it.
    void place() {
        map_->setGeometry(rect());
        // The map's zoom buttons (top right) and its tile attribution (bottom left) stay
        // uncovered: the buttons must stay reachable and the attribution legible.
        int right_reserve = 0;
        // The leftmost button decides the reserve. On a stage 360 wide with a button at x = 308
        // the reserve is 52, the top overlay gets 336 - 52 = 284 and ends at 296, a margin short
        // of the button.
        for (QPushButton* control : map_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
            right_reserve = std::max(right_reserve, width() - control->x());
        }
        int bottom_reserve = 0;
        if (auto* credit = map_->findChild<QLabel*>(QStringLiteral("attribution"),
                                                    Qt::FindDirectChildrenOnly)) {
            bottom_reserve = height() - credit->y();
        }
        const int inner = std::max(0, width() - 2 * kOverlayMargin);
        const int top_width = std::max(0, inner - right_reserve);
        // Wrapped labels grow taller as the overlay narrows, so the height must be asked for at
        // the width just worked out.
        const int top_height =
            top_->hasHeightForWidth() ? top_->heightForWidth(top_width) : top_->sizeHint().height();
        top_->setGeometry(kOverlayMargin, kOverlayMargin, top_width, top_height);
        const int bottom_height = bottom_->sizeHint().height();
        // The overlay ends where the attribution begins, or one margin above the edge if that is
        // higher. With a height of 640 and the attribution at y = 620, its lower edge is 620. It
        // keeps the full inner width, as the zoom buttons are at the top.
        bottom_->setGeometry(kOverlayMargin,
                             height() - std::max(kOverlayMargin, bottom_reserve) - bottom_height,
                             inner, bottom_height);
    }

    QWidget* map_;
    QWidget* top_;
    QWidget* bottom_;
};

QWidget* column(int spacing) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return box;
}

QString speed_text(double metres_per_second) {
    return Measures::current().speed(metres_per_second);
}

qint64 whole_seconds(const Map& ride) {
    // The fraction is cut off, not rounded: 59.9 s still shows as 59.
    return qint64(ride.real(u"duration_s"));
}

// A new tone means a new style-sheet polish; callers pay for it on a change of state only.
void retone(QLabel* label, const QColor& colour) {
    // Qt does not re-evaluate style-sheet rules when a dynamic property changes, so without the
    // unpolish and polish the label would keep its old colour.
    label->setProperty("tone", palette_name(colour));
    label->style()->unpolish(label);
    label->style()->polish(label);
}

// Across the top of the screen while paused: a rider glancing down must not take a pause for a
// recording, nor the frozen figures for live ones.
QLabel* paused_banner(QLabel* pill) {
    pill->setObjectName(QStringLiteral("ride_paused_banner"));
    QFont font = pill->font();
    font.setPixelSize(kFontLarge - 4);
    pill->setFont(font);
    pill->setMinimumHeight(48);
    // A narrow phone, or a longer language, wraps the words rather than cutting them off.
    pill->setWordWrap(true);
    pill->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // Hidden at first because the screen is built in its recording look; show_paused_() reveals
    // it.
    pill->setVisible(false);
    return pill;
}

}  // namespace

RideScreens::RideScreens(const ScreenContext& context) : ScreenGroup(context) {
    // Navigation hangs on the recorder's signal, so _start_ride_on() does not navigate itself.
    connect(&recorder_, &RideRecorder::ride_started, this,
            [this](const Map&) { app_.navigate(QStringLiteral("ride")); });
    connect(&recorder_, &RideRecorder::ride_updated, this, &RideScreens::on_ride_updated_);
    follow_storage({QStringLiteral("ride"), QStringLiteral("ride_summary")});
    // Only the pace is set here, one tick a second; this does not start the timer.
    sos_updates_.setInterval(1000);
    connect(&sos_updates_, &QTimer::timeout, this, &RideScreens::update_sos_sheet_);
}

// Builds the page in its recording look with placeholder figures, stores pointers to the live
// parts, shows the page and then runs one ordinary update. That last call fills in the real
// figures and, for a ride already paused, the paused look, so both have a single code path.
void RideScreens::active_ride_() {
    MapCanvas* map = make_map();
    map->ride_segment_starts = recorder_.ride.list(u"segment_starts");
    map->configure(true, recorder_.ride.list(u"points"), data_.nearby_trails, data_.map_center);

    QWidget* top = column(8);
    if (QWidget* notice = storage_notice()) add(top, notice);
    QFrame* status_panel = _panel();
    QWidget* status_row = row();
    QLabel* status = _label(tr("RECORDING"), kFontSmall, COLORS.red);
    QFont bold = status->font();
    bold.setBold(true);
    status->setFont(bold);
    status->setObjectName(QStringLiteral("ride_status"));
    add(status_row, status, 1);
    add(status_row, _label(recorder_.location_label(), kFontSmall, COLORS.muted));
    add(status_panel, status_row);
    // Stays null for the demo location, which show_health_() takes as nothing to report.
    QLabel* health = nullptr;
    // A real receiver's ride says how well it is being kept; the demo track needs no telling.
    if (!recorder_.is_demo_location()) {
        health = _label(QString(), kFontSmall, COLORS.muted);
        health->setObjectName(QStringLiteral("ride_health"));
        health->setWordWrap(true);
        add(status_panel, health);
    }
    add(top, status_panel);
    QLabel* banner = paused_banner(_pill(tr("PAUSED \u2022 not recording"), COLORS.orange));
    add(top, banner);

    QFrame* stats_panel = _panel();
    QWidget* stats_row = row();
    QLabel* distance = _stat_live(_distance(0), tr("DISTANCE"));
    QLabel* time = _stat_live(QStringLiteral("0:00"), tr("TIME"));
    QLabel* speed = _stat_live(speed_text(0), tr("SPEED"));
    for (QLabel* stat : {distance, time, speed}) add(stats_row, stat, 1);
    add(stats_panel, stats_row);
    add(top, stats_panel);

    auto* bottom = new QWidget;
    auto* grid = new QGridLayout(bottom);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    // The order here is the layout, three to a row. PAUSE at index 3 lands in row 1, column 0,
    // where it is fetched again below, so moving an entry means changing that lookup too.
    const QList<std::tuple<QString, QString, Operation>> buttons{
        {tr("MARK"), QStringLiteral("secondary"), [this] { _mark_dialog(true); }},
        {tr("GROUP"), QStringLiteral("secondary"), [this] { group_share_dialog_(); }},
        {tr("BREADCRUMB"), QStringLiteral("secondary"),
         [this] { shell_._show_toast(tr("Recorded route shown; no turn-by-turn routing")); }},
        {tr("PAUSE"), QStringLiteral("outline"), [this] { toggle_pause_(); }},
        {tr("FINISH"), QStringLiteral("primary"), [this] { finish_dialog_(); }},
        {QStringLiteral("SOS"), QStringLiteral("danger"), [this] { _sos_dialog(); }},
    };
    for (int i = 0; i < buttons.size(); ++i) {
        const auto& [text, kind, operation] = buttons[i];
        QPushButton* button = _button(text, operation, kind, 52);
        // Equal columns whatever the length of the texts; a narrow phone still fits BREADCRUMB.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        QFont font = button->font();
        font.setPixelSize(kFontSmall + 1);
        button->setFont(font);
        grid->addWidget(button, i / 3, i % 3);
    }
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
    // The cast is unchecked and holds because each cell of this grid is filled with a button by
    // the loop above.
    auto* pause = static_cast<QPushButton*>(grid->itemAtPosition(1, 0)->widget());

    // These members are QPointers: they turn null when their widgets are deleted, so an update
    // arriving after the page has gone finds nothing to write to.
    ride_map = map;
    ride_status = status;
    // Records the look the labels were built with. The update at the end compares against it, and
    // would leave a paused ride in recording colours if this held the true status.
    ride_status_shown_ = QStringLiteral("RECORDING");
    ride_stat_distance = distance;
    ride_stat_time = time;
    ride_stat_speed = speed;
    ride_pause = pause;
    ride_paused_banner = banner;
    ride_health = health;
    // Matches the muted tone the health label was created with, so the first worrying report is
    // seen as a change.
    ride_health_worrying_ = false;
    shell_.show_page(new RideStage(map, top, bottom));
    on_ride_updated_(recorder_.ride);
}

void RideScreens::on_ride_updated_(const Map& ride) {
    // The recorder's signal stays connected while other screens are up, so updates that come
    // without a ride screen to show them are dropped here.
    if (app_.current_screen != u"ride" || !ride_status || !ride_stat_distance || !ride_stat_time ||
        !ride_stat_speed) {
        return;
    }
    // Figure and caption share one label, so the caption has to be written again with each new
    // figure.
    ride_stat_distance->setText(_distance(ride.real(u"distance_m")) + tr("\nDISTANCE"));
    ride_stat_time->setText(_duration(whole_seconds(ride)) + tr("\nTIME"));
    ride_stat_speed->setText(speed_text(ride.real(u"speed_mps")) + tr("\nSPEED"));
    const QString status = ride.text(u"status", QStringLiteral("RECORDING"));
    // The recorder's states in the rider's language; any other as it stands.
    ride_status->setText(status == u"PAUSED"      ? tr("PAUSED")
                         : status == u"RECORDING" ? tr("RECORDING")
                                                  : status);
    const bool paused = status == u"PAUSED";
    // Compares paused against not paused rather than the texts, so the restyling runs only when
    // the ride crosses between the two. The stored status is the recorder's own word, not the
    // translation, which keeps the test independent of the language.
    if (paused != (ride_status_shown_ == u"PAUSED")) show_paused_(paused);
    ride_status_shown_ = status;
    show_health_();
    if (ride_map) {
        // The starts are replaced before the points are configured, so the map is not given the
        // new points while it still holds the old segments.
        ride_map->ride_segment_starts = ride.list(u"segment_starts");
        ride_map->configure(true, ride.list(u"points"), data_.nearby_trails, data_.map_center);
    }
}

// Expects the caller to have checked the status and figure labels, as on_ride_updated_() does;
// only the banner and the button are checked here.
void RideScreens::show_paused_(bool paused) {
    retone(ride_status, paused ? COLORS.orange : COLORS.red);
    for (QLabel* figure :
         {ride_stat_distance.data(), ride_stat_time.data(), ride_stat_speed.data()})
        retone(figure, paused ? COLORS.muted : COLORS.text);
    if (ride_paused_banner) ride_paused_banner->setVisible(paused);
    if (ride_pause) {
        ride_pause->setText(paused ? tr("RESUME") : tr("PAUSE"));
        ride_pause->setProperty("kind",
                                paused ? QStringLiteral("primary") : QStringLiteral("outline"));
        // The button's look follows its "kind" property, so it needs the same fresh polish as a
        // change of tone.
        ride_pause->style()->unpolish(ride_pause);
        ride_pause->style()->polish(ride_pause);
    }
}

void RideScreens::show_health_() {
    if (!ride_health) return;
    const RecordingHealth health = recorder_.health();
    const QString text = health_line(health);
    // This runs on each ride update, so the text and its accessible name are touched only when the
    // line really differs.
    if (ride_health->text() != text) {
        ride_health->setText(text);
        ride_health->setAccessibleName(tr("Recording health: ") + text);
    }
    // The wording may change often while the verdict stays the same; returning here spares the
    // label a restyle until the verdict flips.
    if (health.worrying == ride_health_worrying_) return;
    ride_health_worrying_ = health.worrying;
    retone(ride_health, health.worrying ? COLORS.orange : COLORS.muted);
}

void RideScreens::_start_ride() {
    // The id may be empty, in which case the ride starts without a vehicle being written to it.
    _start_ride_on(shell_.offered<MachineLedger>().default_machine());
}

void RideScreens::_start_ride_on(const QString& vehicle_id) {
    // A second press while recording must not restart the ride or push another ride screen.
    if (recorder_.active) return;
    // The vehicle goes onto the ride that start() leaves in the recorder, so it has to be inserted
    // afterwards. The changed ride is then passed to the store; an empty id skips both steps.
    recorder_.start();
    if (vehicle_id.isEmpty()) return;
    recorder_.ride.insert(QStringLiteral("vehicle_id"), vehicle_id);
    store_.update_ride(recorder_.ride);
}

void RideScreens::toggle_pause_() {
    recorder_.toggle_pause();
    // Refreshes the screen at once instead of waiting for the recorder's next update.
    on_ride_updated_(recorder_.ride);
}

void RideScreens::_finish_ride() {
    // Read before finish() so that it tells whether this call ended a live ride. When nothing was
    // recording, the ride is not named again.
    const bool was_recording = recorder_.active;
    const RideView ride(recorder_.finish());
    // Named once, at its end, unless the rider named it already; renaming stays open.
    if (was_recording && ride.name() == RideView::kDefaultName) {
        const QString name = ride_name_from(ride.map(), data_.riding_areas, clock_, QLocale());
        // The name is empty when the ride's start time cannot be read; the ride then keeps its
        // default name.
        if (!name.isEmpty()) {
            // _name_selected() takes only the name, so the ride it is meant for has to be made the
            // selected one first.
            data_.selected_ride_id = ride.id();
            shell_.group<RideDetailScreens>()._name_selected(name);
        }
    }
    app_.navigate(QStringLiteral("ride_summary"));
    // Runs detached, and only with an access token, so the summary does not wait for the network.
    if (!app_.access_token.isEmpty()) start_detached(api_.sync_pending());
}

void RideScreens::ride_summary_() {
    const Map ride = recorder_.ride;
    QWidget* page = _page();
    add(page, shell_._header(tr("RIDE SAVED"), tr("Ride complete")));
    if (QWidget* notice = storage_notice()) add(page, notice);
    QLabel* name = _label(RideView(ride).name(), kFontNormal + 2, COLORS.text);
    name->setObjectName(QStringLiteral("ride_summary_name"));
    name->setWordWrap(true);
    add(page, name);
    // The route takes the room the figures leave, so DONE stays on screen without scrolling.
    const bool with_map = !RideView(ride).points().empty();
    // The stretch of 1 gives the map the spare height of the page. Without a map, the stretch
    // added at the end takes that height instead and keeps the figures together at the top.
    if (with_map) add(page, summary_map_(RideView(ride)), 1);

    QFrame* total = _panel();
    QLabel* distance =
        _center_label(_distance(ride.real(u"distance_m")), kFontLarge + 16, COLORS.text);
    QFont large = distance->font();
    large.setBold(true);
    distance->setFont(large);
    add(total, distance);
    add(total, _center_label(tr("saved on this phone"), kFontSmall, COLORS.muted));
    add(page, total);

    // Paused time is ridden by no one: moving time stands apart from the whole outing.
    const RideView view(ride);
    QWidget* times = row();
    add(times, _mini_stat(_duration(qint64(view.duration_s())), tr("MOVING")), 1);
    add(times, _mini_stat(_duration(qint64(view.total_s())), tr("TOTAL")), 1);
    add(page, times);
    QWidget* stats = row();
    add(stats, _mini_stat(speed_text(view.max_speed_mps()), tr("MAX")), 1);
    add(stats, _mini_stat(QLocale().toString(view.mark_count()), tr("MARKS")), 1);
    add(page, stats);
    add(page, _info_card(tr("Sync status"), tr("Ride data is stored locally first and syncs to a "
                                               "signed-in account when service returns.")));
    add(page, _button(tr("VIEW RIDE HISTORY"),
                      [this] { app_.navigate(QStringLiteral("ride_history")); }));
    add(page, _button(
                  tr("DONE"), [this] { app_.set_tab(QStringLiteral("HOME")); },
                  QStringLiteral("primary")));
    if (!with_map) static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    shell_.show_page(page);
}

QWidget* RideScreens::summary_map_(const RideView& ride) {
    MapCanvas* map = make_map();
    map->setObjectName(QStringLiteral("ride_summary_map"));
    map->setMinimumHeight(120);
    map->setAccessibleName(tr("Ride route map"));
    map->ride_segment_starts = ride.map().list(u"segment_starts");
    // Zoom is capped at 17 even where the service offers more: a service maximum of 19 gives 17,
    // one of 15 stays 15. A tap on a mark shows its text as a toast.
    summary_marks = new RouteOverlay(map, {ride.points(), {}, ride.marks()}, int(api_.map_min_zoom),
                                     std::min(17, int(api_.map_max_zoom)), [this](const Map& mark) {
                                         shell_._show_toast(RouteOverlay::mark_text(mark));
                                     });
    summary_map = map;
    QFrame* panel = _panel();
    // Without margins the map fills the panel to its edges.
    panel->layout()->setContentsMargins(0, 0, 0, 0);
    add(panel, map);
    return panel;
}

void RideScreens::ride_history_() {
    QWidget* page = _page();
    add(page, shell_._header(tr("YOUR ADVENTURES"), tr("Ride history")));
    // Rides are kept in the order they were started.
    const Map rides = store_.data.map(u"rides");
    RideDetailScreens& detail = shell_.group<RideDetailScreens>();
    const Map* newest = nullptr;
    // Walks backwards to list the newest ride first. The iterator is stepped before it is read,
    // because end() itself points at no entry.
    for (auto it = rides.end(); it != rides.begin();) {
        --it;
        if (const Map* ride = it->second.map_ptr()) {
            // The first readable record met from the end is the newest. The pointer refers into
            // the local rides map, which lives until the method returns.
            if (!newest) newest = ride;
            QFrame* panel = _panel();
            add(panel, detail._ride_row(*ride));
            add(page, panel);
        }
    }
    if (rides.empty()) {
        add(page, _empty(tr("No recorded rides"),
                         tr("Tap Start Ride to create your first GPS breadcrumb.")));
    }
    // A wide window without a readable ride also gets the single column, as there is nothing to
    // show beside the list.
    if (!shell_.wide() || !newest) {
        shell_.show_page(scrolling(page));
        return;
    }
    // Wide: the chosen ride (the newest at first) beside the list.
    Map shown = detail._selected_ride();
    if (shown.empty()) {
        shown = *newest;
        // The fallback is stored as the selection too, so whatever works on the selected ride
        // agrees with the one on display.
        data_.selected_ride_id = RideView(shown).id();
    }
    QWidget* columns = row(16);
    // The stretches share the width two to three, leaving the larger part to the detail page; each
    // side scrolls on its own.
    add(columns, scrolling(page), 2);
    add(columns, scrolling(detail._detail_page(shown)), 3);
    shell_.show_page(columns);
}

}  // namespace kelvaro
