// The group detail (feed, chat, members), managing a member, and the invitation screen.
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "android_location/native_location.h"
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/screens/community/community_screens.h"
#include "main/shell/screen_data.h"
#include "main/shell/service_words.h"
#include "platform/colors.h"

namespace kelvaro {

namespace {

QString shown_role(const QString& role) {
    return service_word(ServiceValue::role, role).toUpper();
}

bool joined(const Map& group) {
    return group.text(u"membership_status", QStringLiteral("NONE")) == u"JOINED";
}

QLabel* bold_label(QLabel* label) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// A text field of the detail screen: keyboard focus as well as touch.
QLineEdit* focusable(QLineEdit* field) {
    field->setFocusPolicy(Qt::StrongFocus);
    return field;
}

}  // namespace

void CommunityScreens::group_detail_() {
    const Map group = data_.selected_group;
    if (group.empty()) {
        app_.go_back();
        return;
    }
    QWidget* page = _page();
    add(page, shell_._header(tr("CLUBS & CREWS"), group.text(u"name", tr("Group")), true));
    QString title = group.boolean(u"is_public") ? tr("PUBLIC GROUP") : tr("PRIVATE GROUP");
    const QString role = group.text(u"membership_role", QStringLiteral("NONE"));
    if (role != u"NONE") title += QStringLiteral(" • ") + shown_role(role);
    add(page, _info_card(title, group.text(u"description", tr("No description yet."))));
    const QString status = group.text(u"membership_status", QStringLiteral("NONE"));
    if (status == u"NONE") {
        add(page, _sending_button(
                      tr("JOIN GROUP"), QStringLiteral("join_group"),
                      [this] { return _join_selected_group(); }, QStringLiteral("primary")));
    } else if (status == u"DECLINED") {
        add(page, _button(tr("REMOVED FROM THIS GROUP")));
    } else if (status != u"JOINED") {
        add(page, _button(tr("MEMBERSHIP PENDING")));
    }
    if (group.boolean(u"can_post")) {
        add(page,
            _button(
                tr("INVITE RIDERS • TEXT OR QR"),
                [this] { start_detached(_create_group_invite()); }, QStringLiteral("primary")));
    }
    add_feed_(page, group);
    if (joined(group)) {
        add_member_area_(page);
    } else {
        add(page,
            _info_card(tr("Member chat"), tr("Join the group to read or send member messages.")));
    }
    add_membership_actions_(page, group);
    shell_.show_page(scrolling(page));
}

void CommunityScreens::add_feed_(QWidget* page, const Map& group) {
    add(page, _section_row(tr("GROUP FEED"), tr("REFRESH"),
                           [this] { start_detached(_load_group_content()); }));
    if (data_.group_posts.empty()) {
        add(page,
            _empty(tr("No group posts yet"), tr("Group leadership can publish ride plans and trail "
                                                "updates.")));
    }
    for (const Value& entry : data_.group_posts) {
        const Map post = entry.to_map();
        add(page, _activity(shown_role(post.text(u"author_role", QStringLiteral("MEMBER"))),
                            post.text(u"author_name", tr("Rider")),
                            post.text(u"body") + u'\n' + _friendly_date(post.text(u"created_at")),
                            COLORS.green));
    }
    if (!group.boolean(u"can_post")) return;
    QLineEdit* update = focusable(_field(tr("Share an update with the group")));
    add(page, update);
    QPointer<QLineEdit> field(update);
    add(page,
        _sending_button(
            tr("POST UPDATE"), QStringLiteral("group_post"),
            [this, field] { return field ? _submit_group_post(field->text()) : nothing_sent(); },
            QStringLiteral("outline")));
}

void CommunityScreens::add_member_area_(QWidget* page) {
    add(page, _section_row(tr("MEMBER CHAT"), tr("REFRESH"),
                           [this] { start_detached(_load_group_content()); }));
    if (data_.group_messages.empty()) {
        add(page, _empty(tr("No messages yet"), tr("Start the conversation for your next ride.")));
    }
    for (qsizetype i = data_.group_messages.size() - 1; i >= 0; --i) {
        const Map message = data_.group_messages.at(i).to_map();
        add(page, _activity(tr("MESSAGE"), message.text(u"author_name", tr("Rider")),
                            message.text(u"body"), COLORS.blue));
    }
    QLineEdit* message = focusable(_field(tr("Message the group")));
    add(page, message);
    QPointer<QLineEdit> field(message);
    const auto send = [this, field] {
        return field ? _submit_group_message(field->text()) : nothing_sent();
    };
    const QString sending_key = QStringLiteral("group_message");
    QObject::connect(message, &QLineEdit::returnPressed, message, sending_press(sending_key, send));
    add(page, _sending_button(tr("SEND MESSAGE"), sending_key, send, QStringLiteral("primary")));

    add(page, _section_row(tr("MEMBERS & EQUIPMENT"), tr("REFRESH"),
                           [this] { start_detached(_load_group_content()); }));
    if (data_.group_members.empty()) {
        add(page, _empty(tr("Members unavailable"), tr("Refresh when online to see the crew.")));
    }
    for (const Value& member : data_.group_members) {
        if (const Map* map = member.map_ptr()) add(page, member_card_(*map));
    }
}

QFrame* CommunityScreens::member_card_(const Map& member) {
    QFrame* card = _panel();
    add(card,
        bold_label(_label(member.text(u"display_name", tr("Rider")), kFontNormal, COLORS.text)));
    const QString status = member.text(u"status", QStringLiteral("JOINED"));
    // Only a joined member holds a role; the others are where their membership stands.
    const QString standing = status == u"JOINED"
                                 ? shown_role(member.text(u"role", QStringLiteral("MEMBER")))
                                 : service_word(ServiceValue::membership, status);
    add(card, bold_label(_label(standing, kFontSmall,
                                status == u"JOINED" ? COLORS.green : COLORS.orange)));
    if (!member.boolean(u"equipment_shared")) {
        add(card, _label(tr("Equipment private"), kFontSmall, COLORS.muted));
    } else if (member.list(u"vehicles").empty()) {
        add(card, _label(tr("Equipment shared • no vehicles added"), kFontSmall, COLORS.muted));
    } else {
        for (const Value& entry : member.list(u"vehicles")) {
            const Map vehicle = entry.to_map();
            const auto part = [&vehicle](const char16_t* key) {
                return vehicle.value(QStringView(key)).as_text();
            };
            QString line = part(u"year") + u' ' + part(u"make") + u' ' + part(u"model");
            const QString nickname = part(u"nickname");
            if (!nickname.isEmpty()) line += QStringLiteral(" • “") + nickname + u'”';
            add(card, _label(line, kFontSmall, COLORS.muted));
        }
    }
    if (data_.selected_group.boolean(u"can_manage") && !member.boolean(u"is_self")) {
        add(card, _button(
                      tr("MANAGE MEMBER"), [this, member] { _manage_member_sheet(member); },
                      QStringLiteral("outline")));
    }
    return card;
}

void CommunityScreens::_manage_member_sheet(const Map& member) {
    const auto change = [this, member](const char* key, const char* value) {
        const Map changes{{key, value}};
        return [this, member, changes] { start_detached(_manage_group_member(member, changes)); };
    };
    QList<Action> actions;
    const QString status = member.text(u"status", QStringLiteral("JOINED"));
    if (status == u"PENDING") {
        actions = {{tr("APPROVE MEMBER"), change("status", "JOINED")},
                   {tr("DECLINE REQUEST"), change("status", "DECLINED")}};
    } else if (status == u"DECLINED") {
        actions = {{tr("LET BACK IN"), change("status", "JOINED")}};
    } else {
        actions = {{tr("MAKE ADMIN"), change("role", "ADMIN")},
                   {tr("MAKE BACKUP ADMIN"), change("role", "BACKUP_ADMIN")},
                   {tr("MAKE MEMBER"), change("role", "MEMBER")}};
        if (data_.selected_group.text(u"membership_role") == u"OWNER")
            actions.append({tr("MAKE OWNER"), [this, member] { _confirm_hand_over(member); }});
        actions.append(
            {tr("REMOVE FROM GROUP"), [this, member] { _confirm_remove_member(member); }});
    }
    shell_._show_action_sheet(tr("MANAGE ") + member.text(u"display_name", tr("Rider")).toUpper(),
                              tr("Owners and admins control group leadership and membership."),
                              actions);
}

QCoro::Task<> CommunityScreens::_manage_group_member(Map member, Map changes) {
    QPointer<CommunityScreens> self(this);
    shell_._close_dialog();
    const ApiResponse answer = co_await api_.manage_group_member(
        data_.selected_group.value(u"id").as_text(), member.value(u"id").as_text(), changes);
    if (!self) co_return;
    if (!answer.ok) {
        shell_._show_toast(tr("That role change is not allowed"));
        co_return;
    }
    shell_._show_toast(tr("Member updated"));
    co_await _load_group_content();
}

QCoro::Task<> CommunityScreens::_join_selected_group() {
    QPointer<CommunityScreens> self(this);
    Map group = data_.selected_group;
    const ApiResponse answer = co_await api_.join_group(group.value(u"id").as_text());
    if (!self) co_return;
    if (!answer.ok) {
        shell_._show_toast(tr("Unable to join this group"));
        co_return;
    }
    const Value status = answer.data.to_map().value(u"status");
    const QString membership = status.is_null() ? QStringLiteral("PENDING") : status.as_text();
    // The selected group is the list's own entry, so the list sees the new status too.
    group.insert(QStringLiteral("membership_status"), membership);
    shell_._show_toast(membership == u"JOINED" ? tr("Joined group")
                                               : tr("Membership request sent"));
    co_await _load_group_content();
}

QCoro::Task<> CommunityScreens::_submit_group_post(QString body) {
    body = body.trimmed();
    if (body.isEmpty()) {
        shell_._show_toast(tr("Write an update first"));
        co_return;
    }
    QPointer<CommunityScreens> self(this);
    const ApiResponse answer =
        co_await api_.create_group_post(data_.selected_group.value(u"id").as_text(), body);
    if (!self) co_return;
    if (!answer.ok) {
        shell_._show_toast(tr("Could not post the update"));
        co_return;
    }
    shell_._show_toast(tr("Update posted"));
    co_await _load_group_content();
}

QCoro::Task<> CommunityScreens::_submit_group_message(QString body) {
    body = body.trimmed();
    if (body.isEmpty()) {
        shell_._show_toast(tr("Write a message first"));
        co_return;
    }
    QPointer<CommunityScreens> self(this);
    const ApiResponse answer =
        co_await api_.create_group_message(data_.selected_group.value(u"id").as_text(), body);
    if (!self) co_return;
    if (!answer.ok) {
        shell_._show_toast(tr("Could not send the message"));
        co_return;
    }
    shell_._show_toast(tr("Message sent"));
    co_await _load_group_content();
}

QCoro::Task<> CommunityScreens::_create_group_invite() {
    QPointer<CommunityScreens> self(this);
    const ApiResponse answer =
        co_await api_.create_group_invite(data_.selected_group.value(u"id").as_text());
    if (!self) co_return;
    if (!answer.ok) {
        shell_._show_toast(tr("Only group leadership can create invitations"));
        co_return;
    }
    data_.selected_invite = answer.data.to_map();
    app_.navigate(QStringLiteral("group_invite"));
}

void CommunityScreens::group_invite_() {
    QWidget* page = _page();
    add(page, shell_._header(tr("BRING THE CREW"), tr("Group invite"), true));
    const Map invite = data_.selected_invite;
    if (invite.empty()) {
        add(page, _empty(tr("Invite unavailable"),
                         tr("Return to the group and create another invitation.")));
        shell_.show_page(scrolling(page));
        return;
    }
    const QString group_name =
        invite.text(u"group_name", data_.selected_group.text(u"name", tr("Kelvaro group")));
    add(page, _info_card(group_name, tr("Riders can scan this QR code or open the link "
                                        "you share. The invite expires automatically.")));
    QLabel* qr = new QLabel;
    qr->setObjectName(QStringLiteral("invite_qr"));
    qr->setAccessibleName(tr("Invitation QR code"));
    qr->setFixedSize(240, 240);
    qr->setScaledContents(true);
    qr->setStyleSheet(QStringLiteral("background: white; border-radius: 8px;"));
    QWidget* centred = row();
    auto* line = static_cast<QHBoxLayout*>(centred->layout());
    line->addStretch(1);
    line->addWidget(qr);
    line->addStretch(1);
    add(page, centred);
    _load_remote_image(invite.text(u"qr_url"), qr);
    QLineEdit* link = _field(tr("Invite link"));
    link->setText(invite.text(u"join_url"));
    link->setReadOnly(true);
    link->setCursorPosition(0);
    add(page, link);
    add(page, _button(
                  tr("SHARE BY TEXT OR ANOTHER APP"), [this] { _share_group_invite(); },
                  QStringLiteral("primary")));
    add(page,
        _button(
            tr("COPY INVITE LINK"), [this] { _copy_group_invite(); }, QStringLiteral("outline")));
    shell_.show_page(scrolling(page));
}

void CommunityScreens::_share_group_invite() {
    const Map invite = data_.selected_invite;
    location_.share_text(tr("Join ") + invite.text(u"group_name", tr("my Kelvaro group")),
                         invite.text(u"share_text", invite.text(u"join_url")));
}

void CommunityScreens::_copy_group_invite() {
    QApplication::clipboard()->setText(data_.selected_invite.text(u"join_url"));
    shell_._show_toast(tr("Invite link copied"));
}

}  // namespace kelvaro
