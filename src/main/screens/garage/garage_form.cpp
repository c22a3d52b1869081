// The vehicle form and saving a vehicle: on the phone first, then to the account or the queue.
#include <QComboBox>
#include <QScrollArea>
#include <optional>

#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/kit/form_fields.h"
#include "main/kit/measures.h"
#include "main/kit/screen_controls.h"
#include "main/screens/garage/garage_screens.h"
#include "main/shell/screen_data.h"
#include "offline_store/offline_store.h"
#include "platform/clock.h"
#include "platform/colors.h"
#include "records/service_plan.h"
#include "records/vehicle_view.h"

namespace kelvaro {

namespace {

// Builds the vehicle form, checks what was typed and saves the machine. The submit handler gathers
// the widgets' texts into VehicleFormTexts, and _submit_vehicle turns them into stored units and
// picks a path. An account machine edited while signed in is sent first and changes here only when
// the service accepts; other saves go to the phone's store first. A new machine of a signed-in
// rider is then uploaded, and the phone's copy is read again afterwards so that an edit or
// deletion made meanwhile reaches the account. A creation that fails goes to the queue.
struct FieldSpec {
    const char* placeholder;
    QString (VehicleView::*read)() const;
    const char* fallback;
    Qt::InputMethodHints hints;
    int max_length;
};

// The phone's copy of the vehicle `local_id` as it is now, if it is still there.
std::optional<Map> phone_copy(const OfflineStore& store, const QString& local_id) {
    // An empty result means the machine was deleted on the phone, which _submit_vehicle treats as
    // the rider's latest wish.
    for (const Value& entry : store.data.list(u"vehicles")) {
        const Map* vehicle = entry.map_ptr();
        if (vehicle && vehicle->value(u"id").as_text() == local_id) return *vehicle;
    }
    return std::nullopt;
}

// What the account holds of a phone copy.
Map account_fields(const Map& phone) {
    Map fields;
    // Only these keys are sent; the phone's own ones, such as _local and sync_state, stay behind.
    for (const QStringView key : {u"year", u"make", u"model", u"nickname", u"vehicle_type",
                                  u"mileage", u"engine_hours", u"modifications", u"notes"})
        fields.insert(key.toString(), phone.value(key));
    return fields;
}

// The account's copy after an edit: the answer when it is one, else the card as it was with
// the edit applied (an answer of 204, or one without the vehicle, keeps the card and its id).
Map edited_copy(const Map& before, const Map& changes, const ApiResponse& answer) {
    const Map* answered = answer.data.map_ptr();
    // An answer counts as a vehicle only if it carries an id, because the card is later found by
    // that id.
    if (answered && !answered->value(u"id").as_text().isEmpty()) return *answered;
    // Merged into a deep copy so that `before` stays as it was. With id 7 and mileage 100 before,
    // a change of mileage to 120 and an empty answer, the result has id 7 and mileage 120.
    Map merged = before.deep_copy();
    for (const auto& [key, value] : changes) merged.insert(key, value);
    return merged;
}

}  // namespace

// Queues a creation that was already tried once. `withdrawn` says the rider has since deleted the
// machine. The order matters: the operation must be in the queue before it can be marked as sent,
// and marked before it is withdrawn.
void GarageScreens::queue_sent_creation(const Map& vehicle, bool withdrawn) {
    store_.queue_operation(QStringLiteral("create_vehicle"), vehicle);
    // Relies on queue_operation having put the new operation last, and so on the list not being
    // empty here.
    const List pending = store_.data.list(u"pending");
    // The attempt may have reached the account: a later delete must follow it there.
    store_.note_operation_sent(pending.at(pending.size() - 1).to_map().text(u"client_id"));
    if (withdrawn) store_.withdraw_queued_vehicle(vehicle.value(u"id").as_text());
}

void GarageScreens::vehicle_form_() {
    // An empty selection means a new machine; the same form serves both cases.
    const Map vehicle = data_.selected_vehicle;
    const bool editing = !vehicle.empty();
    const VehicleView shown(vehicle);
    QWidget* page = _page();
    add(page, shell_._header(tr("MY MACHINES"), editing ? tr("Edit vehicle") : tr("Add a vehicle"),
                             true));
    add(page, _info_card(tr("Your machine"),
                         tr("Save works without signal. If you are signed in, Kelvaro "
                            "syncs it to your account when the API is available.")));
    // The service keeps names to 100 characters and notes to 2000; longer text could never
    // sync and would sit in the queue for good.
    const FieldSpec specs[] = {
        {QT_TR_NOOP("Year"), &VehicleView::year, "", Qt::ImhDigitsOnly, 4},
        {QT_TR_NOOP("Make"), &VehicleView::make, "", Qt::ImhNone, 100},
        {QT_TR_NOOP("Model"), &VehicleView::model, "", Qt::ImhNone, 100},
        {QT_TR_NOOP("Nickname (optional)"), &VehicleView::nickname, "", Qt::ImhNone, 100},
        {QT_TR_NOOP("Mileage"), &VehicleView::mileage, "0", Qt::ImhFormattedNumbersOnly, 20},
        {QT_TR_NOOP("Engine hours"), &VehicleView::engine_hours, "0", Qt::ImhFormattedNumbersOnly,
         20},
        {QT_TR_NOOP("Modifications"), &VehicleView::modifications, "", Qt::ImhNone, 2000},
        {QT_TR_NOOP("Private notes"), &VehicleView::notes, "", Qt::ImhNone, 2000},
    };
    // The order of specs fixes these positions, and the code below uses them by number: 0 to 2 are
    // year, make and model, 4 is mileage and 5 engine hours. A new row in the middle would shift
    // them all. QPointer is used because the press may come after a field is gone.
    QList<QPointer<QLineEdit>> fields;
    for (const FieldSpec& spec : specs) {
        QLineEdit* field = _field(tr(spec.placeholder));
        field->setInputMethodHints(spec.hints);
        field->setMaxLength(spec.max_length);
        // Calls the VehicleView getter named in the row, so one loop can fill all the fields.
        const QString stored = (shown.*spec.read)();
        field->setText(stored.isEmpty() ? QString::fromLatin1(spec.fallback) : stored);
        fields << field;
        add(page, captioned(field->placeholderText(), field));
    }
    // The figures in the rider's unit and number form; what is saved goes back to miles.
    fields[4]->setText(mileage_shown(vehicle));
    // _submit_vehicle compares the typed text with this same function's result to see whether the
    // figure was touched, so both sides must use it.
    fields[5]->setText(hours_shown(vehicle));
    number_field(fields[0], 0, 9999);
    number_field(fields[4], 0, 10'000'000);
    number_field(fields[5], 0, 1'000'000);
    const QString type = shown.type_label(QStringLiteral("UTV"));
    PickerItems items;
    // Label and value are the same text; the service's code is made from it on submit.
    for (const QString& label : kTypes) items.append({label, label});
    QComboBox* picker = make_picker(items, type, tr("Vehicle type"));
    add(page, captioned(tr("Vehicle type"), picker));
    QPointer<QComboBox> type_picker(picker);
    const Measures measures = Measures::current();
    QLineEdit* width_field = _field(tr("Width (%1, optional)").arg(measures.width_unit()));
    width_field->setAccessibleName(tr("Width in %1").arg(measures.width_unit()));
    width_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    width_field->setMaxLength(8);
    // -1 stands for no width. Missing, zero and negative widths all reach width_number as nullopt.
    const double width_cm = vehicle.real(u"width_cm", -1.0);
    width_field->setText(
        measures.width_number(width_cm > 0.0 ? std::optional(width_cm) : std::nullopt));
    number_field(width_field, 0, 2000);
    add(page, captioned(width_field->placeholderText(), width_field));
    QPointer<QLineEdit> width(width_field);
    const QList<QList<QPointer<QLineEdit>>> service = add_service_fields_(page, vehicle);
    // Tied to the picker only while the vehicle has no intervals of its own, so that changing the
    // type does not replace a saved plan.
    if (!vehicle.contains(u"service_intervals")) follow_type_with_plan(picker, service);
    QPointer<QWidget> form(page);
    // Holds guarded pointers, not bare widgets, and sends nothing if any part of the form has
    // gone.
    const auto submit = [this, fields, type_picker, width, service, form] {
        for (const auto& field : fields) {
            if (!field) return nothing_sent();
        }
        if (!type_picker || !width || !form) return nothing_sent();
        // Old marks go first, otherwise a field corrected since the last try would still look
        // wrong.
        clear_faults(form);
        mark_vehicle_faults_(*fields[0], *fields[1], *fields[2]);
        QList<QStringList> rows;
        for (const auto& service_row : service) {
            QStringList texts;
            for (const auto& field : service_row) {
                if (!field) return nothing_sent();
                texts << field->text();
            }
            rows << texts;
        }
        // Filled by position, so the order must follow the members of VehicleFormTexts. The type
        // stands fifth, between nickname and mileage, which is why fields[4] comes after it.
        return _submit_vehicle(VehicleFormTexts{
            fields[0]->text(), fields[1]->text(), fields[2]->text(), fields[3]->text(),
            type_picker->currentText(), fields[4]->text(), fields[5]->text(), fields[6]->text(),
            fields[7]->text(), width->text(), rows});
    };
    QList<QWidget*> order;
    for (const auto& field : fields) order << field;
    order.insert(4, picker);
    order << width_field;
    for (const auto& service_row : service) {
        for (const auto& field : service_row) order << field;
    }
    const QString text = editing ? tr("SAVE CHANGES") : tr("SAVE VEHICLE");
    // Only an account machine's edit is sent from the form; a new or phone machine's save leaves
    // the form at once, and its upload must not hold back an edit or the next machine.
    if (editing && !shown.on_phone()) {
        // The key holds the vehicle's id, so an edit still being sent does not block the form of
        // another machine. The return key and the button share it, so they cannot both send the
        // same edit.
        const QString sending_key = QStringLiteral("vehicle_edit:") + shown.id();
        chain_form(order, sending_press(sending_key, submit));
        add(page, _sending_button(text, sending_key, submit, QStringLiteral("primary"), 52));
    } else {
        // Nothing waits for this coroutine, so it has to check for itself after each wait that the
        // screen group still exists.
        const auto save = [submit] { start_detached(submit()); };
        chain_form(order, save);
        add(page, _button(text, save, QStringLiteral("primary"), 52));
    }
    QLabel* note = _label(tr("Signed-in vehicles sync to your account. Signed-out "
                             "vehicles stay on this phone."),
                          kFontSmall, COLORS.muted);
    note->setWordWrap(true);
    add(page, note);
    QWidget* view = scrolling(page);
    shell_.show_page(view);
    // The cast is unchecked and holds only as long as scrolling() returns a QScrollArea.
    reset_scroll_top(static_cast<QScrollArea*>(view));
}

// Marks the fields but does not stop the save. _submit_vehicle repeats the same tests and refuses
// with a toast, so a changed rule has to be changed in both places, or a form could be refused
// with no field marked.
void GarageScreens::mark_vehicle_faults_(QLineEdit& year, QLineEdit& make, QLineEdit& model) {
    bool whole = false;
    // toInt leaves `whole` false for empty text and for text like "20a4", so these are marked just
    // as a year out of range is.
    const int typed = year.text().trimmed().toInt(&whole);
    const int last = last_model_year(clock_.local_now().date().year());
    if (!whole || typed < kFirstModelYear || typed > last)
        mark_fault(&year, tr("Enter the model year, %1 to %2").arg(kFirstModelYear).arg(last));
    if (make.text().trimmed().isEmpty()) mark_fault(&make, tr("Enter the maker, like Polaris"));
    if (model.text().trimmed().isEmpty()) mark_fault(&model, tr("Enter the model, like RZR"));
}

QCoro::Task<> GarageScreens::_submit_vehicle(VehicleFormTexts form) {
    QPointer<GarageScreens> self(this);
    bool year_ok = false;
    int year = form.year.trimmed().toInt(&year_ok);
    if (!year_ok) year = 0;
    const QString make = form.make.trimmed();
    const QString model = form.model.trimmed();
    if (year < kFirstModelYear || year > last_model_year(clock_.local_now().date().year()) ||
        make.isEmpty() || model.isEmpty()) {
        shell_._show_toast(tr("Enter a valid year, make, and model"));
        co_return;
    }
    // Taken before any wait and used throughout, so a later change of selection does not mix two
    // machines in one save.
    const Map selected = data_.selected_vehicle;
    const Measures measures = Measures::current();
    // A figure left as the form showed it keeps its stored value: the rounding of a converted
    // mileage must not change it.
    const double miles = form.mileage.trimmed() == mileage_shown(selected)
                             ? stored_figure(VehicleView(selected).mileage())
                             : measures.miles_from_input(real_from(form.mileage));
    // Hours follow the rule for mileage, but without a unit to convert.
    const double hours = form.hours.trimmed() == hours_shown(selected)
                             ? stored_figure(VehicleView(selected).engine_hours())
                             : real_from(form.hours);
    // The service refuses negative figures; a vehicle holding one could never sync.
    if (miles < 0.0 || hours < 0.0) {
        shell_._show_toast(tr("Mileage and engine hours cannot be negative"));
        co_return;
    }
    Value width_cm;  // null: no width given
    if (!form.width.trimmed().isEmpty()) {
        // The limit is tested after conversion, so it is 500 cm in whatever unit was typed. In
        // inches, 60 gives 152.4 cm and passes, while 200 gives 508 cm and is refused.
        const std::optional<double> typed = measures.read_number(form.width);
        // No machine is wider than a road lane; a figure past that is a typing slip.
        if (!typed || *typed <= 0.0 || measures.centimetres_from_input(*typed) > 500.0) {
            shell_._show_toast(tr("Enter the width as a number, or leave it empty"));
            co_return;
        }
        // A width left as the form showed it keeps its stored centimetres, so rounding for display
        // does not creep into the data with each save. With no stored width the typed one is
        // always converted.
        const double stored_cm = selected.real(u"width_cm", -1.0);
        width_cm = stored_cm > 0.0 && form.width.trimmed() == measures.width_number(stored_cm)
                       ? stored_cm
                       : measures.centimetres_from_input(*typed);
    }
    // Needs the final hours and miles, so it comes after both have been worked out and checked.
    const List service = service_list(typed_plan_(form.service, selected, hours, miles));

    const bool editing = !selected.empty();
    const VehicleView chosen(selected);
    const bool phone_vehicle = editing && chosen.on_phone();
    QString local_id = chosen.id();
    // A new machine gets a fresh id, which the lines below also make its client_id. A machine that
    // already has a client_id keeps it, so a repeated creation goes out under the same key.
    if (local_id.isEmpty()) local_id = store_.new_uuid();
    QString client_id = chosen.client_id();
    if (client_id.isEmpty()) client_id = local_id;
    // A label of several words becomes a code, as "SIDE BY SIDE" would become "SIDE_BY_SIDE".
    const QString type_code = QString(form.type).replace(u' ', u'_');
    const QString nickname = form.nickname.trimmed();
    const QString modifications = form.modifications.trimmed();
    const QString notes = form.notes.trimmed();

    Map request{{"year", year},
                {"make", make},
                {"model", model},
                {"nickname", nickname},
                {"vehicle_type", type_code},
                {"mileage", miles},
                {"engine_hours", hours},
                {"modifications", modifications},
                {"notes", notes},
                {"service_intervals", service}};
    if (!width_cm.is_null()) request.insert(QStringLiteral("width_cm"), width_cm);

    // Here the service decides first: on a failure nothing has changed and the form stays open
    // with the rider's texts. Signed out, an account machine's edit goes on to the phone path
    // below.
    if (editing && !phone_vehicle && !app_.access_token.isEmpty()) {
        const ApiResponse answer = co_await api_.update_vehicle(local_id, request);
        if (!self) co_return;
        if (!answer.ok) {
            shell_._show_toast(tr("Vehicle changes could not be saved"));
            co_return;
        }
        // Walks the list by reference, so the assignment replaces the card in place and the order
        // of the garage stays the same.
        for (Value& entry : data_.remote_vehicles) {
            const Map* existing = entry.map_ptr();
            if (existing && existing->value(u"id").as_text() == local_id)
                entry = edited_copy(*existing, request, answer);
        }
        keep_account_extras_(local_id, Map{{"service_intervals", service}, {"width_cm", width_cm}});
        data_.selected_vehicle = Map{};
        app_.set_tab(QStringLiteral("GARAGE"));
        shell_._show_toast(tr("Vehicle updated"));
        co_return;
    }

    // Miles and hours each stand under two keys with the same figure, and the type stands once as
    // label and once as code. Code that changes one of a pair must change the other. This map also
    // serves later as the record of what was saved before the upload.
    Map phone{{"id", local_id},
              {"client_id", client_id},
              {"year", year},
              {"make", make},
              {"model", model},
              {"nickname", nickname},
              {"type", form.type},
              {"vehicle_type", type_code},
              {"miles", miles},
              {"mileage", miles},
              {"hours", hours},
              {"engine_hours", hours},
              {"modifications", modifications},
              {"notes", notes},
              {"service_intervals", service},
              {"sync_state", "PENDING"},
              {"_local", phone_vehicle}};
    if (!width_cm.is_null()) phone.insert(QStringLiteral("width_cm"), width_cm);
    // Edits pass through here too, under the id the machine already has.
    store_.add_vehicle(phone);
    // Its creation may still be queued: the account must get the machine as it is now.
    if (phone_vehicle) store_.update_queued_vehicle(local_id, phone);
    // The rider is back in the garage before the upload starts, so a slow connection does not hold
    // up the next step.
    app_.set_tab(QStringLiteral("GARAGE"));
    shell_._show_toast(editing ? tr("Vehicle updated on this phone")
                               : tr("Vehicle saved on this phone"));
    // Only a new machine of a signed-in rider goes on. An edited phone machine reaches the account
    // through its queued creation, updated above.
    if (editing || app_.access_token.isEmpty()) co_return;

    // For a new machine local_id and client_id are the same, so this is the key the phone's copy
    // carries too.
    request.insert(QStringLiteral("client_id"), local_id);
    const ApiResponse answer = co_await api_.create_vehicle(request);
    if (!self) co_return;
    // The rider may have edited or deleted the machine while its creation was on the way: that
    // later choice wins, on the phone and on the account.
    const std::optional<Map> now = phone_copy(store_, local_id);
    // A failed answer does not prove that the account has no such machine, so the creation is
    // queued as already sent. If the rider has deleted the machine meanwhile, the saved form
    // stands in for the missing copy, the creation is withdrawn at once, and no toast promises a
    // sync.
    if (!answer.ok) {
        queue_sent_creation(now.value_or(phone), !now.has_value());
        if (now) shell_._show_toast(tr("Vehicle is safe offline and will sync automatically"));
        co_return;
    }
    const QString account_id = answer.data.to_map().value(u"id").as_text();
    // Created on the account but deleted on the phone: the account's copy has to go as well.
    if (!now) {
        const ApiResponse gone = co_await api_.delete_vehicle(account_id);
        if (!self) co_return;
        // 404 means the account no longer has it, which is the result wanted. After any other
        // failure the withdrawn creation is queued, so that the deletion is not forgotten.
        if (!gone.ok && gone.status != 404) queue_sent_creation(phone, true);
        co_return;
    }
    Map account_copy = answer.data.to_map();
    // `phone` is the copy as it was saved before the upload, so a difference means the rider has
    // edited the machine since, and those changes are sent as an update.
    if (!now->same(phone)) {
        const Map changes = account_fields(*now);
        const ApiResponse edited = co_await api_.update_vehicle(account_id, changes);
        if (!self) co_return;
        if (!edited.ok) {
            // The replay creates it again under the same key and sends the edit after.
            const std::optional<Map> latest = phone_copy(store_, local_id);
            // The second wait gave the rider time for another change, so the newest copy is
            // queued, or the last known one as withdrawn if the machine is gone.
            queue_sent_creation(latest.value_or(*now), !latest.has_value());
            co_return;
        }
        account_copy = edited_copy(account_copy, changes, edited);
    }
    // Reached only when the account holds the latest state. Both ids are needed: local_id finds
    // the phone's copy, and the other is the one the account gave.
    store_.adopt_account_vehicle(local_id, VehicleView(account_copy).id());
    data_.remote_vehicles.append(account_copy);
    shell_._show_toast(tr("Vehicle synced to your account"));
    // The upload may end long after the form was left; a redraw is needed only if the garage is
    // the screen in view.
    if (app_.current_screen == u"garage") shell_._render();
}

}  // namespace kelvaro
