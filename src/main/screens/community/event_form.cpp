// The event form and saving an event: dates and times picked on the rider's wall clock, sent
// with the phone's UTC offset at that moment.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QTimeZone>
#include <cmath>
#include <memory>

#include "android_location/native_location.h"
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/kit/form_fields.h"
#include "main/kit/local_time.h"
#include "main/kit/measures.h"
#include "main/kit/screen_controls.h"
#include "main/screens/community/event_screens.h"
#include "main/shell/screen_data.h"
#include "platform/clock.h"
#include "platform/colors.h"

namespace kelvaro {

namespace {

// The service's time on the phone's wall clock.
std::optional<QDateTime> local_moment(const Value& text, const Clock& clock) {
    // A value that is not text is read as an empty string. When no instant comes out, the result
    // is nullopt, and event_form_ takes that as nothing saved: the start falls back to its default
    // and the end counts as unset.
    const std::optional<QDateTime> instant =
        read_service_time(text.is_text() ? text.as_text() : "");
    if (!instant) return std::nullopt;
    return clock.to_local(*instant);
}

// Two controls side by side, sharing the width.
QWidget* pair_row(QWidget* left, QWidget* right) {
    QWidget* row = WidgetKit::row();
    WidgetKit::add(row, left, 1);
    WidgetKit::add(row, right, 1);
    return row;
}

// Writes in the default locale's notation, so 52.520008 shows as 52,520008 where the comma is the
// decimal sign. 15 significant digits are what a double keeps reliably, and 'g' drops trailing
// zeros.
QString decimal(double value) {
    return QLocale().toString(value, 'g', 15);
}

}  // namespace

// Looks the id up among the loaded groups and skips entries that are not maps. The fallback is the
// name stored with the selected event, whatever id was asked for, so an id missing from the list
// should be that event's own group.
QString EventScreens::group_name_of(const QString& id) const {
    for (const Value& entry : data_.groups) {
        const Map* group = entry.map_ptr();
        if (group && group->value(u"id").as_text() == id) {
            return group->text(u"name", tr("Group"));
        }
    }
    return data_.selected_event.text(u"group_name", tr("Group"));
}

// Joins the parts without checking them, so the date must already be yyyy-MM-dd and the time
// HH:mm. The sign is written apart from the magnitude because dividing a negative offset would put
// a minus on both parts: -210 gives magnitude 210, then 3 and 30, so "-03:30"; 120 gives "+02:00".
QString EventScreens::local_iso_at(const QString& date, const QString& time, int offset_minutes) {
    const int magnitude = std::abs(offset_minutes);
    return date + u'T' + time + QStringLiteral(":00") + (offset_minutes >= 0 ? u'+' : u'-') +
           QStringLiteral("%1:%2")
               .arg(magnitude / 60, 2, 10, QLatin1Char('0'))
               .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

QString EventScreens::_local_iso(const QString& date, const QString& time) {
    // The offset in force at the event's own moment: a July ride saved in January keeps summer
    // time. A text that reads as no moment takes today's.
    const QDateTime at(QDate::fromString(date, Qt::ISODate),
                       QTime::fromString(time, QStringLiteral("HH:mm")),
                       QTimeZone::systemTimeZone());
    const QDateTime moment = at.isValid() ? at : QDateTime::currentDateTime();
    // offsetFromUtc counts seconds while local_iso_at wants minutes: 7200 becomes 120.
    return local_iso_at(date, time, moment.offsetFromUtc() / 60);
}

void EventScreens::event_form_() {
    const Map event = data_.selected_event;
    // An empty selected event means a new one. _submit_event repeats this test on
    // data_.selected_event when it runs, so the selection must stay as it is while the form is
    // open, or an edit would be sent as a creation.
    const bool editing = !event.empty();
    QWidget* page = _page();
    add(page, shell_._header(tr("PLAN THE NEXT ONE"),
                             editing ? tr("Edit event") : tr("Create event"), true));
    const Value starts = event.value(u"starts_at"), ends = event.value(u"ends_at");
    // Where the event is, else where the rider is, else the map's centre.
    double latitude = data_.map_center.y(), longitude = data_.map_center.x();
    const Map fix = location_.get_last_location();
    const Value location = event.value(u"location");  // keeps the map alive while read below
    if (const Map* place = location.map_ptr()) {
        // Each coordinate falls back on its own to the map centre's value read above.
        latitude = place->real(u"latitude", latitude);
        longitude = place->real(u"longitude", longitude);
    } else if (!fix.empty()) {
        latitude = fix.real(u"latitude", latitude);
        longitude = fix.real(u"longitude", longitude);
    }
    const Value capacity = event.value(u"capacity");
    struct Spec {
        const char* placeholder;
        QString text;
        Qt::InputMethodHints hints;
    };
    const Spec specs[] = {
        {QT_TR_NOOP("Event name"), event.text(u"name"), Qt::ImhNone},
        {QT_TR_NOOP("Location name / trailhead"), event.text(u"location_name"), Qt::ImhNone},
        {QT_TR_NOOP("Street address or directions"), event.text(u"address"), Qt::ImhNone},
        {QT_TR_NOOP("Latitude"), decimal(latitude), Qt::ImhFormattedNumbersOnly},
        {QT_TR_NOOP("Longitude"), decimal(longitude), Qt::ImhFormattedNumbersOnly},
        {QT_TR_NOOP("Description / what riders should bring"), event.text(u"description"),
         Qt::ImhNone},
        {QT_TR_NOOP("Capacity (optional)"), capacity.is_null() ? QString() : capacity.as_text(),
         Qt::ImhDigitsOnly},
    };
    // The order of specs fixes the indices used from here on: 0 name, 1 location name, 2 address,
    // 3 latitude, 4 longitude, 5 description, 6 capacity. A new field in between shifts them all,
    // including the names array below.
    QList<QPointer<QLineEdit>> fields;
    for (const Spec& spec : specs) {
        QLineEdit* field = _field(tr(spec.placeholder));
        field->setInputMethodHints(spec.hints);
        field->setText(spec.text);
        fields << field;
    }
    // Named as the service names them, so its reasons land on their fields.
    const char* const names[] = {"name",     "location_name", "address", "location",
                                 "location", "description",   "capacity"};
    for (qsizetype i = 0; i < fields.size(); ++i)
        fields[i]->setObjectName(QString::fromLatin1(names[i]));
    // Replaces the second "location" given by the loop, which leaves that name to the latitude
    // field alone. The service knows one location, sent as a map of both figures, so a reason for
    // it has one field to land on.
    fields[4]->setObjectName(QStringLiteral("longitude"));
    number_field(fields[3], -90, 90);
    number_field(fields[4], -180, 180);
    number_field(fields[6], 0, 100000);
    PickerItems types;
    for (const auto& [label, value] : event_types()) types.append({label, value});
    QComboBox* type_picker = make_picker(
        types, event.text(u"event_type", QStringLiteral("GROUP_RIDE")), tr("Event type"));
    // On the rider's wall clock; an hour from now, on the hour, for a new one.
    const QDateTime start_default = clock_.local_now().addSecs(3600);
    // The date comes from the shifted moment, not from today: at 14:40 the default is 15:00 the
    // same day, while at 23:20 the shift passes midnight and gives 00:00 on the next date.
    const QDateTime start =
        local_moment(starts, clock_)
            .value_or(QDateTime(start_default.date(), QTime(start_default.time().hour(), 0)));
    const std::optional<QDateTime> end = local_moment(ends, clock_);
    QDateEdit* start_date = make_date_edit(start.date(), tr("Start date"));
    QTimeEdit* start_time = make_time_edit(start.time(), tr("Start time"));
    // Without a saved end the pickers still need something to show, so they stand three hours
    // after the start: 15:00 gives 18:00, and 22:00 gives 01:00 on the following date. It is not
    // sent unless the box below is ticked.
    const QDateTime end_shown = end.value_or(start.addSecs(3 * 3600));
    QDateEdit* end_date = make_date_edit(end_shown.date(), tr("End date"));
    QTimeEdit* end_time = make_time_edit(end_shown.time(), tr("End time"));
    type_picker->setObjectName(QStringLiteral("event_type"));
    start_date->setObjectName(QStringLiteral("starts_at"));
    end_date->setObjectName(QStringLiteral("ends_at"));
    auto* has_end = new QCheckBox(tr("Ends at a set time"));
    has_end->setChecked(end.has_value());
    for (QWidget* part : {static_cast<QWidget*>(end_date), static_cast<QWidget*>(end_time)}) {
        // Set by hand once, because the box got its state before the connection exists and toggled
        // only reports later changes.
        part->setEnabled(end.has_value());
        QObject::connect(has_end, &QCheckBox::toggled, part, &QWidget::setEnabled);
    }
    add(page, fields[0]);
    add(page, type_picker);
    add(page, _label(tr("STARTS"), kFontSmall, COLORS.muted));
    add(page, pair_row(start_date, start_time));
    add(page, has_end);
    add(page, pair_row(end_date, end_time));
    // Starts at 1 because the name already stands at the top of the page.
    for (qsizetype i = 1; i < fields.size(); ++i) {
        // The figures keep saying what they are once they hold a value.
        const bool figure = i == 3 || i == 4 || i == 6;
        add(page, figure ? captioned(fields[i]->placeholderText(), fields[i]) : fields[i]);
    }
    auto* is_public = new QCheckBox(tr("Public event"));
    add(page, is_public);
    const QString event_group = event.value(u"group").as_text();
    PickerItems groups{{tr("No group • notify friends"), QString()}};
    // An event without a group counts as listed, since the "No group" entry with its empty id
    // already stands for it.
    bool event_group_listed = event_group.isEmpty();
    for (const Value& entry : data_.groups) {
        const Map group = entry.to_map();
        if (!group.boolean(u"can_post")) continue;
        const QString id = group.value(u"id").as_text();
        event_group_listed = event_group_listed || id == event_group;
        groups.append({group.text(u"name", tr("Group")), id});
    }
    // An edit keeps the event in its group, also one the rider may no longer post to.
    if (!event_group_listed) groups.append({group_name_of(event_group), event_group});
    QComboBox* group_picker = make_picker(groups, event_group, tr("Event group"));
    group_picker->setObjectName(QStringLiteral("group"));
    add(page, group_picker);
    // A private group's event stays in the group: until the rider ticks it themselves, the box
    // follows the chosen group's privacy. An edit shows what was saved.
    const auto public_by_default = [listed = data_.groups](const QString& group_id) {
        if (group_id.isEmpty()) return true;
        for (const Value& entry : listed) {
            const Map group = entry.to_map();
            if (group.value(u"id").as_text() == group_id) return group.boolean(u"is_public");
        }
        return false;
    };
    is_public->setChecked(editing ? event.boolean(u"is_public", public_by_default(event_group))
                                  : public_by_default(event_group));
    // Shared because both handlers outlive this function and must see the same flag. It starts
    // true for an edit, so changing the group never alters the saved choice. The handler listens
    // to clicked, which setChecked does not emit; with toggled, the first automatic change would
    // count as the rider's own.
    auto touched = std::make_shared<bool>(editing);
    QObject::connect(is_public, &QCheckBox::clicked, is_public, [touched] { *touched = true; });
    QObject::connect(
        group_picker, &QComboBox::currentIndexChanged, is_public,
        [=, box = QPointer<QCheckBox>(is_public), picker = QPointer<QComboBox>(group_picker)] {
            if (*touched || !box || !picker) return;
            box->setChecked(public_by_default(picker->currentData().toString()));
        });
    add(page, _info_card(tr("Event notifications"),
                         tr("Group members, or your accepted friends for non-group "
                            "events, receive an account and Android notification.")));
    QPointer<QComboBox> type_choice(type_picker), group_choice(group_picker);
    QPointer<QCheckBox> public_choice(is_public), end_choice(has_end);
    QPointer<QDateEdit> start_day(start_date), end_day(end_date);
    QPointer<QTimeEdit> start_at(start_time), end_at(end_time);
    QPointer<QWidget> form_page(page);
    // Runs on a later press, when the page and its controls may be gone. Every pointer is
    // therefore tested before the first one is used, and a missing control ends the press with
    // nothing sent.
    const auto send = [=, this] {
        for (const auto& field : fields) {
            if (!field) return nothing_sent();
        }
        if (!type_choice || !group_choice || !public_choice || !end_choice || !start_day ||
            !end_day || !start_at || !end_at || !form_page)
            return nothing_sent();
        // Marks from an earlier attempt go first, otherwise a field corrected since then would
        // still look wrong.
        clear_faults(form_page);
        const bool ends = end_choice->isChecked();
        // A null end switches off the comparison with the start, so the disabled end pickers can't
        // block an event without an end.
        if (!event_form_ready_(*fields[0], *fields[3], *fields[4], *fields[6],
                               ends ? end_day.data() : nullptr,
                               QDateTime(start_day->date(), start_at->time()),
                               QDateTime(end_day->date(), end_at->time()))) {
            shell_._show_toast(tr("Check the marked fields"));
            return nothing_sent();
        }
        // These formats give the 10 and 5 characters that _submit_event insists on, and the layout
        // that local_iso_at joins.
        const QString day = u"yyyy-MM-dd"_qs, hour = u"HH:mm"_qs;
        // The values are matched to the members by position, and many neighbours are strings, so
        // two swapped lines would compile unnoticed. Empty end texts stand for no end.
        EventFormTexts form{fields[0]->text(),
                            type_choice->currentData().toString(),
                            start_day->date().toString(day),
                            start_at->time().toString(hour),
                            ends ? end_day->date().toString(day) : QString(),
                            ends ? end_at->time().toString(hour) : QString(),
                            fields[1]->text(),
                            fields[2]->text(),
                            fields[3]->text(),
                            fields[4]->text(),
                            fields[5]->text(),
                            fields[6]->text(),
                            public_choice->isChecked(),
                            group_choice->currentData().toString()};
        return _submit_event(std::move(form), form_page);
    };
    const QString sending_key = QStringLiteral("event_form");
    // The order follows the page from top to bottom. The chain and the button share one key and
    // one send, so both ways of saving go through the same checks.
    chain_form(
        {fields[0], type_picker, start_date, start_time, has_end, end_date, end_time, fields[1],
         fields[2], fields[3], fields[4], fields[5], fields[6], is_public, group_picker},
        sending_press(sending_key, send));
    add(page, _sending_button(tr("SAVE EVENT"), sending_key, send, QStringLiteral("primary"), 52));
    shell_.show_page(scrolling(page));
}

bool EventScreens::event_form_ready_(QLineEdit& name, QLineEdit& latitude, QLineEdit& longitude,
                                     QLineEdit& capacity, QDateEdit* end, const QDateTime& starts,
                                     const QDateTime& ends) {
    // Goes through all the checks instead of stopping at the first fault, so the rider sees each
    // marked field in one go.
    bool ready = true;
    const auto fault = [&ready](QWidget* field, const QString& reason) {
        mark_fault(field, reason);
        ready = false;
    };
    if (name.text().trimmed().size() < 3) fault(&name, tr("Use at least 3 characters"));
    const Measures measures = Measures::current();
    if (!measures.read_number(latitude.text()))
        fault(&latitude, tr("Enter a latitude from -90 to 90"));
    if (!measures.read_number(longitude.text()))
        fault(&longitude, tr("Enter a longitude from -180 to 180"));
    // Capacity may stay empty. Otherwise it must read as a number equal to its own floor: 12
    // passes, 12.5 is compared with 12 and marked.
    const QString seats = capacity.text().trimmed();
    const std::optional<double> count = measures.read_number(seats);
    if (!seats.isEmpty() && (!count || *count != std::floor(*count)))
        fault(&capacity, tr("Enter a whole number of riders"));
    // An end equal to the start is refused too.
    if (end && ends <= starts) fault(end, tr("The end must come after the start"));
    return ready;
}

// The texts are taken by value because the coroutine goes on after its caller has returned. The
// page is a guarded pointer, since it can close while the request is under way.
QCoro::Task<> EventScreens::_submit_event(EventFormTexts form, QPointer<QWidget> form_page) {
    const QString name = form.name.trimmed(), date = form.date.trimmed(),
                  time = form.time.trimmed();
    if (name.size() < 3 || date.size() != 10 || time.size() != 5) {
        shell_._show_toast(tr("Enter an event name, date, and time"));
        co_return;
    }
    const double latitude = real_from(form.latitude), longitude = real_from(form.longitude);
    // The limits themselves are valid: -90 and 180 pass.
    if (latitude < -90.0 || latitude > 90.0 || longitude < -180.0 || longitude > 180.0) {
        shell_._show_toast(tr("Enter valid event coordinates"));
        co_return;
    }
    const QString capacity = form.capacity.trimmed();
    // An empty capacity or group goes out as an explicit null, not as an empty text.
    Map body{{"name", name},
             {"event_type", form.type},
             {"starts_at", _local_iso(date, time)},
             {"location", Map{{"latitude", latitude}, {"longitude", longitude}}},
             {"location_name", form.location_name.trimmed()},
             {"address", form.address.trimmed()},
             {"description", form.description.trimmed()},
             {"capacity", capacity.isEmpty() ? Value() : Value(capacity.toLongLong())},
             {"is_public", form.is_public},
             {"group", form.group_id.isEmpty() ? Value() : Value(form.group_id)}};
    const bool editing = !data_.selected_event.empty();
    const QString end_date = form.end_date.trimmed(), end_time = form.end_time.trimmed();
    // Both parts are needed for an end. Without them a new event leaves the key out altogether.
    if (!end_date.isEmpty() && !end_time.isEmpty()) {
        body.insert(QStringLiteral("ends_at"), _local_iso(end_date, end_time));
    } else if (editing) {
        // An edit sends the end the rider left: none clears the saved one.
        body.insert(QStringLiteral("ends_at"), Value());
    }
    QPointer<EventScreens> self(this);
    ApiResponse answer;
    if (editing) {
        answer = co_await api_.update_event(data_.selected_event.value(u"id").as_text(), body);
    } else {
        answer = co_await api_.create_event(body);
    }
    // The screens object may have been destroyed during the wait, so no member may be touched
    // before this test.
    if (!self) co_return;
    // A refusal returns before the screen changes, so the form stays open with what was typed. The
    // general message is used when the page is gone or none of the reasons matched a field.
    if (!answer.ok) {
        const Map* reasons = answer.data.map_ptr();
        const bool marked = form_page && reasons && mark_named_faults(form_page, *reasons) > 0;
        shell_._show_toast(
            marked ? tr("Check the marked fields")
                   : tr("Event could not be saved. Check the date, time, and group permissions."));
        co_return;
    }
    // Takes over the service's answer before the list is reloaded. From here the selection is no
    // longer empty, which is why the message below relies on the editing flag read earlier.
    data_.selected_event = answer.data.to_map();
    const List events = co_await api_.load_collection(QStringLiteral("/events/"));
    // The reload was a second wait, so the object has to be tested again.
    if (!self) co_return;
    data_.events = events;
    shell_._show_toast(editing ? tr("Event updated") : tr("Event created and invitations sent"));
    // The detail takes the form's place on the stack.
    app_.current_screen = QStringLiteral("event_detail");
    // Sent after the new screen name is set, so that listeners find it in place.
    emit app_.changed();
}

}  // namespace kelvaro
