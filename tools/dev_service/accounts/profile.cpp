// The rider's own profile and privacy.
#include "accounts/profile.h"

#include "accounts/accounts.h"
#include "core/json.h"

namespace kelvaro::dev {

namespace {

// The accepted values of equipment_visibility, matched exactly and in upper case. The column has
// no CHECK of its own, so this list is what keeps other texts out of it. It must keep "FRIENDS",
// the column's default.
const QStringList kVisibility = {"NOBODY", "FRIENDS", "GROUPS", "FRIENDS_GROUPS", "PUBLIC"};
// The profile fields a rider edits, as columns and keys alike.
const QStringList kProfileTexts = {"display_name", "bio", "coarse_location", "phone",
                                   "emergency_contact"};

}  // namespace

// Both paths work on the account in call.user, which must be set; no id is taken from the request,
// so a rider reaches no other account here.
AreaAnswer Profile::route(Call& call) {
    const QStringList& s = call.segments;
    const QString& method = call.request.method;
    if (s.size() == 1) {
        // The profile was already read when the call was signed in, so no second query is needed.
        if (method == u"GET") return json_response(200, *call.user);
        if (method == u"PATCH") return update_profile(call);
        return method_not_allowed(method);
    }
    if (s.size() == 2 && s[1] == u"privacy") {
        if (method == u"GET") {
            const auto row = db_.one("SELECT equipment_visibility FROM users WHERE id = ?",
                                     {call.user->text(u"id")});
            // Falls back to the column's default if the account's row is gone.
            return json_response(
                200, Map{{"equipment_visibility",
                          row ? row->text("equipment_visibility") : QStringLiteral("FRIENDS")}});
        }
        if (method == u"PATCH") return update_privacy(call);
        return method_not_allowed(method);
    }
    return not_found();
}

// Works in two halves: first all fields and the photo are checked and collected, then the changes
// are written. A refused field or picture thus leaves the whole profile as it was.
HttpResponse Profile::update_profile(Call& call) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        std::vector<std::pair<QString, QVariant>> changes;
        for (const QString& key : kProfileTexts) {
            // A key that is absent leaves its column alone, while one sent as an empty text clears
            // it. Blanks at the ends are cut before storing.
            if (fields.has(key)) changes.emplace_back(key, fields.text(key, false, 500).trimmed());
        }
        if (auto styles = fields.texts("riding_styles")) {
            List list;
            for (const QString& style : *styles) list.append(style);
            // Stored as JSON text, the form public_profile() parses back into a list. An empty
            // list is stored too and clears the styles.
            changes.emplace_back("riding_styles", QString::fromUtf8(to_json(list)));
        }
        std::optional<ProfilePhoto> photo;
        if (fields.has("avatar_base64")) {
            // The body's own limit bounds it; the picture's limit is checked once decoded.
            const QString avatar = fields.text("avatar_base64", false, 16 * 1024 * 1024);
            // Checked here as well as below, so a picture is not decoded for a request that is
            // already refused.
            if (!fields.ok()) return fields.error_response();
            auto checked = read_profile_photo(avatar);
            if (auto* refused = std::get_if<HttpResponse>(&checked)) return *refused;
            photo = std::get<ProfilePhoto>(std::move(checked));
        }
        if (!fields.ok()) return fields.error_response();
        const QString id = call.user->text(u"id");
        // Column names come from the fixed lists above, never from the request.
        for (const auto& [column, value] : changes) {
            // The column name is joined into the SQL because a placeholder can stand for a value
            // but not for a name. The value itself stays bound.
            db_.change("UPDATE users SET " + column + " = ? WHERE id = ?", {value, id});
        }
        if (photo) photos_.store(id, *photo);
        // Read after the photo is stored, since store() writes the new address into the avatar
        // column.
        const auto row = db_.one("SELECT * FROM users WHERE id = ?", {id});
        return json_response(200, row ? public_profile(*row) : Map{});
    });
}

// Answers with the value just written, in the same shape as the GET.
HttpResponse Profile::update_privacy(Call& call) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const QString visibility = fields.text("equipment_visibility", true, 40);
        if (fields.ok() && !kVisibility.contains(visibility)) {
            fields.fail("equipment_visibility",
                        QStringLiteral("\"%1\" is not a valid choice.").arg(visibility));
        }
        if (!fields.ok()) return fields.error_response();
        db_.change("UPDATE users SET equipment_visibility = ? WHERE id = ?",
                   {visibility, call.user->text(u"id")});
        return json_response(200, Map{{"equipment_visibility", visibility}});
    });
}

}  // namespace kelvaro::dev
