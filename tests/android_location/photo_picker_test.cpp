// Picking a profile photo on a desktop: what the chooser hands over becomes the plugin's
// events, the picture recognised by its content and scaled to fit 1024 px.
#include "android_location/services/photo_picker.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include "android_location/native_location.h"

using namespace kelvaro;

namespace {

// Hands over a fixed path at once, as a dialog would when the rider picks it.
struct FixedChooser final : PhotoChooser {
    QString path;
    // Shows whether the dialog would have opened: 1 on a desktop, 0 on a phone.
    int asked = 0;
    // Calls back before returning, so everything that follows from the choice has already happened
    // when pick_profile_photo returns and the tests need no event loop.
    void choose(std::function<void(const QString&)> chosen) override {
        ++asked;
        chosen(path);
    }
};

// Records what one NativeLocation emits. The lambdas capture this and are connected without a
// context object, so a Delivered must stay in place, neither moved nor destroyed, while the
// watched location can still emit.
struct Delivered {
    QStringList errors;
    QString base64, mime_type, file_name;
    void watch(NativeLocation& location) {
        QObject::connect(&location, &NativeLocation::photo_error,
                         [this](const QString& message) { errors << message; });
        QObject::connect(&location, &NativeLocation::photo_selected,
                         [this](const QString& data, const QString& mime, const QString& name) {
                             base64 = data;
                             mime_type = mime;
                             file_name = name;
                         });
    }
    // Decodes the delivered base64 again. The reader gets a bare buffer with no file name, so the
    // format it reports comes from the bytes; it is asked before read(), while the reader is still
    // at the start of the picture.
    QImage image(QByteArray* format) const {
        QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        *format = reader.format();
        return reader.read();
    }
};

// The remainder keeps each channel within the 0 to 255 that QColor accepts: x = 300 gives a red of
// 44.
QImage gradient(int width, int height, QImage::Format format) {
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.setPixelColor(x, y, QColor(x % 256, y % 256, 90));
    }
    return image;
}

}  // namespace

// The longer side comes down to 1024 and the other follows in proportion: 2048x1000 halves to
// 1024x500, and 600x1800 gives 600 * 1024 / 1800 = 341.3, so 341. The 300x200 bitmap already fits
// and is not enlarged, but it arrives as a JPEG.
TEST(PhotoPicker, PicturesArriveScaledInTheirKindAndOtherFilesAsAnError) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(gradient(2048, 1000, QImage::Format_ARGB32).save(dir.filePath("wide.png")));
    ASSERT_TRUE(gradient(600, 1800, QImage::Format_RGB32).save(dir.filePath("tall.jpg"), "JPEG"));
    ASSERT_TRUE(gradient(300, 200, QImage::Format_RGB32).save(dir.filePath("small.bmp"), "BMP"));
    // A JPEG whose name says PNG is still a JPEG.
    QFile::copy(dir.filePath("tall.jpg"), dir.filePath("misnamed.png"));
    QFile text(dir.filePath("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Trail notes, not a picture.\n");
    // Closing writes out the buffered text, so the picker meets a file with content and a
    // picture's suffix.
    text.close();

    struct Case {
        const char* file;
        const char* mime;  // empty: an error is expected
        QSize size;
    } cases[] = {
        {"wide.png", "image/png", {1024, 500}},
        {"tall.jpg", "image/jpeg", {341, 1024}},
        {"small.bmp", "image/jpeg", {300, 200}},
        {"misnamed.png", "image/jpeg", {341, 1024}},
        {"notes.png", "", {}},
        {"missing.jpg", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        FixedChooser chooser;
        chooser.path = dir.filePath(c.file);
        NativeLocation::Options options;
        options.runs_on_android = false;
        options.photo_chooser = &chooser;
        NativeLocation location(options);
        Delivered delivered;
        delivered.watch(location);
        location.pick_profile_photo();
        EXPECT_EQ(chooser.asked, 1);
        if (QString(c.mime).isEmpty()) {
            EXPECT_EQ(delivered.errors, QStringList{"The photo could not be read."});
            EXPECT_TRUE(delivered.base64.isEmpty());
            continue;
        }
        ASSERT_TRUE(delivered.errors.isEmpty()) << delivered.errors.join(' ').toStdString();
        EXPECT_EQ(delivered.mime_type, c.mime);
        EXPECT_EQ(delivered.file_name, c.file);
        QByteArray format;
        const QImage image = delivered.image(&format);
        EXPECT_EQ(image.size(), c.size);
        // Dropping the six characters of "image/" leaves the reader's own name for the format,
        // such as png, so the encoded bytes must agree with the announced type.
        EXPECT_EQ(format, QByteArray(c.mime).mid(6));
    }
}

TEST(PhotoPicker, CancellingDeliversNothingAndAPhoneWithoutThePluginKeepsItsMessage) {
    // The path stays a null string, which is how this chooser reports a cancelled dialog.
    FixedChooser cancelled;
    NativeLocation::Options desktop;
    desktop.runs_on_android = false;
    desktop.photo_chooser = &cancelled;
    NativeLocation location(desktop);
    Delivered delivered;
    delivered.watch(location);
    location.pick_profile_photo();
    EXPECT_EQ(cancelled.asked, 1);
    EXPECT_TRUE(delivered.errors.isEmpty());
    EXPECT_TRUE(delivered.base64.isEmpty());

    // A chooser is set here too, yet it must not be asked on a phone; with no plugin set, the
    // rider gets the message instead.
    FixedChooser unused;
    NativeLocation::Options phone;
    phone.runs_on_android = true;
    phone.photo_chooser = &unused;
    NativeLocation on_phone(phone);
    Delivered answer;
    answer.watch(on_phone);
    on_phone.pick_profile_photo();
    EXPECT_EQ(unused.asked, 0);
    EXPECT_EQ(answer.errors,
              QStringList{"Profile photo selection is available in the Android app."});
}
