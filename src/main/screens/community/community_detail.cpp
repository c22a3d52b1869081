// The group detail (feed, chat, members), managing a member, and the invitation screen.
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "android_location/native_location.h"
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/screens/community/community_screens.h"
#include "main/shell/failure_text.h"
#include "main/shell/screen_data.h"
#include "main/shell/service_words.h"
#include "offline_store/offline_store.h"
#include "platform/colors.h"

namespace kelvaro {

namespace {

// The word comes from service_word first and is uppercased afterwards, so the capitals fall on the
// shown word and not on the role as the service sent it.
QString shown_role(const QString& role) {
    return service_word(ServiceValue::role, role).toUpper();
}

// A group that carries no membership_status counts as NONE, so it is not joined. PENDING and
// DECLINED are not joined either: only the exact word JOINED opens the chat and member list in
// group_detail_.
bool joined(const Map& group) {
    return group.text(u"membership_status", QStringLiteral("NONE")) == u"JOINED";
}

// Changes the label it is given and hands the same one back, so the call can sit inside add().
// QLabel::font() cannot be altered in place, hence the copy that is made bold and set again.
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

// Draws the whole page from data_ and loads nothing itself: _load_group_content fills data_ and
// renders again when it is done. What appears depends on two separate things, the membership
// status and the can_post flag, and they are read independently of each other.
void CommunityScreens::group_detail_() {
    const Map group = data_.selected_group;
    // The page can be asked for when no group is selected. Going back must be followed by the
    // return, since everything below reads from the group.
    if (group.empty()) {
        app_.go_back();
        return;
    }
    QWidget* page = _page();
    add(page, shell_._header(tr("CLUBS & CREWS"), group.text(u"name", tr("Group")), true));
    // The role is added only when there is one. A private group with role NONE reads "PRIVATE
    // GROUP", while an owner sees the same words followed by a bullet and the role in capitals.
    QString title = group.boolean(u"is_public") ? tr("PUBLIC GROUP") : tr("PRIVATE GROUP");
    const QString role = group.text(u"membership_role", QStringLiteral("NONE"));
    if (role != u"NONE") title += QStringLiteral(" • ") + shown_role(role);
    add(page, _info_card(title, group.text(u"description", tr("No description yet."))));
    const QString status = group.text(u"membership_status", QStringLiteral("NONE"));
    // NONE is the one status that gets a working join button. DECLINED and whatever else is not
    // JOINED get a button without a handler, which only states where the membership stands, and a
    // joined member gets nothing here.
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
        add(page, _sending_button(
                      tr("INVITE RIDERS • TEXT OR QR"), QStringLiteral("group_invite"),
                      [this] { return _create_group_invite(); }, QStringLiteral("primary")));
    }
    add_saved_line_(page);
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

// The feed has three starting points: never loaded, loaded but empty, and loaded with posts.
// Queued posts are drawn in each of them, so a rider sees their own waiting post even when the
// feed itself could not be fetched.
void CommunityScreens::add_feed_(QWidget* page, const Map& group) {
    // REFRESH here does the same as the one over the chat and the one over the members:
    // _load_group_content fetches the parts together, not just the section it stands beside.
    add(page, _section_row(tr("GROUP FEED"), tr("REFRESH"),
                           [this] { start_detached(_load_group_content()); }));
    const List queued = queued_writing_(QStringLiteral("group_post"));
    if (!data_.group_content_loaded) {
        // Never loaded and no answer: nothing is known, which is not "no posts".
        add(page, _empty(tr("Feed not loaded yet"), tr("It shows once Kelvaro answers.")));
    } else if (data_.group_posts.empty() && queued.empty()) {
        add(page,
            _empty(tr("No group posts yet"), tr("Group leadership can publish ride plans and trail "
                                                "updates.")));
    }
    // Waiting posts come before the received ones and carry no date, because the payload written
    // by submit_writing_ holds none.
    for (const Value& entry : queued) {
        const Map post = entry.to_map();
        add(page, _activity(tr("SENDING"), post.text(u"author_name", tr("You")), post.text(u"body"),
                            COLORS.orange));
    }
    for (const Value& entry : data_.group_posts) {
        const Map post = entry.to_map();
        add(page, _activity(shown_role(post.text(u"author_role", QStringLiteral("MEMBER"))),
                            post.text(u"author_name", tr("Rider")),
                            post.text(u"body") + u'\n' + _friendly_date(post.text(u"created_at")),
                            COLORS.green));
    }
    // The rest of the method is the writing field, so readers without can_post leave here, after
    // the feed has been drawn.
    if (!group.boolean(u"can_post")) return;
    QLineEdit* update = focusable(_field(tr("Share an update with the group")));
    add(page, update);
    // A render can replace the page and delete this field while the button's lambda is still held.
    // The QPointer then reads as null and the press ends in nothing_sent() instead of touching a
    // deleted widget.
    QPointer<QLineEdit> field(update);
    add(page,
        _sending_button(
            tr("POST UPDATE"), QStringLiteral("group_post"),
            [this, field] { return field ? _submit_group_post(field->text()) : nothing_sent(); },
            QStringLiteral("outline")));
}

// Called for joined members only, which is why it does not test the membership again. It draws the
// chat, the field to write in, and the member cards, in that order.
void CommunityScreens::add_member_area_(QWidget* page) {
    add(page, _section_row(tr("MEMBER CHAT"), tr("REFRESH"),
                           [this] { start_detached(_load_group_content()); }));
    const List queued = queued_writing_(QStringLiteral("group_message"));
    if (!data_.group_content_loaded) {
        add(page, _empty(tr("Chat not loaded yet"), tr("It shows once Kelvaro answers.")));
    } else if (data_.group_messages.empty() && queued.empty()) {
        add(page, _empty(tr("No messages yet"), tr("Start the conversation for your next ride.")));
    }
    // Newest first: what waits to go out is newer than anything the service holds.
    for (qsizetype i = queued.size() - 1; i >= 0; --i) {
        const Map message = queued.at(i).to_map();
        add(page, _activity(tr("SENDING"), message.text(u"author_name", tr("You")),
                            message.text(u"body"), COLORS.orange));
    }
    // Walks from the last message to the first: three messages are taken at 2, 1 and 0. The index
    // has to be signed, since an empty list starts it at -1 and the loop must then not run.
    for (qsizetype i = data_.group_messages.size() - 1; i >= 0; --i) {
        const Map message = data_.group_messages.at(i).to_map();
        add(page, _activity(tr("MESSAGE"), message.text(u"author_name", tr("Rider")),
                            message.text(u"body"), COLORS.blue));
    }
    QLineEdit* message = focusable(_field(tr("Message the group")));
    add(page, message);
    QPointer<QLineEdit> field(message);
    // One lambda serves both the return key and the button, and both use the same sending key, so
    // the two ways of sending a message stay alike.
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
        // An entry that is not a map gives a null pointer and gets no card.
        if (const Map* map = member.map_ptr()) add(page, member_card_(*map));
    }
}

// Builds the card from the member's own map, apart from the manage button, which also depends on
// the selected group. A member without a status is taken as JOINED, and a joined one without a
// role as MEMBER.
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
    // Sharing is tested before the vehicles, so a member who keeps equipment private is never
    // shown as having none.
    if (!member.boolean(u"equipment_shared")) {
        add(card, _label(tr("Equipment private"), kFontSmall, COLORS.muted));
    } else if (member.list(u"vehicles").empty()) {
        add(card, _label(tr("Equipment shared • no vehicles added"), kFontSmall, COLORS.muted));
    } else {
        for (const Value& entry : member.list(u"vehicles")) {
            const Map vehicle = entry.to_map();
            // Reads each part as text whatever type it came in, as a year may be a number. The
            // year 2021 with a make, a model and a nickname gives "2021 Make Model • “Nickname”";
            // without a nickname the line ends after the model.
            const auto part = [&vehicle](const char16_t* key) {
                return vehicle.value(QStringView(key)).as_text();
            };
            QString line = part(u"year") + u' ' + part(u"make") + u' ' + part(u"model");
            const QString nickname = part(u"nickname");
            if (!nickname.isEmpty()) line += QStringLiteral(" • “") + nickname + u'”';
            add(card, _label(line, kFontSmall, COLORS.muted));
        }
    }
    // The button needs the right to manage this group and a card that is not the rider's own, so
    // nobody changes their own membership from here.
    if (data_.selected_group.boolean(u"can_manage") && !member.boolean(u"is_self")) {
        add(card, _button(
                      tr("MANAGE MEMBER"), [this, member] { _manage_member_sheet(member); },
                      QStringLiteral("outline")));
    }
    return card;
}

// Offers only the changes that fit the member's present status. Each simple change becomes a map
// with a single key, for example status set to JOINED, which _manage_group_member sends as it is.
void CommunityScreens::_manage_member_sheet(const Map& member) {
    const auto change = [this, member](const char* key, const char* value) {
        const Map changes{{key, value}};
        // The key is made from the member, so the different changes offered for one member share
        // it, while another member has a key of their own. The lambda keeps its own member and
        // changes because it runs after this method has returned.
        return sending_press(member_key(member), [this, member, changes] {
            return _manage_group_member(member, changes);
        });
    };
    QList<Action> actions;
    const QString status = member.text(u"status", QStringLiteral("JOINED"));
    if (status == u"PENDING") {
        actions = {{tr("APPROVE MEMBER"), change("status", "JOINED")},
                   {tr("DECLINE REQUEST"), change("status", "DECLINED")}};
    } else if (status == u"DECLINED") {
        actions = {{tr("LET BACK IN"), change("status", "JOINED")}};
    } else {
        // Reached for JOINED and for any status not named above. Making an owner and removing go
        // to their _confirm methods instead of through change(), and only a rider whose own role
        // is OWNER is offered the hand-over.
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

// Takes both maps by value: a coroutine keeps its value parameters across the wait, whereas
// references could outlive what they point to.
QCoro::Task<> CommunityScreens::_manage_group_member(Map member, Map changes) {
    QPointer<CommunityScreens> self(this);
    shell_._close_dialog();
    // Both ids are read before the wait begins, so opening another group meanwhile does not
    // redirect the change.
    const ApiResponse answer = co_await api_.manage_group_member(
        data_.selected_group.value(u"id").as_text(), member.value(u"id").as_text(), changes);
    // The screens may have been destroyed during the wait. The QPointer is the only thing that may
    // be looked at until this test has passed, and the same test follows the other waits in these
    // methods.
    if (!self) co_return;
    if (!answer.ok) {
        shell_._show_toast(tr("That role change is not allowed"));
        co_return;
    }
    shell_._show_toast(tr("Member updated"));
    // The change is done once answered: the reload holds back no other change of the member.
    start_detached(_load_group_content());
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
    // An answer without a status counts as PENDING, so the rider is told that a request was sent
    // and is not promised a membership the service did not confirm.
    const Value status = answer.data.to_map().value(u"status");
    const QString membership = status.is_null() ? QStringLiteral("PENDING") : status.as_text();
    // The selected group is the list's own entry, so the list sees the new status too.
    group.insert(QStringLiteral("membership_status"), membership);
    shell_._show_toast(membership == u"JOINED" ? tr("Joined group")
                                               : tr("Membership request sent"));
    // Awaited and not detached, so the join is not finished until the content has been loaded as
    // well.
    co_await _load_group_content();
}

// The kind string passed on here does more than pick the request: it is also the kind of the queue
// entry, and the one add_feed_ looks for when it lists waiting posts. The three must stay the same
// word.
QCoro::Task<> CommunityScreens::_submit_group_post(QString body) {
    co_await submit_writing_(std::move(body), QStringLiteral("group_post"));
}

QCoro::Task<> CommunityScreens::_submit_group_message(QString body) {
    co_await submit_writing_(std::move(body), QStringLiteral("group_message"));
}

// Sends a post or a chat message and ends in one of three ways: sent and reloaded, queued because
// no answer came, or refused and reported. Only the middle one leaves something behind in the
// store.
QCoro::Task<> CommunityScreens::submit_writing_(QString body, QString kind) {
    const bool message = kind == u"group_message";
    // Trimmed before the test, so a text of nothing but spaces is turned away too, and the service
    // gets the body without them.
    body = body.trimmed();
    if (body.isEmpty()) {
        shell_._show_toast(message ? tr("Write a message first") : tr("Write an update first"));
        co_return;
    }
    QPointer<CommunityScreens> self(this);
    // Held from before the wait, because the rider may open another group before the answer comes.
    // The queue entry must name the group the text was written for.
    const Map group = data_.selected_group;
    const QString group_id = group.value(u"id").as_text();
    // One key for this writing, sent now and, should no answer come, again from the queue: the
    // service takes the second for the first if the first did arrive.
    const QString key = store_.new_uuid();
    // Not a conditional around co_await: g++ 12 destroys its temporaries twice.
    ApiResponse answer;
    if (message) {
        answer = co_await api_.create_group_message(group_id, body, key);
    } else {
        answer = co_await api_.create_group_post(group_id, body, key);
    }
    if (!self) co_return;
    // Status 0 means that no answer came. The sign-in is checked after the wait, as the rider may
    // have signed out during it; the text is then not queued and the failure message below is
    // shown.
    if (!answer.ok && answer.status == 0 && app_.is_signed_in()) {
        // The names group, body and author_name are read back by queued_writing_ and the two
        // drawing methods, so they have to change together.
        store_.queue_operation(kind, Map{{"client_id", key},
                                         {"group", group_id},
                                         {"group_name", group.text(u"name")},
                                         {"body", body},
                                         {"author_name", app_.user.text(u"display_name")}});
        shell_._show_toast(message ? tr("Offline \u2014 the message goes out once Kelvaro answers")
                                   : tr("Offline \u2014 the update goes out once Kelvaro answers"));
        // Drawing again makes the new queue entry appear as SENDING, but only if the rider is
        // still on the detail screen.
        if (app_.current_screen == u"group_detail") shell_._render();
        co_return;
    }
    // A refusal with a real status, such as 403, ends here and is not queued.
    if (!answer.ok) {
        shell_._show_toast(FailureText::explain(
            message ? tr("Could not send the message") : tr("Could not post the update"), answer));
        co_return;
    }
    shell_._show_toast(message ? tr("Message sent") : tr("Update posted"));
    co_await _load_group_content();
}

// Gives the payloads of one kind that belong to the selected group, in queue order. With two posts
// for this group and one for another waiting, asking for group_post returns the two.
List CommunityScreens::queued_writing_(const QString& kind) const {
    List found;
    const QString group_id = data_.selected_group.value(u"id").as_text();
    for (const Value& entry : store_.data.list(u"pending")) {
        const Map* operation = entry.map_ptr();
        // Operations of other kinds share the pending list, and entries that are not maps are
        // passed over.
        if (operation == nullptr || operation->text(u"kind") != kind) continue;
        const Map payload = operation->map(u"payload");
        if (payload.text(u"group") == group_id) found.append(payload);
    }
    return found;
}

void CommunityScreens::add_saved_line_(QWidget* page) {
    // The date is valid only while a saved copy stands in for a load that failed, so fresh content
    // gets no line.
    if (!data_.group_saved_at.isValid()) return;
    QLabel* line =
        _label(SavedContent::saved_line(data_.group_saved_at, clock_.utc_now(), app_.is_online),
               kFontSmall, COLORS.orange);
    line->setObjectName(QStringLiteral("saved_line"));
    line->setWordWrap(true);
    add(page, line);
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
    // The invitation has to be stored before navigating, because group_invite_ reads it from data_
    // when it draws.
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
    // The name falls back in two steps: the invitation's own, then the selected group's, then a
    // general word.
    const QString group_name =
        invite.text(u"group_name", data_.selected_group.text(u"name", tr("Kelvaro group")));
    add(page, _info_card(group_name, tr("Riders can scan this QR code or open the link "
                                        "you share. The invite expires automatically.")));
    QLabel* qr = new QLabel;
    qr->setObjectName(QStringLiteral("invite_qr"));
    qr->setAccessibleName(tr("Invitation QR code"));
    qr->setFixedSize(240, 240);
    // The picture is stretched to the fixed 240 by 240 label whatever size it arrives in, so the
    // layout does not move when it does. The white background keeps the contrast a QR code needs
    // on a dark page.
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
    // setText leaves the cursor at the end, which would show the tail of a long link; moving it to
    // 0 shows the beginning.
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
    // When the invitation has no share_text, the bare join link is shared in its place.
    location_.share_text(tr("Join ") + invite.text(u"group_name", tr("my Kelvaro group")),
                         invite.text(u"share_text", invite.text(u"join_url")));
}

void CommunityScreens::_copy_group_invite() {
    QApplication::clipboard()->setText(data_.selected_invite.text(u"join_url"));
    shell_._show_toast(tr("Invite link copied"));
}

}  // namespace kelvaro
