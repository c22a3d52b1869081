#pragma once
// Profile photos: the upload's data URL checked and decoded, the picture kept in the database
// and served back at an address that cannot be guessed.

#include <QByteArray>
#include <QString>
#include <variant>

#include "server/service_wire.h"
#include "service_context.h"

namespace kelvaro::dev {

// Decoded pictures beyond this are refused with 413.
inline constexpr qsizetype kMaxPhotoBytes = 5 * 1024 * 1024;
// And pictures wider or taller than this with 400.
inline constexpr int kMaxPhotoSide = 4096;

struct ProfilePhoto {
    QByteArray mime_type;  // "image/png" or "image/jpeg"
    QByteArray bytes;      // exactly as uploaded
};

// The picture of a "data:image/png;base64,..." or "data:image/jpeg;base64,..." URL, when the
// bytes really are a whole picture of the type it names; otherwise the 400 or 413 to answer.
std::variant<ProfilePhoto, HttpResponse> read_profile_photo(const QString& data_url);

// Photos are served to anyone holding the address, as profile pictures are; the address
// carries 144 random bits.
class ProfilePhotos : public ServiceArea {
public:
    explicit ProfilePhotos(ServiceContext& context) : context_(context), db_(context.db) {}

    QStringList heads() const override { return {"media"}; }
    bool needs_account(const Call&) const override { return false; }
    AreaAnswer route(Call& call) override;

    // Keeps the photo as the account's only one, at a new address its profile then names.
    void store(const QString& user_id, const ProfilePhoto& photo);

private:
    ServiceContext& context_;
    Database& db_;
};

}  // namespace kelvaro::dev
