// The stand-in's community with several accounts through the app's own client: who may read,
// post, chat, manage and invite in public and private groups, invitations that expire or are
// used up, the QR image of the join link (read back by Debian's zbar), and events that only
// their organizer changes. Every refusal leaves everything as it was.
#include <QProcess>
#include <QStandardPaths>

#include "core/json.h"
#include "dev_service_fixture.h"

namespace kelvaro::dev {
namespace {

// Runs one in-process service with four accounts, driven through a single app client whose login
// decides who is acting. A test switches riders with as(), while groups, posts, invitations and
// events stay in the service, so what one account did can be checked through the eyes of another.
// The lookup helpers read as whoever is logged in at that moment, and they answer with an empty
// map, an empty string or -1 when nothing is visible, which lets tests assert absence as well as
// presence.
class Community : public DevServiceTest {
protected:
    void SetUp() override {
        // Goes straight to ApiTest::SetUp, because DevServiceTest::SetUp would also start a
        // service with default options, without these accounts and this clock.
        testing::ApiTest::SetUp();
        DevService::Options options;
        // The service reads time through this pointer, so a test can let an invitation expire with
        // advance_ms instead of waiting.
        options.clock = &clock;
        for (const char* name : {"ana", "ben", "cal", "dan"})
            options.accounts.append({name, QStringLiteral("trail-pass-") + name});
        start_service(options);
    }
    // Every later client call acts as this account until the next as(). The password is built by
    // the same rule as in SetUp, for example "trail-pass-ana", so both places must change
    // together.
    void as(const char* name) {
        ASSERT_TRUE(run(client->login(name, QStringLiteral("trail-pass-") + name)));
    }
    // For requests where a test needs the bare status of a path, or a body with fields it wants to
    // choose itself, such as the expiry of an invitation.
    ApiResponse call(const QString& path, const QString& method = "GET",
                     const Value& body = Map{}) {
        return run(client->request(path, method, body));
    }
    QString create_group(bool is_public) {
        const ApiResponse made =
            run(client->create_group("Ozark Crew", "Weekend rides", is_public));
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(made.status, 201);
        return made.data.to_map().text(u"id");
    }
    // Searches the group list of the current account. An empty map means the group is not listed
    // for that account, so the same id can give different answers before and after as().
    Map group_seen(const QString& id) {
        for (const Value& group : run(client->load_collection("/groups/"))) {
            if (group.to_map().text(u"id") == id) return group.to_map();
        }
        return {};
    }
    // Returns -1 for a refused request, which keeps "may not read" apart from 0, "may read, but
    // there is nothing yet".
    int count(const QString& path) {
        const ApiResponse answer = call(path);
        return answer.ok ? int(answer.data.to_map().list(u"results").size()) : -1;
    }
    // Finds the id that manage_group_member expects by matching the display name. The current
    // account must be allowed to read the member list; with no match the result is an empty
    // string.
    QString member_id(const QString& group, const QString& name) {
        for (const Value& m : run(client->load_group_members(group)))
            if (m.to_map().text(u"display_name") == name) return m.to_map().text(u"id");
        return {};
    }
};

TEST_F(Community, OutsidersCannotReadOrWriteAPrivateGroup) {
    as("ana");
    const QString id = create_group(false);
    ASSERT_TRUE(run(client->create_group_post(id, "Gate code changed")).ok);
    ASSERT_TRUE(run(client->create_group_message(id, "Who is in Saturday?")).ok);

    as("ben");
    EXPECT_TRUE(group_seen(id).empty());  // not listed
    // The answer is 404 rather than 403, so it does not confirm to an outsider that a group with
    // this id exists.
    EXPECT_EQ(call("/group-posts/?group=" + id).status, 404);
    EXPECT_EQ(call("/group-messages/?group=" + id).status, 404);
    EXPECT_EQ(call("/groups/" + id + "/members/").status, 404);
    EXPECT_EQ(run(client->create_group_post(id, "spam")).status, 404);
    EXPECT_EQ(run(client->create_group_message(id, "spam")).status, 404);
    EXPECT_EQ(run(client->create_group_invite(id)).status, 404);

    as("ana");
    // One post and one message are those ana wrote at the start; a refused write that had been
    // stored anyway would make it two.
    EXPECT_EQ(count("/group-posts/?group=" + id), 1);
    EXPECT_EQ(count("/group-messages/?group=" + id), 1);
    const Map mine = group_seen(id);
    EXPECT_EQ(mine.text(u"membership_role"), "OWNER");
    EXPECT_EQ(mine.integer(u"member_count"), 1);
    EXPECT_TRUE(mine.boolean(u"can_manage"));
}

TEST_F(Community, RolesDecideWhoPostsManagesAndInvites) {
    as("ana");
    const QString id = create_group(true);
    as("ben");
    const ApiResponse joined = run(client->join_group(id));
    EXPECT_EQ(joined.data.to_map().text(u"status"), "JOINED");
    // A member chats but neither posts to the feed, invites nor manages.
    EXPECT_EQ(run(client->create_group_message(id, "Count me in")).status, 201);
    EXPECT_EQ(run(client->create_group_post(id, "Trail closed")).status, 403);
    EXPECT_EQ(run(client->create_group_invite(id)).status, 403);
    const QString ana_member = member_id(id, "ana");
    // Checked before use because an empty id would make the refusals below say nothing about
    // roles. The id stays valid for the later attempts in this test.
    ASSERT_FALSE(ana_member.isEmpty());
    EXPECT_EQ(run(client->manage_group_member(id, ana_member, Map{{"status", "DECLINED"}})).status,
              403);
    EXPECT_EQ(count("/group-posts/?group=" + id), 0);

    as("ana");
    const QString ben_member = member_id(id, "ben");
    // A role the service does not know is a bad request even from the owner, who is allowed to
    // change roles.
    EXPECT_EQ(run(client->manage_group_member(id, ben_member, Map{{"role", "KING"}})).status, 400);
    ASSERT_TRUE(run(client->manage_group_member(id, ben_member, Map{{"role", "BACKUP_ADMIN"}})).ok);
    as("ben");
    // BACKUP_ADMIN sits between the other two roles: it adds posting to what a member may do, but
    // not managing.
    EXPECT_TRUE(group_seen(id).boolean(u"can_post"));
    EXPECT_FALSE(group_seen(id).boolean(u"can_manage"));
    EXPECT_EQ(run(client->create_group_post(id, "Trail open")).status, 201);
    EXPECT_EQ(run(client->manage_group_member(id, ana_member, Map{{"role", "MEMBER"}})).status,
              403);

    as("ana");
    ASSERT_TRUE(run(client->manage_group_member(id, ben_member, Map{{"role", "ADMIN"}})).ok);
    as("ben");
    // An admin manages, but never the owner.
    EXPECT_EQ(run(client->manage_group_member(id, ana_member, Map{{"status", "DECLINED"}})).status,
              403);
    // Still ana and ben, so none of the refused attempts to decline the owner took her out.
    EXPECT_EQ(group_seen(id).integer(u"member_count"), 2);
    const List feed = run(client->load_group_posts(id));
    ASSERT_EQ(feed.size(), 1);
    // Ben wrote this post as BACKUP_ADMIN and was promoted afterwards, so the feed shows the
    // author's role at the time of reading, not of posting. The single entry is "Trail open"; his
    // earlier attempt as a plain member was refused.
    EXPECT_EQ(feed.at(0).to_map().text(u"author_role"), "ADMIN");
}

// Leaving takes a rider out and lets them back as anyone; the owner hands over first, and
// deleting takes the group's feed, chat, invitations and events with it.
TEST_F(Community, MembersLeaveAndTheOwnerHandsOverOrDeletes) {
    as("ana");
    const QString id = create_group(true);
    ASSERT_TRUE(run(client->create_group_post(id, "Gate code changed")).ok);
    as("ben");
    ASSERT_TRUE(run(client->join_group(id)).ok);
    ASSERT_TRUE(run(client->create_group_message(id, "Count me in")).ok);
    EXPECT_EQ(run(client->leave_group(id)).status, 200);
    EXPECT_EQ(group_seen(id).text(u"membership_status"), "NONE");
    // Having left, ben can no longer read the chat, even though it holds a message of his own.
    EXPECT_EQ(count("/group-messages/?group=" + id), -1);
    EXPECT_EQ(run(client->leave_group(id)).status, 409);  // nothing left to leave
    ASSERT_TRUE(run(client->join_group(id)).ok);

    as("ana");
    const ApiResponse refused = run(client->leave_group(id));
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(group_seen(id).text(u"membership_role"), "OWNER");
    ASSERT_TRUE(
        run(client->manage_group_member(id, member_id(id, "ben"), Map{{"role", "OWNER"}})).ok);
    // Handing over ownership also turns the former owner into an admin in the same request, so ana
    // needs no second call to step down.
    EXPECT_EQ(group_seen(id).text(u"membership_role"), "ADMIN");
    EXPECT_EQ(run(client->delete_group(id)).status, 403);
    as("cal");
    ASSERT_TRUE(run(client->join_group(id)).ok);
    as("ana");  // an admin now, who cannot hand on what is no longer hers
    EXPECT_EQ(
        run(client->manage_group_member(id, member_id(id, "cal"), Map{{"role", "OWNER"}})).status,
        403);
    as("cal");
    EXPECT_EQ(run(client->leave_group(id)).status, 200);
    as("ana");
    // The same call was refused with 409 while ana was the owner; as an admin she may go.
    EXPECT_EQ(run(client->leave_group(id)).status, 200);

    as("ben");
    // Ana, ben and cal were in; cal and ana have left, which leaves the new owner alone.
    EXPECT_EQ(group_seen(id).integer(u"member_count"), 1);
    ASSERT_TRUE(run(client->create_group_invite(id)).ok);
    const QString event =
        run(client->create_event(Map{{"name", "Sunrise loop"},
                                     {"starts_at", "2026-06-01T07:30:00-05:00"},
                                     {"location", Map{{"latitude", 35.5}, {"longitude", -93.25}}},
                                     {"group", id}}))
            .data.to_map()
            .text(u"id");
    ASSERT_FALSE(event.isEmpty());
    EXPECT_EQ(run(client->delete_group(id)).status, 204);
    EXPECT_TRUE(group_seen(id).empty());
    // Asked by ben, who owned the group a moment ago, so the 404s here mean the data is gone and
    // not merely hidden from an outsider.
    EXPECT_EQ(call("/groups/" + id + "/").status, 404);
    EXPECT_EQ(call("/group-posts/?group=" + id).status, 404);
    EXPECT_EQ(call("/events/" + event + "/").status, 404);
}

// A member's machines reach the crew as the member's own privacy setting says.
TEST_F(Community, MemberEquipmentFollowsTheMembersVisibility) {
    as("ana");
    const QString id = create_group(true);
    as("ben");
    ASSERT_TRUE(run(client->join_group(id)).ok);
    ASSERT_TRUE(
        run(client->create_vehicle(
                Map{{"year", 2021}, {"make", "Polaris"}, {"model", "RZR"}, {"nickname", "Red"}}))
            .ok);
    // Leaves ana logged in, which is why each round of the loop below starts by switching back to
    // ben.
    const auto ben_seen_by_ana = [&] {
        as("ana");
        for (const Value& m : run(client->load_group_members(id)))
            if (m.to_map().text(u"display_name") == "ben") return m.to_map();
        return Map{};
    };
    // The order of the rows matters: nothing in the loop ends a friendship, so rows with friends
    // set to false must come before the first one with true. FRIENDS appears on both sides of that
    // point to show that the friendship alone changes the result.
    const struct {
        const char* visibility;
        bool friends;
        bool shared;
    } rows[] = {
        {"NOBODY", false, false}, {"GROUPS", false, true},   {"FRIENDS_GROUPS", false, true},
        {"PUBLIC", false, true},  {"FRIENDS", false, false}, {"FRIENDS", true, true},
        {"NOBODY", true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.visibility) + (row.friends ? " friends" : ""));
        as("ben");
        ASSERT_TRUE(run(client->update_privacy(Map{{"equipment_visibility", row.visibility}})).ok);
        // Only the first friends row finds ben's list empty and sets up the connection: ben asks
        // and ana accepts. The last row finds it already there and skips this block.
        if (row.friends && run(client->load_collection("/friends/")).empty()) {
            ASSERT_TRUE(run(client->request_friend("ana")).ok);
            as("ana");
            const List asked = run(client->load_collection("/friends/"));
            ASSERT_EQ(asked.size(), 1);
            ASSERT_TRUE(run(client->accept_friend(asked.at(0).to_map().text(u"id"))).ok);
        }
        const Map ben = ben_seen_by_ana();
        EXPECT_EQ(ben.boolean(u"equipment_shared"), row.shared);
        const List vehicles = ben.list(u"vehicles");
        // Fatal, because at(0) below needs the one vehicle to exist. When nothing is shared the
        // list must be empty as well, not just the flag false.
        ASSERT_EQ(vehicles.size(), row.shared ? 1 : 0);
        if (row.shared) {
            EXPECT_EQ(vehicles.at(0).to_map().text(u"make"), "Polaris");
            EXPECT_EQ(vehicles.at(0).to_map().integer(u"year"), 2021);
            // What the crew needs to know, not the garage's notes or hours.
            EXPECT_FALSE(vehicles.at(0).to_map().contains(u"notes"));
        }
    }
}

// A friend request's notification names the connection it is about.
TEST_F(Community, AFriendRequestNotificationNamesItsConnection) {
    as("ben");
    const ApiResponse asked = run(client->request_friend("ana"));
    ASSERT_EQ(asked.status, 201);
    as("ana");
    // Stays empty if ana has no such notification, and the comparison with the id that ben got
    // back then fails.
    Map notice;
    for (const Value& n : run(client->load_collection("/notifications/")))
        if (n.to_map().text(u"category") == "FRIEND_REQUEST") notice = n.to_map();
    EXPECT_EQ(notice.text(u"subject"), asked.data.to_map().text(u"id"));
}

TEST_F(Community, PrivateJoinRequestWaitsForApproval) {
    as("ana");
    const QString id = create_group(false);
    const ApiResponse invite = run(client->create_group_invite(id));
    ASSERT_EQ(invite.status, 201);
    as("ben");
    // Ben knows the group's id: he may ask, and the request waits for its leadership.
    const ApiResponse asked = run(client->join_group(id));
    ASSERT_TRUE(asked.ok);
    EXPECT_EQ(asked.data.to_map().text(u"status"), "PENDING");
    // While the request is pending, the private group shows up in ben's list, but its chat stays
    // closed to him.
    EXPECT_EQ(group_seen(id).text(u"membership_status"), "PENDING");
    EXPECT_EQ(count("/group-messages/?group=" + id), -1);
    // A request can be withdrawn, which takes the private group out of sight, and made again.
    EXPECT_EQ(run(client->leave_group(id)).status, 200);
    EXPECT_TRUE(group_seen(id).empty());
    ASSERT_EQ(run(client->join_group(id)).data.to_map().text(u"status"), "PENDING");
    const QString token = invite.data.to_map().text(u"token");
    ASSERT_EQ(token.size(), 36);
    // The invitation admits ben at once although his own request is still waiting, with no
    // approval from ana.
    const ApiResponse through = run(client->join_group_invite(token));
    ASSERT_TRUE(through.ok);
    EXPECT_EQ(through.data.to_map().map(u"group").text(u"membership_status"), "JOINED");
    EXPECT_EQ(count("/group-messages/?group=" + id), 0);
    // Ana and ben: the pending request became the membership instead of leaving a second entry for
    // him.
    EXPECT_EQ(run(client->load_group_members(id)).size(), 2);
}

TEST_F(Community, ExpiredOrUsedUpInvitationsAreRefused) {
    as("ana");
    const QString id = create_group(false);
    const auto invite = [&](int days, int uses) {
        const ApiResponse made = call("/groups/" + id + "/invite/", "POST",
                                      Map{{"expires_days", days}, {"max_uses", uses}});
        EXPECT_EQ(made.status, 201);
        return made.data.to_map().text(u"token");
    };
    const QString once = invite(14, 1);
    const QString short_lived = invite(1, 100);
    as("cal");
    ASSERT_TRUE(run(client->join_group_invite(once)).ok);
    // Joining again as a member spends nothing.
    ASSERT_TRUE(run(client->join_group_invite(once)).ok);
    as("dan");
    // Cal spent the single use, so a known but exhausted token gives 410, while a token that was
    // never issued gives 404 further down.
    EXPECT_EQ(run(client->join_group_invite(once)).status, 410);
    // Two days are past the one-day invitation. That one allows 100 uses and none was spent, so
    // only its age can be the reason for the refusal.
    clock.advance_ms(2LL * 24 * 3600 * 1000);
    EXPECT_EQ(run(client->join_group_invite(short_lived)).status, 410);
    EXPECT_EQ(run(client->join_group_invite("not-a-token")).status, 404);
    EXPECT_TRUE(group_seen(id).empty());
    as("ana");
    EXPECT_EQ(group_seen(id).integer(u"member_count"), 2);
}

TEST_F(Community, QrImageHoldsTheJoinLinkOfThisService) {
    const QString zbar = QStandardPaths::findExecutable("zbarimg");
    if (zbar.isEmpty()) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    as("ana");
    const QString id = create_group(true);
    const Map invite = run(client->create_group_invite(id)).data.to_map();
    const QString join_url = invite.text(u"join_url");
    // The fixture starts the service on port 0, so the system picks a free port and the link has
    // to carry the one actually in use.
    EXPECT_TRUE(join_url.startsWith(QString("http://127.0.0.1:%1/join/").arg(dev->port())));
    EXPECT_TRUE(join_url.endsWith(invite.text(u"token") + "/"));

    // Fetched as the app fetches it: the address as given, no token.
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(invite.text(u"qr_url"))));
    ASSERT_TRUE(testing::wait_until([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(reply->header(QNetworkRequest::ContentTypeHeader).toString(), "image/png");
    const QString png = dir.filePath("invite.png");
    {
        // The inner scope closes the file, and so flushes it to disk, before the separate zbarimg
        // process reads it.
        QFile file(png);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reply->readAll());
    }
    reply->deleteLater();
    QProcess decoder;
    // With --raw zbarimg prints the decoded text without the symbol type in front, so after
    // trimming the line end it can be compared with the link directly.
    decoder.start(zbar, {"--raw", "-q", png});
    ASSERT_TRUE(decoder.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(decoder.readAllStandardOutput()).trimmed(), join_url);

    // The join link itself hands the invitation to the app.
    QNetworkReply* page = network.get(QNetworkRequest(QUrl(join_url)));
    ASSERT_TRUE(testing::wait_until([&] { return page->isFinished(); }));
    EXPECT_TRUE(page->readAll().contains("kelvaro://group/" + invite.text(u"token").toUtf8()));
    page->deleteLater();
}

TEST_F(Community, OnlyTheOrganizerChangesAnEvent) {
    as("ana");
    const QString group = create_group(true);
    const Map event{{"name", "Sunrise loop"},
                    {"event_type", "GROUP_RIDE"},
                    {"starts_at", "2026-06-01T07:30:00-05:00"},
                    {"location", Map{{"latitude", 35.5}, {"longitude", -93.25}}},
                    {"capacity", Value()},
                    {"is_public", false},
                    {"group", group}};
    // Changed on a copy, because event itself is sent unchanged twice below.
    Map bad = event.deep_copy();
    bad.insert("starts_at", "next Saturday");
    EXPECT_EQ(run(client->create_event(bad)).status, 400);
    const ApiResponse made = run(client->create_event(event));
    ASSERT_EQ(made.status, 201);
    const QString id = made.data.to_map().text(u"id");
    EXPECT_TRUE(made.data.to_map().boolean(u"is_organizer"));

    as("ben");
    // A private group event is not there for outsiders, nor can they plan one for the group.
    EXPECT_EQ(call("/events/" + id + "/").status, 404);
    EXPECT_EQ(run(client->create_event(event)).status, 403);
    ASSERT_TRUE(run(client->join_group(group)).ok);
    const ApiResponse seen = call("/events/" + id + "/");
    ASSERT_TRUE(seen.ok);
    EXPECT_FALSE(seen.data.to_map().boolean(u"is_organizer"));
    EXPECT_EQ(run(client->update_event(id, Map{{"name", "Taken over"}})).status, 403);
    EXPECT_EQ(run(client->delete_event(id)).status, 403);
    // The status is checked against the accepted answers even for a member who may reply.
    EXPECT_EQ(run(client->rsvp_event(id, "MAYBE")).status, 400);
    ASSERT_TRUE(run(client->rsvp_event(id, "GOING")).ok);
    const Map answered = call("/events/" + id + "/").data.to_map();
    EXPECT_EQ(answered.text(u"name"), "Sunrise loop");
    EXPECT_EQ(answered.text(u"my_status"), "GOING");
    // Counts ben alone; organizing the event does not make ana an attendee.
    EXPECT_EQ(answered.integer(u"attendee_count"), 1);

    as("ana");
    EXPECT_EQ(
        run(client->update_event(id, Map{{"name", "Sunset loop"}})).data.to_map().text(u"name"),
        "Sunset loop");
    EXPECT_EQ(run(client->delete_event(id)).status, 204);
    EXPECT_EQ(run(client->load_collection("/events/")).size(), 0);
}

TEST_F(Community, RemovedRidersStayOutOfAPublicGroupAndAFullEventTakesNoMore) {
    as("ana");
    const QString group = create_group(true);
    const Map event{{"name", "Two-seat loop"},
                    {"starts_at", "2026-06-01T07:30:00-05:00"},
                    {"location", Map{{"latitude", 35.5}, {"longitude", -93.25}}},
                    {"capacity", 1},
                    {"group", group}};
    const ApiResponse made = run(client->create_event(event));
    ASSERT_EQ(made.status, 201);
    // A public group's event is public unless said otherwise.
    EXPECT_TRUE(made.data.to_map().boolean(u"is_public"));
    const QString id = made.data.to_map().text(u"id");
    as("ben");
    ASSERT_TRUE(run(client->join_group(group)).ok);
    as("ana");
    ASSERT_TRUE(run(client->manage_group_member(group, member_id(group, "ben"),
                                                Map{{"status", "DECLINED"}}))
                    .ok);
    as("ben");
    // Declining keeps a record that blocks joining, even in a public group. A rider who leaves on
    // their own has no such block and can come back.
    EXPECT_EQ(run(client->join_group(group)).status, 403);
    EXPECT_EQ(group_seen(group).text(u"membership_status"), "DECLINED");

    as("cal");
    // Cal never joined the group; the event being public is enough to answer it. Repeating the
    // answer neither takes a second place nor fails because the event is full.
    ASSERT_TRUE(run(client->rsvp_event(id, "GOING")).ok);
    ASSERT_TRUE(run(client->rsvp_event(id, "GOING")).ok);  // the same rider again
    as("dan");
    // Cal holds the only place, so dan is refused with 409. INTERESTED takes no place and is
    // accepted even while the event is full.
    EXPECT_EQ(run(client->rsvp_event(id, "GOING")).status, 409);
    EXPECT_TRUE(run(client->rsvp_event(id, "INTERESTED")).ok);
    as("cal");
    // Changing the answer to DECLINED frees cal's place, so the same GOING from dan that was
    // refused above now succeeds.
    ASSERT_TRUE(run(client->rsvp_event(id, "DECLINED")).ok);
    as("dan");
    EXPECT_TRUE(run(client->rsvp_event(id, "GOING")).ok);
}

}  // namespace
}  // namespace kelvaro::dev
