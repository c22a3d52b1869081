#include "android_location/photo_picker.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace kelvaro {

namespace {

constexpr int kJpegQuality = 88;

}  // namespace

PickedPhoto read_photo_file(const QString& path, int max_side) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // Phones store a portrait shot sideways with an orientation tag; the tag is dropped below.
    reader.setAutoTransform(true);
    const QByteArray format = reader.format().toLower();
    QImage image = reader.read();
    if (image.isNull()) return {{}, {}, {}, QStringLiteral("The photo could not be read.")};
    if (image.width() > max_side || image.height() > max_side) {
        image = image.scaled(max_side, max_side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // Encoding afresh also leaves behind what the file carried besides the picture, such as
    // the place a photo was taken.
    const bool png = format == "png" || (format != "jpeg" && image.hasAlphaChannel());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, png ? "PNG" : "JPEG", png ? -1 : kJpegQuality)) {
        return {{}, {}, {}, QStringLiteral("The photo could not be read.")};
    }
    return {QString::fromLatin1(bytes.toBase64()),
            png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg"),
            QFileInfo(path).fileName(),
            {}};
}

}  // namespace kelvaro
