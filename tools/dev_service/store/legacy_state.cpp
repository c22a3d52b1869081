/*
 * Copies a saved state, held as nested maps and lists, into the database's tables with one INSERT
 * per entry. import_legacy_state makes a single Importer and hands it to a function for each area;
 * these turn a map's fields into bound values, and the Importer builds the statement, runs it and
 * counts what did not go in. Users go first because rows that belong to an account are inserted
 * only once its row exists, and a ride goes before its points and marks for the same reason.
 * Nothing here begins or commits a transaction; that stays with the caller.
 */
#include "store/legacy_state.h"

#include "core/json.h"

namespace kelvaro::dev {

namespace {

// A number, or SQL null for anything else (a NOT NULL column then leaves the row out).
QVariant number(const Value& value) {
    return value.is_number() ? to_sql(value) : QVariant();
}

// Keys and names must not be blank; null leaves the row out.
QVariant required(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

class Importer {
public:
    explicit Importer(Database& db) : db_(db) {}

    // INSERT OR IGNORE leaves out rows that break a constraint; the guard leaves out rows whose
    // owner is missing, which a foreign key would otherwise turn into a failed transaction.
    void insert(const QString& table, const QStringList& columns, QVariantList values,
                const QString& guard = {}, const QVariant& owner = {}) {
        // With two columns and a guard on users this gives INSERT OR IGNORE INTO t (a, b) SELECT
        // ?, ? WHERE EXISTS (SELECT 1 FROM users WHERE id = ?). SELECT stands in for VALUES, which
        // cannot take a WHERE. Table and column names are joined into the text, so they must be
        // constants, never text from the state.
        QString sql = "INSERT OR IGNORE INTO " + table + " (" + columns.join(", ") + ") SELECT " +
                      QStringList(columns.size(), QStringLiteral("?")).join(", ");
        if (!guard.isEmpty()) {
            sql += " WHERE EXISTS (" + guard + ")";
            // The guard's placeholder is the last in the text, so its value must come last too;
            // values is a copy, so the caller's list is untouched.
            values.append(owner);
        }
        // 0 (ignored, or stopped by the guard) and -1 (the statement failed) both count as one
        // entry left out, but -1 also means the transaction has failed.
        if (db_.change(sql, values) != 1) ++skipped_;
    }
    void skip() { ++skipped_; }
    int skipped() const { return skipped_; }

private:
    Database& db_;
    int skipped_ = 0;
};

const QString kUserExists = QStringLiteral("SELECT 1 FROM users WHERE id = ?");
const QString kRideExists = QStringLiteral("SELECT 1 FROM rides WHERE id = ?");

// Each collection as a list of maps; anything else in it is counted and dropped.
List maps_in(const Map& state, const char* key, Importer& importer) {
    List out;
    for (const Value& item : state.list(QString::fromLatin1(key))) {
        if (item.is_map()) {
            out.append(item);
        } else {
            importer.skip();
        }
    }
    return out;
}

void import_users(const Map& state, Importer& in) {
    // Visibility is kept apart from the user, in a map keyed by user id, so it is looked up by id
    // below, with FRIENDS as the fallback.
    const Map privacy = state.map(u"privacy");
    for (const Value& item : maps_in(state, "users", in)) {
        const Map user = item.to_map();
        const Map password = user.map(u"password");
        const QString id = user.text(u"id");
        const List styles = user.list(u"riding_styles");
        in.insert(
            "users",
            {"id", "username", "email", "display_name", "coarse_location", "bio", "phone",
             "emergency_contact", "riding_styles", "plan", "date_joined", "equipment_visibility",
             "password_algorithm", "password_iterations", "password_salt", "password_hash"},
            {required(id), required(user.text(u"username")), user.text(u"email"),
             user.text(u"display_name"), user.text(u"coarse_location"), user.text(u"bio"),
             user.text(u"phone"), user.text(u"emergency_contact"),
             QString::fromUtf8(to_json(styles)), user.text(u"plan", "FREE"),
             user.text(u"date_joined"), privacy.map(id).text(u"equipment_visibility", "FRIENDS"),
             password.text(u"algorithm"), password.integer(u"iterations"), password.text(u"salt"),
             password.text(u"hash")});
    }
    // Must follow the loop over users, since each token's guard looks for its user's row. The
    // map's key is the digest; the value holds the rest.
    const Map tokens = state.map(u"tokens");
    for (const auto& [digest, value] : tokens) {
        const Map token = value.to_map();
        in.insert("tokens", {"digest", "user_id", "kind", "expires_ms"},
                  {required(digest), token.text(u"user"), token.text(u"kind"),
                   number(token.value(u"expires_ms"))},
                  kUserExists, token.text(u"user"));
    }
}

void import_notifications(const Map& state, Importer& in) {
    for (const Value& item : maps_in(state, "notifications", in)) {
        const Map n = item.to_map();
        // read_at goes through to_sql rather than text(), so a null in the state stays null in the
        // column.
        in.insert("notifications",
                  {"id", "user_id", "kind", "title", "body", "created_at", "read_at"},
                  {required(n.text(u"id")), n.text(u"user"), n.text(u"kind"), n.text(u"title"),
                   n.text(u"body"), n.text(u"created_at"), to_sql(n.value(u"read_at"))},
                  kUserExists, n.text(u"user"));
    }
}

// Sets point_count only after the loop, by counting the rows that went in: a ride with 5 points of
// which 2 were left out gets 3, and one without points gets 0. The update does not affect the
// skipped count.
void import_rides(const Map& state, Importer& in, Database& db) {
    for (const Value& item : maps_in(state, "rides", in)) {
        const Map ride = item.to_map();
        const QString id = ride.text(u"id");
        const Map start = ride.map(u"start_location");
        in.insert(
            "rides",
            {"id", "user_id", "name", "status", "started_at", "finished_at", "start_longitude",
             "start_latitude", "distance_m", "duration_s", "max_speed_mps", "elevation_gain_m"},
            {required(id), ride.text(u"user"), ride.text(u"name"),
             ride.text(u"status", "RECORDING"), ride.text(u"started_at"),
             to_sql(ride.value(u"finished_at")), number(start.value(u"longitude")),
             number(start.value(u"latitude")), ride.integer(u"distance_m"),
             ride.integer(u"duration_s"), ride.real(u"max_speed_mps"),
             ride.real(u"elevation_gain_m")},
            kUserExists, ride.text(u"user"));
        // If the ride was left out and no other has its id, its points and marks fail the guard
        // too and each is counted: 3 points and 1 mark make 5 with the ride itself.
        for (const Value& value : ride.list(u"points")) {
            const Map p = value.to_map();
            const Map at = p.map(u"location");
            in.insert("ride_points",
                      {"ride_id", "client_id", "longitude", "latitude", "recorded_at", "altitude_m",
                       "speed_mps", "accuracy_m"},
                      {id, required(p.text(u"client_id")), number(at.value(u"longitude")),
                       number(at.value(u"latitude")), p.text(u"recorded_at"),
                       number(p.value(u"altitude_m")), number(p.value(u"speed_mps")),
                       number(p.value(u"accuracy_m"))},
                      kRideExists, id);
        }
        for (const Value& value : ride.list(u"waypoints")) {
            const Map m = value.to_map();
            const Map at = m.map(u"location");
            in.insert("ride_marks",
                      {"id", "ride_id", "client_id", "longitude", "latitude", "kind", "description",
                       "severity"},
                      {required(m.text(u"id")), id, required(m.text(u"client_id")),
                       number(at.value(u"longitude")), number(at.value(u"latitude")),
                       m.text(u"kind", "OTHER"), m.text(u"description"), m.integer(u"severity", 1)},
                      kRideExists, id);
        }
    }
    // Counted from what arrived, whatever the file claimed.
    db.change(
        "UPDATE rides SET point_count = "
        "(SELECT COUNT(*) FROM ride_points WHERE ride_points.ride_id = rides.id)");
}

void import_vehicles(const Map& state, Importer& in) {
    for (const Value& item : maps_in(state, "vehicles", in)) {
        const Map v = item.to_map();
        in.insert(
            "vehicles",
            {"id", "user_id", "client_id", "year", "make", "model", "nickname", "vehicle_type",
             "mileage", "engine_hours", "modifications", "notes", "created_at"},
            {required(v.text(u"id")), v.text(u"user"), v.text(u"client_id"), v.integer(u"year"),
             v.text(u"make"), v.text(u"model"), v.text(u"nickname"), v.text(u"vehicle_type", "UTV"),
             v.real(u"mileage"), v.real(u"engine_hours"), v.text(u"modifications"),
             v.text(u"notes"), v.text(u"created_at")},
            kUserExists, v.text(u"user"));
    }
}

void import_reports(const Map& state, Importer& in) {
    for (const Value& item : maps_in(state, "conditions", in)) {
        const Map r = item.to_map();
        const Map at = r.map(u"location");
        // Coordinates that are not numbers become null rather than 0, so a damaged report is not
        // placed at longitude 0, latitude 0.
        in.insert("condition_reports",
                  {"id", "user_id", "reporter_name", "longitude", "latitude", "kind", "description",
                   "severity", "reported_at"},
                  {required(r.text(u"id")), r.text(u"user"), r.text(u"reporter_name"),
                   number(at.value(u"longitude")), number(at.value(u"latitude")),
                   r.text(u"kind", "OTHER"), r.text(u"description"), r.integer(u"severity", 1),
                   r.text(u"reported_at")},
                  kUserExists, r.text(u"user"));
    }
}

void import_saved_trails(const Map& state, Importer& in) {
    // The map runs from user id to a list of trail ids and is flattened to one row per pair: 3
    // trails give 3 guarded inserts.
    for (const auto& [user_id, trails] : state.map(u"saved_trails")) {
        for (const Value& trail : trails.to_list()) {
            in.insert("saved_trails", {"user_id", "trail_id"}, {user_id, required(trail.as_text())},
                      kUserExists, user_id);
        }
    }
}

}  // namespace

// The count alone does not tell a left-out row from a failed statement; the caller learns of the
// latter from failed() or commit().
int import_legacy_state(Database& db, const Map& state) {
    Importer in(db);
    import_users(state, in);
    import_notifications(state, in);
    import_rides(state, in, db);
    import_vehicles(state, in);
    import_reports(state, in);
    import_saved_trails(state, in);
    return in.skipped();
}

}  // namespace kelvaro::dev
