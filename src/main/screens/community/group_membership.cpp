// Leaving and deleting a group, handing it over, and removing a member: each asks first, as
// none of them can be taken back from the phone.
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/screens/community/community_screens.h"
#include "main/shell/screen_data.h"

namespace kelvaro {

namespace {

// Puts the leave and delete buttons on a group's page, asks in an action sheet before each change,
// and sends the leaving or deletion of data_.selected_group. After the service accepts, both
// coroutines drop what the phone saved for the group, bring data_.groups up to date, clear the
// selection and its content, and go back; a refusal leaves all of that untouched. Removing a
// member and handing over ownership ask in the same way but send through _manage_group_member.
QString group_id_of(const Map& group) {
    return group.value(u"id").as_text();
}

}  // namespace

// One key per member, such as "group_member:17" for id 17. Removal and handover of the same member
// share it, so they count as one sending, while other members have keys of their own.
QString CommunityScreens::member_key(const Map& member) {
    return QStringLiteral("group_member:") + member.value(u"id").as_text();
}

void CommunityScreens::add_membership_actions_(QWidget* page, const Map& group) {
    const QString status = group.text(u"membership_status", QStringLiteral("NONE"));
    // A missing status reads as NONE, so a rider outside the group gets no buttons here.
    if (status != u"JOINED" && status != u"PENDING") return;
    const bool owner = group.text(u"membership_role") == u"OWNER";
    // Withdrawing a request and leaving go through the same sheet and the same leave_group call;
    // only the button's text differs.
    add(page, _button(
                  status == u"PENDING" ? tr("WITHDRAW REQUEST") : tr("LEAVE GROUP"),
                  [this] { _confirm_leave_group(); }, QStringLiteral("outline")));
    if (owner) {
        add(page,
            _button(
                tr("DELETE GROUP"), [this] { _confirm_delete_group(); }, QStringLiteral("danger")));
    }
}

void CommunityScreens::_confirm_leave_group() {
    const Map group = data_.selected_group;
    const QString name = group.text(u"name", tr("this group"));
    // An owner also sees LEAVE GROUP, so the case is caught here, before anything can be sent. The
    // DELETE GROUP choice below only opens the second sheet, which asks again.
    if (group.text(u"membership_role") == u"OWNER") {
        // The service keeps a group's owner; the owner hands it over or deletes it.
        shell_._show_action_sheet(
            tr("LEAVE GROUP"),
            tr("You own %1. Make another member the owner first (MANAGE MEMBER → MAKE OWNER), "
               "or delete the group.")
                .arg(name),
            {{tr("DELETE GROUP"), [this] { _confirm_delete_group(); }},
             {tr("CANCEL"), [this] { shell_._close_dialog(); }}});
        return;
    }
    shell_._show_action_sheet(
        tr("LEAVE GROUP"),
        tr("Leave %1? You will no longer see its chat and members; a private group needs a new "
           "invitation to join again.")
            .arg(name),
        {{tr("LEAVE GROUP"),
          sending_press(QStringLiteral("group_leave"), [this] { return _leave_selected_group(); })},
         {tr("CANCEL"), [this] { shell_._close_dialog(); }}});
}

void CommunityScreens::_confirm_delete_group() {
    const QString name = data_.selected_group.text(u"name", tr("this group"));
    shell_._show_action_sheet(
        tr("DELETE GROUP"),
        tr("Delete %1 for every member? Its feed, chat, invitations and events go with it.")
            .arg(name),
        {{tr("DELETE GROUP"), sending_press(QStringLiteral("group_delete"),
                                            [this] { return _delete_selected_group(); })},
         {tr("CANCEL"), [this] { shell_._close_dialog(); }}});
}

// The press keeps its own copy of the member, so it does not depend on the caller's reference when
// the rider confirms.
void CommunityScreens::_confirm_remove_member(const Map& member) {
    const QString name = member.text(u"display_name", tr("Rider"));
    shell_._show_action_sheet(
        tr("REMOVE FROM GROUP"),
        tr("Remove %1 from the group? The invitations they made stop working.").arg(name),
        {{tr("REMOVE FROM GROUP"),
          sending_press(member_key(member),
                        [this, member] {
                            // A removal is a change of the member's status to DECLINED, not a
                            // delete call of its own.
                            return _manage_group_member(member, Map{{"status", "DECLINED"}});
                        })},
         {tr("CANCEL"), [this] { shell_._close_dialog(); }}});
}

void CommunityScreens::_confirm_hand_over(const Map& member) {
    const QString name = member.text(u"display_name", tr("Rider"));
    shell_._show_action_sheet(
        tr("MAKE OWNER"),
        tr("Make %1 the owner of the group? You stay on as an admin and can leave afterwards.")
            .arg(name),
        {{tr("MAKE OWNER"),
          sending_press(member_key(member),
                        [this, member] {
                            // Only the new owner's role is sent; nothing here changes the role of
                            // the rider who hands the group over.
                            return _manage_group_member(member, Map{{"role", "OWNER"}});
                        })},
         {tr("CANCEL"), [this] { shell_._close_dialog(); }}});
}

QCoro::Task<> CommunityScreens::_leave_selected_group() {
    QPointer<CommunityScreens> self(this);
    shell_._close_dialog();
    // Kept from before the wait: the same id is needed afterwards for the saved data, whatever is
    // selected by then.
    const QString id = group_id_of(data_.selected_group);
    const ApiResponse answer = co_await api_.leave_group(id);
    if (!self) co_return;
    if (!answer.ok) {
        // Status 0 is taken as no answer at all, so the text speaks of the connection. Any other
        // failing status means the service did answer and refused.
        shell_._show_toast(answer.status == 0
                               ? tr("Unable to reach Kelvaro. Try again when online.")
                               : tr("Could not leave the group"));
        co_return;
    }
    // Done only after the service has accepted, since a rider whose request failed is still a
    // member and needs the saved data.
    saved_.forget_group(app_.account_id, id);
    // A public group stays in the list, without the rider in it; a private one is gone.
    const List groups = co_await api_.load_collection(QStringLiteral("/groups/"));
    // The reload is a second wait, in which the screen group can disappear just as in the first,
    // so the pointer is tested again before any member is touched.
    if (!self) co_return;
    data_.groups = groups;
    data_.selected_group = Map{};
    clear_group_content_();
    shell_._show_toast(tr("You left the group"));
    app_.go_back();
}

QCoro::Task<> CommunityScreens::_delete_selected_group() {
    QPointer<CommunityScreens> self(this);
    shell_._close_dialog();
    const QString id = group_id_of(data_.selected_group);
    const ApiResponse answer = co_await api_.delete_group(id);
    if (!self) co_return;
    if (!answer.ok) {
        shell_._show_toast(answer.status == 0
                               ? tr("Unable to reach Kelvaro. Try again when online.")
                               : tr("Only the owner can delete this group"));
        co_return;
    }
    saved_.forget_group(app_.account_id, id);
    List& groups = data_.groups;
    // No reload is needed as after leaving: a deleted group is gone for everyone, so its entry is
    // simply taken out. Going from the end keeps the indexes still to be visited valid.
    for (qsizetype i = groups.size() - 1; i >= 0; --i) {
        const Map* entry = groups.at(i).map_ptr();
        if (entry && group_id_of(*entry) == id) groups.remove_at(i);
    }
    // Selection and content are cleared before going back, so no screen is left with the deleted
    // group to show.
    data_.selected_group = Map{};
    clear_group_content_();
    shell_._show_toast(tr("Group deleted"));
    app_.go_back();
}

}  // namespace kelvaro
