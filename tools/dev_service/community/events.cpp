/*
 * Stores riders' events and their attendance answers, and decides who may see, change or join
 * them. A request for one event first loads its row through the visibility condition, and the
 * handlers then work on that row; the list uses the same condition. Creating and editing share one
 * function, which checks the fields before its first write and notifies guests only for a new
 * event. The replies that carry an event are built by one row-to-map function, from the asking
 * rider's point of view. Routing reads the call's user at once, so a signed-in rider must already
 * be attached.
 */
#include "community/events.h"

#include <QDateTime>

#include "store/schema.h"

namespace kelvaro::dev {

// A NULL group_id marks an event outside any group. Deleting a group takes its events along, and
// deleting a user takes the events they organize and their answers. The key on event_rsvps allows
// one answer per rider and event, which the upsert in answer relies on.
SchemaArea events_schema() {
    return {"events",
            {{1,
              {"CREATE TABLE events ("
               " id TEXT PRIMARY KEY,"
               " organizer_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
               " group_id TEXT REFERENCES groups(id) ON DELETE CASCADE,"
               " name TEXT NOT NULL DEFAULT '',"
               " event_type TEXT NOT NULL DEFAULT 'GROUP_RIDE',"
               " starts_at TEXT NOT NULL DEFAULT '',"
               " ends_at TEXT,"
               " latitude REAL NOT NULL DEFAULT 0,"
               " longitude REAL NOT NULL DEFAULT 0,"
               " location_name TEXT NOT NULL DEFAULT '',"
               " address TEXT NOT NULL DEFAULT '',"
               " description TEXT NOT NULL DEFAULT '',"
               " capacity INTEGER,"
               " is_public INTEGER NOT NULL DEFAULT 1,"
               " created_at TEXT NOT NULL)",
               "CREATE TABLE event_rsvps ("
               " event_id TEXT NOT NULL REFERENCES events(id) ON DELETE CASCADE,"
               " user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
               " status TEXT NOT NULL,"
               " PRIMARY KEY (event_id, user_id))"}}}};
}

namespace {

// GROUP_RIDE has to stay in this list: save_event falls back to it and then checks the result
// against the list.
const QStringList kEventTypes = {"GROUP_RIDE", "MEETUP", "CLEANUP", "RALLY", "TRAINING"};
// The three answers weigh differently: GOING uses up capacity, GOING and INTERESTED count as
// attendees, and DECLINED counts for neither.
const QStringList kAnswers = {"GOING", "INTERESTED", "DECLINED"};

// The accepted friends of the rider bound twice.
#define KELVARO_FRIENDS_OF                                                                 \
    "SELECT addressee_id FROM friendships WHERE status = 'ACCEPTED' AND requester_id = ? " \
    "UNION SELECT requester_id FROM friendships WHERE status = 'ACCEPTED' AND addressee_id = ?"

// Events this rider may see, as a condition on "events" with the rider's id bound four times.
// A group's event is for the group's joined members, and for everyone only when both the group
// and the event are public; its organizer sees it as a member, so removal ends that too. Any
// other event is its organizer's, everyone's when public, or else the organizer's friends'.
const QString kVisible = QStringLiteral(
    "(events.group_id IN (SELECT group_id FROM group_members WHERE user_id = ? AND status = "
    "'JOINED')"
    " OR (events.is_public = 1 AND (events.group_id IS NULL"
    " OR events.group_id IN (SELECT id FROM groups WHERE is_public = 1)))"
    " OR (events.group_id IS NULL AND (events.organizer_id = ?"
    " OR events.organizer_id IN (" KELVARO_FRIENDS_OF "))))");

// The length must match the placeholders in kVisible: one for the group membership, one for the
// organizer and two for the halves of the friends query.
QVariantList rider_four_times(const QString& me) {
    return {me, me, me, me};
}

// Only tests that the text parses; callers store the text itself, with the offset it was sent
// with.
bool is_date_time(const QString& text) {
    return QDateTime::fromString(text, Qt::ISODate).isValid();
}

}  // namespace

// Makes three lookups for each event, so a list of 20 events runs 60 queries besides its own.
// attendee_count takes in interested riders: 3 going, 2 interested and 1 declined give 5.
Map Events::event_for(const Row& row, const QString& me) {
    const QString id = row.text("id");
    const auto count = db_.one(
        "SELECT COUNT(*) AS n FROM event_rsvps WHERE event_id = ? AND status <> 'DECLINED'", {id});
    const auto mine =
        db_.one("SELECT status FROM event_rsvps WHERE event_id = ? AND user_id = ?", {id, me});
    const auto organizer =
        db_.one("SELECT display_name FROM users WHERE id = ?", {row.text("organizer_id")});
    // ends_at, capacity and group are read with value(), so a NULL column stays null in the reply.
    return Map{
        {"id", id},
        {"name", row.text("name")},
        {"event_type", row.text("event_type")},
        {"starts_at", row.text("starts_at")},
        {"ends_at", row.value("ends_at")},
        {"location", Map{{"latitude", row.real("latitude")}, {"longitude", row.real("longitude")}}},
        {"location_name", row.text("location_name")},
        {"address", row.text("address")},
        {"description", row.text("description")},
        {"capacity", row.value("capacity")},
        {"is_public", row.integer("is_public") != 0},
        {"group", row.value("group_id")},
        {"organizer_name", organizer ? organizer->text("display_name") : QString()},
        {"attendee_count", count ? count->integer("n") : 0},
        {"is_organizer", row.text("organizer_id") == me},
        {"my_status", mine ? mine->value("status") : Value()}};
}

AreaAnswer Events::route(Call& call) {
    const QStringList& s = call.segments;
    const QString& method = call.request.method;
    const QString me = call.user->text(u"id");
    if (s.size() == 1) {
        if (method == u"GET") return list_events(me);
        if (method == u"POST") return save_event(call, std::nullopt);
        return method_not_allowed(method);
    }
    // Visibility is part of the lookup, so a hidden event and a missing one get the same not-found
    // answer. The event id is bound first because its placeholder precedes the four in kVisible,
    // whose outer parentheses keep its ORs under this AND.
    const auto row = db_.one("SELECT * FROM events WHERE id = ? AND " + kVisible,
                             QVariantList{s[1]} + rider_four_times(me));
    if (!row) return not_found();
    if (s.size() == 2) return event(call, *row);
    if (s.size() == 3 && s[2] == u"rsvp") {
        if (call.request.method != u"POST") return method_not_allowed(call.request.method);
        return answer(call, *row);
    }
    return not_found();
}

// An event without a capacity is never full. Leaving out the rider's own answer lets someone
// already going confirm again: with capacity 10, nine others going leave room for this rider, ten
// do not.
bool Events::is_full(const Row& event, const QString& me) {
    if (event.value("capacity").is_null()) return false;
    const auto going = db_.one(
        "SELECT COUNT(*) AS n FROM event_rsvps WHERE event_id = ? AND status = 'GOING' "
        "AND user_id <> ?",
        {event.text("id"), me});
    return going && going->integer("n") >= event.integer("capacity");
}

// An id with no group behind it counts as not public.
bool Events::group_is_public(const QString& group_id) {
    const auto group = db_.one("SELECT is_public FROM groups WHERE id = ?", {group_id});
    return group && group->integer("is_public") != 0;
}

HttpResponse Events::list_events(const QString& me) {
    List out;
    // Starts are stored as sent, with their offsets; order by the moment itself.
    std::vector<std::pair<QDateTime, Map>> found;
    for (const Row& row : db_.all("SELECT * FROM events WHERE " + kVisible + " ORDER BY rowid",
                                  rider_four_times(me)))
        found.emplace_back(QDateTime::fromString(row.text("starts_at"), Qt::ISODate),
                           event_for(row, me));
    // Comparing moments puts 10:00+02:00 before 09:00Z, since it is 08:00Z, although the text
    // would sort the other way. Equal starts keep their rowid order because the sort is stable.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : found) out.append(entry.second);
    return list_response(out);
}

HttpResponse Events::event(Call& call, const Row& row) {
    const QString& method = call.request.method;
    const QString me = call.user->text(u"id");
    if (method == u"GET") return json_response(200, event_for(row, me));
    // Reading needs no more than the visibility check already made in route; an unsupported method
    // is refused before the organizer check.
    if (method != u"PATCH" && method != u"DELETE") return method_not_allowed(method);
    const QString group_id = row.text("group_id");
    // An organizer removed from the group has no say over its events any more.
    if (row.text("organizer_id") != me ||
        (!group_id.isEmpty() && !memberships_.of(group_id, me).joined()))
        return detail_response(403, "Only the organizer can change this event.");
    if (method == u"PATCH") return save_event(call, row);
    // The event's answers go with it through the cascade on event_rsvps.
    db_.change("DELETE FROM events WHERE id = ?", {row.text("id")});
    HttpResponse gone;
    gone.status = 204;
    return gone;
}

// The rider's attendance answer.
HttpResponse Events::answer(Call& call, const Row& row) {
    const QString me = call.user->text(u"id");
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const QString status = fields.text("status", true, 20);
        // Runs only while the field has passed its own checks, so a missing status is not reported
        // a second time as a wrong choice.
        if (fields.ok() && !kAnswers.contains(status))
            fields.fail("status", "Choose GOING, INTERESTED or DECLINED.");
        if (!fields.ok()) return fields.error_response();
        // Only GOING is held to the capacity; a rider can still be interested in a full event or
        // decline it.
        if (status == u"GOING" && is_full(row, me))
            return detail_response(409, "This event is full.");
        // A changed answer overwrites the earlier one, so moving from GOING to DECLINED frees a
        // place.
        db_.change(
            "INSERT INTO event_rsvps (event_id, user_id, status) VALUES (?, ?, ?) "
            "ON CONFLICT (event_id, user_id) DO UPDATE SET status = excluded.status",
            {row.text("id"), me, status});
        return json_response(200, Map{{"status", status}});
    });
}

// Without an existing row this creates an event organized by the caller. With one it edits that
// row, and event has by then confirmed that the caller is its organizer.
HttpResponse Events::save_event(Call& call, const std::optional<Row>& existing) {
    const QString me = call.user->text(u"id");
    const bool partial = existing.has_value();
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        // A new event reads every field, so required ones are enforced and defaults filled in; an
        // edit reads only the fields that were sent.
        const auto wanted = [&](const char* key) { return !partial || fields.has(key); };
        QVariantList values;
        QStringList columns;
        // Column and value are appended together because the statements below pair them by
        // position.
        const auto put = [&](const char* column, const QVariant& value) {
            columns << QString::fromLatin1(column);
            values << value;
        };
        if (wanted("name")) {
            const QString name = fields.text("name", true, 200).trimmed();
            // The length is taken after trimming, so "  ab  " counts as 2 characters and fails.
            if (name.size() < 3)
                fields.fail("name", "Ensure this field has at least 3 characters.");
            put("name", name);
        }
        if (wanted("event_type")) {
            const QString type = fields.text("event_type", false, 40, "GROUP_RIDE");
            if (!kEventTypes.contains(type))
                fields.fail("event_type", "Choose a known event type.");
            put("event_type", type);
        }
        if (wanted("starts_at")) {
            const QString starts = fields.text("starts_at", true, 40);
            if (!is_date_time(starts)) fields.fail("starts_at", "Enter a valid date and time.");
            put("starts_at", starts);
        }
        if (fields.has("ends_at") || !partial) {
            const QString ends = fields.text("ends_at", false, 40);
            if (!ends.isEmpty() && !is_date_time(ends))
                fields.fail("ends_at", "Enter a valid date and time.");
            // An empty end is stored as NULL, which is also how an edit removes an end set
            // earlier.
            put("ends_at", ends.isEmpty() ? QVariant() : QVariant(ends));
        }
        if (wanted("location")) {
            // One field fills two columns, so either both coordinates are written or neither is.
            if (const auto place = fields.location("location", !partial)) {
                put("latitude", place->real(u"latitude"));
                put("longitude", place->real(u"longitude"));
            }
        }
        for (const char* key : {"location_name", "address"}) {
            if (wanted(key)) put(key, fields.text(key, false, 300).trimmed());
        }
        if (wanted("description"))
            put("description", fields.text("description", false, 4000).trimmed());
        if (wanted("capacity")) {
            const Value capacity = fields.optional_number("capacity");
            // The range is tested on the number as sent, before the conversion to an integer below
            // drops a fraction: 0.5 is refused, and 12.9 would be stored as 12. A null capacity
            // skips the test and means no limit.
            if (capacity.is_number() && (capacity.to_real() < 1 || capacity.to_real() > 100000))
                fields.fail("capacity", "Ensure this value is at least 1.");
            put("capacity", capacity.is_null() ? QVariant() : QVariant(qint64(capacity.to_real())));
        }
        QString group_id;
        // The group is read before is_public because the default there depends on it. Sending an
        // empty group stores NULL and takes the event out of its group.
        if (wanted("group")) {
            group_id = fields.text("group", false, 100);
            put("group_id", group_id.isEmpty() ? QVariant() : QVariant(group_id));
        }
        if (wanted("is_public")) {
            // Unsaid, a private group's event stays within the group.
            const bool public_default = group_id.isEmpty() || group_is_public(group_id);
            put("is_public", fields.boolean("is_public").value_or(public_default) ? 1 : 0);
        }
        // Failures gather up to this point, so one reply can report several fields, and nothing
        // has been written yet.
        if (!fields.ok()) return fields.error_response();
        // Applies when the request names a group, for a new event as well as for a move into one.
        // An edit that leaves the group out skips it.
        if (!group_id.isEmpty() && !memberships_.of(group_id, me).can_post()) {
            return detail_response(403, "Only group leadership can plan group events.");
        }
        QString id;
        // An edit runs one UPDATE per sent field; if no known field was sent, the loop does
        // nothing and the event is returned unchanged.
        if (existing) {
            id = existing->text("id");
            // Column names come from the fixed list above, never from the request.
            for (qsizetype i = 0; i < columns.size(); ++i)
                db_.change("UPDATE events SET " + columns[i] + " = ? WHERE id = ?",
                           {values[i], id});
        } else {
            id = context_.new_id();
            // The three extra marks are for id, organizer_id and created_at. A new event puts 12
            // columns, which makes 15 marks, and the bound values must follow the same order.
            QStringList marks(columns.size() + 3, QStringLiteral("?"));
            db_.change("INSERT INTO events (id, organizer_id, created_at, " + columns.join(", ") +
                           ") VALUES (" + marks.join(", ") + ")",
                       QVariantList{id, me, context_.now()} + values);
            // Has to come after the insert, because the title is built from the name read back
            // from the table.
            notify_guests(id, group_id, me);
        }
        // Reading the row back lets the reply show what is stored, including columns an edit did
        // not touch.
        const auto row = db_.one("SELECT * FROM events WHERE id = ?", {id});
        return json_response(existing ? 200 : 201, row ? event_for(*row, me) : Map{});
    });
}

// A new event tells the group's members, or for a friends' event the organizer's friends.
void Events::notify_guests(const QString& event_id, const QString& group_id,
                           const QString& organizer) {
    const auto event = db_.one("SELECT name FROM events WHERE id = ?", {event_id});
    const QString title = QStringLiteral("New event: ") + (event ? event->text("name") : QString());
    // A friendship is stored once, with the organizer on either side, so both directions are
    // queried; UNION also removes duplicates, so a friend is told once. The group query leaves out
    // the organizer, who is a member too.
    const std::vector<Row> guests =
        group_id.isEmpty()
            ? db_.all(
                  "SELECT addressee_id AS user_id FROM friendships WHERE status = 'ACCEPTED' "
                  "AND requester_id = ? UNION SELECT requester_id FROM friendships WHERE "
                  "status = 'ACCEPTED' AND addressee_id = ?",
                  {organizer, organizer})
            : db_.all(
                  "SELECT user_id FROM group_members WHERE group_id = ? AND status = 'JOINED' "
                  "AND user_id <> ?",
                  {group_id, organizer});
    for (const Row& guest : guests)
        notifications_.add(guest.text("user_id"), "EVENT", title, "kelvaro://event/" + event_id);
}

}  // namespace kelvaro::dev
