/*
 * Reads and changes a rider's row in group_members and turns it into rights over a group. of() is
 * the base: group_for and visible_group call it for role and status, and a role counts only while
 * the status is JOINED. set() takes the Membership of an earlier lookup and uses its id to choose
 * between adding a row and changing one.
 */
#include "community/memberships.h"

namespace kelvaro::dev {

namespace {

const QStringList kLeadership = {"OWNER", "ADMIN", "BACKUP_ADMIN"};
const QStringList kManagers = {"OWNER", "ADMIN"};

}  // namespace

Membership Memberships::of(const QString& group_id, const QString& user_id) {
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
bool Membership::can_post() const {
    return joined() && kLeadership.contains(role);
}
bool Membership::can_manage() const {
    return joined() && kManagers.contains(role);
}

Map Memberships::group_for(const Row& row, const QString& user_id) {
    const Membership mine = of(row.text("id"), user_id);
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

// A missing group and a hidden one both give nullopt, so a caller cannot tell them apart. A
// private group shows from the first membership row on, also before the status is JOINED.
std::optional<Row> Memberships::visible_group(const QString& group_id, const QString& user_id) {
    auto row = db_.one("SELECT * FROM groups WHERE id = ?", {group_id});
    if (!row) return std::nullopt;
    if (row->integer("is_public") != 0) return row;
    const Membership mine = of(group_id, user_id);
    // Someone turned away or removed no longer sees a private group.
    if (mine.status.isEmpty() || mine.status == u"DECLINED") return std::nullopt;
    return row;
}

void Memberships::set(const QString& group_id, const QString& user_id, const Membership& mine,
                      const QString& status) {
    // `mine` must come from of() for this same group and rider: an empty id adds a row, otherwise
    // the change goes by mine.id alone. Either way the role ends as MEMBER, so an ADMIN given a
    // new status loses that role.
    if (mine.id.isEmpty()) {
        db_.change(
            "INSERT INTO group_members (id, group_id, user_id, role, status, created_at) "
            "VALUES (?, ?, ?, 'MEMBER', ?, ?)",
            {context_.new_id(), group_id, user_id, status, context_.now()});
    } else {
        db_.change("UPDATE group_members SET status = ?, role = 'MEMBER' WHERE id = ?",
                   {status, mine.id});
    }
}

}  // namespace kelvaro::dev
