// The machine of each ride: the default machine, and mileage and engine hours following rides.
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/screens/garage/garage_screens.h"
#include "main/shell/screen_data.h"
#include "offline_store/offline_store.h"
#include "records/machine_share.h"
#include "records/ride_view.h"
#include "records/vehicle_view.h"

namespace kelvaro {

namespace {

// Keeps each ride's mileage and engine hours on the machine that rode it. _credit_ride works out a
// share, adds it through apply_share_ and stores it on the ride; _take_back_ride subtracts that
// stored share, and _move_ride runs the two in turn. The stored machine_share is also the mark
// that a ride has been credited, so the mark and the machine's figures have to change together.
// Machines live in two lists, the phone's in store_ and the account's in data_.remote_vehicles.
const QString kDefaultMachineKey = QStringLiteral("default_vehicle_id");

// A phone vehicle that reached the account may still be named by its phone id.
bool names(const Map& vehicle, const QString& vehicle_id) {
    const VehicleView view(vehicle);
    // Without the empty check, a ride with no machine would match the first vehicle that lacks a
    // client id.
    return !vehicle_id.isEmpty() && (view.id() == vehicle_id || view.client_id() == vehicle_id);
}

// Points into `vehicles` itself, so a caller can write through the result while that list stands
// unchanged; null when nothing matches.
Value* vehicle_in(List& vehicles, const QString& vehicle_id) {
    for (Value& entry : vehicles) {
        const Map* vehicle = entry.map_ptr();
        if (vehicle && names(*vehicle, vehicle_id)) return &entry;
    }
    return nullptr;
}

}  // namespace

QString title_of(const Map& vehicle) {
    const VehicleView view(vehicle);
    if (!view.nickname().isEmpty()) return view.nickname();
    return QStringList{view.year(), view.make(), view.model()}.join(u' ').trimmed();
}

QString GarageScreens::default_machine() const {
    const QString id = store_.data.text(kDefaultMachineKey);
    // A deleted machine is no default.
    return machine_title(id).isEmpty() ? QString() : id;
}

// Unstarring stores an empty id instead of removing the key; default_machine reads that as no
// default, since names() matches nothing to an empty id.
void GarageScreens::_toggle_default_machine(const QString& vehicle_id) {
    const bool starred = store_.data.text(kDefaultMachineKey) == vehicle_id;
    store_.data.insert(kDefaultMachineKey, starred ? QString() : vehicle_id);
    store_.save_store();
    shell_._render();
}

QList<std::pair<QString, QString>> GarageScreens::machine_choices() const {
    QList<std::pair<QString, QString>> choices;
    for (const Value& entry : display_copies_()) {
        const Map vehicle = entry.to_map();
        choices.append({VehicleView(vehicle).id(), title_of(vehicle)});
    }
    return choices;
}

// Goes through names(), so a ride that still holds a phone id finds its machine after the move to
// the account. Callers here take an empty title to mean that the machine is gone.
QString GarageScreens::machine_title(const QString& vehicle_id) const {
    for (const Value& entry : display_copies_()) {
        const Map vehicle = entry.to_map();
        if (names(vehicle, vehicle_id)) return title_of(vehicle);
    }
    return QString();
}

void GarageScreens::_credit_ride(const QString& ride_id) {
    const Value* stored = store_.data.map(u"rides").find(ride_id);
    if (!stored || !stored->is_map()) return;
    Map ride = stored->to_map();
    const RideView view(ride);
    // Once per ride: a finish seen twice must not count the ride twice.
    if (view.vehicle_id().isEmpty() || !view.machine_share().empty()) return;
    const MachineShare share = MachineShare::of_ride(view, view.vehicle_id());
    // A ride whose machine has left the garage stays unmarked, so _move_ride can still credit it
    // to another one once it is completed.
    if (machine_title(share.vehicle_id).isEmpty()) return;
    apply_share_(share, 1);
    ride.insert(QStringLiteral("machine_share"), share.to_map());
    store_.update_ride(ride);
    notify_due_service_();
}

// Subtracts the share saved at crediting instead of working it out again, so exactly what was
// added comes off even if the ride has changed since. Removing the key lets the ride be credited
// again.
void GarageScreens::_take_back_ride(const QString& ride_id) {
    const Value* stored = store_.data.map(u"rides").find(ride_id);
    if (!stored || !stored->is_map()) return;
    Map ride = stored->to_map();
    const MachineShare share = MachineShare::of_map(RideView(ride).machine_share());
    if (share.empty()) return;
    apply_share_(share, -1);
    ride.remove(u"machine_share");
    store_.update_ride(ride);
}

void GarageScreens::_move_ride(const QString& ride_id, const QString& vehicle_id) {
    const Value* stored = store_.data.map(u"rides").find(ride_id);
    if (!stored || !stored->is_map()) return;
    // Must be read before _take_back_ride, which removes the share tested here.
    const bool credited = !RideView(stored->to_map()).machine_share().empty();
    _take_back_ride(ride_id);
    // Fetched again because _take_back_ride has just stored the ride without its share; saving the
    // earlier copy would bring the old share back.
    Map ride = store_.data.map(u"rides").value(ride_id).to_map();
    ride.insert(QStringLiteral("vehicle_id"), vehicle_id);
    store_.update_ride(ride);
    // A ride still being recorded gives its share at its finish.
    if (credited || ride.text(u"status") == u"COMPLETED") _credit_ride(ride_id);
}

void GarageScreens::apply_share_(const MachineShare& share, int sign) {
    List phone = store_.data.list(u"vehicles");
    if (const Value* entry = vehicle_in(phone, share.vehicle_id)) {
        const Map changed = vehicle_with_share(entry->to_map(), share, sign);
        store_.add_vehicle(changed);
        // Its creation may still be queued: the account must get the figures as they are now.
        store_.update_queued_vehicle(VehicleView(changed).id(), changed);
        return;
    }
    // Reached only when the phone list has no match. The entry is changed in place, so the garage
    // shows the new figures before the account has answered.
    if (Value* entry = vehicle_in(data_.remote_vehicles, share.vehicle_id)) {
        const Map changed = vehicle_with_share(entry->to_map(), share, sign);
        *entry = changed;
        send_account_figures_(changed);
    }
}

void GarageScreens::send_account_figures_(const Map& vehicle) {
    const VehicleView view(vehicle);
    // The whole figures, not the change: a repeated or late edit then says the same.
    Map payload{{"id", view.id()},
                {"mileage", figure_of(view.mileage())},
                {"engine_hours", figure_of(view.engine_hours())}};
    for (const QString& key : vehicle_extra_keys()) {
        if (vehicle.contains(key)) payload.insert(key, vehicle.value(key));
    }
    store_.queue_operation(QStringLiteral("vehicle_figures"), payload);
    // The edit is queued in either case. Signed in, a sync starts without being waited for; signed
    // out, the edit stays in the queue.
    if (!app_.access_token.isEmpty()) start_detached(api_.sync_pending());
}

}  // namespace kelvaro
