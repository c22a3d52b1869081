// Who may read, write and delete what on the stand-in, as one table: each kind of object against
// its owner, a member of its group, a member removed from it, a stranger and no account. Each
// cell runs on a world of its own, so no cell's change reaches the next one.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "core/json.h"
#include "dev_service_fixture.h"

namespace kelvaro::dev {
namespace {

enum Who { kOwner, kMember, kRemoved, kStranger, kNobody };
// Indexed by Who. The last entry stands for no account, and the loops that create accounts and
// sign them in stop before it.
const char* const kNames[] = {"ana", "ben", "cal", "dan", ""};

struct Request {
    QByteArray method;
    QString path;
    // Sent only when the method is neither GET nor DELETE.
    Map body;
};

// Ana owns a private group; Ben is a member; Cal was a backup admin who invited, planned an
// event and chatted before Ana removed him; Dan has nothing to do with any of it.
struct World {
    QString group, ben_member, invite_by_ana, invite_by_cal, event, event_by_cal, ride, vehicle;
    // One access token for each signed-in role; kNobody is 4 and would index past the end.
    QByteArray tokens[4];
};

class Rights : public DevServiceTest {
protected:
    // Calls ApiTest directly and so passes over any set-up in DevServiceTest: each cell starts its
    // own service in make_world.
    void SetUp() override { ApiTest::SetUp(); }

    // Builds the state each cell starts from. The order matters: Cal has to join, be promoted, act
    // as a leader and only then be removed, since after the removal the group answers him with
    // 404.
    World make_world(int cell) {
        DevService::Options options;
        // A data file per cell, such as cell-7.db, keeps one world's accounts and changes out of
        // the next.
        options.data_file = dir.filePath(QStringLiteral("cell-%1.db").arg(cell));
        for (int who = kOwner; who < kNobody; ++who)
            options.accounts.append({kNames[who], QStringLiteral("trail-pass-") + kNames[who]});
        start_service(options);
        World w;
        for (int who = kOwner; who < kNobody; ++who) w.tokens[who] = sign_in(kNames[who]);
        const QByteArray& ana = w.tokens[kOwner];
        const QByteArray& cal = w.tokens[kRemoved];
        w.group = made("POST", "/groups/", Map{{"name", "Ozark Crew"}, {"is_public", false}}, ana);
        const auto join_by = [&](const QString& token, const QByteArray& who) {
            EXPECT_EQ(raw("POST", "/group-invites/" + token + "/join/", "{}", who).status, 200);
        };
        w.invite_by_ana = made("POST", "/groups/" + w.group + "/invite/", Map{}, ana, "token");
        join_by(w.invite_by_ana, w.tokens[kMember]);
        // The same invitation again: joining does not use it up, and the table later has Dan join
        // with it too.
        join_by(w.invite_by_ana, cal);
        // Members are found by display name, which for these start-up accounts is the same as the
        // user name.
        w.ben_member = member_id(w, "ben");
        const QString cal_member = member_id(w, "cal");
        // Has to come before Cal's invitation: a plain member who tries to invite gets 403, as the
        // table shows for Ben.
        manage(w, cal_member, Map{{"role", "BACKUP_ADMIN"}});
        w.invite_by_cal = made("POST", "/groups/" + w.group + "/invite/", Map{}, cal, "token");
        w.event_by_cal = made("POST", "/events/", event_body(w.group, "Cal's loop"), cal);
        made("POST", "/group-messages/", Map{{"group", w.group}, {"body", "Saturday?"}}, cal);
        // This is the removal. It follows Cal's invitation, event and message, so the rows can
        // show what becomes of things he made while he was still a leader.
        manage(w, cal_member, Map{{"status", "DECLINED"}});
        // Ana's own event, made once Cal is out, to set against the one he organized.
        w.event = made("POST", "/events/", event_body(w.group, "Sunrise loop"), ana);
        w.ride = made("POST", "/rides/", Map{{"name", "Morning"}}, ana);
        w.vehicle = made("POST", "/vehicles/",
                         Map{{"nickname", "Trail bike"}, {"vehicle_type", "DIRT_BIKE"}}, ana);
        return w;
    }

    QByteArray sign_in(const char* name) {
        const Map body{{"username", name}, {"password", QStringLiteral("trail-pass-") + name}};
        const RawAnswer answer = raw("POST", "/auth/token/", to_json(body));
        EXPECT_EQ(answer.status, 200) << name;
        return parse_json(answer.body).value_or(Value()).to_map().text(u"access").toLatin1();
    }
    // Makes something and answers its id (or another key of the answer).
    QString made(const QByteArray& method, const QString& path, const Map& body,
                 const QByteArray& token, const char* key = "id") {
        // Insists on 201, so it suits only calls that create something; joining and managing
        // answer 200 and have helpers of their own.
        const RawAnswer answer = raw(method, path, to_json(body), token);
        EXPECT_EQ(answer.status, 201) << path.toStdString() << " " << answer.body.toStdString();
        return parse_json(answer.body).value_or(Value()).to_map().text(QString::fromLatin1(key));
    }
    // Searches the member list as the owner, since the path for managing a member needs the
    // membership's id and not the user name.
    QString member_id(const World& w, const QString& name) {
        const RawAnswer answer =
            raw("GET", "/groups/" + w.group + "/members/", {}, w.tokens[kOwner]);
        for (const Value& m : parse_json(answer.body).value_or(Value()).to_map().list(u"results")) {
            if (m.to_map().text(u"display_name") == name) return m.to_map().text(u"id");
        }
        // With no match the id is empty, and a path built from it names no member.
        return {};
    }
    // Acts as the owner. The change decides what happens: a role promotes, while the status
    // DECLINED removes.
    void manage(const World& w, const QString& member, const Map& change) {
        EXPECT_EQ(raw("POST", "/groups/" + w.group + "/members/" + member + "/manage/",
                      to_json(change), w.tokens[kOwner])
                      .status,
                  200);
    }
    // Both events get the same time and place, so a difference in rights between them comes from
    // who organized them.
    static Map event_body(const QString& group, const QString& name) {
        // "is_public" is left unsaid: a private group's event must stay in the group.
        return Map{{"name", name},
                   {"starts_at", "2026-06-01T07:30:00-05:00"},
                   {"location", Map{{"latitude", 35.5}, {"longitude", -93.25}}},
                   {"group", group}};
    }
};

struct Cell {
    const char* kind;
    const char* action;
    // A function and not a finished request, because the ids in the path exist only once the
    // cell's world has been made.
    std::function<Request(const World&)> request;
    int expected[5];  // owner, member, removed member, stranger, no account
};

TEST_F(Rights, EveryKindOfObjectAgainstEveryoneWhoMightReachIt) {
    const std::vector<Cell> table = {
        {"private group",
         "read",
         [](const World& w) {
             // Those outside the group get 404, as for a group that does not exist, while a caller
             // without an account is stopped with 401.
             return Request{"GET", "/groups/" + w.group + "/", {}};
         },
         {200, 200, 404, 404, 401}},
        // A stranger may ask to join; the removed member is turned away.
        {"private group",
         "write (join)",
         [](const World& w) {
             // Asking again is no error for those already in: Ana and Ben get 200.
             return Request{"POST", "/groups/" + w.group + "/join/", {}};
         },
         {200, 200, 403, 200, 401}},
        {"private group",
         "delete (remove a member)",
         [](const World& w) {
             // The target is Ben's membership, so in the member column he tries to remove himself
             // and gets 403; his way out is the leave request in the next row.
             return Request{"POST", "/groups/" + w.group + "/members/" + w.ben_member + "/manage/",
                            Map{{"status", "DECLINED"}}};
         },
         {200, 403, 404, 404, 401}},
        // The owner hands the group over or deletes it; a removal stays on record.
        {"private group",
         "leave",
         [](const World& w) {
             return Request{"POST", "/groups/" + w.group + "/leave/", {}};
         },
         {409, 200, 404, 404, 401}},
        {"private group",
         "delete",
         [](const World& w) {
             return Request{"DELETE", "/groups/" + w.group + "/", {}};
         },
         {204, 403, 404, 404, 401}},
        {"private group",
         "write (hand over)",
         [](const World& w) {
             // The same path as removing a member with a different change, and the same rights:
             // only the owner may do it.
             return Request{"POST", "/groups/" + w.group + "/members/" + w.ben_member + "/manage/",
                            Map{{"role", "OWNER"}}};
         },
         {200, 403, 404, 404, 401}},
        {"group chat",
         "read",
         [](const World& w) {
             return Request{"GET", "/group-messages/?group=" + w.group, {}};
         },
         {200, 200, 404, 404, 401}},
        {"group chat",
         "write",
         [](const World& w) {
             // The group is named in the body here, not in the path, and outsiders still get 404.
             return Request{"POST", "/group-messages/", Map{{"group", w.group}, {"body", "hi"}}};
         },
         {201, 201, 404, 404, 401}},
        {"group chat",
         "delete",
         [](const World&) {
             // Nobody can delete here. Without an account the answer is 401 and not 405, so the
             // sign-in is checked before the method.
             return Request{"DELETE", "/group-messages/", {}};
         },
         {405, 405, 405, 405, 401}},
        {"invitation by the owner",
         "read",
         [](const World& w) {
             // The token in the path is enough to read an invitation, so even a caller without an
             // account gets 200.
             return Request{"GET", "/group-invites/" + w.invite_by_ana + "/", {}};
         },
         {200, 200, 200, 200, 200}},
        {"invitation by the owner",
         "write (join)",
         [](const World& w) {
             // Joining, unlike reading, needs an account. A working invitation lets Dan in but
             // does not bring Cal back after his removal.
             return Request{"POST", "/group-invites/" + w.invite_by_ana + "/join/", {}};
         },
         {200, 200, 403, 200, 401}},
        {"invitation by the owner",
         "delete",
         [](const World& w) {
             // 405 even without an account, unlike the chat above: this path can be read without
             // signing in.
             return Request{"DELETE", "/group-invites/" + w.invite_by_ana + "/", {}};
         },
         {405, 405, 405, 405, 405}},
        // Removal revoked what the removed leader had handed out.
        {"invitation by the removed leader",
         "read",
         [](const World& w) {
             // Gone for everyone, the group's owner included, not just for Cal.
             return Request{"GET", "/group-invites/" + w.invite_by_cal + "/", {}};
         },
         {404, 404, 404, 404, 404}},
        {"invitation by the removed leader",
         "write (join)",
         [](const World& w) {
             // Without an account the 401 comes first, so that caller does not learn that the
             // invitation is gone.
             return Request{"POST", "/group-invites/" + w.invite_by_cal + "/join/", {}};
         },
         {404, 404, 404, 404, 401}},
        {"invitation to create",
         "write",
         [](const World& w) {
             // Cal got 201 for this very call in make_world while he was a leader; after his
             // removal it is 404.
             return Request{"POST", "/groups/" + w.group + "/invite/", {}};
         },
         {201, 403, 404, 404, 401}},
        {"group event",
         "read",
         [](const World& w) {
             return Request{"GET", "/events/" + w.event + "/", {}};
         },
         {200, 200, 404, 404, 401}},
        {"group event",
         "write",
         [](const World& w) {
             // 403 goes to those who can see the event but not change it, 404 to those who cannot
             // see it.
             return Request{"PATCH", "/events/" + w.event + "/", Map{{"name", "Taken over"}}};
         },
         {200, 403, 404, 404, 401}},
        {"group event",
         "write (going)",
         [](const World& w) {
             // Answering an invitation is a write that members may make, unlike changing the event
             // itself.
             return Request{"POST", "/events/" + w.event + "/rsvp/", Map{{"status", "GOING"}}};
         },
         {200, 200, 404, 404, 401}},
        {"group event",
         "delete",
         [](const World& w) {
             return Request{"DELETE", "/events/" + w.event + "/", {}};
         },
         {204, 403, 404, 404, 401}},
        // Its organizer was removed from the group, and with that lost the event.
        {"event of the removed organizer",
         "read",
         [](const World& w) {
             // The event outlives its organizer's membership: the group still reads it, while Cal,
             // who made it, gets 404.
             return Request{"GET", "/events/" + w.event_by_cal + "/", {}};
         },
         {200, 200, 404, 404, 401}},
        {"event of the removed organizer",
         "write",
         [](const World& w) {
             // Ana owns the group but did not organize this event, so she gets 403 like any
             // member. In the rows above she was allowed because the event was her own.
             return Request{"PATCH", "/events/" + w.event_by_cal + "/", Map{{"is_public", true}}};
         },
         {403, 403, 404, 404, 401}},
        {"event of the removed organizer",
         "delete",
         [](const World& w) {
             return Request{"DELETE", "/events/" + w.event_by_cal + "/", {}};
         },
         {403, 403, 404, 404, 401}},
        {"ride",
         "read",
         [](const World& w) {
             // A ride belongs to its owner and to no group, so Ben's membership gives him nothing
             // and he gets the same 404 as a stranger.
             return Request{"GET", "/rides/" + w.ride + "/", {}};
         },
         {200, 404, 404, 404, 401}},
        {"ride",
         "write",
         [](const World& w) {
             return Request{"PATCH", "/rides/" + w.ride + "/", Map{{"name", "Renamed"}}};
         },
         {200, 404, 404, 404, 401}},
        {"ride",
         "delete",
         [](const World& w) {
             return Request{"DELETE", "/rides/" + w.ride + "/", {}};
         },
         {204, 404, 404, 404, 401}},
        {"vehicle",
         "read",
         [](const World& w) {
             return Request{"GET", "/vehicles/" + w.vehicle + "/", {}};
         },
         {200, 404, 404, 404, 401}},
        {"vehicle",
         "write",
         [](const World& w) {
             // Ben gets 404 and not the 403 he gets for the group's event, since he cannot see the
             // vehicle at all.
             return Request{"PATCH", "/vehicles/" + w.vehicle + "/", Map{{"nickname", "Renamed"}}};
         },
         {200, 404, 404, 404, 401}},
        {"vehicle",
         "delete",
         [](const World& w) {
             return Request{"DELETE", "/vehicles/" + w.vehicle + "/", {}};
         },
         {204, 404, 404, 404, 401}},
    };
    // Counts on across all rows, five to a row, and names the data file: the third row as stranger
    // is 2 * 5 + 3, so cell-13.db.
    int cell = 0;
    for (const Cell& row : table) {
        // Runs up to and including kNobody, unlike the loops in make_world.
        for (int who = kOwner; who <= kNobody; ++who) {
            const World world = make_world(cell++);
            const Request request = row.request(world);
            // The caller without an account has to be singled out first, because tokens has no
            // entry for it.
            const QByteArray token = who == kNobody ? QByteArray() : world.tokens[who];
            // A POST whose row gives no body still sends an empty map as JSON, while GET and
            // DELETE send nothing.
            const QByteArray body = request.method == "GET" || request.method == "DELETE"
                                        ? QByteArray()
                                        : to_json(request.body);
            const RawAnswer answer = raw(request.method, request.path, body, token);
            // Not fatal, so one wrong cell leaves the rest of the table running; the message names
            // the row and the caller.
            EXPECT_EQ(answer.status, row.expected[who])
                << row.kind << ", " << row.action << ", as "
                << (who == kNobody ? "no account" : kNames[who]) << ": "
                << answer.body.toStdString();
        }
    }
}

// Sessions end where they say: a refresh token used twice ends its whole sign-in, signing out
// ends the session it names (and no other), guessing is slowed to a stop, and obvious
// passwords are refused when an account is made.
class Sessions : public DevServiceTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        DevService::Options options;
        // The service takes its time from the test's clock, so a quarter of an hour passes with a
        // call to advance_ms.
        options.clock = &clock;
        options.accounts = {{"ana", "trail-pass-ana"}, {"dan", "trail-pass-dan"}};
        start_service(options);
    }
    // Expects no particular status, since many calls here are meant to fail: the status goes to
    // last_status, and the map holds the tokens or the error's detail.
    Map sign_in(const QString& name, const QString& password) {
        const RawAnswer answer =
            raw("POST", "/auth/token/", to_json(Map{{"username", name}, {"password", password}}));
        last_status = answer.status;
        return parse_json(answer.body).value_or(Value()).to_map();
    }
    // Spends the pair's refresh token and answers the status. Pass rotated to keep the new pair;
    // without it only the status is looked at.
    int refresh(const Map& pair, Map* rotated = nullptr) {
        const RawAnswer answer =
            raw("POST", "/auth/token/refresh/", to_json(Map{{"refresh", pair.text(u"refresh")}}));
        if (rotated) *rotated = parse_json(answer.body).value_or(Value()).to_map();
        return answer.status;
    }
    // Tells whether the pair's access token still works: 200 while its session lives, 401 once it
    // has ended.
    int me(const Map& pair) {
        return raw("GET", "/me/", {}, pair.text(u"access").toLatin1()).status;
    }
    // Set by sign_in alone; refresh and me return their status and leave this as it was.
    int last_status = 0;
};

TEST_F(Sessions, AReusedRefreshTokenEndsItsWholeSignIn) {
    const Map first = sign_in("ana", "trail-pass-ana");
    const Map other = sign_in("ana", "trail-pass-ana");  // another phone
    Map second;
    // Uses up the refresh token in first; second now holds its successor from the same sign-in.
    ASSERT_EQ(refresh(first, &second), 200);
    EXPECT_EQ(me(second), 200);
    // The spent token again: whoever holds the newer one may be the thief.
    EXPECT_EQ(refresh(first), 401);
    // This token was never used before. It fails because the reuse above ended the sign-in it
    // descends from, and its access token goes with it.
    EXPECT_EQ(refresh(second), 401);
    EXPECT_EQ(me(second), 401);
    // What ends is the sign-in and not the account: Ana's other one goes on.
    EXPECT_EQ(me(other), 200);
}

TEST_F(Sessions, SigningOutEndsThatSessionOnly) {
    const Map phone = sign_in("ana", "trail-pass-ana");
    const Map laptop = sign_in("ana", "trail-pass-ana");
    // With an empty body it is the access token that names the session to end.
    EXPECT_EQ(raw("POST", "/auth/logout/", "{}", phone.text(u"access").toLatin1()).status, 204);
    EXPECT_EQ(me(phone), 401);
    EXPECT_EQ(refresh(phone), 401);
    EXPECT_EQ(me(laptop), 200);
    // With an expired access token the refresh token names the session.
    EXPECT_EQ(
        raw("POST", "/auth/logout/", to_json(Map{{"refresh", laptop.text(u"refresh")}})).status,
        204);
    EXPECT_EQ(refresh(laptop), 401);
    // Neither a valid access token nor a refresh token: no session is named, so this is a 401 and
    // not a 204.
    EXPECT_EQ(raw("POST", "/auth/logout/", "{}", "not-a-token").status, 401);
}

TEST_F(Sessions, FailedSignInsAreLimitedPerAccountAndPerPeer) {
    // The five failures allowed per account; each is still answered as a wrong password, and the
    // sixth attempt gets 429.
    for (int i = 0; i < 5; ++i) {
        sign_in("ana", "wrong-guess-" + QString::number(i));
        EXPECT_EQ(last_status, 401);
    }
    // Even the right password waits now, and no digest is worked out for it.
    EXPECT_EQ(sign_in("ana", "trail-pass-ana").text(u"detail"),
              "Too many failed sign-ins. Try again in 15 minutes.");
    EXPECT_EQ(last_status, 429);
    // Dan comes from the same address and still gets in, so the block so far is on Ana's account
    // and not on the peer.
    EXPECT_TRUE(sign_in("dan", "trail-pass-dan").contains(u"access"));
    // 14.5 of the 15 minutes: 30 seconds are left, and the message rounds them up to a minute.
    clock.advance_ms(14 * 60 * 1000 + 30 * 1000);
    EXPECT_EQ(sign_in("ana", "trail-pass-ana").text(u"detail"),
              "Too many failed sign-ins. Try again in a minute.");
    // Exactly 15 minutes after the block began, and the wait counts as over.
    clock.advance_ms(30 * 1000);
    EXPECT_TRUE(sign_in("ana", "trail-pass-ana").contains(u"access"));

    // Unknown names spread over many accounts still count against the peer.
    for (int i = 0; i < 20; ++i) sign_in("guess-" + QString::number(i), "wrong-guess");
    sign_in("dan", "trail-pass-dan");
    // Dan's password is right and his account has no failures of its own, so this 429 comes from
    // the count for the peer.
    EXPECT_EQ(last_status, 429);
}

TEST_F(Sessions, GuessesSentAllAtOnceGetNoMoreDigestsThanTheLimit) {
    const QByteArray body = to_json(Map{{"username", "ana"}, {"password", "wrong-guess"}});
    // Written out by hand, with the /api/v1 prefix that raw() otherwise adds, so that it can go
    // out on plain sockets without waiting for answers.
    const QByteArray request = "POST /api/v1/auth/token/ HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    std::vector<std::unique_ptr<QTcpSocket>> guesses;
    for (int i = 0; i < 8; ++i) {
        guesses.push_back(std::make_unique<QTcpSocket>());
        guesses.back()->connectToHost("127.0.0.1", dev->port());
        ASSERT_TRUE(guesses.back()->waitForConnected(2000));
    }
    // All eight are connected before the first byte is sent, so the guesses go out in one burst
    // and not one after another's answer.
    for (auto& guess : guesses) guess->write(request);
    QList<QByteArray> answers(8);
    testing::wait_until([&] {
        for (int i = 0; i < 8; ++i) answers[i] += guesses[i]->readAll();
        // The blank line ends the headers, so the status line compared below is complete by then;
        // the body may still be on its way.
        return std::all_of(answers.begin(), answers.end(),
                           [](const QByteArray& a) { return a.contains("\r\n\r\n"); });
    });
    const auto with = [&](const char* status) {
        return std::count_if(answers.begin(), answers.end(),
                             [&](const QByteArray& a) { return a.startsWith(status); });
    };
    // Five of the eight get a digest and the other three are turned away. A limit that counted a
    // guess only after its digest had failed could let all eight through.
    EXPECT_EQ(with("HTTP/1.1 401"), 5);
    EXPECT_EQ(with("HTTP/1.1 429"), 3);
}

// The digest of a sign-in or a new password takes a worker thread, not the service's: other
// requests are served meanwhile, so a few sign-ins at once cannot hold up every rider.
TEST_F(Sessions, OtherRequestsAreServedWhileAPasswordIsDigested) {
    DevService::Options options;
    options.port = 0;
    options.data_file = dir.filePath("slow.db");
    options.password_iterations = 150000;  // long enough for many requests meanwhile
    options.accounts = {{"ana", "trail-pass-ana"}};
    // Takes the place of the service from SetUp. The new one is constructed while the old still
    // exists, and each has its own data file.
    dev = std::make_unique<DevService>(options);
    ASSERT_TRUE(dev->start());
    struct Case {
        const char* path;
        Map body;
        int status;
    };
    const Case cases[] = {
        {"/auth/token/", Map{{"username", "ana"}, {"password", "trail-pass-ana"}}, 200},
        {"/auth/register/", Map{{"username", "bea"}, {"password", "gravel-at-dawn"}}, 201},
    };
    for (const Case& c : cases) {
        QNetworkRequest request(QUrl(dev->base_url() + c.path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // Returns at once; the sign-in or registration proceeds while the loop below sends its own
        // requests.
        QNetworkReply* slow = network.post(request, to_json(c.body));
        int served = 0;
        // The cap of 100 ends the loop even when the digest takes very long, which is why the
        // reply is waited for again further down.
        while (!slow->isFinished() && served < 100) {
            ASSERT_EQ(raw("GET", "/config/").status, 200);
            // Asked again after the answer, so a request that finished only once the slow one was
            // done does not count.
            if (!slow->isFinished()) ++served;
        }
        // While the service's thread digests, nothing else is even read.
        EXPECT_GE(served, 3) << c.path;
        testing::wait_until([&] { return slow->isFinished(); });
        EXPECT_EQ(slow->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), c.status);
        slow->deleteLater();
    }
    // The account made that way signs in.
    EXPECT_EQ(raw("POST", "/auth/token/",
                  to_json(Map{{"username", "bea"}, {"password", "gravel-at-dawn"}}))
                  .status,
              200);
}

TEST_F(Sessions, TwoRegistrationsOfOneNameAtOnceMakeOneAccount) {
    QNetworkRequest request(QUrl(dev->base_url() + "/auth/register/"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const QByteArray body = to_json(Map{{"username", "bea"}, {"password", "gravel-at-dawn"}});
    // Both are posted before the event loop runs, so they are under way together. A name looked up
    // only before the digest could be free for both, yet only one account may result.
    QNetworkReply* first = network.post(request, body);
    QNetworkReply* second = network.post(request, body);
    testing::wait_until([&] { return first->isFinished() && second->isFinished(); });
    QList<int> statuses;
    for (QNetworkReply* reply : {first, second}) {
        statuses << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
    }
    // Either request may win, so the statuses are compared without regard to order.
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (QList<int>{201, 400}));
}

TEST_F(Sessions, ObviousPasswordsAreRefusedWithTheReason) {
    struct Case {
        const char* password;
        const char* message;  // empty: accepted
    };
    // All use the user name "rider". The accepted password has to stay last: once it has made the
    // account, the name is taken and later cases would fail for that instead.
    const Case cases[] = {
        {"12345678", "This password is entirely numeric."},
        {"riderrider", "The password is too similar to the username."},
        {"rider2024", "The password is too similar to the username."},
        {"Password", "This password is too common."},
        {"zzzzzzzzzz", "This password is too common."},
        {"short", "This password is too short. It must contain at least 8 characters."},
        {"gravel-at-dawn", ""},
    };
    for (const Case& c : cases) {
        const RawAnswer answer = raw("POST", "/auth/register/",
                                     to_json(Map{{"username", "rider"}, {"password", c.password}}));
        if (*c.message == 0) {
            EXPECT_EQ(answer.status, 201) << c.password;
            continue;
        }
        EXPECT_EQ(answer.status, 400) << c.password;
        // The reasons are listed under the name of the field. Only the first is compared, so a
        // password that breaks several rules is judged by the one reported first.
        const List messages = parse_json(answer.body).value_or(Value()).to_map().list(u"password");
        ASSERT_FALSE(messages.empty()) << c.password;
        EXPECT_EQ(messages.at(0).to_text(), c.message) << c.password;
    }
}

}  // namespace
}  // namespace kelvaro::dev
