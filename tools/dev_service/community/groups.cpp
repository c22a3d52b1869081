/*
 * Creates groups and moves riders through membership: a row in group_members carries a role and a
 * status, and the caller's own row decides what they may do. Routing handles joining before the
 * visibility check and the other requests on a single group after it, so those handlers can take
 * the group as one the caller may see. Joining yields JOINED or PENDING, leadership turns PENDING
 * into JOINED or DECLINED, leaving deletes the row, and DECLINED rows stay to block a return.
 * Leaving or being removed also deletes the invitations that rider made in the group.
 */
#include "community/groups.h"

#include "store/schema.h"

namespace kelvaro::dev {

// UNIQUE (group_id, user_id) gives a rider one row per group, so a DECLINED row cannot sit beside
// a fresh JOINED one. The group_members id is the member id used in paths, separate from the user
// id. Invitations store their expiry in milliseconds for comparison with the clock, while
// created_at is text.
SchemaArea groups_schema() {
    return {"groups",
            {{1,
              {"CREATE TABLE groups ("
               " id TEXT PRIMARY KEY,"
               " name TEXT NOT NULL DEFAULT '',"
               " description TEXT NOT NULL DEFAULT '',"
               " is_public INTEGER NOT NULL DEFAULT 0,"
               " created_at TEXT NOT NULL)",
               "CREATE TABLE group_members ("
               " id TEXT PRIMARY KEY,"
               " group_id TEXT NOT NULL REFERENCES groups(id) ON DELETE CASCADE,"
               " user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
               " role TEXT NOT NULL DEFAULT 'MEMBER',"
               " status TEXT NOT NULL DEFAULT 'JOINED',"
               " created_at TEXT NOT NULL,"
               " UNIQUE (group_id, user_id))",
               "CREATE TABLE group_posts ("
               " id TEXT PRIMARY KEY,"
               " group_id TEXT NOT NULL REFERENCES groups(id) ON DELETE CASCADE,"
               " user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
               " body TEXT NOT NULL DEFAULT '',"
               " created_at TEXT NOT NULL)",
               "CREATE TABLE group_messages ("
               " id TEXT PRIMARY KEY,"
               " group_id TEXT NOT NULL REFERENCES groups(id) ON DELETE CASCADE,"
               " user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
               " body TEXT NOT NULL DEFAULT '',"
               " created_at TEXT NOT NULL)",
               "CREATE TABLE group_invites ("
               " token TEXT PRIMARY KEY,"
               " group_id TEXT NOT NULL REFERENCES groups(id) ON DELETE CASCADE,"
               " created_by TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
               " expires_ms INTEGER NOT NULL,"
               " max_uses INTEGER NOT NULL,"
               " uses INTEGER NOT NULL DEFAULT 0,"
               " created_at TEXT NOT NULL)"}}}};
}

AreaAnswer Groups::route(Call& call) {
    const QStringList& s = call.segments;
    const QString& method = call.request.method;
    const QString me = call.user->text(u"id");
    if (s.size() == 1) {
        if (method == u"GET") return list_groups(me);
        if (method == u"POST") return create_group(call);
        return method_not_allowed(method);
    }
    // Anyone may ask to join a private group they were given the id of; the request waits for
    // its leadership.
    if (s.size() == 3 && s[2] == u"join") {
        if (method != u"POST") return method_not_allowed(method);
        const auto group = db_.one("SELECT * FROM groups WHERE id = ?", {s[1]});
        if (!group) return not_found();
        return join_group(*group, me);
    }
    // From here on a group the caller may not see answers 404, the same as one that does not
    // exist.
    const auto group = memberships_.visible_group(s[1], me);
    if (!group) return not_found();
    const QString id = group->text("id");
    if (s.size() == 2) {
        if (method == u"GET") return json_response(200, memberships_.group_for(*group, me));
        if (method == u"DELETE") return delete_group(id, me);
        return method_not_allowed(method);
    }
    const QString action = s[2];
    if (s.size() == 3 && action == u"leave") {
        if (method != u"POST") return method_not_allowed(method);
        return leave_group(id, me);
    }
    if (s.size() == 3 && action == u"members") {
        if (method != u"GET") return method_not_allowed(method);
        return members(id, me);
    }
    // The path is groups, group id, members, member id, manage: five segments, with s[3] a
    // group_members id and not a user id.
    if (s.size() == 5 && action == u"members" && s[4] == u"manage") {
        if (method != u"POST") return method_not_allowed(method);
        return manage_member(call, id, s[3]);
    }
    if (s.size() == 3 && action == u"invite") {
        if (method != u"POST") return method_not_allowed(method);
        return invites_.create(call, *group);
    }
    return not_found();
}

HttpResponse Groups::list_groups(const QString& me) {
    List out;
    // PENDING riders see a private group they asked to join, DECLINED ones do not. The subquery
    // lists a public group once even for its members, and rowid settles the order of groups with
    // equal created_at.
    for (const Row& row :
         db_.all("SELECT * FROM groups WHERE is_public = 1 OR id IN (SELECT group_id FROM "
                 "group_members WHERE user_id = ? AND status IN ('JOINED', 'PENDING')) "
                 "ORDER BY created_at DESC, rowid DESC",
                 {me}))
        out.append(memberships_.group_for(row, me));
    return list_response(out);
}

// Tries the cheap answers before the database. For a PENDING member, GROUPS ends in false and
// FRIENDS_GROUPS goes on to the friendship query; for a JOINED one both are true at once. NOBODY
// and unknown values are refused without a query. The row must bring uid, status and
// equipment_visibility, as the query in members() does.
bool Groups::shares_equipment(const Row& member, const QString& viewer) {
    const QString visibility = member.text("equipment_visibility");
    if (visibility == u"PUBLIC") return true;
    // Only joined members see the list, so a joined member shares with every viewer of it.
    const bool in_group = member.text("status") == u"JOINED";
    if (in_group && (visibility == u"GROUPS" || visibility == u"FRIENDS_GROUPS")) return true;
    if (visibility != u"FRIENDS" && visibility != u"FRIENDS_GROUPS") return false;
    // A friendship is one row with either rider as requester, so both directions are tried; a
    // pending request does not count.
    return db_
        .one(
            "SELECT id FROM friendships WHERE status = 'ACCEPTED' AND ((requester_id = ? AND "
            "addressee_id = ?) OR (requester_id = ? AND addressee_id = ?))",
            {member.text("uid"), viewer, viewer, member.text("uid")})
        .has_value();
}

List Groups::vehicles_of(const QString& user_id) {
    List out;
    for (const Row& row : db_.all("SELECT year, make, model, nickname, vehicle_type FROM vehicles "
                                  "WHERE user_id = ? ORDER BY rowid",
                                  {user_id})) {
        out.append(Map{{"year", row.integer("year")},
                       {"make", row.text("make")},
                       {"model", row.text("model")},
                       {"nickname", row.text("nickname")},
                       {"vehicle_type", row.text("vehicle_type")}});
    }
    return out;
}

HttpResponse Groups::members(const QString& id, const QString& me) {
    const Membership mine = memberships_.of(id, me);
    if (!mine.joined()) return forbidden("Only members can see the crew.");
    List out;
    // The user id needs the alias uid because group_members.* already has a column called id.
    for (const Row& row :
         db_.all("SELECT group_members.*, users.display_name, users.id AS uid, "
                 "users.equipment_visibility FROM group_members "
                 "JOIN users ON users.id = group_members.user_id WHERE group_id = ? "
                 "ORDER BY group_members.rowid",
                 {id})) {
        // Requests and removals are leadership's business.
        if (row.text("status") != u"JOINED" && !mine.can_manage()) continue;
        // Sent along with the list, so that a rider who shares but has no vehicles can be told
        // from one who does not share.
        const bool shared = shares_equipment(row, me);
        out.append(Map{{"id", row.text("id")},
                       {"display_name", row.text("display_name")},
                       {"role", row.text("role")},
                       {"status", row.text("status")},
                       {"equipment_shared", shared},
                       {"vehicles", shared ? vehicles_of(row.text("uid")) : List{}},
                       {"is_self", row.text("uid") == me}});
    }
    return list_response(out);
}

HttpResponse Groups::create_group(Call& call) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const QString name = fields.text("name", true, 100).trimmed();
        const QString description = fields.text("description", false, 2000).trimmed();
        const bool is_public = fields.boolean("is_public").value_or(false);
        // The length counts after trimming: two spaces, "ab" and another space make five
        // characters but are refused as two.
        if (fields.ok() && name.size() < 3)
            fields.fail("name", "Ensure this field has at least 3 characters.");
        if (!fields.ok()) return fields.error_response();
        const QString id = context_.new_id();
        const QString me = call.user->text(u"id");
        const QString now = context_.now();
        db_.change(
            "INSERT INTO groups (id, name, description, is_public, created_at) "
            "VALUES (?, ?, ?, ?, ?)",
            {id, name, description, is_public ? 1 : 0, now});
        // Without this OWNER row nobody could manage or delete the group, and nobody could be made
        // owner later, since handing over needs an owner.
        db_.change(
            "INSERT INTO group_members (id, group_id, user_id, role, status, created_at) "
            "VALUES (?, ?, ?, 'OWNER', 'JOINED', ?)",
            {context_.new_id(), id, me, now});
        const auto row = db_.one("SELECT * FROM groups WHERE id = ?", {id});
        return json_response(201, row ? memberships_.group_for(*row, me) : Map{});
    });
}

HttpResponse Groups::join_group(const Row& group, const QString& me) {
    const QString id = group.text("id");
    const Membership mine = memberships_.of(id, me);
    // Asking again changes nothing and reports the present status, so a repeated request is not an
    // error.
    if (mine.joined() || mine.status == u"PENDING") {
        return json_response(200, Map{{"status", mine.status}});
    }
    // Removed or turned away: only the group's leadership lets them back in.
    if (mine.status == u"DECLINED") return forbidden("You were removed from this group.");
    // A public group takes anyone; a private one takes requests for leadership to approve.
    const QString status =
        group.integer("is_public") != 0 ? QStringLiteral("JOINED") : QStringLiteral("PENDING");
    memberships_.set(id, me, mine, status);
    return json_response(200, Map{{"status", status}});
}

HttpResponse Groups::leave_group(const QString& group_id, const QString& me) {
    const Membership mine = memberships_.of(group_id, me);
    // A removed rider stays on record as removed, so leaving cannot wipe that out.
    if (mine.status != u"JOINED" && mine.status != u"PENDING")
        return detail_response(409, "You are not a member of this group.");
    if (mine.role == u"OWNER")
        return detail_response(409, "Hand the group to another member or delete it first.");
    // Deleting the row, rather than marking it, means the rider may join or ask again later like a
    // newcomer.
    db_.change("DELETE FROM group_members WHERE id = ?", {mine.id});
    // Invites::usable() tests the creator's rights at the time of use, so links left behind would
    // work again if this rider returned to leadership.
    db_.change("DELETE FROM group_invites WHERE group_id = ? AND created_by = ?", {group_id, me});
    return json_response(200, Map{{"status", "NONE"}});
}

HttpResponse Groups::delete_group(const QString& group_id, const QString& me) {
    const Membership mine = memberships_.of(group_id, me);
    if (!mine.joined() || mine.role != u"OWNER")
        return forbidden("Only the owner deletes a group.");
    // Members, feed, chat, invitations and the group's events go with it (ON DELETE CASCADE).
    db_.change("DELETE FROM groups WHERE id = ?", {group_id});
    HttpResponse response;
    response.status = 204;
    return response;
}

HttpResponse Groups::manage_member(Call& call, const QString& group_id, const QString& member_id) {
    const QString me = call.user->text(u"id");
    const Membership mine = memberships_.of(group_id, me);
    if (!mine.can_manage()) return forbidden("Only owners and admins manage members.");
    // Matching group_id too keeps a manager of one group from reaching a member of another by id.
    const auto target =
        db_.one("SELECT * FROM group_members WHERE id = ? AND group_id = ?", {member_id, group_id});
    if (!target) return not_found();
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const QString role = fields.text("role", false, 20);
        const QString status = fields.text("status", false, 20);
        // An empty role or status means no change to it, and at least one of them must be sent.
        if (!role.isEmpty() &&
            !QStringList{"OWNER", "ADMIN", "BACKUP_ADMIN", "MEMBER"}.contains(role))
            fields.fail("role", "Choose OWNER, ADMIN, BACKUP_ADMIN or MEMBER.");
        if (!status.isEmpty() && !QStringList{"JOINED", "DECLINED"}.contains(status))
            fields.fail("status", "Choose JOINED or DECLINED.");
        if (fields.ok() && role.isEmpty() && status.isEmpty())
            fields.fail("role", "Send a role or a status.");
        if (!fields.ok()) return fields.error_response();
        // An owner acting on their own row stops here too: that role moves only through
        // hand_over().
        if (target->text("role") == u"OWNER") return forbidden("The owner cannot be changed.");
        if (target->text("user_id") == me) return forbidden("Ask another leader to change you.");
        // Admins are appointed and removed by the owner alone.
        const bool touches_admin = target->text("role") == u"ADMIN" || role == u"ADMIN";
        if (touches_admin && mine.role != u"OWNER")
            return forbidden("Only the owner appoints admins.");
        // Must come before the plain role update, which would leave the group with two owners.
        if (role == u"OWNER") return hand_over(mine, *target, status);
        if (!role.isEmpty()) {
            // The stored status counts, so sending role BACKUP_ADMIN with status JOINED for a
            // PENDING rider is refused; approval and promotion take two requests.
            if (target->text("status") != u"JOINED") return forbidden("Approve the member first.");
            db_.change("UPDATE group_members SET role = ? WHERE id = ?", {role, member_id});
        }
        // Runs after the role update, so a request with both role BACKUP_ADMIN and status DECLINED
        // ends as MEMBER and DECLINED. Turning away a PENDING rider takes this branch too, and
        // join_group() then refuses them if they ask again.
        if (status == u"DECLINED") {
            // Removal takes the member's rights with it, and the invitations they made: a link
            // of theirs must not bring them, or anyone, back in.
            db_.change("UPDATE group_members SET status = 'DECLINED', role = 'MEMBER' WHERE id = ?",
                       {member_id});
            db_.change("DELETE FROM group_invites WHERE group_id = ? AND created_by = ?",
                       {group_id, target->text("user_id")});
        } else if (!status.isEmpty()) {
            // JOINED is the one value left: it approves a PENDING rider or readmits a DECLINED
            // one, who returns as MEMBER since removal reset the role.
            db_.change("UPDATE group_members SET status = ? WHERE id = ?", {status, member_id});
        }
        const auto row = db_.one("SELECT * FROM group_members WHERE id = ?", {member_id});
        return json_response(200, Map{{"id", member_id},
                                      {"role", row ? row->text("role") : QString()},
                                      {"status", row ? row->text("status") : QString()}});
    });
}

HttpResponse Groups::hand_over(const Membership& mine, const Row& target, const QString& status) {
    // An ADMIN who sends role OWNER for a plain member passes the admin check in manage_member()
    // and is refused here.
    if (mine.role != u"OWNER") return forbidden("Only the owner hands the group over.");
    if (target.text("status") != u"JOINED" || !status.isEmpty())
        return forbidden("Hand the group to a joined member, with no other change.");
    // One owner at a time: the old one stays on as an admin.
    db_.change("UPDATE group_members SET role = 'ADMIN' WHERE id = ?", {mine.id});
    // Comes second, so that the group does not hold two OWNER rows between the statements.
    db_.change("UPDATE group_members SET role = 'OWNER' WHERE id = ?", {target.text("id")});
    return json_response(200,
                         Map{{"id", target.text("id")}, {"role", "OWNER"}, {"status", "JOINED"}});
}

}  // namespace kelvaro::dev
