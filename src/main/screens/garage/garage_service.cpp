// Service intervals: the plan a machine starts from, what is due or coming on its card, DONE,
// and the one notification of a due item.
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <cmath>
#include <memory>

#include "android_location/native_location.h"
#include "app_state/app_state.h"
#include "main/kit/form_fields.h"
#include "main/kit/measures.h"
#include "main/screens/garage/garage_screens.h"
#include "main/shell/screen_data.h"
#include "offline_store/offline_store.h"
#include "platform/clock.h"
#include "platform/colors.h"
#include "records/machine_share.h"
#include "records/service_plan.h"
#include "records/vehicle_view.h"

namespace kelvaro {

namespace {

// Turns a machine's service plan into card lines, DONE buttons and notifications, and moves it
// into and out of the vehicle form. What is due is worked out from the current hours and miles
// each time and not stored; the plan itself stores the limits, the last service and whether the
// rider was told. Every change takes the plan from a display copy, alters it and hands the whole
// list to store_extras_, which writes it to the phone vehicle or keeps it by account id and sends
// it. Form rows hold item, hours and distance in that order, and the functions that fill, compare
// and read them depend on it.
constexpr double kMetresPerMile = 1609.344;
// An item is "coming" when less than this share of its interval is left.
constexpr double kComingShare = 0.1;

// A limit of 0 means that measure is not used: a dirt bike's chain goes by 500 miles alone, its
// air filter by 5 hours alone. `item` is only marked for translation here; starting_plan
// translates it.
struct StartingInterval {
    const char* item;
    double every_hours;
    double every_miles;
};

// Common intervals to start from, per vehicle type; the rider edits them in the form.
QList<StartingInterval> starting_intervals(const QString& type) {
    // Takes the spelling with a blank, as in kTypes, and the one with an underscore.
    if (type == u"DIRT BIKE" || type == u"DIRT_BIKE") {
        return {{QT_TRANSLATE_NOOP("GarageScreens", "Oil"), 15, 0},
                {QT_TRANSLATE_NOOP("GarageScreens", "Air filter"), 5, 0},
                {QT_TRANSLATE_NOOP("GarageScreens", "Chain"), 0, 500}};
    }
    if (type == u"4X4") {
        return {{QT_TRANSLATE_NOOP("GarageScreens", "Oil"), 0, 5000},
                {QT_TRANSLATE_NOOP("GarageScreens", "Air filter"), 0, 15000},
                {QT_TRANSLATE_NOOP("GarageScreens", "Tire rotation"), 0, 6000}};
    }
    // UTV, ATV and any type not matched above share this plan, so no type is left without one.
    return {{QT_TRANSLATE_NOOP("GarageScreens", "Oil"), 25, 500},
            {QT_TRANSLATE_NOOP("GarageScreens", "Air filter"), 10, 0},
            {QT_TRANSLATE_NOOP("GarageScreens", "Belt"), 0, 1000}};
}

QString hours_text(double hours) {
    return GarageScreens::tr("%1 h").arg(QLocale().toString(hours, 'f', 1));
}

// Measures takes metres and picks the rider's unit: 120 miles go in as 193121.28 m.
QString miles_text(double miles) {
    return Measures::current().distance(miles * kMetresPerMile);
}

}  // namespace

QList<ServiceInterval> starting_plan(const QString& type) {
    QList<ServiceInterval> plan;
    for (const StartingInterval& start : starting_intervals(type)) {
        ServiceInterval interval;
        // Translated at this point, so the form's text, and with it the stored item name, stays in
        // the language in use when the machine was saved.
        interval.item = GarageScreens::tr(start.item);
        interval.every_hours = start.every_hours;
        interval.every_miles = start.every_miles;
        plan.append(interval);
    }
    return plan;
}

// A limit of 0 becomes an empty field, and typed_plan_ turns an empty field back into 0, so an
// unused limit survives a trip through the form.
QStringList service_row_texts(const ServiceInterval& interval) {
    const Measures measures = Measures::current();
    return {interval.item,
            interval.every_hours > 0.0
                ? QLocale().toString(interval.every_hours, 'g', QLocale::FloatingPointShortest)
                : QString(),
            interval.every_miles > 0.0 ? measures.mileage_number(interval.every_miles) : QString()};
}

void follow_type_with_plan(QComboBox* picker, const QList<QList<QPointer<QLineEdit>>>& rows) {
    // Rows still as the last type's starting plan follow a change of type; typed ones stay.
    auto shown = std::make_shared<QString>(picker->currentText());
    // Past the end of a plan the expected row is three empty texts, which matches the spare rows:
    // with 3 items and 5 rows, the last two must still be blank.
    const auto row_texts = [](const QList<ServiceInterval>& plan, qsizetype i) {
        return i < plan.size() ? service_row_texts(plan[i]) : QStringList{{}, {}, {}};
    };
    // With the picker as context, the connection ends when the picker is destroyed. `shown` is
    // shared because the handler has to remember the new type for its next call.
    QObject::connect(picker, &QComboBox::currentTextChanged, picker,
                     [rows, shown, row_texts](const QString& type) {
                         // Built from the remembered type before it is overwritten; the picker
                         // itself already shows the new one.
                         const QList<ServiceInterval> before = starting_plan(*shown);
                         const QList<ServiceInterval> after = starting_plan(type);
                         *shown = type;
                         // All rows are compared before any is written, so a single edited field
                         // keeps the whole plan as typed. The remembered type has moved on by
                         // then, so the next change compares with the type chosen now.
                         for (qsizetype i = 0; i < rows.size(); ++i) {
                             QStringList now;
                             // A field already destroyed reads as empty through its QPointer.
                             for (const auto& field : rows[i])
                                 now << (field ? field->text() : QString());
                             if (now != row_texts(before, i)) return;
                         }
                         for (qsizetype i = 0; i < rows.size(); ++i) {
                             const QStringList texts = row_texts(after, i);
                             // Going from UTV to DIRT BIKE, the third row changes from Belt with a
                             // 1000 mile limit to Chain with 500, shown in the rider's unit.
                             for (qsizetype f = 0; f < rows[i].size(); ++f) {
                                 if (rows[i][f]) rows[i][f]->setText(texts.value(f));
                             }
                         }
                     });
}

// The status says which of the two measures `left` is counted in, so by_hours must be checked
// before formatting it.
QString service_line(const ServiceInterval& interval, const ServiceStatus& status) {
    if (status.due) return GarageScreens::tr("%1 due now").arg(interval.item);
    const QString left = status.by_hours ? hours_text(status.left) : miles_text(status.left);
    return GarageScreens::tr("%1 in %2").arg(interval.item, left);
}

void GarageScreens::add_service_section_(QFrame* card, const Map& vehicle) {
    const VehicleView view(vehicle);
    const double hours = figure_of(view.engine_hours());
    const double miles = figure_of(view.mileage());
    // Each status keeps the index of its interval, since sorting breaks the match with `plan`.
    QList<std::pair<ServiceStatus, qsizetype>> order;
    const QList<ServiceInterval> plan = service_intervals_of(vehicle);
    for (qsizetype i = 0; i < plan.size(); ++i)
        order.append({service_status(plan[i], hours, miles), i});
    // Sorts by the share left, as hours and miles can't be compared directly: a belt with 80 of
    // 1000 miles left (0.08) comes before oil with 5 of 25 hours left (0.2).
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.first.share_left < b.first.share_left;
    });
    for (const auto& [status, index] : order) {
        const ServiceInterval& interval = plan[index];
        QWidget* line = row();
        // Due is tested first, so an overdue item is red and not orange. In the example above the
        // belt is orange, being under 0.1, and the oil keeps the normal text colour.
        const QColor colour = status.due                         ? COLORS.red
                              : status.share_left < kComingShare ? COLORS.orange
                                                                 : COLORS.text;
        // Without a date the line says "not yet", but still gives the hours and miles the interval
        // counts from.
        QString last = tr("Last service: %1 • %2 • %3")
                           .arg(interval.last_date.isEmpty() ? tr("not yet")
                                                             : _friendly_date(interval.last_date),
                                hours_text(interval.last_hours), miles_text(interval.last_miles));
        QLabel* text = _label(service_line(interval, status) + u'\n' + last, kFontSmall, colour);
        text->setWordWrap(true);
        add(line, text, 1);
        // The button keeps the vehicle id and item name, not an index or a reference: the plan
        // here is local and may have changed by the time DONE is pressed.
        const QString id = view.id();
        const QString item = interval.item;
        QPushButton* done = _button(
            tr("DONE"), [this, id, item] { _service_done(id, item); },
            status.due ? QStringLiteral("primary") : QStringLiteral("outline"), 36);
        done->setAccessibleName(tr("%1 done now").arg(item));
        add(line, done);
        add(card, line);
    }
}

// Reads the vehicle afresh, so the service is recorded at the figures of the moment of the press
// and not those the card was drawn with. If the vehicle has gone meanwhile, nothing is stored and
// no toast appears.
void GarageScreens::_service_done(const QString& vehicle_id, const QString& item) {
    for (const Value& entry : display_copies_()) {
        const Map vehicle = entry.to_map();
        const VehicleView view(vehicle);
        if (view.id() != vehicle_id) continue;
        QList<ServiceInterval> plan = service_intervals_of(vehicle);
        const QString today = clock_.local_now().date().toString(Qt::ISODate);
        // Goes on after a match, so two rows with the same item name are both marked as done.
        for (ServiceInterval& interval : plan) {
            if (interval.item == item)
                interval =
                    interval.done(today, figure_of(view.engine_hours()), figure_of(view.mileage()));
        }
        // The list under this key is replaced as a whole, so the untouched intervals must be in it
        // too.
        store_extras_(vehicle, Map{{"service_intervals", service_list(plan)}});
        shell_._show_toast(tr("%1 recorded at today's figures").arg(item));
        shell_._render();
        return;
    }
}

// Called when the garage is drawn and after a ride is credited, so it has to be cheap to repeat:
// the stored `notified` mark skips items already told. It walks a list of copies, which lets
// store_extras_ change the stored vehicles during the loop.
void GarageScreens::notify_due_service_() {
    for (const Value& entry : display_copies_()) {
        const Map vehicle = entry.to_map();
        const VehicleView view(vehicle);
        QList<ServiceInterval> plan = service_intervals_of(vehicle);
        bool told = false;
        for (ServiceInterval& interval : plan) {
            if (interval.notified ||
                !service_status(interval, figure_of(view.engine_hours()), figure_of(view.mileage()))
                     .due)
                continue;
            const QString title = tr("%1: service due").arg(title_of(vehicle));
            const QString text =
                tr("%1 is due. Tap DONE on the garage card once it is done.").arg(interval.item);
            // Built from machine and item, so two items due on one machine, or the same item on
            // two machines, get different tags.
            const QString tag = QStringLiteral("service:") + view.id() + u':' + interval.item;
            // Without the phone's notifications the rider still hears of it once.
            if (!location_.show_notification(tag, title, text))
                shell_._show_toast(title + QStringLiteral(" \u2014 ") + text);
            interval.notified = true;
            told = true;
        }
        // Written once per machine after all its items, and only if something was told. Without
        // this test every drawing of the garage would save again and queue another edit for each
        // account vehicle.
        if (told) store_extras_(vehicle, Map{{"service_intervals", service_list(plan)}});
    }
}

QList<QList<QPointer<QLineEdit>>> GarageScreens::add_service_fields_(QWidget* page,
                                                                     const Map& vehicle) {
    const Measures measures = Measures::current();
    add(page, _label(tr("SERVICE INTERVALS"), kFontSmall, COLORS.muted));
    // Captions that stay over the columns once the fields hold figures.
    QWidget* captions = row(6);
    add(captions, _label(tr("Item"), kFontSmall, COLORS.muted), 2);
    add(captions, _label(tr("Every h"), kFontSmall, COLORS.muted), 1);
    add(captions,
        _label(tr("Every %1").arg(measures.long_distance_caption().toLower()), kFontSmall,
               COLORS.muted),
        1);
    add(page, captions);
    // Tests for the key and not for an empty plan: a rider who cleared every row keeps an empty
    // plan, while a vehicle that never had one is offered its type's starting plan.
    QList<ServiceInterval> plan =
        vehicle.contains(u"service_intervals")
            ? service_intervals_of(vehicle)
            : starting_plan(VehicleView(vehicle).type_label(QStringLiteral("UTV")));
    plan.append(ServiceInterval{});
    plan.append(ServiceInterval{});
    // Rows keep the order of the plan, because typed_plan_ matches them to stored intervals by
    // position. The pointers are guarded because the page can delete its fields while the rows are
    // still held.
    QList<QList<QPointer<QLineEdit>>> rows;
    for (const ServiceInterval& interval : plan) {
        QWidget* line = row(6);
        const QStringList texts = service_row_texts(interval);
        QLineEdit* item = _field(tr("Item"));
        item->setText(texts[0]);
        item->setMaxLength(60);
        QLineEdit* hours = _field(tr("Every h"));
        hours->setAccessibleName(tr("Every how many engine hours"));
        hours->setText(texts[1]);
        QLineEdit* distance =
            _field(tr("Every %1").arg(measures.long_distance_caption().toLower()));
        distance->setAccessibleName(
            tr("Every how many %1").arg(measures.long_distance_caption().toLower()));
        distance->setText(texts[2]);
        QList<QPointer<QLineEdit>> fields;
        for (QLineEdit* field : {item, hours, distance}) {
            // Both limits take numbers from 0 to 1,000,000; the item name stays free text.
            if (field != item) number_field(field, 0, 1'000'000);
            fields << field;
        }
        add(line, item, 2);
        add(line, hours, 1);
        add(line, distance, 1);
        add(page, line);
        rows << fields;
    }
    return rows;
}

// Builds the plan to save from the form's texts. Row i belongs to stored interval i, so a renamed
// item keeps its last service.
QList<ServiceInterval> GarageScreens::typed_plan_(const QList<QStringList>& rows, const Map& before,
                                                  double hours, double miles) const {
    const Measures measures = Measures::current();
    // Starting plans are left out here: for a vehicle without a stored plan, every filled row
    // counts as new.
    const QList<ServiceInterval> kept = before.contains(u"service_intervals")
                                            ? service_intervals_of(before)
                                            : QList<ServiceInterval>{};
    const QString today = clock_.local_now().date().toString(Qt::ISODate);
    QList<ServiceInterval> plan;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QStringList& texts = rows[i];
        // A row with a blank name is dropped but still uses up its index: clearing row 0 removes
        // that item, and row 1 still matches kept[1].
        if (texts.size() < 3 || texts[0].trimmed().isEmpty()) continue;
        const bool known = i < kept.size();
        // A new interval is treated as serviced today at the given figures, so one added at 100
        // hours counts from 100 and not from 0.
        ServiceInterval interval = known ? kept[i] : ServiceInterval{}.done(today, hours, miles);
        interval.item = texts[0].trimmed();
        // Text that can't be read as a number counts as 0, which leaves the item without an hours
        // limit.
        const double every_hours = measures.read_number(texts[1]).value_or(0.0);
        interval.every_hours = std::isfinite(every_hours) && every_hours > 0.0 ? every_hours : 0.0;
        // A distance left as the form showed it keeps its stored value (no conversion drift).
        const bool distance_as_shown =
            known && texts[2].trimmed() == measures.mileage_number(kept[i].every_miles);
        // Only a new or edited distance is converted. For a stored 500 miles, a text of 805 km
        // would read back as about 500.2, and each save could move the limit a little further.
        const double every_miles =
            distance_as_shown
                ? kept[i].every_miles
                : measures.miles_from_input(measures.read_number(texts[2]).value_or(0.0));
        interval.every_miles = std::isfinite(every_miles) && every_miles > 0.0 ? every_miles : 0.0;
        // With neither limit an item could never fall due, so emptying both fields removes it from
        // the plan.
        if (interval.every_hours <= 0.0 && interval.every_miles <= 0.0) continue;
        plan.append(interval);
    }
    return plan;
}

void GarageScreens::keep_account_extras_(const QString& vehicle_id, const Map& changes) {
    // The service may keep these or not: the phone keeps its own copy by the account id.
    const Value* held = store_.data.find(u"vehicle_extras");
    // Starts from an empty map when nothing usable is held yet. Working on copies leaves the
    // stored map alone until the insert below.
    Map extras = held && held->is_map() ? held->to_map().deep_copy() : Map{};
    Map mine = extras.map(vehicle_id).deep_copy();
    // Only the given keys are replaced: storing a service plan leaves a width kept earlier for
    // this vehicle, and the extras of other vehicles, as they were.
    for (const auto& [key, value] : changes) mine.insert(key, value);
    extras.insert(vehicle_id, mine);
    store_.data.insert(QStringLiteral("vehicle_extras"), extras);
    store_.save_store();
}

// `vehicle` is expected to be a display copy, whose on_phone() decides between the phone's own
// record and the account path.
void GarageScreens::store_extras_(const Map& vehicle, const Map& changes) {
    const VehicleView view(vehicle);
    const QString id = view.id();
    if (view.on_phone()) {
        // Looks up the stored vehicle and changes that, because saving the display copy would
        // write its `_local` mark into the store.
        for (const Value& entry : store_.data.list(u"vehicles")) {
            const Map* phone = entry.map_ptr();
            if (!phone || phone->value(u"id").as_text() != id) continue;
            Map changed = phone->deep_copy();
            for (const auto& [key, value] : changes) changed.insert(key, value);
            store_.add_vehicle(changed);
            // Its creation may still be queued: the account must get the machine as it is now.
            store_.update_queued_vehicle(id, changed);
            return;
        }
        // A phone vehicle no longer in the store ends here; going on would send its phone id to
        // the account as if it were an account id.
        return;
    }
    // Kept on the phone before anything is sent, so the change shows and lasts whatever becomes of
    // the request.
    keep_account_extras_(id, changes);
    // Sends the full figures and extras with the changes laid over them. data_.remote_vehicles is
    // not touched: display_copies_ adds the kept extras the next time it is called.
    Map account_copy = vehicle.deep_copy();
    for (const auto& [key, value] : changes) account_copy.insert(key, value);
    send_account_figures_(account_copy);
}

}  // namespace kelvaro
