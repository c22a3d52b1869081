#pragma once
// Groups: membership with roles and statuses, and member management. Every right is checked
// here, per account: a private group is seen only by its members, its member list only by
// joined members, managing only by owners and admins.

#include "community/invites.h"
#include "community/memberships.h"
#include "server/service_wire.h"
#include "service_context.h"

namespace kelvaro::dev {

class Groups : public ServiceArea {
public:
    Groups(ServiceContext& context, Memberships& memberships, Invites& invites)
        : context_(context), db_(context.db), memberships_(memberships), invites_(invites) {}

    QStringList heads() const override { return {"groups"}; }
    AreaAnswer route(Call& call) override;

private:
    HttpResponse list_groups(const QString& me);
    HttpResponse create_group(Call& call);
    HttpResponse join_group(const Row& group, const QString& me);
    HttpResponse members(const QString& group_id, const QString& me);
    // Whether a member's machines are shown to `viewer`, a joined member of the same group, by
    // the member's "equipment_visibility": "GROUPS" and "FRIENDS_GROUPS" share them with their
    // groups, "FRIENDS" with accepted friends, "PUBLIC" with everyone, "NOBODY" with no one.
    bool shares_equipment(const Row& member, const QString& viewer);
    List vehicles_of(const QString& user_id);
    HttpResponse manage_member(Call& call, const QString& group_id, const QString& member_id);
    // A member or a pending request leaves; the owner hands the group over or deletes it.
    HttpResponse leave_group(const QString& group_id, const QString& me);
    HttpResponse delete_group(const QString& group_id, const QString& me);
    HttpResponse hand_over(const Membership& mine, const Row& target, const QString& status);

    ServiceContext& context_;
    Database& db_;
    Memberships& memberships_;
    Invites& invites_;
};

// The leadership feed ("/group-posts/") and the member chat ("/group-messages/"), by "group":
// a public group's feed is for everyone, its chat and a private feed for joined members;
// posting to the feed is for leadership, writing in the chat for members.
class GroupBoards : public ServiceArea {
public:
    GroupBoards(ServiceContext& context, Memberships& memberships)
        : context_(context), db_(context.db), memberships_(memberships) {}

    QStringList heads() const override { return {"group-posts", "group-messages"}; }
    AreaAnswer route(Call& call) override;

private:
    HttpResponse read(Call& call, bool chat);
    HttpResponse write(Call& call, bool chat);

    ServiceContext& context_;
    Database& db_;
    Memberships& memberships_;
};

}  // namespace kelvaro::dev
