// The rider's own corner against the real stand-in service: sign in through the screens, see the
// seeded friends and notifications, clear them, and set a photo picked from a file.
#include <QImage>

#include "dev_service.h"
#include "main/kit/kit_controls.h"
#include "main/shell/shell_fixture.h"

namespace kelvaro::testing {
namespace {

struct FixedChooser final : PhotoChooser {
    QString path;
    void choose(std::function<void(const QString&)> chosen) override { chosen(path); }
};

class ProfileEndToEnd : public ShellTest {};

TEST_F(ProfileEndToEnd, SignedInAgainstTheStandIn) {
    dev::DevService::Options options;
    options.port = 0;
    options.password_iterations = 1000;
    options.accounts.append(dev::Account{"demo", "chosen-at-run-time"});
    options.seed_neighbours = true;
    dev::DevService stand_in(options);
    ASSERT_TRUE(stand_in.start()) << stand_in.error_text().toStdString();

    QImage picture(2000, 1000, QImage::Format_RGB32);
    picture.fill(QColor(200, 120, 60));
    FixedChooser chooser;
    chooser.path = dir.filePath("trail.jpg");
    ASSERT_TRUE(picture.save(chooser.path, "JPEG"));

    launch({.device = false, .photo_chooser = &chooser});
    api->base_url = stand_in.base_url();
    click(button("SIGN IN"));
    type_into("Username", "demo");
    type_into("Password", "chosen-at-run-time");
    click(button("SIGN IN"));
    ASSERT_TRUE(wait_until([&] { return app->notifications == 3; }));
    EXPECT_EQ(data().notifications.size(), 3);
    EXPECT_EQ(data().friends.size(), 2);

    app->navigate("notifications");
    EXPECT_TRUE(shows_label("3 UNREAD"));
    button("MARK ALL READ")->click();
    ASSERT_TRUE(wait_until([&] { return toast() == "Notifications marked read"; }));
    EXPECT_EQ(app->notifications, 0);
    EXPECT_FALSE(shows_label("3 UNREAD"));

    screen->open_screen("profile");
    click(button("EDIT PROFILE & PHOTO"));
    click(button("CHOOSE PROFILE PHOTO"));
    ASSERT_TRUE(wait_until([&] { return toast() == "Profile photo updated"; }));
    EXPECT_TRUE(app->user.text(u"avatar").endsWith(".jpg"));
    screen->system_back();
    // The profile shows the picture the stand-in kept, fetched back from its address.
    const auto shown = [&] {
        auto* photo = screen->findChild<QLabel*>("profile_photo");
        return photo ? photo->pixmap().size() : QSize();
    };
    ASSERT_TRUE(wait_until([&] { return !shown().isEmpty(); }));
    EXPECT_EQ(shown(), QSize(1024, 512));
}

// Friends answered and asked against the stand-in: the seeded request accepted, an unknown
// username refused with the service's reason, a request sent and withdrawn, a friend removed.
TEST_F(ProfileEndToEnd, FriendsAreAnsweredAndAsked) {
    dev::DevService::Options options;
    options.port = 0;
    options.password_iterations = 1000;
    options.accounts.append(dev::Account{"demo", "chosen-at-run-time"});
    options.accounts.append(dev::Account{"casey", "another-one-here"});
    options.seed_neighbours = true;
    dev::DevService stand_in(options);
    ASSERT_TRUE(stand_in.start()) << stand_in.error_text().toStdString();

    launch({.size = {480, 3000}, .device = false});
    api->base_url = stand_in.base_url();
    click(button("SIGN IN"));
    type_into("Username", "demo");
    type_into("Password", "chosen-at-run-time");
    click(button("SIGN IN"));
    ASSERT_TRUE(wait_until([&] { return data().friends.size() == 2 && current() == "home"; }));
    // The request's notification offers the same answers.
    app->navigate("notifications");
    EXPECT_EQ(visible<QPushButton>("ACCEPT").size(), 1);
    EXPECT_EQ(visible<QPushButton>("DECLINE").size(), 1);
    app->navigate("friends");
    const auto toast_is = [&](const QString& text) {
        return wait_until([&] { return toast() == text; });
    };
    // Marco asked: his request is answered here; Jess is a friend.
    EXPECT_EQ(visible<QPushButton>("ACCEPT").size(), 1);
    EXPECT_EQ(visible<QPushButton>("DECLINE").size(), 1);
    EXPECT_EQ(visible<QPushButton>("REMOVE FRIEND").size(), 1);
    click(button("ACCEPT"));
    ASSERT_TRUE(toast_is("You and Marco Diaz are now friends"));
    EXPECT_EQ(visible<QPushButton>("ACCEPT").size(), 0);
    EXPECT_EQ(visible<QPushButton>("REMOVE FRIEND").size(), 2);

    type_into("Rider's username", "nobody.here");
    click(button("SEND FRIEND REQUEST"));
    EXPECT_TRUE(toast_is("No rider has that username."));
    fill("Rider's username", "casey");
    click(button("SEND FRIEND REQUEST"));
    ASSERT_TRUE(toast_is("Friend request sent to casey"));
    EXPECT_EQ(data().friends.size(), 3);
    click(button("WITHDRAW REQUEST"));
    ASSERT_TRUE(toast_is("Friend request withdrawn"));
    EXPECT_EQ(data().friends.size(), 2);

    // Jess is listed first, before Marco.
    click(visible<QPushButton>("REMOVE FRIEND").value(0));
    QPushButton* confirm = nullptr;
    for (QPushButton* b : screen->action_sheet()->findChildren<QPushButton*>()) {
        if (b->text() == "REMOVE FRIEND") confirm = b;
    }
    ASSERT_NE(confirm, nullptr);
    click(confirm);
    ASSERT_TRUE(toast_is("Jess Tran removed from your friends")) << toast().toStdString();
    EXPECT_EQ(data().friends.size(), 1);
}

}  // namespace
}  // namespace kelvaro::testing
