#pragma once
// EventScreens: the events visible to the account, the form that creates or edits one (its start
// time carries the phone's UTC offset), and the detail with attendance answers for guests and
// edit and delete for the organizer. The event row is also shown by the community tab.

#include <QCoreApplication>
#include <QPointer>
#include <QString>

class QDateEdit;
class QDateTime;
class QLineEdit;

#include "core/value.h"
#include "main/shell/screen_group.h"
#include "main/shell/screen_ports.h"

namespace kelvaro {

// The texts of the event form as the rider left them, the chosen type and group.
struct EventFormTexts {
    QString name, type, date, time, end_date, end_time, location_name, address, latitude, longitude,
        description, capacity;
    bool is_public = true;
    QString group_id;
};

class EventScreens : public ScreenGroup, public EventLinks {
    Q_DECLARE_TR_FUNCTIONS(EventScreens)

public:
    explicit EventScreens(const ScreenContext& context);

    void events_();
    void event_form_();
    void event_detail_();

    QFrame* _event_row(const Map& event);
    void _open_event(const Map& event) override;
    // `form_page`: the form, whose fields the service's field errors are marked on.
    QCoro::Task<> _submit_event(EventFormTexts form, QPointer<QWidget> form_page = {});
    QCoro::Task<> _rsvp_event(QString status);
    void _confirm_delete_event();
    QCoro::Task<> _delete_selected_event();

    // "<date>T<time>:00+HH:MM" at the system time zone's offset at that date and time.
    static QString _local_iso(const QString& date, const QString& time);
    static QString local_iso_at(const QString& date, const QString& time, int offset_minutes);

    // (label, value) of the type picker, in order.
    static const QList<std::pair<QString, QString>>& event_types();

private:
    // Marks each field of the form at fault and says whether none is; `end` is null when the
    // event has no end.
    bool event_form_ready_(QLineEdit& name, QLineEdit& latitude, QLineEdit& longitude,
                           QLineEdit& capacity, QDateEdit* end, const QDateTime& starts,
                           const QDateTime& ends);
    // The name of the group `id` as the rider's list has it, else as the event names it.
    QString group_name_of(const QString& id) const;
    // "GROUP_RIDE" as "GROUP RIDE"; absent: "RIDE".
    static QString shown_type(const Map& event);
};

}  // namespace kelvaro
