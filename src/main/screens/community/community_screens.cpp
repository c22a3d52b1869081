// The COMMUNITY tab, the group list, creating a group and joining by invitation.
#include "main/screens/community/community_screens.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/kit/form_fields.h"
#include "main/kit/screen_controls.h"
#include "main/screens/community/event_screens.h"
#include "main/shell/screen_data.h"
#include "offline_store/offline_store.h"
#include "platform/colors.h"

namespace kelvaro {

namespace {

// Up to the first `count` maps of a list.
QList<Map> first_maps(const List& list, qsizetype count) {
    QList<Map> out;
    for (const Value& entry : list) {
        // The limit counts the maps taken, not the entries passed. With a count of 2 and a list of
        // map, null, map, map, the result is the first and third entries.
        if (out.size() >= count) break;
        if (const Map* map = entry.map_ptr()) out << *map;
    }
    return out;
}

// A count as received; absent or null: 0.
// A count the service sends as a number or as its text; 0 when it is neither.
int count_of(const Value& count) {
    // A number is cut to its whole part, so 12.0 gives 12, and the text "12" gives 12 as well.
    // Text that is no number gives 0, since toInt() returns 0 when it fails.
    return count.is_number() ? int(count.to_real()) : count.as_text().toInt();
}

QString drop_one_trailing_slash(QString text) {
    // Takes off one slash at most: "abc//" becomes "abc/".
    if (text.endsWith(u'/')) text.chop(1);
    return text;
}

QString cut_before(QString text, QChar mark) {
    // Without the mark the text comes back whole, so the calls can be nested for marks that may or
    // may not be there.
    const qsizetype at = text.indexOf(mark);
    return at < 0 ? text : text.left(at);
}

const QString kAppScheme = QStringLiteral("kelvaro:");
const QString kAppGroupLink = QStringLiteral("kelvaro://group/");

// The service's invitation tokens: 36 letters, digits, "-" or "_", safe in a path as they are.
bool token_shaped(QStringView token) {
    // The length is tested first, so an empty token is refused before any character is looked at.
    // The ranges are spelled out because QChar's own letter test would also accept letters outside
    // ASCII.
    if (token.size() != 36) return false;
    return std::all_of(token.begin(), token.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
               u == u'-' || u == u'_';
    });
}

// What a failed join tells the rider: a refusal is final, no answer is not the invitation's fault.
QString join_failure(const ApiResponse& answer) {
    // Status 0 is handled first, as it stands for no answer at all and not for an answer from the
    // service. From 500 upwards the fault is the service's; what remains, such as 404, is blamed
    // on the invitation.
    if (answer.status == 0) {
        return QCoreApplication::translate(
            "CommunityScreens", "Unable to reach Kelvaro. Open the invitation again when online.");
    }
    if (answer.status >= 500) {
        return QCoreApplication::translate(
            "CommunityScreens", "Kelvaro could not take the invitation now. Open it again later.");
    }
    return QCoreApplication::translate("CommunityScreens",
                                       "This group invitation is invalid or expired");
}

}  // namespace

// The saved group content is kept at a path derived from the store's own, so both follow the same
// location.
CommunityScreens::CommunityScreens(const ScreenContext& context)
    : ScreenGroup(context), saved_(SavedContent::path_beside(store_.path())) {
    // What went out of the queue is in the group's lists now, no longer "sending".
    connect(&api_, &ApiClient::sync_completed, this, [this](int) {
        // The reload is needed only while the detail page is showing. Opening a group later loads
        // its content anyway, through _open_group.
        if (app_.current_screen == u"group_detail") start_detached(_load_group_content());
    });
}

// Accepts three forms: a web link with /join/ in it, the app's group link, and a bare code.
// Whichever it is, the result is either a token of the right shape or an empty string, so callers
// need only test for empty.
QString CommunityScreens::_extract_invite_token(const QString& text) {
    QString token = drop_one_trailing_slash(text.trimmed());
    if (token.isEmpty()) return {};
    static const QString kJoin = QStringLiteral("/join/");
    if (const qsizetype at = token.indexOf(kJoin); at >= 0) {
        // For "/join/TOKEN/?a=1#b" this leaves "TOKEN/?a=1#b". Cutting at the question mark gives
        // "TOKEN/", and dropping the slash gives "TOKEN". The slash has to go last, because it
        // only becomes the final character once the query is cut off.
        token = token.mid(at + kJoin.size());
        if (const qsizetype again = token.indexOf(kJoin); again >= 0) token = token.left(again);
        token = drop_one_trailing_slash(cut_before(cut_before(token, u'?'), u'#'));
    } else if (token.startsWith(kAppGroupLink)) {
        token = cut_before(token.mid(kAppGroupLink.size()), u'?');
    }
    // The shape is tested for all forms together, so ordinary words pasted into the field come out
    // empty.
    return token_shaped(token) ? token : QString();
}

// Stricter than _extract_invite_token, which it calls: a bare code is accepted there but not here,
// since a link must show by its form that it is an invitation.
QString CommunityScreens::invite_token_of_link(const QString& link) const {
    const QString text = link.trimmed();
    // An app link says what it is by its host: only a group link is an invitation.
    const bool invitation =
        text.startsWith(kAppScheme) ? text.startsWith(kAppGroupLink) : text.contains(u"/join/");
    return invitation ? _extract_invite_token(text) : QString();
}

// Shows a short selection of what data_ holds: two groups, two events and three reports. Each
// section has its own line for when there is nothing, so an empty list never leaves a bare
// heading.
void CommunityScreens::community_() {
    QWidget* page = _page();
    add(page,
        shell_._header(QCoreApplication::translate("CommunityScreens", "YOUR RIDING COMMUNITY"),
                       QCoreApplication::translate("CommunityScreens", "Ride together")));
    // Without an access token the page ends after the sign-in button and the privacy note, and
    // none of the lists below are read.
    if (app_.access_token.isEmpty()) {
        add(page, _empty(QCoreApplication::translate("CommunityScreens", "Sign in to connect"),
                         QCoreApplication::translate(
                             "CommunityScreens",
                             "Friends, groups, events, and trail reports are tied to "
                             "your private account.")));
        add(page,
            _button(
                QCoreApplication::translate("CommunityScreens", "SIGN IN"),
                [this] { app_.navigate(QStringLiteral("auth")); }, QStringLiteral("primary")));
        add(page, _info_card(
                      QCoreApplication::translate("CommunityScreens", "Private by default"),
                      QCoreApplication::translate("CommunityScreens",
                                                  "Precise location stays off until you explicitly "
                                                  "share it with a current ride group.")));
        shell_.show_page(scrolling(page));
        return;
    }
    QWidget* links = row();
    // Each pair holds the text and the screen it leads to. The text is only marked for translation
    // here and translated in the loop, while the screen name must stay untranslated because
    // navigate() gets it.
    for (const auto& [text, screen] :
         {std::pair{QT_TRANSLATE_NOOP("CommunityScreens", "FRIENDS"), "friends"},
          std::pair{QT_TRANSLATE_NOOP("CommunityScreens", "GROUPS"), "groups"},
          std::pair{QT_TRANSLATE_NOOP("CommunityScreens", "EVENTS"), "events"}}) {
        const QString target = QString::fromLatin1(screen);
        add(links,
            _button(QCoreApplication::translate("CommunityScreens", text),
                    [this, target] { app_.navigate(target); }),
            1);
    }
    add(page, links);

    add(page, _section_row(QCoreApplication::translate("CommunityScreens", "YOUR GROUPS"),
                           QCoreApplication::translate("CommunityScreens", "VIEW ALL"),
                           [this] { app_.navigate(QStringLiteral("groups")); }));
    const QList<Map> groups = first_maps(data_.groups, 2);
    if (groups.isEmpty()) {
        add(page, _empty(QCoreApplication::translate("CommunityScreens", "No groups yet"),
                         QCoreApplication::translate(
                             "CommunityScreens",
                             "Public groups and your memberships will appear here.")));
    }
    for (const Map& group : groups) add(page, group_card_(group));

    add(page, _section_row(QCoreApplication::translate("CommunityScreens", "UPCOMING EVENTS"),
                           QCoreApplication::translate("CommunityScreens", "VIEW ALL"),
                           [this] { app_.navigate(QStringLiteral("events")); }));
    const QList<Map> events = first_maps(data_.events, 2);
    if (events.isEmpty()) {
        add(page,
            _empty(QCoreApplication::translate("CommunityScreens", "No upcoming events"),
                   QCoreApplication::translate(
                       "CommunityScreens", "Events visible to your account will appear here.")));
    }
    // The row is built by EventScreens, so an event looks the same here as wherever else that
    // method is used.
    for (const Map& event : events) add(page, shell_.group<EventScreens>()._event_row(event));

    add(page, _section_row(QCoreApplication::translate("CommunityScreens", "VERIFIED ACTIVITY"),
                           QString()));
    const QList<Map> reports = first_maps(data_.conditions, 3);
    if (reports.isEmpty()) {
        add(page,
            _empty(QCoreApplication::translate("CommunityScreens", "No recent trail reports"),
                   QCoreApplication::translate(
                       "CommunityScreens", "Only reports received from the service appear here.")));
    }
    for (const Map& report : reports) {
        add(page, _activity(report.text(u"kind", QStringLiteral("UPDATE")),
                            report.text(u"description",
                                        QCoreApplication::translate("CommunityScreens",
                                                                    "Trail condition reported")),
                            _friendly_datetime(report.text(u"created_at")), COLORS.orange));
    }
    shell_.show_page(scrolling(page));
}

// Used both on the COMMUNITY tab and in the full list. A public group of 12 reads "PUBLIC • 12
// MEMBER(S)" when no translation is loaded; %n lets a translation choose the right plural.
QFrame* CommunityScreens::group_card_(const Map& group) {
    // Counted first: lupdate does not read a u"" literal inside a translate call's arguments.
    const int members = count_of(group.value(u"member_count"));
    const QString meta =
        (group.boolean(u"is_public") ? QCoreApplication::translate("CommunityScreens", "PUBLIC")
                                     : QCoreApplication::translate("CommunityScreens", "PRIVATE")) +
        QStringLiteral(" • ") +
        QCoreApplication::translate("CommunityScreens", "%n MEMBER(S)", nullptr, members);
    // The card keeps its own group for the press, as the one passed in belongs to the caller's
    // loop.
    return _feature_card(
        group.text(u"name", QCoreApplication::translate("CommunityScreens", "Group")), meta,
        group.text(u"description"), [this, group] { start_detached(_open_group(group)); });
}

void CommunityScreens::groups_() {
    QWidget* page = _page();
    add(page, shell_._header(QCoreApplication::translate("CommunityScreens", "CLUBS & CREWS"),
                             QCoreApplication::translate("CommunityScreens", "Groups")));
    if (app_.access_token.isEmpty()) {
        add(page,
            _empty(QCoreApplication::translate("CommunityScreens", "Sign in required"),
                   QCoreApplication::translate(
                       "CommunityScreens", "Group membership belongs to your private account.")));
        shell_.show_page(scrolling(page));
        return;
    }
    QWidget* actions = row();
    add(actions,
        _button(
            QCoreApplication::translate("CommunityScreens", "CREATE GROUP"),
            [this] { app_.navigate(QStringLiteral("group_form")); }, QStringLiteral("primary")),
        1);
    add(actions,
        _button(
            QCoreApplication::translate("CommunityScreens", "JOIN INVITE"),
            [this] { app_.navigate(QStringLiteral("group_join")); }, QStringLiteral("outline")),
        1);
    add(page, actions);
    // The limit equals the size of the list, so nothing is cut off and only entries that are not
    // maps are dropped.
    const QList<Map> groups = first_maps(data_.groups, data_.groups.size());
    if (groups.isEmpty()) {
        add(page, _empty(QCoreApplication::translate("CommunityScreens", "No visible groups"),
                         QCoreApplication::translate(
                             "CommunityScreens",
                             "Public groups and your accepted memberships will appear "
                             "here.")));
    }
    for (const Map& group : groups) add(page, group_card_(group));
    shell_.show_page(scrolling(page));
}

// Checks the name on the page and leaves the rest to _submit_group, which marks the service's
// complaints on the same fields.
void CommunityScreens::group_form_() {
    QWidget* page = _page();
    add(page,
        shell_._header(QCoreApplication::translate("CommunityScreens", "START A CREW"),
                       QCoreApplication::translate("CommunityScreens", "Create group"), true));
    QLineEdit* name = _field(QCoreApplication::translate("CommunityScreens", "Group name"));
    QLineEdit* description =
        _field(QCoreApplication::translate("CommunityScreens", "What does your group ride?"));
    // Named as the service's keys, so its field errors land under them.
    name->setObjectName(QStringLiteral("name"));
    description->setObjectName(QStringLiteral("description"));
    for (QLineEdit* field : {name, description}) add(page, field);
    // The order of the two choices matters: the lambda below takes index 1 as public. Should no
    // choice be selected, the index is -1 and the group is private.
    QComboBox* visibility =
        make_picker({{QCoreApplication::translate("CommunityScreens", "Private • invite only"),
                      QStringLiteral("private")},
                     {QCoreApplication::translate("CommunityScreens", "Public • anyone can join"),
                      QStringLiteral("public")}},
                    QStringLiteral("private"),
                    QCoreApplication::translate("CommunityScreens", "Group visibility"));
    add(page, visibility);
    add(page, _info_card(QCoreApplication::translate("CommunityScreens", "Group leadership"),
                         QCoreApplication::translate(
                             "CommunityScreens",
                             "You become the owner. Owners can appoint admins and "
                             "backup admins. Leadership publishes the main feed; all "
                             "joined members can use chat.")));
    QPointer<QLineEdit> name_field(name), description_field(description);
    QPointer<QComboBox> picker(visibility);
    QPointer<QWidget> form_page(page);
    const auto send = [=, this] {
        // The page may be gone by the time this runs, so all the widgets are tested before the
        // first is used.
        if (!name_field || !description_field || !picker || !form_page) return nothing_sent();
        // Marks from an earlier try are cleared before the new check, or a corrected field would
        // still look wrong.
        clear_faults(form_page);
        // Spaces at the ends do not count: "  ab " has two characters and is refused.
        if (name_field->text().trimmed().size() < 3) {
            mark_fault(name_field, QCoreApplication::translate("CommunityScreens",
                                                               "Use at least 3 characters"));
            shell_._show_toast(
                QCoreApplication::translate("CommunityScreens", "Enter a group name"));
            return nothing_sent();
        }
        return _submit_group(name_field->text(), description_field->text(),
                             picker->currentIndex() == 1, form_page);
    };
    const QString sending_key = QStringLiteral("group_form");
    // Finishing the form from the keyboard runs the same lambda under the same key as the button,
    // so the name check applies either way.
    chain_form({name, description, visibility}, sending_press(sending_key, send));
    add(page, _sending_button(QCoreApplication::translate("CommunityScreens", "CREATE GROUP"),
                              sending_key, send, QStringLiteral("primary")));
    shell_.show_page(scrolling(page));
}

void CommunityScreens::group_join_() {
    QWidget* page = _page();
    add(page, shell_._header(QCoreApplication::translate("CommunityScreens", "GROUP INVITATION"),
                             QCoreApplication::translate("CommunityScreens", "Join a crew"), true));
    add(page, _info_card(QCoreApplication::translate("CommunityScreens", "Invite link or code"),
                         QCoreApplication::translate(
                             "CommunityScreens",
                             "Paste the link from a text message, or the invitation "
                             "code shown by another rider.")));
    QLineEdit* pasted =
        _field(QCoreApplication::translate("CommunityScreens", "Paste invite link or code"));
    // The code keeps its capitals on the way to the service, so a keyboard that adds capitals or
    // completes words would spoil it.
    pasted->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText |
                                Qt::ImhUrlCharactersOnly);
    add(page, pasted);
    QPointer<QLineEdit> field(pasted);
    const auto join = [this, field] {
        return field ? _join_group_invite_text(field->text()) : nothing_sent();
    };
    const QString sending_key = QStringLiteral("join_invite");
    chain_form({pasted}, sending_press(sending_key, join));
    add(page, _sending_button(QCoreApplication::translate("CommunityScreens", "JOIN GROUP"),
                              sending_key, join, QStringLiteral("primary")));
    // The stretch takes up the space below the button and keeps the form at the top. The cast
    // relies on _page() giving a vertical layout.
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    shell_.show_page(page);
}

// Must run after selected_group has been set, because it looks up the saved copy by that group's
// id. It empties everything first, so nothing of the group shown before can remain when there is
// no saved copy.
void CommunityScreens::clear_group_content_() {
    data_.group_posts = List();
    data_.group_messages = List();
    data_.group_members = List();
    data_.group_saved_at = QDateTime();
    data_.group_content_loaded = false;
    // What was saved of it shows at once; the load then replaces it, or dates it.
    const QString id = data_.selected_group.value(u"id").as_text();
    // A copy found here is shown without its date: group_saved_at stays invalid, and
    // add_saved_line_ draws nothing unless the load that follows fails.
    if (const auto saved = saved_.group(app_.account_id, id)) {
        data_.group_posts = saved->posts;
        data_.group_messages = saved->messages;
        data_.group_members = saved->members;
        data_.group_content_loaded = true;
    }
}

// The order counts: select the group, replace the old content, then navigate. Navigating earlier
// could draw this group's name over the posts of the one before. The group comes by value because
// the coroutine goes on after the card's press has returned.
QCoro::Task<> CommunityScreens::_open_group(Map group) {
    data_.selected_group = group;
    clear_group_content_();
    app_.navigate(QStringLiteral("group_detail"));
    co_await _load_group_content();
}

// Fetches posts, messages and members one after another and puts them in data_ only once all are
// in. The outcome is fresh content, the saved copy with its date, or content marked as not loaded.
QCoro::Task<> CommunityScreens::_load_group_content() {
    QPointer<CommunityScreens> self(this);
    const Map group = data_.selected_group;
    if (group.empty() || app_.access_token.isEmpty()) co_return;
    const QString id = group.value(u"id").as_text();
    const QString account = app_.account_id;
    const bool member = group.text(u"membership_status", QStringLiteral("NONE")) == u"JOINED";
    using Part = ApiClient::GroupList;
    const std::optional<List> posts = co_await api_.load_group_list(id, Part::posts);
    if (!self) co_return;
    // These start as empty lists, not as missing ones. For a rider who has not joined they stay
    // empty, and the load still counts as complete as long as the posts arrived.
    std::optional<List> messages = List{}, members = List{};
    // If the posts failed, the others are not asked for: the missing posts already send the result
    // to the saved copy.
    if (member && posts) {
        messages = co_await api_.load_group_list(id, Part::messages);
        if (!self) co_return;
        members = co_await api_.load_group_list(id, Part::members);
        if (!self) co_return;
    }
    // Another group opened, or another rider in, meanwhile: not this screen's answer.
    if (data_.selected_group.value(u"id").as_text() != id || app_.account_id != account) co_return;
    // All or nothing: if the posts and messages arrive but the members do not, the new posts are
    // left aside too, so the page never mixes fresh parts with saved ones.
    if (posts && messages && members) {
        data_.group_posts = *posts;
        data_.group_messages = *messages;
        data_.group_members = *members;
        // An invalid date marks the content as fresh and removes the saved line a previous failure
        // may have left.
        data_.group_saved_at = QDateTime();
        data_.group_content_loaded = true;
        saved_.keep_group(account, id, {*posts, *messages, *members, clock_.utc_now()});
    } else if (const auto saved = saved_.group(account, id)) {
        // No answer: what was saved stays on screen, dated.
        data_.group_posts = saved->posts;
        data_.group_messages = saved->messages;
        data_.group_members = saved->members;
        data_.group_saved_at = saved->saved_at;
        data_.group_content_loaded = true;
    } else {
        // With neither an answer nor a saved copy, the flag makes the page say that the feed is
        // not loaded, and not that the group has no posts.
        data_.group_saved_at = QDateTime();
        data_.group_content_loaded = false;
    }
    if (app_.current_screen == u"group_detail") shell_._render();
}

// Creates the group and opens it at once, without fetching the group list again. The form is
// passed as a QPointer since the rider may leave it while the request is out.
QCoro::Task<> CommunityScreens::_submit_group(QString name, QString description, bool is_public,
                                              QPointer<QWidget> form_page) {
    // The form trimmed only for its length check and passed the text as typed, so the spaces are
    // removed here.
    name = name.trimmed();
    description = description.trimmed();
    QPointer<CommunityScreens> self(this);
    const ApiResponse answer = co_await api_.create_group(name, description, is_public);
    if (!self) co_return;
    if (!answer.ok) {
        // Field errors can be marked only if the form still exists and the answer is a map. The
        // toast is shown in either case.
        if (const Map* reasons = answer.data.map_ptr(); form_page && reasons)
            mark_named_faults(form_page, *reasons);
        shell_._show_toast(
            QCoreApplication::translate("CommunityScreens", "Could not create the group"));
        co_return;
    }
    Map group = answer.data.is_map() ? answer.data.to_map() : Map{};
    // The rider who creates a group owns it, so the standing is filled in here. The detail page
    // reads these four keys to decide on the chat, the writing field and the manage buttons, and
    // _load_group_content fetches chat and members only for JOINED.
    group.insert(QStringLiteral("membership_status"), QStringLiteral("JOINED"));
    group.insert(QStringLiteral("membership_role"), QStringLiteral("OWNER"));
    group.insert(QStringLiteral("can_post"), true);
    group.insert(QStringLiteral("can_manage"), true);
    data_.selected_group = group;
    // Put at the front, so the new group is among the two that the COMMUNITY tab shows.
    data_.groups.insert(0, group);
    clear_group_content_();
    app_.navigate(QStringLiteral("group_detail"));
    co_await _load_group_content();
    if (!self) co_return;
    shell_._show_toast(QCoreApplication::translate("CommunityScreens", "Group created"));
}

// Does not join directly. The token is left as the pending one and _check_pending_invite takes it
// up, so a pasted invitation meets the same conditions as any other pending one.
QCoro::Task<> CommunityScreens::_join_group_invite_text(QString text) {
    const QString token = _extract_invite_token(text);
    if (token.isEmpty()) {
        shell_._show_toast(QCoreApplication::translate(
            "CommunityScreens", "Paste a valid Kelvaro invite link or code"));
        co_return;
    }
    // The pending token is tied to the account that pasted it; _check_pending_invite compares by
    // the same account_of value before using it.
    data_.pend_for(account_of(app_.user));
    data_.pending_invite_token = token;
    co_await _check_pending_invite();
}

QCoro::Task<> CommunityScreens::_check_pending_invite() {
    // Without a sign-in, or while the app is still locked, the token is left in place, so a later
    // call can still use it.
    if (data_.pending_invite_token.isEmpty() || app_.access_token.isEmpty() ||
        !shell_.auth_unlocked()) {
        co_return;
    }
    data_.hold_pending_for(account_of(app_.user));
    // Taken now: tried once, whatever the answer, so a failure is not repeated at every unlock.
    const QString token = std::exchange(data_.pending_invite_token, QString());
    // The token was there at the first test, but hold_pending_for has run since, so it is tested
    // again before a request is made.
    if (token.isEmpty()) co_return;
    QPointer<CommunityScreens> self(this);
    const ApiResponse answer = co_await api_.join_group_invite(token);
    if (!self) co_return;
    if (!answer.ok) {
        shell_._show_toast(join_failure(answer));
        co_return;
    }
    data_.selected_group = answer.data.to_map().map(u"group");
    // The list is fetched again so that the joined group appears in it with the service's own
    // data, unlike _submit_group, which inserts the new group by hand.
    const List groups = co_await api_.load_collection(QStringLiteral("/groups/"));
    if (!self) co_return;
    data_.groups = groups;
    // Follows the change of selected_group above, as the saved copy is looked up by its id.
    clear_group_content_();
    app_.navigate(QStringLiteral("group_detail"));
    co_await _load_group_content();
    if (!self) co_return;
    // Said last, after the page has been opened and its content loaded, and with a general word
    // when the group has no name.
    shell_._show_toast(QCoreApplication::translate("CommunityScreens", "You joined ") +
                       data_.selected_group.text(
                           u"name", QCoreApplication::translate("CommunityScreens", "the group")));
}

}  // namespace kelvaro
