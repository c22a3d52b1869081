/*
 * Keeps each rider's vehicles in one table and serves them as JSON. A request enters through
 * route, which lists or creates on a one-segment path and otherwise loads the row by id and user
 * before it reads, changes or deletes it. Bodies go through read_vehicle, whose result counts only
 * once fields.ok() holds, and rows leave through vehicle. kVehicleFields drives the answers and
 * the SQL, so a new field needs a schema column, a place in that list, a branch in read_vehicle
 * and one more placeholder in the INSERT.
 */
#include "garage/vehicles.h"

#include "store/schema.h"

namespace kelvaro::dev {

// The index leads with user_id, so it serves both the listing and the repeat lookup by client_id.
// It is not UNIQUE because one rider may have many vehicles with an empty client_id;
// create_vehicle looks for repeats itself.
SchemaArea vehicles_schema() {
    return {"vehicles",
            {{1,
              {"CREATE TABLE vehicles ("
               " id TEXT PRIMARY KEY,"
               " user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
               " client_id TEXT NOT NULL DEFAULT '',"
               " year INTEGER NOT NULL DEFAULT 0,"
               " make TEXT NOT NULL DEFAULT '',"
               " model TEXT NOT NULL DEFAULT '',"
               " nickname TEXT NOT NULL DEFAULT '',"
               " vehicle_type TEXT NOT NULL DEFAULT 'UTV',"
               " mileage REAL NOT NULL DEFAULT 0,"
               " engine_hours REAL NOT NULL DEFAULT 0,"
               " modifications TEXT NOT NULL DEFAULT '',"
               " notes TEXT NOT NULL DEFAULT '',"
               " created_at TEXT NOT NULL)",
               "CREATE INDEX vehicles_by_user ON vehicles(user_id, client_id)"}}}};
}

namespace {

// The vehicle fields a rider edits, as columns and keys alike, in answer order.
const QStringList kVehicleFields = {"year",         "make",          "model",
                                    "nickname",     "vehicle_type",  "mileage",
                                    "engine_hours", "modifications", "notes"};

Map vehicle(const Row& row) {
    Map out{{"id", row.text("id")},
            {"user", row.text("user_id")},
            {"client_id", row.text("client_id")}};
    // The list mixes text and number columns, so these are copied with value() instead of being
    // read as text like the ids.
    for (const QString& key : kVehicleFields) out.insert(key, row.value(key));
    out.insert("created_at", row.text("created_at"));
    return out;
}

// The request form of a vehicle; `partial` for a PATCH, where absent keys stay as they are.
Map read_vehicle(FieldReader& fields, bool partial) {
    Map out;
    auto put_text = [&](const char* key, qsizetype max) {
        if (!partial || fields.has(key)) out.insert(key, fields.text(key, false, max).trimmed());
    };
    if (!partial || fields.has("year"))
        out.insert("year", fields.whole("year", 0, 2100).value_or(0));
    put_text("make", 100);
    put_text("model", 100);
    put_text("nickname", 100);
    if (!partial || fields.has("vehicle_type")) {
        QString type = fields.text("vehicle_type", false, 40, "UTV").trimmed().toUpper();
        // Trimming comes first so that outer spaces do not become underscores: " side by side "
        // ends as "SIDE_BY_SIDE". Blanks alone fall back to "UTV"; other words are kept without a
        // check against a list.
        type.replace(u' ', u'_');
        out.insert("vehicle_type", type.isEmpty() ? QStringLiteral("UTV") : type);
    }
    for (const char* key : {"mileage", "engine_hours"}) {
        if (!partial || fields.has(key)) {
            const double value = fields.number(key).value_or(0.0);
            if (value < 0) fields.fail(key, "Ensure this value is not negative.");
            out.insert(key, value);
        }
    }
    put_text("modifications", 2000);
    put_text("notes", 2000);
    return out;
}

}  // namespace

AreaAnswer Vehicles::route(Call& call) {
    const QStringList& s = call.segments;
    const QString& method = call.request.method;
    const QString user_id = call.user->text(u"id");
    if (s.size() == 1) {
        if (method == u"GET") {
            List out;
            for (const Row& row :
                 db_.all("SELECT * FROM vehicles WHERE user_id = ? ORDER BY rowid", {user_id}))
                out.append(vehicle(row));
            return list_response(out);
        }
        if (method == u"POST") return create_vehicle(call);
        return method_not_allowed(method);
    }
    if (s.size() != 2) return not_found();
    // Matching user_id as well makes another rider's vehicle answer 404 like an unknown id, and
    // lets the branches below work by id alone.
    const auto row =
        db_.one("SELECT * FROM vehicles WHERE id = ? AND user_id = ?", {s[1], user_id});
    if (!row) return not_found();
    if (method == u"GET") return json_response(200, vehicle(*row));
    if (method == u"PATCH") return update_vehicle(call, row->text("id"));
    if (method == u"DELETE") {
        db_.change("DELETE FROM vehicles WHERE id = ?", {row->text("id")});
        HttpResponse response;
        response.status = 204;
        return response;
    }
    return method_not_allowed(method);
}

HttpResponse Vehicles::create_vehicle(Call& call) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const QString client_id = fields.text("client_id", false, 100);
        const Map values = read_vehicle(fields, false);
        if (!fields.ok()) return fields.error_response();
        const QString user_id = call.user->text(u"id");
        // A repeat answers 200 with the stored vehicle and drops the new values: two POSTs with
        // client_id "a1" give 201, then 200 with the same id. An empty client_id skips the lookup,
        // or a rider's second vehicle without one would be taken for the first.
        if (!client_id.isEmpty()) {
            if (const auto known = db_.one(
                    "SELECT * FROM vehicles WHERE user_id = ? AND client_id = ? ORDER BY rowid",
                    {user_id, client_id})) {
                return json_response(200, vehicle(*known));
            }
        }
        const QString id = context_.new_id();
        QVariantList row{id, user_id, client_id};
        // The order must be that of the list, which also supplies the column names: 3 ids, 9
        // fields and created_at fill the 13 placeholders.
        for (const QString& key : kVehicleFields) row.append(to_sql(values.value(key)));
        row.append(context_.now());
        db_.change("INSERT INTO vehicles (id, user_id, client_id, " + kVehicleFields.join(", ") +
                       ", created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   row);
        const auto stored = db_.one("SELECT * FROM vehicles WHERE id = ?", {id});
        return json_response(201, stored ? vehicle(*stored) : Map{});
    });
}

HttpResponse Vehicles::update_vehicle(Call& call, const QString& vehicle_id) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        // The whole body is checked before the first UPDATE, so a bad value changes nothing.
        // client_id is not read and stays as created. A body with no known key runs no UPDATE and
        // answers the current row.
        const Map changes = read_vehicle(fields, true);
        if (!fields.ok()) return fields.error_response();
        // Column names come from the fixed list above, never from the request.
        for (const QString& key : kVehicleFields) {
            if (const Value* value = changes.find(key)) {
                db_.change("UPDATE vehicles SET " + key + " = ? WHERE id = ?",
                           {to_sql(*value), vehicle_id});
            }
        }
        const auto row = db_.one("SELECT * FROM vehicles WHERE id = ?", {vehicle_id});
        return json_response(200, row ? vehicle(*row) : Map{});
    });
}

}  // namespace kelvaro::dev
