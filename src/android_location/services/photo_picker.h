#pragma once
// Picking a profile photo. On a desktop, where there is no plugin, a chooser hands over a file
// (the platform's file dialog in the app, a fixed path in tests); on a phone the plugin hands
// over the picked file's bytes. Either way the picture is read, scaled and encoded afresh here.

#include <QString>
#include <functional>

namespace kelvaro {

class PhotoChooser {
public:
    virtual ~PhotoChooser() = default;
    // Calls `chosen` once, later or at once, with the chosen file's path, or with "" when the
    // rider cancelled.
    virtual void choose(std::function<void(const QString& path)> chosen) = 0;
};

// Neither side of a delivered picture exceeds this many pixels.
inline constexpr int kMaxPhotoSide = 1024;

struct PickedPhoto {
    QString base64;     // the encoded picture
    QString mime_type;  // "image/png" or "image/jpeg"
    QString file_name;  // the chosen file's name, without its folder
    QString error;      // set, and the rest empty, when the file is not a readable picture
};

// The picture in the file at `path`, recognised by its content (never by its name), turned
// upright, scaled down to fit `max_side` and encoded afresh: PNG stays PNG, everything else
// becomes JPEG unless it has transparency.
PickedPhoto read_photo_file(const QString& path, int max_side = kMaxPhotoSide);
// The same for a picture already read, such as the one the phone's picker hands over as is.
PickedPhoto read_photo_bytes(const QByteArray& bytes, const QString& file_name,
                             int max_side = kMaxPhotoSide);

}  // namespace kelvaro
