// The garage list and deleting a vehicle.
#include "main/screens/garage/garage_screens.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/kit/measures.h"
#include "main/shell/screen_data.h"
#include "main/shell/screen_ports.h"
#include "offline_store/offline_store.h"
#include "platform/colors.h"
#include "records/ride_view.h"
#include "records/service_plan.h"
#include "records/vehicle_view.h"
#include "ride_recorder/ride_recorder.h"

namespace kelvaro {

// Draws the garage page and carries out the deletion of a vehicle. display_copies_ merges the
// account's and the phone's vehicles into deep copies, and cards and lookups read those, so a
// change to a copy counts only once it is written back to store_ or data_.remote_vehicles. Editing
// and deleting hand the vehicle on through data_.selected_vehicle, which has to be set before the
// form or the confirmation opens. The constructor also lends the default machine to other screens
// and credits each finished ride. Stored figures are parsed in the C number form, and an absent,
// unreadable or infinite one counts as 0.
double stored_figure(const QString& text) {
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0.0;
}

QString mileage_shown(const Map& vehicle) {
    return Measures::current().mileage_number(stored_figure(VehicleView(vehicle).mileage()));
}

// The shortest form keeps only the digits needed to read the same number back: 12.5 shows as 12.5,
// and 12.0 as 12.
QString hours_shown(const Map& vehicle) {
    const double hours = stored_figure(VehicleView(vehicle).engine_hours());
    return QLocale().toString(hours, 'g', QLocale::FloatingPointShortest);
}

GarageScreens::GarageScreens(const ScreenContext& context) : ScreenGroup(context) {
    // The default is looked up at each call, so a newly starred or deleted machine is noticed at
    // once. An empty map means there is none.
    data_.default_machine = [this] {
        const QString id = default_machine();
        for (const Value& entry : display_copies_()) {
            if (VehicleView(entry.to_map()).id() == id) return entry.to_map();
        }
        return Map{};
    };
    // However a ride ends, its machine gets its share.
    connect(&recorder_, &RideRecorder::ride_finished, this,
            [this](const Map& ride) { _credit_ride(RideView(ride).id()); });
}

GarageScreens::~GarageScreens() {
    // The callback holds `this`, so it must not stay in the shared data after this object is gone.
    data_.default_machine = nullptr;
}

// Copies deeply because the `_local` mark and the extras added below must not end up in the stored
// vehicles. Entries that are not maps are skipped.
List GarageScreens::display_copies_() const {
    List copies;
    const Map extras = store_.data.map(u"vehicle_extras");
    const auto add_copies = [&copies, &extras](const List& vehicles, bool local) {
        for (const Value& entry : vehicles) {
            const Map* vehicle = entry.map_ptr();
            if (!vehicle) continue;
            Map copy = vehicle->deep_copy();
            if (!local) {
                // For an account vehicle the value kept on the phone replaces the account's under
                // the same key, so a service just recorded shows even if the account never stored
                // it. Phone vehicles carry these keys themselves.
                const Map kept = extras.map(copy.value(u"id").as_text());
                for (const QString& key : vehicle_extra_keys()) {
                    if (kept.contains(key)) copy.insert(key, kept.value(key).deep_copy());
                }
            }
            // Once the two lists are merged, this mark is what tells a phone vehicle from an
            // account one.
            copy.insert(QStringLiteral("_local"), local);
            copies.append(copy);
        }
    };
    // The account's vehicles go first, so a lookup that stops at the first match prefers them.
    add_copies(data_.remote_vehicles, false);
    add_copies(store_.data.list(u"vehicles"), true);
    return copies;
}

void GarageScreens::garage_() {
    QWidget* page = _page();
    add(page, shell_._header(tr("MY MACHINES"), tr("Garage")));
    add(page, _button(
                  tr("+  ADD VEHICLE"),
                  [this] {
                      // An empty selection makes the form start a new vehicle; one left from an
                      // earlier edit would otherwise be reopened.
                      data_.selected_vehicle = Map{};
                      app_.navigate(QStringLiteral("vehicle_form"));
                  },
                  QStringLiteral("outline"), 48));
    // Runs before the copies for the cards are taken, because it may store `notified` marks that
    // those copies, and the EDIT buttons holding them, should carry.
    notify_due_service_();
    // The sort is stable, so garage order holds within each group: A not due, B due, C due becomes
    // B, C, A.
    QList<Map> vehicles;
    for (const Value& vehicle : display_copies_()) vehicles.append(vehicle.to_map());
    // A machine with an item due comes first.
    std::stable_sort(vehicles.begin(), vehicles.end(),
                     [](const Map& a, const Map& b) { return service_due(a) && !service_due(b); });
    if (vehicles.empty()) {
        add(page,
            _empty(tr("No vehicles added"), tr("Add a machine to attach it to future rides and "
                                               "maintenance records.")));
    }
    for (const Map& vehicle : vehicles) add(page, vehicle_card_(vehicle));
    shell_.show_page(scrolling(page));
}

QFrame* GarageScreens::vehicle_card_(const Map& vehicle) {
    QFrame* card = _panel();
    QWidget* pill_row = row();
    const VehicleView view(vehicle);
    add(pill_row, _pill(view.type_label(tr("VEHICLE")), COLORS.green));
    static_cast<QHBoxLayout*>(pill_row->layout())->addStretch(1);
    // Held by value in the button handlers, which run long after `view` and this call are gone.
    const QString id = view.id();
    const bool starred = store_.data.text(u"default_vehicle_id") == id;
    QPushButton* star = _button(
        starred ? QStringLiteral("\u2605") : QStringLiteral("\u2606"),
        [this, id] { _toggle_default_machine(id); }, QStringLiteral("outline"), 40);
    star->setAccessibleName(starred ? tr("Default machine for rides (tap to unset)")
                                    : tr("Make this the default machine for rides"));
    add(pill_row, star);
    add(card, pill_row);

    // The heading stays year, make and model even with a nickname, which gets a line of its own
    // below; title_of would show the nickname alone.
    QLabel* title =
        _label(view.year() + u' ' + view.make() + u' ' + view.model(), kFontLarge - 4, COLORS.text);
    QFont large = title->font();
    large.setBold(true);
    title->setFont(large);
    title->setWordWrap(true);
    add(card, title);
    const QString nickname = view.nickname();
    if (!nickname.isEmpty()) {
        QLabel* nick = _label(nickname, kFontNormal, COLORS.orange);
        QFont bold = nick->font();
        bold.setBold(true);
        nick->setFont(bold);
        add(card, nick);
    }
    QWidget* stats = row();
    add(stats, _mini_stat(mileage_shown(vehicle), Measures::current().mileage_caption()), 1);
    add(stats, _mini_stat(hours_shown(vehicle), tr("HOURS")), 1);
    add(card, stats);
    add_service_section_(card, vehicle);
    QWidget* actions = row();
    add(actions,
        _button(
            tr("EDIT"), [this, vehicle] { _edit_vehicle(vehicle); }, QStringLiteral("outline"), 42),
        1);
    add(actions,
        _button(
            tr("DELETE"), [this, vehicle] { _confirm_delete_vehicle(vehicle); },
            QStringLiteral("danger_outline"), 42),
        1);
    add(card, actions);
    add(card,
        _button(
            tr("START RIDE"), [this, id] { shell_.offered<RideActions>()._start_ride_on(id); },
            QStringLiteral("primary"), 46));
    return card;
}

void GarageScreens::_edit_vehicle(const Map& vehicle) {
    data_.selected_vehicle = vehicle.deep_copy();
    app_.navigate(QStringLiteral("vehicle_form"));
}

// The sheet's delete action takes no vehicle: it reads data_.selected_vehicle when pressed, so the
// selection must stand while the sheet is open.
void GarageScreens::_confirm_delete_vehicle(const Map& vehicle) {
    data_.selected_vehicle = vehicle.deep_copy();
    shell_._show_action_sheet(
        tr("DELETE VEHICLE"),
        tr("This removes the vehicle from Kelvaro. Recorded rides remain saved."),
        {{tr("DELETE VEHICLE"), sending_press(QStringLiteral("vehicle_delete"),
                                              [this] { return _delete_selected_vehicle(); })},
         {tr("CANCEL"), [this] { shell_._close_dialog(); }}});
}

QCoro::Task<> GarageScreens::_delete_selected_vehicle() {
    // Becomes null if the screen is destroyed while the request below is running.
    QPointer<GarageScreens> self(this);
    shell_._close_dialog();
    // A local copy, as the rider may select another vehicle before the account answers.
    const Map vehicle = data_.selected_vehicle;
    const VehicleView view(vehicle);
    const QString id = view.id();
    // A phone vehicle is removed without any request, so this works with no connection.
    if (view.on_phone()) {
        store_.remove_vehicle(id);
        // A machine deleted before its creation reached the account is never created there.
        store_.withdraw_queued_vehicle(id);
    } else {
        const ApiResponse answer = co_await api_.delete_vehicle(id);
        // Has to come straight after the await: on a destroyed screen, even the toast or the list
        // would be out of reach.
        if (!self) co_return;
        // A refused delete leaves the account list as it was, so the card stays in the garage.
        if (!answer.ok) {
            shell_._show_toast(tr("Vehicle could not be deleted"));
            co_return;
        }
        List& remote = data_.remote_vehicles;
        // Runs backwards so that a removal never shifts an entry still to be checked: in A, X, X,
        // index 2 goes, then 1, then 0 is kept.
        for (qsizetype i = remote.size() - 1; i >= 0; --i) {
            const Map* entry = remote.at(i).map_ptr();
            if (entry && entry->value(u"id").as_text() == id) remote.remove_at(i);
        }
    }
    // The star may still name the deleted machine; default_machine finds no title for it and
    // reports no default.
    data_.selected_vehicle = Map{};
    shell_._show_toast(tr("Vehicle deleted"));
    shell_._render();
}

}  // namespace kelvaro
