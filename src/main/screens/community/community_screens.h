#pragma once
// CommunityScreens: the COMMUNITY tab, the group list, the group detail with its leadership
// feed, member chat and members, creating a group, joining by invitation link or code, the
// invitation screen with its QR code, the member management sheet, and leaving, handing over
// or deleting a group. An invitation that
// arrives before the rider is in waits in `ScreenData::pending_invite_token` and is tried once,
// by the pending-invitation check after sign-in, registration or unlock, for the same account.

#include <QCoreApplication>
#include <QPointer>
#include <QString>

#include "core/value.h"
#include "main/shell/saved_content.h"
#include "main/shell/screen_group.h"
#include "main/shell/screen_ports.h"

class QLabel;

namespace kelvaro {

class CommunityScreens : public ScreenGroup, public CommunityLinks {
    Q_DECLARE_TR_FUNCTIONS(CommunityScreens)

public:
    explicit CommunityScreens(const ScreenContext& context);

    void community_();
    void groups_();
    void group_detail_();
    void group_form_();
    void group_join_();
    void group_invite_();

    QCoro::Task<> _open_group(Map group) override;
    QCoro::Task<> _load_group_content();
    QCoro::Task<> _join_selected_group();
    // The form's fields are marked with what the service names at fault.
    QCoro::Task<> _submit_group(QString name, QString description, bool is_public,
                                QPointer<QWidget> form_page);
    QCoro::Task<> _submit_group_post(QString body);
    QCoro::Task<> _submit_group_message(QString body);
    QCoro::Task<> _create_group_invite() override;
    void _share_group_invite();
    void _copy_group_invite();
    void _manage_member_sheet(const Map& member);
    QCoro::Task<> _manage_group_member(Map member, Map changes);
    // What a change of `member` is sent under: one change of a member at a time.
    static QString member_key(const Map& member);
    void _confirm_remove_member(const Map& member);
    void _confirm_hand_over(const Map& member);
    void _confirm_leave_group();
    void _confirm_delete_group();
    QCoro::Task<> _leave_selected_group();
    QCoro::Task<> _delete_selected_group();
    QCoro::Task<> _join_group_invite_text(QString text);
    QCoro::Task<> _check_pending_invite() override;

    // The invitation token of a pasted link or code (36 letters, digits, "-" or "_"); "" when
    // it holds none.
    static QString _extract_invite_token(const QString& text);
    QString invite_token_of_link(const QString& link) const override;

private:
    QFrame* group_card_(const Map& group);
    QFrame* member_card_(const Map& member);
    void add_feed_(QWidget* page, const Map& group);
    void add_member_area_(QWidget* page);
    void add_membership_actions_(QWidget* page, const Map& group);
    void clear_group_content_();
    // The chat messages (or feed posts) of the shown group written offline, still queued.
    List queued_writing_(const QString& kind) const;
    void add_saved_line_(QWidget* page);
    QCoro::Task<> submit_writing_(QString body, QString kind);

    SavedContent saved_;
};

}  // namespace kelvaro
