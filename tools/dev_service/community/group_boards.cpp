/*
 * Serves two boards with the same code: a flag taken from the first path segment picks the feed or
 * the chat, and with it the table, the right required and the order of the list. Both reading and
 * writing first look up the group as the caller may see it, answering 404 when that fails, and
 * then the caller's membership, answering 403 when the right is missing. GET names the group in
 * the query, POST in the body.
 */
#include "community/groups.h"

namespace kelvaro::dev {

AreaAnswer GroupBoards::route(Call& call) {
    const QString& method = call.request.method;
    if (call.segments.size() != 1) return not_found();
    const bool chat = call.segments[0] == u"group-messages";
    if (method == u"GET") return read(call, chat);
    if (method != u"POST") return method_not_allowed(method);
    return write(call, chat);
}

HttpResponse GroupBoards::read(Call& call, bool chat) {
    const QString me = call.user->text(u"id");
    // One of two literals, so nothing from the request becomes part of the SQL text assembled
    // below.
    const QString table = chat ? QStringLiteral("group_messages") : QStringLiteral("group_posts");
    const auto group = memberships_.visible_group(call.request.query_value("group"), me);
    if (!group) return not_found();
    const Membership mine = memberships_.of(group->text("id"), me);
    // A public group's feed is for everyone; its chat, and a private feed, for members.
    const bool may_read = mine.joined() || (!chat && group->integer("is_public") != 0);
    if (!may_read) return forbidden("Join the group to read this.");
    List out;
    // The LEFT JOIN keeps entries whose author has left the group and so has no membership row.
    // Chat reads from oldest to newest, the feed from newest to oldest.
    for (const Row& row :
         db_.all("SELECT " + table +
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
        // The role is the author's present one, not the one held when writing; an author without a
        // membership row is shown as MEMBER.
        out.append(Map{{"id", row.text("id")},
                       {"author_name", row.text("display_name")},
                       {"author_role", row.text("author_role").isEmpty() ? QStringLiteral("MEMBER")
                                                                         : row.text("author_role")},
                       {"body", row.text("body")},
                       {"created_at", row.text("created_at")}});
    }
    return list_response(out);
}

HttpResponse GroupBoards::write(Call& call, bool chat) {
    const QString me = call.user->text(u"id");
    const QString table = chat ? QStringLiteral("group_messages") : QStringLiteral("group_posts");
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const QString group_id = fields.text("group", true, 100);
        const QString body = fields.text("body", true, 4000).trimmed();
        // A body of spaces alone is empty only after trimming, hence this test of its own.
        if (fields.ok() && body.isEmpty()) fields.fail("body", "This field may not be blank.");
        if (!fields.ok()) return fields.error_response();
        // Looked up before the rights are checked, so a group hidden from the caller answers 404
        // rather than a 403 that would confirm it exists.
        const auto group = memberships_.visible_group(group_id, me);
        if (!group) return not_found();
        const Membership mine = memberships_.of(group_id, me);
        if (chat ? !mine.joined() : !mine.can_post()) {
            return forbidden(chat ? "Only members can message the group."
                                  : "Only group leadership can post to the feed.");
        }
        const QString id = context_.new_id();
        db_.change("INSERT INTO " + table +
                       " (id, group_id, user_id, body, created_at) VALUES (?, ?, ?, ?, ?)",
                   {id, group_id, me, body, context_.now()});
        return json_response(201, Map{{"id", id}, {"group", group_id}, {"body", body}});
    });
}

}  // namespace kelvaro::dev
