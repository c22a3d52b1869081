#include "android_location/services/photo_picker.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace kelvaro {

namespace {

constexpr int kJpegQuality = 88;

PickedPhoto unreadable() {
    return {{}, {}, {}, QStringLiteral("The photo could not be read.")};
}

PickedPhoto read_photo(QImageReader& reader, const QString& file_name, int max_side) {
    reader.setDecideFormatFromContent(true);
    // Phones store a portrait shot sideways with an orientation tag; the tag is dropped below.
    reader.setAutoTransform(true);
    const QByteArray format = reader.format().toLower();
    QImage image = reader.read();
    if (image.isNull()) return unreadable();
    if (image.width() > max_side || image.height() > max_side) {
        image = image.scaled(max_side, max_side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // Encoding afresh also leaves behind what the file carried besides the picture, such as
    // the place a photo was taken.
    const bool png = format == "png" || (format != "jpeg" && image.hasAlphaChannel());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, png ? "PNG" : "JPEG", png ? -1 : kJpegQuality)) return unreadable();
    return {QString::fromLatin1(bytes.toBase64()),
            png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg"),
            file_name,
            {}};
}

}  // namespace

PickedPhoto read_photo_file(const QString& path, int max_side) {
    QImageReader reader(path);
    return read_photo(reader, QFileInfo(path).fileName(), max_side);
}

PickedPhoto read_photo_bytes(const QByteArray& bytes, const QString& file_name, int max_side) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return read_photo(reader, file_name, max_side);
}

}  // namespace kelvaro
