#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QUrl>

#include "android_location/log_capture.h"
#include "android_location/native_location.h"
#include "android_location/qt_print.h"
#include "android_location/services/system_services.h"
#include "android_location/testing/simulated_device.h"

using namespace kelvaro;
using kelvaro::testing::LogCapture;

namespace {

struct RecordingServices final : SystemServices {
    QStringList clipboard, opened;
    void set_clipboard_text(const QString& text) override { clipboard << text; }
    void open_uri(const QString& uri) override { opened << uri; }
};

struct Published {
    QList<std::pair<bool, QString>> biometric;
    QStringList photo_errors;
    QStringList photos;
    void watch(NativeLocation& location) {
        QObject::connect(&location, &NativeLocation::biometric_result,
                         [this](bool ok, const QString& m) {
                             biometric.append({ok, m});
                         });
        QObject::connect(&location, &NativeLocation::photo_error,
                         [this](const QString& m) { photo_errors << m; });
        QObject::connect(&location, &NativeLocation::photo_selected,
                         [this](const QString& data, const QString& mime, const QString& name) {
                             photos << data + "|" + mime + "|" + name;
                         });
    }
};

NativeLocation::Options phone_options(SimulatedKelvaroLocation* plugin,
                                      SimulatedAndroidBridge* bridge, SystemServices* services) {
    NativeLocation::Options options;
    options.runs_on_android = true;
    options.plugin = plugin;
    options.bridge = bridge;
    options.services = services;
    return options;
}

}  // namespace

TEST(DeviceServices, WithoutThePluginEachServiceFallsBackAtOnce) {
    RecordingServices services;
    NativeLocation::Options options;
    options.services = &services;
    NativeLocation location(options);
    Published published;
    published.watch(location);

    location.authenticate();
    ASSERT_EQ(published.biometric.size(), 1);  // before authenticate returned
    EXPECT_EQ(published.biometric[0],
              std::make_pair(false, QString("Biometric unlock is not set up on this phone.")));
    location.pick_profile_photo();
    EXPECT_EQ(published.photo_errors,
              QStringList{"Profile photo selection is available in the Android app."});
    EXPECT_FALSE(location.biometric_available());
    EXPECT_EQ(location.consume_launch_url(), "");
    location.configure_notification_sync("https://api.test", "secret-refresh");
    EXPECT_EQ(location.get_notification_refresh_token(), "");
    location.clear_notification_sync();
    // No share sheet nor document picker here: callers save and open files themselves.
    EXPECT_EQ(location.share_directory(), "");
    EXPECT_FALSE(location.share_file("/tmp/ride.gpx", "application/gpx+xml", "ride.gpx"));
    EXPECT_FALSE(location.pick_gpx_document());
    EXPECT_TRUE(services.opened.isEmpty());
    EXPECT_TRUE(services.clipboard.isEmpty());
}

TEST(DeviceServices, SharingWithoutThePluginUsesClipboardAndSmsComposer) {
    struct Case {
        QString text;
        QString uri;
    } cases[] = {
        {"Join my group & ride 42", "sms:?body=Join%20my%20group%20%26%20ride%2042"},
        {"https://kelvaro.app/join/a-b_c.d~e?x=1#f",
         "sms:?body=https%3A%2F%2Fkelvaro.app%2Fjoin%2Fa-b_c.d~e%3Fx%3D1%23f"},
        {QString::fromUtf8("Piñon 100%!*'()"), "sms:?body=Pi%C3%B1on%20100%25%21%2A%27%28%29"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        RecordingServices services;
        NativeLocation::Options options;
        options.services = &services;
        NativeLocation location(options);
        location.share_text("Kelvaro invitation", c.text);
        EXPECT_EQ(services.clipboard, QStringList{c.text});
        EXPECT_EQ(services.opened, QStringList{c.uri});
        // The system handler receives the link byte for byte.
        EXPECT_EQ(QUrl::fromEncoded(c.uri.toUtf8(), QUrl::StrictMode).toEncoded(), c.uri.toUtf8());
    }
}

TEST(DeviceServices, MessagesAndCallsOpenTheComposerAndDiallerWithOnlyTheNumber) {
    struct Case {
        QString number, sms, tel;
    } cases[] = {
        {"+1 (501) 555-0100", "sms:+15015550100?body=At%2034.7%2C%20-92.2", "tel:+15015550100"},
        {"0049 30 1234-5", "sms:00493012345?body=At%2034.7%2C%20-92.2", "tel:00493012345"},
        // A + inside the number is no prefix; letters and other scripts' digits are dropped.
        {QString::fromUtf8("555+12 ext. ١٢"), "sms:55512?body=At%2034.7%2C%20-92.2", "tel:55512"},
    };
    for (const bool with_plugin : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.number.toStdString());
            RecordingServices services;
            SimulatedKelvaroLocation plugin;
            SimulatedAndroidBridge bridge;
            NativeLocation::Options options = phone_options(&plugin, &bridge, &services);
            if (!with_plugin) options = NativeLocation::Options{};
            options.services = &services;
            NativeLocation location(options);
            location.compose_message(c.number, "At 34.7, -92.2");
            location.dial(c.number);
            EXPECT_EQ(services.opened, (QStringList{c.sms, c.tel}));
            EXPECT_TRUE(services.clipboard.isEmpty());
        }
    }
}

TEST(DeviceServices, QtClipboardReceivesTheText) {
    qt_system_services().set_clipboard_text("ride with us");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ride with us");
}

TEST(DeviceServices, WithThePluginCallsGoThroughAndEventsComeBack) {
    RecordingServices services;
    SimulatedKelvaroLocation plugin;
    SimulatedAndroidBridge bridge;
    NativeLocation location(phone_options(&plugin, &bridge, &services));
    Published published;
    published.watch(location);

    location.share_text("Invite", "Join us");
    EXPECT_EQ(plugin.shared, QStringList{"Invite|Join us"});
    EXPECT_TRUE(services.opened.isEmpty());
    EXPECT_TRUE(services.clipboard.isEmpty());

    // No biometric setup: the prompt is not shown at all.
    location.authenticate("Unlock", "Use your PIN");
    EXPECT_FALSE(plugin.calls.contains("authenticate"));
    EXPECT_EQ(published.biometric.size(), 1);
    EXPECT_FALSE(published.biometric[0].first);

    plugin.biometric = true;
    location.authenticate("Unlock", "Use your PIN");
    EXPECT_TRUE(plugin.calls.contains("authenticate"));
    EXPECT_EQ(published.biometric.size(), 1);  // the answer comes later
    emit plugin.biometric_result(false, "Too many attempts");
    EXPECT_EQ(published.biometric.last(), std::make_pair(false, QString("Too many attempts")));

    location.pick_profile_photo();
    EXPECT_TRUE(plugin.calls.contains("pickProfilePhoto"));
    // The phone's picker hands the file over as it was; it leaves here scaled and encoded
    // afresh, as a desktop's does.
    QImage picture(3000, 1500, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 160));
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "BMP"));
    emit plugin.photo_selected(QString::fromLatin1(bmp.toBase64()), "image/bmp", "IMG_0042.bmp");
    emit plugin.photo_selected("aGk=", "image/jpeg", "me.jpg");
    emit plugin.photo_selected("not base64!", "image/jpeg", "me.jpg");
    emit plugin.photo_error("Picker closed");
    ASSERT_EQ(published.photos.size(), 1);
    const QStringList photo = published.photos[0].split(u'|');
    EXPECT_EQ(photo.mid(1), QStringList({"image/jpeg", "IMG_0042.bmp"}));
    EXPECT_EQ(QImage::fromData(QByteArray::fromBase64(photo[0].toLatin1()), "JPEG").size(),
              QSize(1024, 512));
    EXPECT_EQ(published.photo_errors,
              QStringList({"The photo could not be read.", "The photo could not be read.",
                           "Picker closed"}));

    plugin.launch_url = "kelvaro://group/g1";
    EXPECT_EQ(location.consume_launch_url(), "kelvaro://group/g1");
    EXPECT_EQ(location.consume_launch_url(), "");
}

TEST(DeviceServices, NotificationSyncHoldsTheRefreshTokenAndNeverLogsIt) {
    LogCapture log;
    SimulatedKelvaroLocation plugin;
    SimulatedAndroidBridge bridge;
    bridge.set_permission(kLocationPermission, true);
    NativeLocation location(phone_options(&plugin, &bridge, nullptr));

    location.configure_notification_sync("https://api.test", "");
    EXPECT_FALSE(plugin.calls.contains("configureNotificationSync"));
    EXPECT_TRUE(bridge.requested.isEmpty());

    location.configure_notification_sync("https://api.test", "secret-refresh-1");
    EXPECT_EQ(bridge.requested, QStringList{kNotificationPermission});
    EXPECT_EQ(plugin.sync_base_url, "https://api.test");
    EXPECT_EQ(location.get_notification_refresh_token(), "secret-refresh-1");

    plugin.rotate_refresh_token("secret-refresh-2");
    EXPECT_EQ(location.get_notification_refresh_token(), "secret-refresh-2");
    // Already asked in this run, also by the location flow.
    location.start_updates();
    location.configure_notification_sync("https://api.test", "secret-refresh-2");
    EXPECT_EQ(bridge.requested, QStringList{kNotificationPermission});

    location.clear_notification_sync();
    EXPECT_EQ(location.get_notification_refresh_token(), "");
    for (const QString& line : log.all())
        EXPECT_FALSE(line.contains("secret-refresh")) << line.toStdString();
}
