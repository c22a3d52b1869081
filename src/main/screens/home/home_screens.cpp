// The home screen.
#include "main/screens/home/home_screens.h"

#include <QLocale>
#include <QVBoxLayout>

#include "android_location/native_location.h"
#include "app_state/app_state.h"
#include "main/kit/measures.h"
#include "main/shell/screen_data.h"
#include "main/shell/screen_ports.h"
#include "offline_store/offline_store.h"
#include "platform/colors.h"
#include "records/ride_view.h"

namespace kelvaro {

// Builds the home screen from a header, a GPS line, shortcut buttons, three catalogue cards, the
// last ride and the rider's totals, reading shared state at the moment of building. home_ makes
// the whole page and notes in areas_, trails_ and posts_ which box and which list each card came
// from, and in shown_fix_ what the GPS line says. refresh_shown later compares these notes with
// the present data and swaps the cards that differ, or returns false when the page itself has to
// be rebuilt.
HomeScreens::HomeScreens(const ScreenContext& context)
    : ScreenGroup(context), rows_(*this, app_, data_) {
    follow_storage({QStringLiteral("home")});
}

void HomeScreens::home_() {
    QWidget* page = _page();
    // Signed out, the last profile is kept for the next sign-in but greets nobody.
    QString name =
        app_.is_signed_in() ? app_.user.text(u"display_name", tr("Rider")).trimmed() : QString();
    // Trimming can empty a name that was present, so the fallback is applied again here: " Ann "
    // is greeted as ANN, while a name of blanks or a signed-out rider is greeted as RIDER.
    if (name.isEmpty()) name = tr("Rider");
    add(page, shell_._header(tr("WELCOME, ") + name.toUpper(), tr("Ready for the trail?")));
    if (QWidget* notice = storage_notice()) add(page, notice);

    QFrame* gps = _panel();
    QWidget* gps_row = row();
    // One reading serves the label, its colour and shown_fix_, so refresh_shown compares against
    // the state that was really drawn.
    const bool fix = location_.has_location();
    shown_fix_ = fix;
    add(gps_row,
        _label(fix ? tr("GPS FIX") : tr("GPS SEARCHING"), kFontSmall,
               fix ? COLORS.green : COLORS.orange),
        1);
    add(gps_row, _label(tr("OFFLINE RECORDING READY"), kFontSmall, COLORS.muted));
    add(gps, gps_row);
    add(page, gps);

    QPushButton* start = _button(
        tr("START RIDE"), [this] { shell_.offered<RideActions>()._start_ride(); },
        QStringLiteral("primary"), 64);
    // The size is changed on a copy of the button's own font, which keeps its family and weight.
    QFont large = start->font();
    large.setPixelSize(kFontLarge - 4);
    start->setFont(large);
    add(page, start);

    QWidget* quick = row();
    add(quick,
        _quick(tr("MAP"), tr("FIND TRAILS"), tr("Live map + sourced routes"),
               [this] { app_.set_tab(QStringLiteral("MAP")); }),
        1);
    add(quick,
        _quick(tr("READ"), tr("TRAIL JOURNAL"), tr("Safety and access guides"),
               [this] { app_.navigate(QStringLiteral("journal")); }),
        1);
    add(page, quick);

    const auto open_map = [this] { app_.set_tab(QStringLiteral("MAP")); };
    add(page, _section_row(tr("PUBLIC RIDING NEARBY"), tr("OPEN MAP"), open_map));
    add(page, new_card_box_(areas_, data_.riding_areas, &HomeScreens::area_card_));
    add(page, _section_row(tr("MAPPED TRACKS IN VIEW"), tr("OPEN MAP"), open_map));
    add(page, new_card_box_(trails_, data_.nearby_trails, &HomeScreens::trail_card_));
    add(page, _section_row(tr("LATEST FROM THE JOURNAL"), tr("VIEW ALL"),
                           [this] { app_.navigate(QStringLiteral("journal")); }));
    add(page, new_card_box_(posts_, data_.journal_posts, &HomeScreens::post_card_));

    // Held for the rest of the method: the last-ride pointer below points into this map, and the
    // distance sum walks it again.
    const Map rides = store_.data.map(u"rides");
    if (!rides.empty()) {
        // The newest ride: rides are kept in the order they were started.
        add(page, _section_row(tr("YOUR LAST RIDE"), tr("HISTORY"),
                               [this] { app_.navigate(QStringLiteral("ride_history")); }));
        // Stepping back from end() is valid because the map is not empty here. An entry that is
        // not a map adds no panel.
        if (const Map* last = (rides.end() - 1)->second.map_ptr()) {
            QFrame* panel = _panel();
            add(panel, shell_.offered<RideRows>()._ride_row(*last));
            add(page, panel);
        }
    }

    // The sum stays in metres and is converted once at the end, so rounding of single rides cannot
    // pile up: 1500 and 2700 are handed on as 4200.
    double metres = 0.0;
    for (const auto& [id, ride] : rides) metres += RideView(ride.to_map()).distance_m();
    QWidget* stats = row();
    add(stats,
        _mini_stat(Measures::current().long_distance_number(metres),
                   Measures::current().long_distance_caption()),
        1);
    add(stats, _mini_stat(QLocale().toString(rides.size()), tr("RIDES")), 1);
    add(stats,
        _mini_stat(QLocale().toString(store_.data.list(u"saved_trails").size()), tr("SAVED")), 1);
    add(page, stats);
    shell_.show_page(scrolling(page));
}

// The box stays in the page for good while its content changes, so a later card lands in the same
// place. The member pointer picks which card is made, and the zero margins keep it in line with
// its neighbours.
QWidget* HomeScreens::new_card_box_(ListCard& card, const List& list,
                                    QWidget* (HomeScreens::*make)() const) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget((this->*make)());
    // This replaces the notes of an earlier page. The box is held by a QPointer, which turns null
    // when the page is destroyed.
    card = {box, list};
    return box;
}

// True means the page is up to date in place. A null box means that the page was not built yet or
// is gone, so there is nothing to update.
bool HomeScreens::refresh_shown(const QString& screen) {
    // The first fix changes the GPS line too: the screen is built anew.
    if (screen != u"home" || !areas_.box || !trails_.box || !posts_.box ||
        shown_fix_ != location_.has_location()) {
        return false;
    }
    if (!areas_.shown.same(data_.riding_areas))
        update_card(areas_, data_.riding_areas, area_card_());
    if (!trails_.shown.same(data_.nearby_trails))
        update_card(trails_, data_.nearby_trails, trail_card_());
    if (!posts_.shown.same(data_.journal_posts))
        update_card(posts_, data_.journal_posts, post_card_());
    return true;
}

void HomeScreens::update_card(ListCard& card, const List& list, QWidget* made) {
    QLayout* column = card.box->layout();
    // takeAt hands over the layout item but does not delete its widget, so both are disposed of.
    // Hiding comes first because the old card lives on until the event loop runs and would
    // otherwise stay visible beside the new one.
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            // Later, so a card whose press is being handled outlives it.
            old->deleteLater();
        }
        delete item;
    }
    column->addWidget(made);
    // A child added to a parent already on screen starts hidden; this brings it up at once.
    made->show();
    // Without this note the next refresh would find the same difference and build the card again.
    card.shown = list;
}

// The placeholder branch also guards at(0), which needs at least one entry. The other two card
// makers follow the same pattern.
QWidget* HomeScreens::area_card_() const {
    if (data_.riding_areas.empty()) {
        return _empty(tr("Loading verified riding areas"),
                      tr("Trail systems and public-admission parks will appear "
                         "from sourced records."));
    }
    return rows_._area_row(data_.riding_areas.at(0).to_map());
}

QWidget* HomeScreens::trail_card_() const {
    if (data_.nearby_trails.empty()) {
        return _empty(tr("Finding real trail data"),
                      tr("Move the map or wait for a GPS fix. Access is never "
                         "assumed."));
    }
    return rows_._trail_row(data_.nearby_trails.at(0).to_map());
}

QWidget* HomeScreens::post_card_() const {
    if (data_.journal_posts.empty()) {
        return _empty(tr("Journal unavailable"), tr("Reconnect to load Kelvaro editorial guides."));
    }
    return rows_._post_card(data_.journal_posts.at(0).to_map());
}

}  // namespace kelvaro
