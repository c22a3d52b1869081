// The events list, the event detail, attendance answers and deleting an event.
#include "main/screens/community/event_screens.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/kit/kit_controls.h"
#include "main/shell/screen_data.h"
#include "main/shell/service_words.h"
#include "platform/colors.h"

namespace kelvaro {

// Shows the events list and a single event's detail, and sends attendance answers and deletions to
// the service. A tapped row puts its event in data_.selected_event and navigates; the detail, the
// answers and the deletion all read the event back from there, so it has to be set first. Both
// coroutines guard themselves with a QPointer, because the screen group may be gone when the
// answer arrives, and they change the shared data only once the service has accepted.
EventScreens::EventScreens(const ScreenContext& context) : ScreenGroup(context) {}

// Built on the first call and kept from then on, so the labels carry the language in force at that
// moment. The second text of each pair is the service's value and is not translated.
const QList<std::pair<QString, QString>>& EventScreens::event_types() {
    static const QList<std::pair<QString, QString>> kTypes{
        {tr("Group ride"), QStringLiteral("GROUP_RIDE")}, {tr("Meetup"), QStringLiteral("MEETUP")},
        {tr("Trail cleanup"), QStringLiteral("CLEANUP")}, {tr("Rally"), QStringLiteral("RALLY")},
        {tr("Training"), QStringLiteral("TRAINING")},
    };
    return kTypes;
}

QString EventScreens::shown_type(const Map& event) {
    const Value type = event.value(u"event_type");
    return type.is_null() ? tr("RIDE")
                          : service_word(ServiceValue::event_type, type.as_text()).toUpper();
}

QFrame* EventScreens::_event_row(const Map& event) {
    QFrame* panel = _panel();
    QStringList lines{
        event.text(u"name", tr("Event")),
        _friendly_datetime(event.text(u"starts_at")) + QStringLiteral(" • ") + shown_type(event)};
    // At most one place line is added, the name before the address. An event with neither key
    // gives a row of two lines: the name, then the date with the type.
    if (event.contains(u"location_name")) {
        lines << event.value(u"location_name").as_text();
    } else if (event.contains(u"address")) {
        lines << event.value(u"address").as_text();
    }
    auto* button = new WrapButton(lines.join(u'\n'));
    button->setProperty("flat_tone", "text");
    button->setFocusPolicy(Qt::NoFocus);
    // The event is captured by value, since the caller's reference need not live until the tap.
    // With the button as context, the connection ends when the button does.
    QObject::connect(button, &QPushButton::clicked, button, [this, event] { _open_event(event); });
    add(panel, button);
    return panel;
}

void EventScreens::_open_event(const Map& event) {
    data_.selected_event = event;
    app_.navigate(QStringLiteral("event_detail"));
}

void EventScreens::events_() {
    QWidget* page = _page();
    add(page, shell_._header(tr("PLAN THE NEXT ONE"), tr("Events"), true));
    // Signed out, the page ends here, before the create button, so no event can be started without
    // an account.
    if (app_.access_token.isEmpty()) {
        add(page,
            _empty(tr("Sign in required"), tr("Events are loaded from your Kelvaro account.")));
        shell_.show_page(scrolling(page));
        return;
    }
    add(page, _button(
                  tr("+  CREATE EVENT"),
                  [this] {
                      // EDIT on the detail opens the same event_form with an event selected, so an
                      // event viewed earlier must be cleared before navigating from here.
                      data_.selected_event = Map{};
                      app_.navigate(QStringLiteral("event_form"));
                  },
                  QStringLiteral("primary"), 48));
    if (data_.events.empty()) {
        add(page, _empty(tr("No upcoming events"),
                         tr("Public events and invitations will appear here.")));
    }
    for (const Value& entry : data_.events) {
        // An entry that is not a map yields a null pointer and gets no row.
        if (const Map* event = entry.map_ptr()) add(page, _event_row(*event));
    }
    shell_.show_page(scrolling(page));
}

void EventScreens::event_detail_() {
    const Map event = data_.selected_event;
    // The selection is empty once an event has been deleted. There is nothing to show then, so the
    // screen steps back instead of building a page of fallback texts.
    if (event.empty()) {
        app_.go_back();
        return;
    }
    QWidget* page = _page();
    add(page, shell_._header(tr("EVENT DETAILS"), event.text(u"name", tr("Event")), true));
    QString when = _friendly_datetime(event.text(u"starts_at"));
    // Without an end the card shows the start alone; with one it reads as start, "to", end.
    if (!event.value(u"ends_at").is_null()) {
        when += tr(" to ") + _friendly_datetime(event.value(u"ends_at").as_text());
    }
    add(page, _info_card(shown_type(event), when + u'\n' + event.value(u"location_name").as_text() +
                                                u'\n' + event.value(u"address").as_text()));
    QLabel* description = _label(event.text(u"description", tr("No description supplied.")),
                                 kFontNormal, COLORS.text);
    description->setWordWrap(true);
    add(page, description);
    // The count may come as a number or as text: 12.0 and "12" both give 12, while text that is no
    // whole number gives 0. %n needs an int to pick the plural form.
    const Value count = event.value(u"attendee_count");
    add(page,
        _info_card(tr("Organizer & attendance"),
                   event.text(u"organizer_name", tr("Kelvaro rider")) + QStringLiteral(" • ") +
                       tr("%n response(s)", nullptr,
                          count.is_number() ? int(count.to_real()) : count.as_text().toInt())));
    QWidget* actions = row();
    // The organizer gets EDIT and DELETE; everybody else gets the three answers instead.
    if (event.boolean(u"is_organizer")) {
        add(actions,
            _button(
                tr("EDIT"), [this] { app_.navigate(QStringLiteral("event_form")); },
                QStringLiteral("outline"), 44),
            1);
        add(actions,
            _button(
                tr("DELETE"), [this] { _confirm_delete_event(); }, QStringLiteral("danger_outline"),
                44),
            1);
    } else {
        // Compared letter for letter with the service's values below. If it matches none of them,
        // no button carries the tick and all three stay secondary.
        const QString mine = event.text(u"my_status");
        for (const char* status : {"GOING", "INTERESTED", "DECLINED"}) {
            const QString value = QString::fromLatin1(status);
            const bool chosen = value == mine;
            // One answer at a time: the three share a key.
            add(actions,
                _sending_button(
                    chosen ? QStringLiteral("✓ ") + value : value, QStringLiteral("rsvp_event"),
                    [this, value] { return _rsvp_event(value); },
                    chosen ? QStringLiteral("primary") : QStringLiteral("secondary"), 42),
                1);
        }
    }
    add(page, actions);
    shell_.show_page(scrolling(page));
}

// The status is taken by value because a coroutine outlives the call that starts it, and a
// reference could dangle after the wait.
QCoro::Task<> EventScreens::_rsvp_event(QString status) {
    QPointer<EventScreens> self(this);
    // Held from before the wait, so the answer is recorded on the event it was given for even if
    // the rider has opened another one meanwhile.
    Map event = data_.selected_event;
    const ApiResponse answer = co_await api_.rsvp_event(event.value(u"id").as_text(), status);
    if (!self) co_return;
    if (!answer.ok) {
        shell_._show_toast(tr("RSVP could not be saved"));
        co_return;
    }
    // The list's own entry when opened from a row: the list shows the answer too.
    event.insert(QStringLiteral("my_status"), status);
    shell_._show_toast(tr("RSVP saved"));
    // The tick and the highlighted button are set when the page is built, so the new answer shows
    // only after a redraw.
    shell_._render();
}

// The delete press does not close the sheet itself; _delete_selected_event does that as its first
// step.
void EventScreens::_confirm_delete_event() {
    shell_._show_action_sheet(
        tr("DELETE EVENT"), tr("This removes the event for everyone who can see it."),
        {{tr("DELETE EVENT"), sending_press(QStringLiteral("event_delete"),
                                            [this] { return _delete_selected_event(); })},
         {tr("CANCEL"), [this] { shell_._close_dialog(); }}});
}

QCoro::Task<> EventScreens::_delete_selected_event() {
    QPointer<EventScreens> self(this);
    shell_._close_dialog();
    // Read before the wait, because the selection may change while the request is on its way. The
    // same id then finds the entry to remove.
    const QString id = data_.selected_event.value(u"id").as_text();
    const ApiResponse answer = co_await api_.delete_event(id);
    if (!self) co_return;
    if (!answer.ok) {
        shell_._show_toast(tr("Event could not be deleted"));
        co_return;
    }
    List& events = data_.events;
    // Runs from the end so that a removal never shifts an entry still to be visited: taking out
    // index 2 leaves 1 and 0 where they were. The loop does not stop at the first match, so
    // duplicates of the id go too.
    for (qsizetype i = events.size() - 1; i >= 0; --i) {
        const Map* entry = events.at(i).map_ptr();
        if (entry && entry->value(u"id").as_text() == id) events.remove_at(i);
    }
    // Cleared before going back, so that nothing can open the deleted event from the selection.
    data_.selected_event = Map{};
    shell_._show_toast(tr("Event deleted"));
    app_.go_back();
}

}  // namespace kelvaro
