// The stand-in's personal areas with two and three accounts: profile and photo, privacy, friend
// connections and notifications, each kept to its account.
#include <QBuffer>
#include <QImage>

#include "accounts/profile_photos.h"
#include "core/json.h"
#include "dev_service_fixture.h"

namespace kelvaro::dev {
namespace {

class PersonalData : public DevServiceTest {
protected:
    // A new account's access token, obtained outside the app's client.
    QByteArray sign_up(const QString& username, const QString& display_name) {
        // The password is derived from the name, so the token request below can rebuild it: "ana"
        // signs up with "trail-pass-ana".
        const Map body{{"username", username},
                       {"password", "trail-pass-" + username},
                       {"display_name", display_name}};
        EXPECT_EQ(raw("POST", "/auth/register/", to_json(body)).status, 201);
        const RawAnswer tokens =
            raw("POST", "/auth/token/",
                to_json(Map{{"username", username}, {"password", "trail-pass-" + username}}));
        return parse_json(tokens.body)->to_map().text(u"access").toUtf8();
    }
    Map get(const QString& path, const QByteArray& token) {
        const RawAnswer answer = raw("GET", path, {}, token);
        EXPECT_EQ(answer.status, 200) << path.toStdString();
        // A body that does not parse becomes a default Value, so an empty parse result is not
        // dereferenced here.
        return parse_json(answer.body).value_or(Value()).to_map();
    }
    List results(const QString& path, const QByteArray& token) {
        return get(path, token).list(u"results");
    }
    // Takes one column in row order, so a single comparison with a QStringList checks the number
    // of rows, their order and their content.
    static QStringList field(const List& rows, QStringView key) {
        QStringList out;
        for (const Value& row : rows) out << row.to_map().value(key).as_text();
        return out;
    }
};

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The MIME type is only a label put in front of the bytes, which lets the cases below name a type
// the bytes do not have.
QString data_url(const char* mime, const QByteArray& bytes) {
    return QStringLiteral("data:%1;base64,").arg(mime) + QString::fromLatin1(bytes.toBase64());
}

TEST_F(PersonalData, EachAccountReadsAndChangesOnlyItsOwn) {
    const QByteArray ana = sign_up("ana", "Ana Ruiz");
    const QByteArray ben = sign_up("ben", "Ben Cole");
    EXPECT_EQ(raw("PATCH", "/me/", R"({"coarse_location":"Hot Springs, AR"})", ana).status, 200);
    EXPECT_EQ(raw("PATCH", "/me/privacy/", R"({"equipment_visibility":"PUBLIC"})", ana).status,
              200);
    EXPECT_EQ(get("/me/", ben).text(u"display_name"), "Ben Cole");
    EXPECT_EQ(get("/me/", ben).text(u"coarse_location"), "");
    // Ben has set nothing, so this is the default; Ana's PUBLIC must not have reached him.
    EXPECT_EQ(get("/me/privacy/", ben).text(u"equipment_visibility"), "FRIENDS");
    EXPECT_EQ(get("/me/privacy/", ana).text(u"equipment_visibility"), "PUBLIC");

    // A friend request is an event Ben hears of, and only Ben.
    const RawAnswer asked = raw("POST", "/friends/", R"({"username":"ben"})", ana);
    // Fatal on failure, because the connection id in this answer goes into the paths below.
    ASSERT_EQ(asked.status, 201) << asked.body.toStdString();
    const QString connection = parse_json(asked.body)->to_map().text(u"id");
    const List bens = results("/notifications/", ben);
    // Newest first: the request came after the sign-up's welcome. The check is fatal because row 0
    // is used next as the friend request.
    ASSERT_EQ(field(bens, u"category"), (QStringList{"FRIEND_REQUEST", "WELCOME"}));
    EXPECT_TRUE(bens.at(0).to_map().text(u"body").startsWith("Ana Ruiz wants to connect."));
    EXPECT_EQ(field(results("/notifications/", ana), u"category"), QStringList{"WELCOME"});

    // Ana cannot mark Ben's notification read, nor accept her own request.
    const QString bens_notice = bens.at(0).to_map().text(u"id");
    // Ana gets the same 404 as for an id that does not exist, and the next check shows that her
    // call left no read mark.
    EXPECT_EQ(raw("POST", "/notifications/" + bens_notice + "/read/", "{}", ana).status, 404);
    EXPECT_TRUE(results("/notifications/", ben).at(0).to_map().value(u"read_at").is_null());
    // Ana is a party to the connection, so she is told 403; Cal, who is outside it, gets 404 for
    // the same path.
    EXPECT_EQ(raw("POST", "/friends/" + connection + "/accept/", "{}", ana).status, 403);
    const QByteArray cal = sign_up("cal", "Cal");
    EXPECT_EQ(raw("POST", "/friends/" + connection + "/accept/", "{}", cal).status, 404);
    EXPECT_EQ(raw("DELETE", "/friends/" + connection + "/", {}, cal).status, 404);
    EXPECT_TRUE(results("/friends/", cal).empty());

    // Read only after the refused attempts, so PENDING also shows that neither Ana's accept nor
    // Cal's accept and delete took effect.
    const List pending = results("/friends/", ben);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending.at(0).to_map().text(u"status"), "PENDING");
    EXPECT_EQ(pending.at(0).to_map().text(u"direction"), "INCOMING");
    EXPECT_EQ(pending.at(0).to_map().text(u"other_name"), "Ana Ruiz");
    EXPECT_EQ(raw("POST", "/friends/" + connection + "/accept/", "{}", ben).status, 200);
    // One connection is seen from both ends: other_name depends on who asks.
    for (const auto& [token, other] : {std::pair{ana, "Ben Cole"}, std::pair{ben, "Ana Ruiz"}}) {
        const List friends = results("/friends/", token);
        ASSERT_EQ(friends.size(), 1);
        EXPECT_EQ(friends.at(0).to_map().text(u"status"), "ACCEPTED");
        EXPECT_EQ(friends.at(0).to_map().text(u"other_name"), other);
    }
    EXPECT_EQ(field(results("/notifications/", ana), u"category"),
              (QStringList{"FRIEND_ACCEPTED", "WELCOME"}));
    // The accepted connection counts in both directions, so Ben's request back to Ana is refused
    // instead of making a second one.
    EXPECT_EQ(raw("POST", "/friends/", R"({"username":"ana"})", ben).status, 400);

    const RawAnswer read = raw("POST", "/notifications/" + bens_notice + "/read/", "{}", ben);
    ASSERT_EQ(read.status, 200);
    EXPECT_FALSE(parse_json(read.body)->to_map().text(u"read_at").isEmpty());
}

TEST_F(PersonalData, PhotoIsKeptServedBackAndOnlyARealPictureReplacesIt) {
    ASSERT_TRUE(run(client->register_account("ana", "", "trail-pass-1", "Ana")).boolean(u"ok"));
    QImage picture(64, 40, QImage::Format_RGB32);
    picture.fill(QColor(60, 140, 90));
    const QByteArray png = encoded(picture, "PNG");
    const ApiResponse saved =
        run(client->update_profile(Map{{"avatar_base64", data_url("image/png", png)}}));
    ASSERT_TRUE(saved.ok) << to_json(saved.data).toStdString();
    // Read from the app's state rather than from the answer, so the client must also have taken
    // over the changed profile.
    const QString avatar = app->user.text(u"avatar");
    ASSERT_TRUE(avatar.startsWith("/api/v1/media/avatars/")) << avatar.toStdString();
    // raw() takes paths below /api/v1, so the prefix is cut: "/api/v1/media/avatars/x" becomes
    // "/media/avatars/x".
    const QString served_path = avatar.mid(QStringLiteral("/api/v1").size());
    const RawAnswer served = raw("GET", served_path);
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.content_type, "image/png");
    // The very bytes that were uploaded, not a picture encoded anew.
    EXPECT_EQ(served.body, png);

    const QByteArray jpeg = encoded(picture, "JPEG");
    QByteArray big = png;
    // Still starts with a whole PNG but exceeds the limit by that PNG's size, so the 413 below
    // comes from the length and not from a broken picture.
    big.append(QByteArray(kMaxPhotoBytes, '\0'));
    struct Case {
        const char* what;
        QString url;
        int status;
    } cases[] = {
        {"text named a PNG", data_url("image/png", "Trail notes, not a picture."), 400},
        {"JPEG named a PNG", data_url("image/png", jpeg), 400},
        {"cut short", data_url("image/png", png.left(png.size() / 2)), 400},
        {"GIF", data_url("image/gif", "GIF89a"), 400},
        {"not Base64", "data:image/png;base64,%%%%", 400},
        {"no data URL", QString::fromLatin1(png.toBase64()), 400},
        {"over the limit", data_url("image/png", big), 413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ApiResponse refused = run(client->update_profile(Map{{"avatar_base64", c.url}}));
        EXPECT_EQ(refused.status, c.status);
        // Each refusal must leave both the address and the stored bytes as they were; a
        // replacement begun before the check would show here.
        EXPECT_EQ(get("/me/", app->access_token.toUtf8()).text(u"avatar"), avatar);
        EXPECT_EQ(raw("GET", served_path).body, png);
    }

    // A new photo gets a new address; the old one is gone. Both survive a restart.
    ASSERT_TRUE(
        run(client->update_profile(Map{{"avatar_base64", data_url("image/jpeg", jpeg)}})).ok);
    const QString replaced = app->user.text(u"avatar");
    EXPECT_NE(replaced, avatar);
    EXPECT_TRUE(replaced.endsWith(".jpg"));
    // From here on the answers come from a restarted service, so they rest on what was stored.
    start_service();
    EXPECT_EQ(raw("GET", served_path).status, 404);
    const RawAnswer again = raw("GET", replaced.mid(QStringLiteral("/api/v1").size()));
    EXPECT_EQ(again.content_type, "image/jpeg");
    EXPECT_EQ(again.body, jpeg);
}

TEST_F(PersonalData, StartupAccountGetsNeighboursOnce) {
    DevService::Options options;
    options.accounts.append(Account{"demo", "chosen-at-run-time"});
    options.seed_neighbours = true;
    // The second round starts with the same options; seeding again would show as repeated names or
    // extra notices.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        start_service(options);
        ASSERT_TRUE(run(client->login("demo", "chosen-at-run-time")));
        const List friends = run(client->load_collection("/friends/"));
        EXPECT_EQ(field(friends, u"other_name"), (QStringList{"Jess Tran", "Marco Diaz"}));
        // Lines up with the names above by position: Jess is ACCEPTED, Marco is PENDING.
        EXPECT_EQ(field(friends, u"status"), (QStringList{"ACCEPTED", "PENDING"}));
        EXPECT_EQ(field(run(client->load_collection("/notifications/")), u"category"),
                  (QStringList{"FRIEND_REQUEST", "FRIEND_ACCEPTED", "WELCOME"}));
    }
    // The neighbours cannot be signed into.
    EXPECT_FALSE(run(client->login("jess.tran", "")));
}

}  // namespace
}  // namespace kelvaro::dev
