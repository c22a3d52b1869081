// Groups and invitations against the loopback service: what each role and status sees, creating,
// joining, posting, chatting, managing a member, invitations and their QR image, and joining by
// pasted text, including invitations held until after sign-in or unlock.
#include "main/screens/community/community_screens.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QProgressBar>

#include "core/json.h"
#include "main/kit/form_fields.h"
#include "main/shell/saved_content.h"
#include "main/shell/screen_group.h"
#include "main/shell/shell_fixture.h"
#include "main/shell/shell_overlays.h"
#include "main/shell/sync_line.h"

namespace kelvaro::testing {
namespace {

// The tests use it whole, cut to 35 characters and lengthened to 37, to stand on both sides of the
// one length that is accepted.
const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef0123");  // 36

// Status, role and the two rights are given separately, because the screens read them separately:
// an admin may be allowed to post yet not to manage. The id "g-1" is the one in the service paths
// of the handlers, so another id would miss them.
Map group_as(const char* status, const char* role, bool can_post, bool can_manage) {
    return Map{{"id", "g-1"},          {"name", "Ozark Crew"},        {"is_public", true},
               {"member_count", 3},    {"membership_status", status}, {"membership_role", role},
               {"can_post", can_post}, {"can_manage", can_manage}};
}

// One member of each kind the list treats differently: the rider, a joined member with a shared
// vehicle, and one who has asked to join. The order matters: with the rider's own card skipped, Jo
// has the first MANAGE MEMBER button and Lee the second, and a later test replaces Jo's entry by
// its index, 1.
const List kMembers{
    Map{{"id", "m-self"}, {"display_name", "Sam"}, {"role", "OWNER"}, {"is_self", true}},
    Map{{"id", "m-2"},
        {"display_name", "Jo"},
        {"role", "BACKUP_ADMIN"},
        {"equipment_shared", true},
        {"vehicles",
         List{Map{{"year", 2021}, {"make", "Polaris"}, {"model", "RZR"}, {"nickname", "Red"}}}}},
    Map{{"id", "m-3"}, {"display_name", "Lee"}, {"status", "PENDING"}}};

// A real PNG made in memory, since the invitation screen has to decode it before its label has a
// pixmap. The buffer writes straight into `bytes` and must be open for writing before the image is
// saved to it.
QByteArray png_bytes() {
    QImage image(21, 21, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The tests start from a session set by hand instead of one signed in through the form. open()
// shows a group, and the handlers answer from the lists at the end of the class. A test that
// changes such a list, often inside a POST handler as the real service would, sees the change at
// the next reload.
class Community : public ShellTest {
protected:
    // Signed in and unlocked, with the group's content answered from `posts`, `messages` and
    // `members`.
    void sign_in() {
        // Before the launch, so that whatever the app asks for while starting already has an
        // answer.
        sign_in_handlers();
        launch_offline({.size = {480, 4000}, .device = true});
        app->access_token = QStringLiteral("access-1");
        app->refresh_token = QStringLiteral("refresh-1");
        // Saved group content is looked up under this account id as well as the group's id, so the
        // tests of the cache depend on it.
        app->account_id = QStringLiteral("rider-1");
        // Last, so that the counts and waits of a test start from zero and leave out what the
        // launch asked for.
        service.clear_requests();
    }
    // The handlers read the lists when a request comes, not when they are registered. It stands
    // apart from sign_in() so that a test can take the service away with clear_handlers() and
    // bring it back later in the same session.
    void sign_in_handlers() {
        service.on_prefix("GET", "/api/v1/group-posts/", [this](const LoopbackRequest&) {
            return LoopbackResponse::json(200, posts);
        });
        service.on_prefix("GET", "/api/v1/group-messages/", [this](const LoopbackRequest&) {
            return LoopbackResponse::json(200, messages);
        });
        service.on("GET", "/api/v1/groups/g-1/members/",
                   [this](const LoopbackRequest&) { return LoopbackResponse::json(200, members); });
        service.on("GET", "/api/v1/groups/",
                   [this](const LoopbackRequest&) { return LoopbackResponse::json(200, groups); });
        // Whatever has no handler of its own gets an empty list with status 200, so a screen's
        // side requests do not show up as failures.
        service.set_fallback(
            [](const LoopbackRequest&) { return LoopbackResponse::json(200, List{}); });
    }
    // Puts the group into the app's list, then runs the screen's own loading to its end. The
    // loading finishes even when the service gives no answer, so the offline tests can use this
    // too.
    void open(const Map& group) {
        data().groups = List{group};
        bool done = false;
        // The coroutine gets all it needs as parameters, which are copied into its frame. Captures
        // would live in the lambda object, a temporary that is gone after this statement while the
        // coroutine may still be waiting for answers.
        start_detached([](Community* t, Map g, bool* finished) -> QCoro::Task<> {
            co_await t->community()._open_group(g);
            *finished = true;
        }(this, group, &done));
        ASSERT_TRUE(wait_until([&] { return done; }));
    }
    CommunityScreens& community() const { return screen->group<CommunityScreens>(); }
    bool wait_toast(const QString& text) {
        return wait_until([&] { return toast() == text; });
    }
    // The texts in the order of the sheet's child buttons, which the tests compare exactly. A
    // sheet must be open, as its pointer is used unchecked.
    QStringList sheet_actions() const {
        QStringList out;
        for (QPushButton* b : screen->action_sheet()->findChildren<QPushButton*>())
            out << b->text();
        return out;
    }

    // `members` starts as a copy of kMembers in each test, so a test may change an entry without
    // touching the others.
    List posts, messages, members = kMembers, groups;
};

TEST_F(Community, ExtractsTheInvitationTokenOfLinksAndCodes) {
    // One character short. Followed by "?from=qr" or "%" it shows that a character outside the
    // token's alphabet neither completes it nor is taken into it.
    const QString t35 = kToken.left(35);
    const struct {
        QString text;
        QString token;
    } rows[] = {
        {"https://kelvaro.app/join/" + kToken + "/?src=sms#top", kToken},
        {"https://x.example/join/" + kToken + "/join/more", kToken},
        {"kelvaro://group/" + kToken + "?from=qr", kToken},
        {"kelvaro://group/" + t35 + "?from=qr", ""},
        {"  " + kToken + "/ ", kToken},
        {kToken + "x", ""},
        {t35, ""},
        {"", ""},
        // 36 characters of no token's shape.
        {"kelvaro://notifications?from=email12", ""},
        {"https://kelvaro.app/join/" + t35 + "%", ""},
        {"0123456789abcdef-0123456789_abcdef01", "0123456789abcdef-0123456789_abcdef01"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(CommunityScreens::_extract_invite_token(row.text), row.token)
            << row.text.toStdString();
    }
}

TEST_F(Community, EachRoleAndStatusSeesItsButtonsAndCards) {
    // Each row lists what must be there and what must not. A missing button and one offered to the
    // wrong role are both errors, and only the second list catches the latter.
    struct Row {
        const char* name;
        Map group;
        QStringList shown, hidden;
        int manage_buttons;
    };
    const Row rows[] = {
        {"not a member",
         group_as("NONE", "NONE", false, false),
         {"JOIN GROUP"},
         {"MEMBERSHIP PENDING", "INVITE RIDERS • TEXT OR QR", "POST UPDATE", "SEND MESSAGE"},
         0},
        {"pending",
         group_as("PENDING", "NONE", false, false),
         {"MEMBERSHIP PENDING", "WITHDRAW REQUEST"},
         {"JOIN GROUP", "SEND MESSAGE", "DELETE GROUP"},
         0},
        {"removed",
         group_as("DECLINED", "NONE", false, false),
         {"REMOVED FROM THIS GROUP"},
         {"JOIN GROUP", "SEND MESSAGE", "MEMBERSHIP PENDING", "LEAVE GROUP"},
         0},
        {"member",
         group_as("JOINED", "MEMBER", false, false),
         {"SEND MESSAGE", "LEAVE GROUP"},
         {"JOIN GROUP", "MEMBERSHIP PENDING", "INVITE RIDERS • TEXT OR QR", "POST UPDATE",
          "DELETE GROUP"},
         0},
        {"owner",
         group_as("JOINED", "OWNER", true, true),
         {"SEND MESSAGE", "INVITE RIDERS • TEXT OR QR", "POST UPDATE", "LEAVE GROUP",
          "DELETE GROUP"},
         {"JOIN GROUP"},
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fresh();
        sign_in();
        open(row.group);
        ASSERT_EQ(current(), "group_detail");
        for (const QString& text : row.shown)
            EXPECT_NE(button(text), nullptr) << text.toStdString();
        for (const QString& text : row.hidden)
            EXPECT_EQ(button(text), nullptr) << text.toStdString();
        // Membership alone decides about chat and members; role and rights do not enter into it. A
        // pending or removed rider gets the page without them.
        const bool joined = row.group.text(u"membership_status") == u"JOINED";
        EXPECT_EQ(shows_label("Member chat"), !joined);
        EXPECT_EQ(shows_label("Jo"), joined);
        // Your own card never has the button, even when you manage the group.
        EXPECT_EQ(visible<QPushButton>("MANAGE MEMBER").size(), row.manage_buttons);
        // Only joined members ask for chat and members.
        EXPECT_EQ(service.requests_to("GET", "/api/v1/groups/g-1/members/").size(), joined ? 1 : 0);
    }
    // The owner's row came last, so these checks read the owner's page. Lee has a status but no
    // role, and the card must put the request into words instead of joining a role and a status.
    EXPECT_TRUE(shows_label("Asked to join"));
    EXPECT_FALSE(shows_label("MEMBER • PENDING"));
    EXPECT_TRUE(shows_label("BACKUP ADMIN"));
    // Put together from the year, make, model and nickname of Jo's vehicle in kMembers.
    EXPECT_TRUE(shows_label("2021 Polaris RZR • “Red”"));
    EXPECT_TRUE(shows_label("PUBLIC GROUP • OWNER"));
}

TEST_F(Community, ChatShowsNewestFirstAndEnterSends) {
    messages =
        List{Map{{"author_name", "A"}, {"body", "a"}}, Map{{"author_name", "B"}, {"body", "b"}},
             Map{{"author_name", "C"}, {"body", "c"}}};
    sign_in();
    open(group_as("JOINED", "MEMBER", false, false));
    // The screen is searched for the author names alone, so other labels between them do not
    // matter. Served as A, B, C, they must be met as C, B, A.
    QStringList order;
    for (QLabel* label : visible<QLabel>()) {
        if (QStringList{"A", "B", "C"}.contains(label->text())) order << label->text();
    }
    EXPECT_EQ(order, (QStringList{"C", "B", "A"}));

    int sent = 0;
    service.on("POST", "/api/v1/group-messages/", [&](const LoopbackRequest& r) {
        // Counts what really reached the service. The first message is accepted and the second
        // refused, so one handler covers both outcomes.
        ++sent;
        EXPECT_EQ(r.json()->to_map().text(u"body"), "Ride at 9");
        EXPECT_EQ(r.json()->to_map().text(u"group"), "g-1");
        return LoopbackResponse::json(sent == 1 ? 201 : 500, Map{{"id", "msg-1"}});
    });
    type_into("Message the group", "  Ride at 9 ");
    QTest::keyClick(field("Message the group"), Qt::Key_Return);
    EXPECT_TRUE(wait_toast("Message sent"));
    // The reload after sending rebuilds the screen, with an empty field.
    ASSERT_TRUE(wait_until([&] {
        // Looked up again at each try, because the reload replaces the field. It can be missing
        // for a moment, and a pointer kept from before would be to the old one.
        QLineEdit* fresh_field = field("Message the group");
        return fresh_field && fresh_field->text().isEmpty();
    }));
    click(button("SEND MESSAGE"));
    EXPECT_TRUE(wait_toast("Write a message first"));
    type_into("Message the group", "Ride at 9");
    click(button("SEND MESSAGE"));
    EXPECT_TRUE(wait_toast("Could not send the message"));
    // Two, although the button was pressed or Enter used three times: the press with an empty
    // field was stopped before any request.
    EXPECT_EQ(sent, 2);
}

TEST_F(Community, PostingToTheFeed) {
    sign_in();
    open(group_as("JOINED", "OWNER", true, true));
    click(button("POST UPDATE"));
    EXPECT_TRUE(wait_toast("Write an update first"));
    // Captured by reference below, so the test can turn the same handler from accepting to
    // refusing by setting it.
    int status = 201;
    service.on("POST", "/api/v1/group-posts/", [&](const LoopbackRequest&) {
        // The post is put into the list that the GET handler answers from, so the reload after
        // posting brings it back.
        posts = List{Map{{"author_role", "OWNER"}, {"author_name", "Sam"}, {"body", "Trail open"}}};
        return LoopbackResponse::json(status, Map{{"id", "post-1"}});
    });
    type_into("Share an update with the group", "Trail open");
    // Enter in the feed field posts nothing.
    QTest::keyClick(field("Share an update with the group"), Qt::Key_Return);
    // Time for a request that Enter might have sent by mistake to arrive.
    settle(50);
    EXPECT_TRUE(service.requests_to("POST", "/api/v1/group-posts/").isEmpty());
    click(button("POST UPDATE"));
    EXPECT_TRUE(wait_toast("Update posted"));
    EXPECT_TRUE(wait_until([&] { return shows_label("Sam"); }));
    status = 403;
    // The button takes a press again once the post and the reload after it are done.
    ASSERT_TRUE(wait_until([&] { return button("POST UPDATE")->isEnabled(); }));
    type_into("Share an update with the group", "again");
    click(button("POST UPDATE"));
    EXPECT_TRUE(wait_toast("Could not post the update"));
}

// A post or a message is one per press (or Enter), also while the first is on its way.
TEST_F(Community, APostOrMessageOnItsWayTakesNoSecondPress) {
    sign_in();
    open(group_as("JOINED", "OWNER", true, true));
    // A held request arrives and is recorded but gets no answer until answer_held() is called,
    // which keeps the press in its waiting state for as long as the test needs. The prefix covers
    // posts and messages alike, while the GET handlers go on answering.
    service.on_prefix("POST", "/api/v1/group-", LoopbackResponse::hold());
    struct Case {
        const char* field;
        const char* button;
        const char* path;
    } const cases[] = {
        {"Share an update with the group", "POST UPDATE", "/api/v1/group-posts/"},
        {"Message the group", "SEND MESSAGE", "/api/v1/group-messages/"},
    };
    for (const Case& c : cases) {
        type_into(c.field, "Trail open");
        click(button(c.button));
        ASSERT_TRUE(wait_until([&] { return service.requests_to("POST", c.path).size() == 1; }));
        EXPECT_FALSE(button(c.button)->isEnabled()) << c.button;
        // A second press on the disabled button, then Enter in the field, which for messages is a
        // separate way to send and needs the same guard.
        click(button(c.button));
        QTest::keyClick(field(c.field), Qt::Key_Return);
        settle(20);
        EXPECT_EQ(service.requests_to("POST", c.path).size(), 1) << c.button;
        // The failure frees the button again. It is also needed for the next case, whose own
        // request would otherwise not be the one held.
        ASSERT_TRUE(service.answer_held(LoopbackResponse::json(503, Map{})));
        EXPECT_TRUE(wait_until([&] { return button(c.button)->isEnabled(); })) << c.button;
    }
}

TEST_F(Community, CreatingAGroup) {
    sign_in();
    screen->open_screen("groups");
    click(button("CREATE GROUP"));
    ASSERT_EQ(current(), "group_form");
    // Four characters as typed but two without the blanks, so the minimum of three is measured on
    // the trimmed name.
    type_into("Group name", " ab ");
    click(button("CREATE GROUP"));
    EXPECT_TRUE(wait_toast("Enter a group name"));
    EXPECT_EQ(fault_of(field("Group name")), "Use at least 3 characters");
    int status = 400;
    // The service names the field at fault, and its words must appear under that field while the
    // toast stays general.
    Map refusal{{"description", List{"Keep it under 500 characters."}}};
    service.on("POST", "/api/v1/groups/", [&](const LoopbackRequest& r) {
        EXPECT_TRUE(r.json()->to_map().boolean(u"is_public"));
        // Refused or created by the same handler, depending on `status`. Both times the group must
        // have been sent as public, which is why the picker is moved off its first entry before
        // pressing.
        return LoopbackResponse::json(
            status, status == 201 ? Map{{"id", "g-1"}, {"name", "Ozark Crew"}} : refusal);
    });
    field("Group name")->clear();
    type_into("Group name", "Ozark Crew");
    EXPECT_EQ(fault_of(field("Group name")), "");
    // Taken once and used again after the refusal, so the form must stay as it is when the service
    // says no. If no picker is visible, value(0) gives null.
    QComboBox* picker = visible<QComboBox>().value(0);
    EXPECT_EQ(picker->currentText(), "Private • invite only");
    picker->setCurrentIndex(1);
    click(button("CREATE GROUP"));
    EXPECT_TRUE(wait_toast("Could not create the group"));
    EXPECT_EQ(fault_of(field("What does your group ride?")), "Keep it under 500 characters.");
    status = 201;
    // Enter moves down the form and creates the group from its last control.
    QTest::keyClick(field("Group name"), Qt::Key_Return);
    EXPECT_TRUE(field("What does your group ride?")->hasFocus());
    QTest::keyClick(picker, Qt::Key_Return);
    EXPECT_TRUE(wait_toast("Group created"));
    EXPECT_EQ(current(), "group_detail");
    ASSERT_EQ(data().groups.size(), 1);
    // The service's answer holds just an id and a name, so the role cannot have come from it. The
    // app has to enter the creator as owner itself, or the invite button checked below would be
    // missing.
    EXPECT_EQ(data().groups.at(0).to_map().text(u"membership_role"), "OWNER")
        << to_json(data().groups.at(0)).toStdString();
    EXPECT_NE(button("INVITE RIDERS • TEXT OR QR"), nullptr);
    screen->system_back();
    EXPECT_EQ(current(), "group_form");
}

// One press, one request: the button waits for the answer, and takes a press again after it.
TEST_F(Community, CreateGroupWaitsForItsAnswer) {
    sign_in();
    service.on("POST", "/api/v1/groups/", LoopbackResponse::hold());
    screen->open_screen("group_form");
    type_into("Group name", "Ozark Crew");
    click(button("CREATE GROUP"));
    // Counted from the clearing in sign_in(). Once this request is recorded, the press is known to
    // be under way and the button's state can be judged.
    ASSERT_TRUE(service.wait_for_requests(1));
    EXPECT_FALSE(button("CREATE GROUP")->isEnabled());
    click(button("CREATE GROUP"));
    settle(20);
    EXPECT_EQ(service.requests_to("POST", "/api/v1/groups/").size(), 1);
    ASSERT_TRUE(service.answer_held(LoopbackResponse::json(503, Map{})));
    EXPECT_TRUE(wait_toast("Could not create the group"));
    EXPECT_TRUE(button("CREATE GROUP")->isEnabled());
    click(button("CREATE GROUP"));
    // The request first held and the one from the press just made. A button that only looked
    // enabled would stop at one.
    EXPECT_TRUE(service.wait_for_requests(2));
}

TEST_F(Community, JoiningTheShownGroup) {
    // An answer that names a status is taken at its word. A success without one counts as a
    // request still to be approved, and a refusal leaves the membership as it was.
    const struct {
        int status;
        Map answer;
        const char* toast;
        const char* membership;
    } rows[] = {
        {200, Map{{"status", "JOINED"}}, "Joined group", "JOINED"},
        {200, Map{}, "Membership request sent", "PENDING"},
        {403, Map{}, "Unable to join this group", "NONE"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.toast);
        fresh();
        sign_in();
        service.on("POST", "/api/v1/groups/g-1/join/",
                   LoopbackResponse::json(row.status, row.answer));
        open(group_as("NONE", "NONE", false, false));
        click(button("JOIN GROUP"));
        EXPECT_TRUE(wait_toast(row.toast));
        // The list's entry is the shown group.
        EXPECT_EQ(data().groups.at(0).to_map().text(u"membership_status"), row.membership);
    }
}

TEST_F(Community, ManagingAMember) {
    sign_in();
    open(group_as("JOINED", "OWNER", true, true));
    // Two buttons for three members, as the rider's own card has none. They come in the order of
    // the list: Jo first, then Lee.
    QList<QPushButton*> manage = visible<QPushButton>("MANAGE MEMBER");
    ASSERT_EQ(manage.size(), 2);
    click(manage[1]);  // Lee, pending
    ASSERT_NE(screen->action_sheet(), nullptr);
    EXPECT_EQ(sheet_actions(), (QStringList{"APPROVE MEMBER", "DECLINE REQUEST"}));
    screen->system_back();
    // Lets the closed sheet go before another is opened, so that the actions read next are those
    // of the new one.
    settle(20);
    // The buttons are looked up again instead of reusing `manage`, since the page may have been
    // rebuilt in between. Jo has joined, so the sheet offers roles where Lee's offered approval.
    click(visible<QPushButton>("MANAGE MEMBER")[0]);  // Jo
    EXPECT_EQ(sheet_actions(), (QStringList{"MAKE ADMIN", "MAKE BACKUP ADMIN", "MAKE MEMBER",
                                            "MAKE OWNER", "REMOVE FROM GROUP"}));
    int status = 200;
    service.on("POST", "/api/v1/groups/g-1/members/m-2/manage/", [&](const LoopbackRequest& r) {
        // The whole body is compared: a role change must send the role and nothing about the
        // status.
        EXPECT_EQ(r.json()->to_map(), (Map{{"role", "ADMIN"}}));
        return LoopbackResponse::json(status, Map{});
    });
    click(button("MAKE ADMIN"));
    EXPECT_TRUE(wait_toast("Member updated"));
    status = 403;
    settle(20);
    click(visible<QPushButton>("MANAGE MEMBER")[0]);
    click(button("MAKE ADMIN"));
    EXPECT_TRUE(wait_toast("That role change is not allowed"));
}

TEST_F(Community, AMemberChangeOnItsWayIsSentOnceHoweverOftenItsSheetIsPressed) {
    sign_in();
    open(group_as("JOINED", "OWNER", true, true));
    const QString manage = "/api/v1/groups/g-1/members/m-2/manage/";
    service.on("POST", manage, LoopbackResponse::hold());
    // Three rounds against one held request. The second asks for another role, which shows that a
    // change under way holds back a different one too, not just its own repetition.
    for (int press = 0; press < 3; ++press) {
        // The sheet of the round before may still be open and would lie over the page's button.
        if (screen->action_sheet()) screen->system_back();
        settle(5);
        click(visible<QPushButton>("MANAGE MEMBER")[0]);  // Jo
        click(button(press == 1 ? "MAKE MEMBER" : "MAKE ADMIN"));
        // In the first round this waits for the request to arrive. In the later ones a second held
        // request would make the count 2 and fail the test.
        ASSERT_TRUE(wait_until([&] { return service.held_count() == 1; }));
    }
    // Gives a surplus request time to arrive before the total is checked.
    settle(20);
    EXPECT_EQ(service.requests_to("POST", manage).size(), 1);
    ASSERT_TRUE(service.answer_held(LoopbackResponse::json(200, Map{})));
    EXPECT_TRUE(wait_toast("Member updated"));
}

// Removing asks first and the list then says "Removed"; handing over asks too.
TEST_F(Community, RemovingAMemberAsksFirst) {
    sign_in();
    open(group_as("JOINED", "OWNER", true, true));
    // The raw bodies, so that the comparison below covers both how many were sent and exactly
    // what: the status alone, with no role beside it.
    QStringList sent;
    service.on("POST", "/api/v1/groups/g-1/members/m-2/manage/", [&](const LoopbackRequest& r) {
        sent << QString::fromUtf8(r.body);
        // Entry 1 is Jo. The service would list the member as declined from now on, and the reload
        // after the change must show that.
        members[1] =
            Map{{"id", "m-2"}, {"display_name", "Jo"}, {"role", "MEMBER"}, {"status", "DECLINED"}};
        return LoopbackResponse::json(200, Map{});
    });
    click(visible<QPushButton>("MANAGE MEMBER")[0]);  // Jo
    click(button("REMOVE FROM GROUP"));
    settle(20);
    EXPECT_TRUE(sent.isEmpty());  // only asked
    EXPECT_EQ(sheet_actions(), (QStringList{"REMOVE FROM GROUP", "CANCEL"}));
    click(button("CANCEL"));
    settle(20);
    EXPECT_TRUE(sent.isEmpty());
    click(visible<QPushButton>("MANAGE MEMBER")[0]);
    click(button("REMOVE FROM GROUP"));
    settle(20);
    // The same text as the button before, but now on the sheet that asks for confirmation. The
    // pause lets the first sheet close, so the press does not land on it again.
    click(button("REMOVE FROM GROUP"));
    ASSERT_TRUE(wait_toast("Member updated"));
    EXPECT_EQ(sent, (QStringList{R"({"status":"DECLINED"})"}));
    ASSERT_TRUE(wait_until([&] { return shows_label("Removed"); }));
    // Neither the old role nor the new one may be shown together with the raw status.
    EXPECT_FALSE(shows_label("BACKUP ADMIN • DECLINED"));
    EXPECT_FALSE(shows_label("MEMBER • DECLINED"));
    click(visible<QPushButton>("MANAGE MEMBER")[0]);
    // For a removed member the sheet offers the way back and no role changes.
    EXPECT_EQ(sheet_actions(), (QStringList{"LET BACK IN"}));
}

TEST_F(Community, LeavingAndDeletingAskFirst) {
    // A row whose `confirm` is empty ends at the sheet, so its method, path and toast stay empty
    // too. For the others it is tested for being empty and nothing else; the press goes to the
    // sheet's first button.
    struct Row {
        const char* name;
        Map group;
        QString button, confirm;  // confirm empty: the sheet only explains
        QStringList sheet;
        QByteArray method;
        QString path, toast;
    };
    const Row rows[] = {
        {"member leaves",
         group_as("JOINED", "MEMBER", false, false),
         "LEAVE GROUP",
         "LEAVE GROUP",
         {"LEAVE GROUP", "CANCEL"},
         "POST",
         "/api/v1/groups/g-1/leave/",
         "You left the group"},
        {"owner cannot just leave",
         group_as("JOINED", "OWNER", true, true),
         "LEAVE GROUP",
         "",
         {"DELETE GROUP", "CANCEL"},
         "",
         "",
         ""},
        {"owner deletes",
         group_as("JOINED", "OWNER", true, true),
         "DELETE GROUP",
         "DELETE GROUP",
         {"DELETE GROUP", "CANCEL"},
         "DELETE",
         "/api/v1/groups/g-1/",
         "Group deleted"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fresh();
        sign_in();
        service.on("POST", "/api/v1/groups/g-1/leave/",
                   [](const LoopbackRequest&) { return LoopbackResponse::json(200, Map{}); });
        service.on("DELETE", "/api/v1/groups/g-1/",
                   [](const LoopbackRequest&) { return LoopbackResponse::json(204, Map{}); });
        // The group is opened from the community screen, so that is where leaving or deleting must
        // lead back to.
        app->navigate(QStringLiteral("community"));
        open(row.group);
        const QString cache = SavedContent::path_beside(dir.filePath("kelvaro_offline.json"));
        // Opening the group must have saved it, or its absence at the end would prove nothing. A
        // separate SavedContent is made on the same path, to ask what is kept there and not what
        // the running app holds.
        ASSERT_TRUE(SavedContent(cache).group(app->account_id, "g-1"));
        // Clears the requests made by opening the group, so that the next check shows the first
        // press has sent nothing.
        service.clear_requests();
        click(button(row.button));
        settle(20);
        EXPECT_EQ(sheet_actions(), row.sheet);
        EXPECT_TRUE(service.requests().empty());
        if (row.confirm.isEmpty()) {
            bool explains = false;
            // An owner has to hand the group over before leaving, so the sheet must name the
            // action that does it.
            for (QLabel* label : screen->action_sheet()->findChildren<QLabel*>())
                explains = explains || label->text().contains(u"MAKE OWNER");
            EXPECT_TRUE(explains);
            continue;
        }
        // The sheet's own button, not the page's.
        click(screen->action_sheet()->findChildren<QPushButton*>().first());
        ASSERT_TRUE(wait_toast(row.toast));
        EXPECT_EQ(service.requests_to(row.method, row.path).size(), 1);
        EXPECT_EQ(current(), "community");
        // Its chat and members are kept on the phone no longer.
        EXPECT_FALSE(SavedContent(cache).group(app->account_id, "g-1"));
    }
}

TEST_F(Community, CreatingAnInvitationShowsItsQrCodeAndLink) {
    sign_in();
    const QString join_url = service.base_url() + "/join/" + kToken + "/";
    service.on("GET", "/qr.png", LoopbackResponse::raw(200, png_bytes(), "image/png"));
    // The answer's body stays the same in both rounds. The refusal must be recognised by the
    // status alone, although the links are there to read.
    int status = 403;
    service.on("POST", "/api/v1/groups/g-1/invite/", [&](const LoopbackRequest& r) {
        EXPECT_EQ(r.json()->to_map().integer(u"expires_days"), 14);
        return LoopbackResponse::json(status, Map{{"group_name", "Ozark Crew"},
                                                  {"join_url", join_url},
                                                  {"qr_url", service.base_url() + "/qr.png"},
                                                  {"share_text", "Ride with us " + join_url}});
    });
    open(group_as("JOINED", "ADMIN", true, false));
    click(button("INVITE RIDERS • TEXT OR QR"));
    EXPECT_TRUE(wait_toast("Only group leadership can create invitations"));
    status = 201;
    click(button("INVITE RIDERS • TEXT OR QR"));
    ASSERT_TRUE(wait_until([&] { return current() == "group_invite"; }));
    // Found by its object name, since a label that shows an image has no text to search for.
    auto* qr = screen->findChild<QLabel*>("invite_qr");
    ASSERT_NE(qr, nullptr);
    // The image comes with a request of its own after the screen is shown, so the pixmap is empty
    // at first.
    EXPECT_TRUE(wait_until([&] { return !qr->pixmap().isNull(); }));
    // The image is fetched as given, without the account's token.
    EXPECT_FALSE(service.requests_to("GET", "/qr.png").at(0).has_header("Authorization"));
    EXPECT_EQ(field("Invite link")->text(), join_url);
    click(button("COPY INVITE LINK"));
    EXPECT_TRUE(wait_toast("Invite link copied"));
    EXPECT_EQ(QApplication::clipboard()->text(), join_url);
    click(button("SHARE BY TEXT OR ANOTHER APP"));
    // The recorded share joins title and text with a bar. The text is the service's `share_text`,
    // passed on unchanged.
    EXPECT_EQ(plugin.shared.value(0), "Join Ozark Crew|Ride with us " + join_url);
}

class JoinByText : public Community {
protected:
    // Answers any token's join with the given status and records its path. The group is put into
    // `groups` before the answer goes out, so a reload of the list finds the membership. A failing
    // status carries the same body, which the app must then ignore.
    void answer_joins(int status) {
        service.on_prefix("POST", "/api/v1/group-invites/",
                          [this, status](const LoopbackRequest& r) {
                              joined_paths << r.path;
                              groups = List{group_as("JOINED", "MEMBER", false, false)};
                              return LoopbackResponse::json(status, Map{{"group", groups.at(0)}});
                          });
    }
    QStringList joined_paths;
};

// An invitation made and one taken by its code wait for their answer; Enter waits with the button.
TEST_F(JoinByText, InvitingAndJoiningByCodeTakeOnePressUntilTheAnswerCame) {
    // Both presses need a different page: the invitation starts on the group's own, the code is
    // pasted on another. The prefix for the second leaves out the token, which follows it in the
    // path.
    const struct {
        const char* press;
        const char* path;
        bool on_group;  // on the group's page, else the page that takes a pasted code
    } rows[] = {
        {"INVITE RIDERS • TEXT OR QR", "/api/v1/groups/g-1/invite/", true},
        {"JOIN GROUP", "/api/v1/group-invites/", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.press);
        fresh();
        sign_in();
        service.on_prefix("POST", row.path, LoopbackResponse::hold());
        if (row.on_group) {
            open(group_as("JOINED", "OWNER", true, false));
        } else {
            screen->open_screen("group_join");
            type_into("Paste invite link or code", kToken);
        }
        click(button(row.press));
        ASSERT_TRUE(service.wait_for_requests(1));
        EXPECT_FALSE(button(row.press)->isEnabled());
        click(button(row.press));
        // The field exists on the joining page alone. Enter there must be held back just like the
        // disabled button.
        if (!row.on_group) QTest::keyClick(field("Paste invite link or code"), Qt::Key_Return);
        settle(20);
        // Counted by the start of the path, because the path of a join goes on with the token.
        // Each match adds one.
        qsizetype sent = 0;
        for (const LoopbackRequest& r : service.requests()) sent += r.path.startsWith(row.path);
        EXPECT_EQ(sent, 1);
        ASSERT_TRUE(service.answer_held(LoopbackResponse::json(503, Map{})));
        EXPECT_TRUE(wait_until([&] { return button(row.press)->isEnabled(); }));
    }
}

TEST_F(JoinByText, PastedLinkCodeAndShortText) {
    const struct {
        QString pasted;
        const char* toast;
        bool sent;
    } rows[] = {
        {"https://kelvaro.app/join/" + kToken + "/?utm=sms", "You joined Ozark Crew", true},
        {" " + kToken + " ", "You joined Ozark Crew", true},
        {kToken.left(35), "Paste a valid Kelvaro invite link or code", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pasted.toStdString());
        fresh();
        // The recorded paths belong to the test class and not to the app, so they are emptied by
        // hand. Otherwise the count of the second row would include the first.
        joined_paths.clear();
        sign_in();
        answer_joins(200);
        screen->open_screen("group_join");
        type_into("Paste invite link or code", row.pasted);
        // Enter in the field joins as the button does.
        if (&row == &rows[1])
            QTest::keyClick(field("Paste invite link or code"), Qt::Key_Return);
        else
            click(button("JOIN GROUP"));
        EXPECT_TRUE(wait_toast(row.toast));
        EXPECT_EQ(joined_paths.size(), row.sent ? 1 : 0);
        if (row.sent) {
            // The path holds the bare token: the link's address and query, or the blanks around
            // the code, are gone.
            EXPECT_EQ(joined_paths.value(0), "/api/v1/group-invites/" + kToken + "/join/");
            EXPECT_EQ(current(), "group_detail");
            EXPECT_EQ(data().groups.size(), 1);
            // A token used for joining must not stay behind, or the next unlock would try it
            // again.
            EXPECT_TRUE(data().pending_invite_token.isEmpty());
        }
    }
}

// A failed join says what happened, and is tried once: a later unlock does not try it again.
TEST_F(JoinByText, AFailedJoinSaysWhyAndIsNotRepeated) {
    // A 410 and a 404 both mean that the invitation itself is no good. A 503 and a dropped
    // connection say nothing about it, so those messages ask to open it again later.
    const struct {
        const char* name;
        std::optional<int> status;  // none: no answer
        const char* toast;
    } rows[] = {
        {"refused", 410, "This group invitation is invalid or expired"},
        {"unknown", 404, "This group invitation is invalid or expired"},
        {"service down", 503, "Kelvaro could not take the invitation now. Open it again later."},
        {"no answer", std::nullopt,
         "Unable to reach Kelvaro. Open the invitation again when online."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fresh();
        joined_paths.clear();
        sign_in();
        if (row.status) {
            answer_joins(*row.status);
        } else {
            // The attempt is recorded before the connection is dropped, so that tries without an
            // answer are counted too.
            service.on_prefix("POST", "/api/v1/group-invites/", [this](const LoopbackRequest& r) {
                joined_paths << r.path;
                return LoopbackResponse::drop();
            });
        }
        screen->open_screen("group_join");
        type_into("Paste invite link or code", kToken);
        click(button("JOIN GROUP"));
        EXPECT_TRUE(wait_toast(row.toast)) << toast().toStdString();
        // Cleared after a failure as well. This is what keeps the check run below from finding
        // something to join.
        EXPECT_TRUE(data().pending_invite_token.isEmpty());
        settle(20);
        const qsizetype tried = joined_paths.size();
        // At least one and not exactly one: what matters is that the number does not grow after
        // the next check.
        EXPECT_GE(tried, 1);
        // What an unlock or sign-in runs next.
        start_detached(community()._check_pending_invite());
        // The check runs detached, so it gets time to send a request before the count is compared.
        settle(50);
        EXPECT_EQ(joined_paths.size(), tried);
    }
}

TEST_F(Community, CommunityTabShowsTheFirstOfEachList) {
    sign_in();
    List five_groups, five_events, five_reports;
    // Five of each is more than the tab shows of any list. The numbered texts let the cards be
    // counted by their beginning.
    for (int i = 0; i < 5; ++i) {
        five_groups.append(Map{{"id", i}, {"name", QString("Group %1").arg(i)}});
        five_events.append(Map{{"id", i}, {"name", QString("Event %1").arg(i)}});
        five_reports.append(Map{{"kind", "MUD"}, {"description", QString("Report %1").arg(i)}});
    }
    // Set directly in the app's data, so the counts depend on the screens and not on what was
    // loaded.
    data().groups = five_groups;
    data().events = five_events;
    data().conditions = five_reports;
    screen->open_screen("community");
    const auto count_starting = [this](const QString& prefix) {
        int n = 0;
        for (QLabel* l : visible<QLabel>()) {
            if (l->text().startsWith(prefix)) ++n;
        }
        return n;
    };
    EXPECT_EQ(count_starting("Report "), 3);
    EXPECT_EQ(count_starting("Event "), 2);
    EXPECT_EQ(count_starting("Group "), 2);
    screen->open_screen("groups");
    // The limit belongs to the tab: the groups screen shows all five from the same data.
    EXPECT_EQ(count_starting("Group "), 5);
}

TEST_F(Community, SignedOutCommunityAsksToSignIn) {
    // Launched without sign_in(), so there are no tokens and going on offline is the way in.
    launch({});
    click(button("CONTINUE OFFLINE"));
    screen->open_screen("community");
    EXPECT_TRUE(shows_label("Sign in to connect"));
    click(button("SIGN IN"));
    EXPECT_EQ(current(), "auth");
}

}  // namespace
}  // namespace kelvaro::testing

namespace kelvaro::testing {
namespace {

// Adds two views of the page to the signed-in tests: the tags of the chat's cards, which tell a
// waiting message from a delivered one, and the count of waiting items in the header.
class OfflineGroup : public Community {
protected:
    // Collects the two tags in the order the labels are met. With the newest message on top, a
    // queued one gives SENDING, then MESSAGE.
    QStringList chat_cards() const {
        QStringList out;
        for (QLabel* label : visible<QLabel>()) {
            const QString text = label->text();
            if (text == "SENDING" || text == "MESSAGE") out << text;
        }
        return out;
    }
    // The shown header's count (an earlier page's may still wait for its deletion).
    QLabel* pending_pill() const {
        // The visibility asked for is that of the pill's parent. A header on show whose pill is
        // hidden is therefore still found, and the tests can check that it is there but not
        // visible when nothing waits.
        for (QLabel* pill : screen->findChildren<QLabel*>(QStringLiteral("pending_pill")))
            if (pill->parentWidget() && pill->parentWidget()->isVisibleTo(screen.get()))
                return pill;
        return nullptr;
    }
};

}  // namespace

// Offline, a group shows what it last had with its age, never "no messages"; what the rider
// writes meanwhile waits in the queue as "sending", counted in the header, and goes out with
// the key of its first try once the service answers.
TEST_F(OfflineGroup, ShowsWhatItHadWithItsAgeAndQueuesWhatIsWritten) {
    posts = List{Map{{"author_name", "Jo"}, {"body", "Trail open"}}};
    messages = List{Map{{"author_name", "Lee"}, {"body", "Ride at 9?"}}};
    sign_in();
    const Map group = group_as("JOINED", "MEMBER", true, false);
    // Loaded once while the service answers. This is the content that must come back when it no
    // longer does.
    open(group);
    ASSERT_TRUE(shows_label("Ride at 9?"));

    // Two hours later, the service gone.
    clock.advance_ms(2 * 3600 * 1000);
    service.set_fallback([](const LoopbackRequest&) { return LoopbackResponse::drop(); });
    // The handlers must go as well as the fallback change, because those from sign_in() would go
    // on answering for their own paths.
    service.clear_handlers();
    service.set_fallback([](const LoopbackRequest&) { return LoopbackResponse::drop(); });
    // Leaves the group, so that opening it again has to load it anew without the service.
    screen->open_screen("community");
    open(group);
    EXPECT_TRUE(shows_label("Saved 2 h ago \u2014 offline"));
    // The post has no date, so its card says so in place of one.
    EXPECT_TRUE(shows_label("Trail open\nDATE TBD"));
    EXPECT_TRUE(shows_label("Ride at 9?"));
    EXPECT_FALSE(shows_label("No messages yet"));
    EXPECT_FALSE(shows_label("No group posts yet"));
    ASSERT_NE(pending_pill(), nullptr);
    EXPECT_FALSE(pending_pill()->isVisible());

    type_into("Message the group", "On my way");
    click(button("SEND MESSAGE"));
    EXPECT_TRUE(wait_toast("Offline \u2014 the message goes out once Kelvaro answers"));
    ASSERT_EQ(store->pending_count(), 1);
    const Map queued = store->data.list(u"pending").at(0).to_map();
    EXPECT_EQ(queued.text(u"kind"), "group_message");
    // The failed try did reach the service before the connection was dropped, so its body is on
    // record and gives the key it was sent with.
    const QString first_key = service.requests_to("POST", "/api/v1/group-messages/")
                                  .value(0)
                                  .json()
                                  .value_or(Value())
                                  .to_map()
                                  .text(u"client_id");
    EXPECT_FALSE(first_key.isEmpty());
    // The queue must keep that key. If the first try was stored after all and only the answer was
    // lost, the key is what lets the repeat be recognised as the same message.
    EXPECT_EQ(queued.map(u"payload").text(u"client_id"), first_key);
    EXPECT_TRUE(shows_label("On my way"));
    // One message waits and one came from the saved content. The new one stands on top.
    EXPECT_EQ(chat_cards(), (QStringList{"SENDING", "MESSAGE"}));
    EXPECT_TRUE(pending_pill()->isVisible());
    EXPECT_EQ(pending_pill()->text(), "1 TO SEND");

    // Back online: the replay sends it under the same key, and the chat reloads without it
    // waiting.
    QString replayed_key;
    service.clear_handlers();
    service.on("POST", "/api/v1/group-messages/", [&](const LoopbackRequest& r) {
        replayed_key = r.json()->to_map().text(u"client_id");
        // Adds the message to what the chat is loaded from, so that the reload shows it as
        // delivered and no longer from the queue.
        messages.append(Map{{"author_name", "Sam"}, {"body", "On my way"}});
        return LoopbackResponse::json(201, Map{{"id", "m-9"}});
    });
    // Brings back the answers for feed, chat, members and groups, and replaces the fallback that
    // drops connections.
    sign_in_handlers();
    (void)QCoro::waitFor(api->sync_pending());
    EXPECT_EQ(replayed_key, first_key);
    EXPECT_EQ(store->pending_count(), 0);
    // The replay is over by now, but the reload of the chat that follows it may not be. Both cards
    // turn into plain messages once it is done.
    ASSERT_TRUE(wait_until([&] { return chat_cards() == QStringList{"MESSAGE", "MESSAGE"}; }));
    EXPECT_FALSE(shows_label("Saved 2 h ago \u2014 offline"));
    EXPECT_FALSE(pending_pill()->isVisible());
}

// A group never loaded, with no answer, says it is not loaded: not that it has no posts.
TEST_F(OfflineGroup, AGroupNeverLoadedIsNotShownEmpty) {
    sign_in();
    // Removed before the group is opened for the first time, so nothing has been saved to fall
    // back on.
    service.clear_handlers();
    service.set_fallback([](const LoopbackRequest&) { return LoopbackResponse::drop(); });
    open(group_as("JOINED", "MEMBER", false, false));
    EXPECT_TRUE(shows_label("Feed not loaded yet"));
    EXPECT_TRUE(shows_label("Chat not loaded yet"));
    EXPECT_FALSE(shows_label("No group posts yet"));
    EXPECT_FALSE(shows_label("No messages yet"));
}

// During a replay the line above the tab bar counts down the items left and names the one on
// its way; after it, what was not sent is named with its reason.
TEST_F(OfflineGroup, TheReplayShowsItsProgressAndNamesWhatFailed) {
    sign_in();
    for (const char* body : {"one", "two", "three"}) {
        // Put straight into the queue, without the chat field. The group's name goes along so that
        // the line can say where a message is headed without the group being loaded.
        store->queue_operation("group_message",
                               Map{{"group", "g-1"}, {"group_name", "Ozark Crew"}, {"body", body}});
    }
    // Holding each answer stops the replay at one item, so the line can be read between the steps.
    service.on("POST", "/api/v1/group-messages/", LoopbackResponse::hold());
    screen->open_screen("home");
    SyncLine* line = screen->sync_line();
    // Started without waiting for its end, which cannot come while the test still holds the
    // answer.
    start_detached(api->sync_pending());
    ASSERT_TRUE(wait_until([&] { return service.held_count() == 1; }));
    EXPECT_TRUE(line->isVisible());
    // The text counts what is left, with the item on its way included, while the bar counts what
    // is done: 3 and 0 now, then 2 and 1, then 1 and 2.
    EXPECT_EQ(line->text()->text(), "Sending 3 offline items \u2022 Message to Ozark Crew");
    EXPECT_EQ(line->bar()->value(), 0);
    EXPECT_EQ(line->bar()->maximum(), 3);
    ASSERT_TRUE(service.answer_held(LoopbackResponse::json(201, Map{{"id", "m1"}})));
    // A held request alone could be any item's. Together with the bar at 1 it shows that the first
    // is done and the second is on its way.
    ASSERT_TRUE(wait_until([&] { return service.held_count() == 1 && line->bar()->value() == 1; }));
    EXPECT_EQ(line->text()->text(), "Sending 2 offline items \u2022 Message to Ozark Crew");
    ASSERT_TRUE(service.answer_held(LoopbackResponse::json(201, Map{{"id", "m2"}})));
    ASSERT_TRUE(wait_until([&] { return service.held_count() == 1 && line->bar()->value() == 2; }));
    EXPECT_EQ(line->text()->text(), "Sending 1 offline item \u2022 Message to Ozark Crew");
    ASSERT_TRUE(service.answer_held(LoopbackResponse::json(503, Map{{"detail", "Busy"}})));
    // Waits for the end of the replay, since the line names failures after it and not during it.
    ASSERT_TRUE(wait_until([&] { return !api->busy(); }));
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text()->text(), "Not sent: Message to Ozark Crew: Busy");
    EXPECT_FALSE(line->bar()->isVisible());
    // The refused message stays in the queue for a later replay, and the two accepted ones are
    // gone.
    EXPECT_EQ(store->pending_count(), 1);
}

}  // namespace kelvaro::testing
