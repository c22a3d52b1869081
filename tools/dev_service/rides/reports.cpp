/*
 * Stores trail condition reports in one table and answers the requests under the conditions path.
 * Reports::route lists them or hands a POST to create_condition, which checks the fields, inserts
 * a row and reads it back. Both answers are built by report(), so a new report and a listed one
 * have the same shape.
 */
#include "rides/reports.h"

#include "store/schema.h"

namespace kelvaro::dev {

SchemaArea reports_schema() {
    return {"reports",
            {{1,
              {"CREATE TABLE condition_reports ("
               " id TEXT PRIMARY KEY,"
               " user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
               " reporter_name TEXT NOT NULL,"
               " longitude REAL NOT NULL,"
               " latitude REAL NOT NULL,"
               " kind TEXT NOT NULL,"
               " description TEXT NOT NULL,"
               " severity INTEGER NOT NULL,"
               " reported_at TEXT NOT NULL)"}}}};
}

namespace {

// The table and the JSON differ in names and shape: user_id goes out as user, reported_at as
// created_at, and the two coordinate columns as one nested location.
Map report(const Row& row) {
    return Map{
        {"id", row.text("id")},
        {"user", row.text("user_id")},
        {"reporter_name", row.text("reporter_name")},
        {"location", Map{{"longitude", row.real("longitude")}, {"latitude", row.real("latitude")}}},
        {"kind", row.text("kind")},
        {"description", row.text("description")},
        {"severity", row.integer("severity")},
        {"created_at", row.text("reported_at")}};
}

}  // namespace

AreaAnswer Reports::route(Call& call) {
    if (call.segments.size() != 1) return not_found();
    const QString& method = call.request.method;
    if (method == u"POST") return create_condition(call);
    if (method != u"GET") return method_not_allowed(method);
    List out;
    for (const Row& row : db_.all("SELECT * FROM condition_reports ORDER BY rowid")) {
        out.append(report(row));
    }
    return list_response(out);
}

HttpResponse Reports::create_condition(Call& call) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const auto location = fields.location("location", true);
        const QString kind = fields.text("kind", false, 40, "OTHER");
        const QString description = fields.text("description", false, 2000);
        const qint64 severity = fields.whole("severity", 1, 5).value_or(1);
        // The calls above gather their errors in fields, so this check has to come before location
        // is dereferenced: it may be empty when the field failed.
        if (!fields.ok()) return fields.error_response();
        const QString id = context_.new_id();
        // The reporter's name is copied into the row, so a later change of display_name leaves
        // older reports as they were.
        db_.change(
            "INSERT INTO condition_reports (id, user_id, reporter_name, longitude, "
            "latitude, kind, description, severity, reported_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {id, call.user->text(u"id"), call.user->text(u"display_name"),
             location->real(u"longitude"), location->real(u"latitude"), kind, description, severity,
             context_.now()});
        const auto row = db_.one("SELECT * FROM condition_reports WHERE id = ?", {id});
        return json_response(201, row ? report(*row) : Map{});
    });
}

}  // namespace kelvaro::dev
