// The event form and saving an event; its times carry the phone's UTC offset at that moment.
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
#include "main/kit/local_time.h"
#include "main/kit/screen_controls.h"
#include "main/screens/community/event_screens.h"
#include "main/shell/screen_data.h"
#include "platform/clock.h"

namespace kelvaro {

namespace {

// The service's time `text` on the phone's wall clock in the form's `format` ("yyyy-MM-dd",
// "HH:mm"): the form is read back as local time. `fallback` when it is no time.
QString local_part(const Value& text, const Clock& clock, const QString& format,
                   const QString& fallback) {
    const std::optional<QDateTime> instant =
        read_service_time(text.is_text() ? text.as_text() : "");
    return instant ? clock.to_local(*instant).toString(format) : fallback;
}

QString decimal(double value) {
    return QLocale().toString(value, 'g', 15);
}

}  // namespace

QString EventScreens::group_name_of(const QString& id) const {
    for (const Value& entry : data_.groups) {
        const Map* group = entry.map_ptr();
        if (group && group->value(u"id").as_text() == id) {
            return group->text(u"name", tr("Group"));
        }
    }
    return data_.selected_event.text(u"group_name", tr("Group"));
}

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
    return local_iso_at(date, time, moment.offsetFromUtc() / 60);
}

void EventScreens::event_form_() {
    const Map event = data_.selected_event;
    const bool editing = !event.empty();
    QWidget* page = _page();
    add(page, shell_._header(tr("PLAN THE NEXT ONE"),
                             editing ? tr("Edit event") : tr("Create event"), true));
    const QDateTime now = QDateTime::currentDateTime();
    const Value starts = event.value(u"starts_at"), ends = event.value(u"ends_at");
    // Where the event is, else where the rider is, else the map's centre.
    double latitude = data_.map_center.y(), longitude = data_.map_center.x();
    const Map fix = location_.get_last_location();
    const Value location = event.value(u"location");  // keeps the map alive while read below
    if (const Map* place = location.map_ptr()) {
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
        {QT_TR_NOOP("Start date • YYYY-MM-DD"),
         local_part(starts, clock_, u"yyyy-MM-dd"_qs, now.toString(u"yyyy-MM-dd"_qs)),
         Qt::ImhPreferNumbers},
        {QT_TR_NOOP("Start time • HH:MM"),
         local_part(starts, clock_, u"HH:mm"_qs, now.toString(u"HH:mm"_qs)), Qt::ImhPreferNumbers},
        {QT_TR_NOOP("End date • YYYY-MM-DD (optional)"),
         local_part(ends, clock_, u"yyyy-MM-dd"_qs, {}), Qt::ImhPreferNumbers},
        {QT_TR_NOOP("End time • HH:MM (optional)"), local_part(ends, clock_, u"HH:mm"_qs, {}),
         Qt::ImhPreferNumbers},
        {QT_TR_NOOP("Location name / trailhead"), event.text(u"location_name"), Qt::ImhNone},
        {QT_TR_NOOP("Street address or directions"), event.text(u"address"), Qt::ImhNone},
        {QT_TR_NOOP("Latitude"), decimal(latitude), Qt::ImhFormattedNumbersOnly},
        {QT_TR_NOOP("Longitude"), decimal(longitude), Qt::ImhFormattedNumbersOnly},
        {QT_TR_NOOP("Description / what riders should bring"), event.text(u"description"),
         Qt::ImhNone},
        {QT_TR_NOOP("Capacity (optional)"), capacity.is_null() ? QString() : capacity.as_text(),
         Qt::ImhDigitsOnly},
    };
    QList<QPointer<QLineEdit>> fields;
    PickerItems types;
    for (const auto& [label, value] : event_types()) types.append({label, value});
    QComboBox* type_picker = make_picker(
        types, event.text(u"event_type", QStringLiteral("GROUP_RIDE")), tr("Event type"));
    for (const Spec& spec : specs) {
        QLineEdit* field = _field(tr(spec.placeholder));
        field->setFocusPolicy(Qt::StrongFocus);
        field->setInputMethodHints(spec.hints);
        field->setText(spec.text);
        add(page, field);
        fields << field;
        if (fields.size() == 1) add(page, type_picker);
    }
    auto* is_public = new QCheckBox(tr("Public event"));
    add(page, is_public);
    const QString event_group = event.value(u"group").as_text();
    PickerItems groups{{tr("No group • notify friends"), QString()}};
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
    QPointer<QCheckBox> public_choice(is_public);
    add(page, _button(
                  tr("SAVE EVENT"),
                  [=, this] {
                      for (const auto& field : fields) {
                          if (!field) return;
                      }
                      if (!type_choice || !group_choice || !public_choice) return;
                      EventFormTexts form{
                          fields[0]->text(),          type_choice->currentData().toString(),
                          fields[1]->text(),          fields[2]->text(),
                          fields[3]->text(),          fields[4]->text(),
                          fields[5]->text(),          fields[6]->text(),
                          fields[7]->text(),          fields[8]->text(),
                          fields[9]->text(),          fields[10]->text(),
                          public_choice->isChecked(), group_choice->currentData().toString()};
                      start_detached(_submit_event(std::move(form)));
                  },
                  QStringLiteral("primary"), 52));
    shell_.show_page(scrolling(page));
}

QCoro::Task<> EventScreens::_submit_event(EventFormTexts form) {
    const QString name = form.name.trimmed(), date = form.date.trimmed(),
                  time = form.time.trimmed();
    if (name.size() < 3 || date.size() != 10 || time.size() != 5) {
        shell_._show_toast(tr("Enter an event name, date, and time"));
        co_return;
    }
    const double latitude = real_from(form.latitude), longitude = real_from(form.longitude);
    if (latitude < -90.0 || latitude > 90.0 || longitude < -180.0 || longitude > 180.0) {
        shell_._show_toast(tr("Enter valid event coordinates"));
        co_return;
    }
    const QString capacity = form.capacity.trimmed();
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
    if (!self) co_return;
    if (!answer.ok) {
        shell_._show_toast(
            tr("Event could not be saved. Check the date, time, and group permissions."));
        co_return;
    }
    data_.selected_event = answer.data.to_map();
    const List events = co_await api_.load_collection(QStringLiteral("/events/"));
    if (!self) co_return;
    data_.events = events;
    shell_._show_toast(editing ? tr("Event updated") : tr("Event created and invitations sent"));
    // The detail takes the form's place on the stack.
    app_.current_screen = QStringLiteral("event_detail");
    emit app_.changed();
}

}  // namespace kelvaro
