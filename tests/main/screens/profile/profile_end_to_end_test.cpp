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

}  // namespace
}  // namespace kelvaro::testing
