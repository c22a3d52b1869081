// Groups: membership with roles and statuses, the leadership feed, member chat and member
// management. Every right is checked here, per account: a private group is seen only by its
// members, the feed of a private group and every group's chat and member list only by joined
// members, posting and inviting only by leadership, managing only by owners and admins.
#include "community.h"
#include "dev_service.h"
#include "platform/clock.h"
#include "schema.h"
#include "service_wire.h"

namespace kelvaro::dev {

// Role and status are separate columns: turning a member away changes the status, while the row
// and its role stay. UNIQUE (group_id, user_id) is why membership() can take the one row it finds.
// group_posts and group_messages have the same columns, which lets route_group_content serve both
// with the same queries.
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

namespace {

// BACKUP_ADMIN is here but not in kManagers, so that role may post to the feed but not approve,
// remove or promote members.
const QStringList kLeadership = {"OWNER", "ADMIN", "BACKUP_ADMIN"};
const QStringList kManagers = {"OWNER", "ADMIN"};

HttpResponse forbidden(const QString& detail) {
    return detail_response(403, detail);
}

}  // namespace

// Without a row the result keeps an empty id, role and status, and so carries no rights. Callers
// test for the empty id or status to tell a stranger from someone whose row says PENDING or
// DECLINED.
Membership DevService::membership(const QString& group_id, const QString& user_id) {
    Membership out;
    const auto row = db_.one("SELECT * FROM group_members WHERE group_id = ? AND user_id = ?",
                             {group_id, user_id});
    if (!row) return out;
    out.id = row->text("id");
    out.role = row->text("role");
    out.status = row->text("status");
    return out;
}

bool Membership::joined() const {
    return status == u"JOINED";
}
// A role counts only while the status is JOINED: a declined BACKUP_ADMIN still has the role in the
// row but cannot post.
bool Membership::can_post() const {
    return joined() && kLeadership.contains(role);
}
bool Membership::can_manage() const {
    return joined() && kManagers.contains(role);
}

// The answer is built for the user who asks, so one group gives different membership and rights
// fields to different users. It costs two more queries per group, in lists too.
Map DevService::group_for(const Row& row, const QString& user_id) {
    const Membership mine = membership(row.text("id"), user_id);
    // Only JOINED rows count: an owner, one PENDING and one DECLINED give a member_count of 1.
    const auto count =
        db_.one("SELECT COUNT(*) AS n FROM group_members WHERE group_id = ? AND status = 'JOINED'",
                {row.text("id")});
    return Map{{"id", row.text("id")},
               {"name", row.text("name")},
               {"description", row.text("description")},
               {"is_public", row.integer("is_public") != 0},
               {"member_count", count ? count->integer("n") : 0},
               {"membership_status", mine.status.isEmpty() ? QStringLiteral("NONE") : mine.status},
               {"membership_role", mine.role.isEmpty() ? QStringLiteral("NONE") : mine.role},
               {"can_post", mine.can_post()},
               {"can_manage", mine.can_manage()},
               {"created_at", row.text("created_at")}};
}

// An unknown group and a hidden one both give nullopt, so callers answer 404 either way and do not
// reveal that a private group exists. A PENDING user passes and can see the group's details while
// waiting, so callers must still test joined() before they show members, chat or a private feed.
std::optional<Row> DevService::visible_group(const QString& group_id, const QString& user_id) {
    auto row = db_.one("SELECT * FROM groups WHERE id = ?", {group_id});
    if (!row) return std::nullopt;
    if (row->integer("is_public") != 0) return row;
    const Membership mine = membership(group_id, user_id);
    // Someone turned away or removed no longer sees a private group.
    if (mine.status.isEmpty() || mine.status == u"DECLINED") return std::nullopt;
    return row;
}

HttpResponse DevService::route_groups(Call& call) {
    const QStringList& s = call.segments;
    const QString& method = call.request.method;
    const QString me = call.user->text(u"id");
    if (s.size() == 1) {
        if (method == u"GET") {
            List out;
            // The WHERE clause states the rule of visible_group in SQL; the two must change
            // together, or a listed group could answer 404 when opened. rowid settles the order of
            // groups with the same created_at.
            for (const Row& row :
                 db_.all("SELECT * FROM groups WHERE is_public = 1 OR id IN (SELECT group_id FROM "
                         "group_members WHERE user_id = ? AND status IN ('JOINED', 'PENDING')) "
                         "ORDER BY created_at DESC, rowid DESC",
                         {me}))
                out.append(group_for(row, me));
            return list_response(out);
        }
        if (method == u"POST") return create_group(call);
        return method_not_allowed(method);
    }
    // This comes ahead of the method and action tests, so a hidden group answers 404 even to a
    // wrong method.
    const auto group = visible_group(s[1], me);
    if (!group) return not_found();
    const QString id = group->text("id");
    if (s.size() == 2) {
        if (method != u"GET") return method_not_allowed(method);
        return json_response(200, group_for(*group, me));
    }
    const QString action = s[2];
    if (s.size() == 3 && action == u"join") {
        if (method != u"POST") return method_not_allowed(method);
        return join_group(*group, me);
    }
    if (s.size() == 3 && action == u"members") {
        if (method != u"GET") return method_not_allowed(method);
        // visible_group also lets through PENDING users and visitors of a public group, neither of
        // whom may read the list.
        const Membership mine = membership(id, me);
        if (!mine.joined()) return forbidden("Only members can see the crew.");
        List out;
        for (const Row& row : db_.all(
                 "SELECT group_members.*, users.display_name, users.id AS uid FROM group_members "
                 "JOIN users ON users.id = group_members.user_id WHERE group_id = ? "
                 "ORDER BY group_members.rowid",
                 {id})) {
            // Requests and removals are leadership's business.
            if (row.text("status") != u"JOINED" && !mine.can_manage()) continue;
            out.append(Map{{"id", row.text("id")},
                           {"display_name", row.text("display_name")},
                           {"role", row.text("role")},
                           {"status", row.text("status")},
                           {"equipment_shared", false},
                           {"vehicles", List{}},
                           {"is_self", row.text("uid") == me}});
        }
        return list_response(out);
    }
    // s[3] is the id of the membership row, as given by the members list, not a user id.
    if (s.size() == 5 && action == u"members" && s[4] == u"manage") {
        if (method != u"POST") return method_not_allowed(method);
        return manage_member(call, id, s[3]);
    }
    if (s.size() == 3 && action == u"invite") {
        if (method != u"POST") return method_not_allowed(method);
        return create_invite(call, *group);
    }
    return not_found();
}

HttpResponse DevService::create_group(Call& call) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const QString name = fields.text("name", true, 100).trimmed();
        const QString description = fields.text("description", false, 2000).trimmed();
        const bool is_public = fields.boolean("is_public").value_or(false);
        // The length is taken after trimming, so " ab " counts as 2 and fails. Testing fields.ok()
        // first keeps a name that has already failed from getting a second error.
        if (fields.ok() && name.size() < 3)
            fields.fail("name", "Ensure this field has at least 3 characters.");
        if (!fields.ok()) return fields.error_response();
        const QString id = new_id();
        const QString me = call.user->text(u"id");
        const QString now = clock_->utc_timestamp();
        db_.change(
            "INSERT INTO groups (id, name, description, is_public, created_at) "
            "VALUES (?, ?, ?, ?, ?)",
            {id, name, description, is_public ? 1 : 0, now});
        // This row refers to the group, so it comes second, and group_for reads it, so it must
        // exist before the answer is built: a new group reports OWNER and a member_count of 1.
        // manage_member never grants OWNER, so the role has to be set here.
        db_.change(
            "INSERT INTO group_members (id, group_id, user_id, role, status, created_at) "
            "VALUES (?, ?, ?, 'OWNER', 'JOINED', ?)",
            {new_id(), id, me, now});
        const auto row = db_.one("SELECT * FROM groups WHERE id = ?", {id});
        return json_response(201, row ? group_for(*row, me) : Map{});
    });
}

HttpResponse DevService::join_group(const Row& group, const QString& me) {
    const QString id = group.text("id");
    const Membership mine = membership(id, me);
    // Joining again only reports the current status. Without this, a repeated request would reset
    // a leader's role to MEMBER.
    if (mine.joined() || mine.status == u"PENDING") {
        return json_response(200, Map{{"status", mine.status}});
    }
    // A public group takes anyone; a private one takes requests for leadership to approve.
    const QString status =
        group.integer("is_public") != 0 ? QStringLiteral("JOINED") : QStringLiteral("PENDING");
    // An empty id means there is no row yet. Otherwise the old row is reused, for example a
    // DECLINED one in a public group, because a second row for the same pair would break the
    // UNIQUE rule.
    if (mine.id.isEmpty()) {
        db_.change(
            "INSERT INTO group_members (id, group_id, user_id, role, status, created_at) "
            "VALUES (?, ?, ?, 'MEMBER', ?, ?)",
            {new_id(), id, me, status, clock_->utc_timestamp()});
    } else {
        // manage_member leaves the role in place when it sets DECLINED, so without this reset a
        // former ADMIN would regain those rights on joining again.
        db_.change("UPDATE group_members SET status = ?, role = 'MEMBER' WHERE id = ?",
                   {status, mine.id});
    }
    return json_response(200, Map{{"status", status}});
}

// Changes the role, the status or both on one membership row. All refusals come before the first
// UPDATE, so a refused request changes nothing.
HttpResponse DevService::manage_member(Call& call, const QString& group_id,
                                       const QString& member_id) {
    const QString me = call.user->text(u"id");
    const Membership mine = membership(group_id, me);
    // The right is tested before the target is looked up, so a caller without it cannot learn
    // which member ids exist.
    if (!mine.can_manage()) return forbidden("Only owners and admins manage members.");
    // Matching group_id too keeps a manager of one group from reaching a member of another by id.
    const auto target =
        db_.one("SELECT * FROM group_members WHERE id = ? AND group_id = ?", {member_id, group_id});
    if (!target) return not_found();
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const QString role = fields.text("role", false, 20);
        const QString status = fields.text("status", false, 20);
        // OWNER is not a choice, so ownership cannot be handed over here. An empty role or status
        // counts as not sent.
        if (!role.isEmpty() && !QStringList{"ADMIN", "BACKUP_ADMIN", "MEMBER"}.contains(role))
            fields.fail("role", "Choose ADMIN, BACKUP_ADMIN or MEMBER.");
        if (!status.isEmpty() && !QStringList{"JOINED", "DECLINED"}.contains(status))
            fields.fail("status", "Choose JOINED or DECLINED.");
        if (fields.ok() && role.isEmpty() && status.isEmpty())
            fields.fail("role", "Send a role or a status.");
        if (!fields.ok()) return fields.error_response();
        if (target->text("role") == u"OWNER") return forbidden("The owner cannot be changed.");
        if (target->text("user_id") == me) return forbidden("Ask another leader to change you.");
        // Admins are appointed and removed by the owner alone.
        const bool touches_admin = target->text("role") == u"ADMIN" || role == u"ADMIN";
        if (touches_admin && mine.role != u"OWNER")
            return forbidden("Only the owner appoints admins.");
        if (!role.isEmpty()) {
            // This looks at the stored status, not the one in the request, so a role and JOINED
            // sent together for a PENDING member are refused; the approval has to come first, in
            // its own request.
            if (target->text("status") != u"JOINED") return forbidden("Approve the member first.");
            db_.change("UPDATE group_members SET role = ? WHERE id = ?", {role, member_id});
        }
        if (!status.isEmpty()) {
            db_.change("UPDATE group_members SET status = ? WHERE id = ?", {status, member_id});
        }
        const auto row = db_.one("SELECT * FROM group_members WHERE id = ?", {member_id});
        return json_response(200, Map{{"id", member_id},
                                      {"role", row ? row->text("role") : QString()},
                                      {"status", row ? row->text("status") : QString()}});
    });
}

// "/group-posts/" (the feed) and "/group-messages/" (the chat), by "group".
HttpResponse DevService::route_group_content(Call& call, bool chat) {
    const QString& method = call.request.method;
    if (call.segments.size() != 1) return not_found();
    const QString me = call.user->text(u"id");
    // SQL parameters bind values, not table names, so the name is joined into the text below. It
    // must stay one of these two literals and never come from the request.
    const QString table = chat ? QStringLiteral("group_messages") : QStringLiteral("group_posts");
    if (method == u"GET") {
        const auto group = visible_group(call.request.query_value("group"), me);
        if (!group) return not_found();
        const Membership mine = membership(group->text("id"), me);
        // A public group's feed is for everyone; its chat, and a private feed, for members.
        const bool may_read = mine.joined() || (!chat && group->integer("is_public") != 0);
        if (!may_read) return forbidden("Join the group to read this.");
        List out;
        // The LEFT JOIN keeps entries whose author has no membership row; they are shown as
        // MEMBER. author_role is the role held now, not the one at the time of writing. Ordering
        // by rowid gives the chat oldest first and the feed newest first.
        for (const Row& row : db_.all(
                 "SELECT " + table +
                     ".*, users.display_name, group_members.role AS author_role "
                     "FROM " +
                     table + " JOIN users ON users.id = " + table +
                     ".user_id "
                     "LEFT JOIN group_members ON group_members.group_id = " +
                     table +
                     ".group_id "
                     "AND group_members.user_id = " +
                     table +
                     ".user_id "
                     "WHERE " +
                     table + ".group_id = ? ORDER BY " + table + ".rowid " + (chat ? "" : "DESC"),
                 {group->text("id")})) {
            out.append(
                Map{{"id", row.text("id")},
                    {"author_name", row.text("display_name")},
                    {"author_role", row.text("author_role").isEmpty() ? QStringLiteral("MEMBER")
                                                                      : row.text("author_role")},
                    {"body", row.text("body")},
                    {"created_at", row.text("created_at")}});
        }
        return list_response(out);
    }
    if (method != u"POST") return method_not_allowed(method);
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const QString group_id = fields.text("group", true, 100);
        const QString body = fields.text("body", true, 4000).trimmed();
        // Trimming can turn a body of spaces into an empty one, so it is tested again here.
        if (fields.ok() && body.isEmpty()) fields.fail("body", "This field may not be blank.");
        if (!fields.ok()) return fields.error_response();
        const auto group = visible_group(group_id, me);
        if (!group) return not_found();
        const Membership mine = membership(group_id, me);
        // A joined MEMBER may write to the chat but gets 403 on the feed, while a joined
        // BACKUP_ADMIN may do both. A visitor to a public group passes visible_group and is
        // stopped here in either case.
        if (chat ? !mine.joined() : !mine.can_post()) {
            return forbidden(chat ? "Only members can message the group."
                                  : "Only group leadership can post to the feed.");
        }
        const QString id = new_id();
        db_.change("INSERT INTO " + table +
                       " (id, group_id, user_id, body, created_at) VALUES (?, ?, ?, ?, ?)",
                   {id, group_id, me, body, clock_->utc_timestamp()});
        return json_response(201, Map{{"id", id}, {"group", group_id}, {"body", body}});
    });
}

}  // namespace kelvaro::dev
