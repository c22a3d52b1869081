#pragma once
// The community's shared ground: a rider's membership of a group, which groups a rider may see,
// and a group as a rider sees it.

#include <QString>
#include <optional>

#include "core/value.h"
#include "service_context.h"

namespace kelvaro::dev {

struct Membership {
    QString id, role, status;  // all empty: not a member
    bool joined() const;
    bool can_post() const;    // leadership: publishes the feed and invites
    bool can_manage() const;  // owners and admins: approve, appoint and remove
};

class Memberships {
public:
    explicit Memberships(ServiceContext& context) : context_(context), db_(context.db) {}

    Membership of(const QString& group_id, const QString& user_id);
    // The group when this rider may see it: public, or a member (not turned away).
    std::optional<Row> visible_group(const QString& group_id, const QString& user_id);
    // The group's answer for this rider: with their membership, rights and the member count.
    Map group_for(const Row& group, const QString& user_id);
    // The rider's membership as a MEMBER with `status`, made or changed from `mine`.
    void set(const QString& group_id, const QString& user_id, const Membership& mine,
             const QString& status);

private:
    ServiceContext& context_;
    Database& db_;
};

}  // namespace kelvaro::dev
