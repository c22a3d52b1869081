/*
 * Checks uploaded profile pictures, stores them in the database and serves them. An upload comes
 * as a data URL and goes through read_profile_photo(), which either refuses it with a ready answer
 * or returns bytes fit for ProfilePhotos::store(). That call replaces the account's photo and
 * writes its new address to users.avatar, and route() later finds the picture by the token in that
 * address.
 */
#include "accounts/profile_photos.h"

#include <QImage>

#include "store/schema.h"

namespace kelvaro::dev {

// The user_id index is not unique; that an account has one photo comes from store(), which deletes
// before it inserts.
SchemaArea profile_photos_schema() {
    return {"profile_photos",
            {{1,
              {"CREATE TABLE profile_photos ("
               " token TEXT PRIMARY KEY,"
               " user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
               " mime_type TEXT NOT NULL,"
               " bytes BLOB NOT NULL,"
               " created_at TEXT NOT NULL)",
               "CREATE INDEX profile_photos_by_user ON profile_photos(user_id)"}}}};
}

namespace {

// Must agree with route(), which expects "avatars" and then the file name as the last two of three
// segments.
const QString kPhotoPath = QStringLiteral("/api/v1/media/avatars/");

HttpResponse not_a_picture() {
    return json_response(
        400, Map{{"avatar_base64", List{"Upload a PNG or JPEG picture as a data URL."}}});
}

// Compares the first bytes with the signature of the declared type. Any type but PNG is taken as
// JPEG, so callers must pass one of these two.
bool starts_as(const QByteArray& bytes, const QByteArray& mime_type) {
    if (mime_type == "image/png") return bytes.startsWith("\x89PNG\r\n\x1a\n");
    return bytes.startsWith("\xff\xd8\xff");
}

}  // namespace

std::variant<ProfilePhoto, HttpResponse> read_profile_photo(const QString& data_url) {
    const qsizetype comma = data_url.indexOf(u',');
    if (!data_url.startsWith(u"data:") || comma < 0) return not_a_picture();
    // In "data:image/png;base64,..." the comma is at 21, so 16 characters are taken from position
    // 5. The whole head must match, so extra parameters are refused.
    const QString head = data_url.mid(5, comma - 5).toLower();
    QByteArray mime_type;
    if (head == u"image/png;base64") mime_type = "image/png";
    if (head == u"image/jpeg;base64") mime_type = "image/jpeg";
    if (mime_type.isEmpty()) return not_a_picture();
    // Base64 holds 3 bytes in 4 characters: anything longer is too large once decoded.
    const qsizetype text_length = data_url.size() - comma - 1;
    const auto too_large = [] {
        return json_response(413,
                             Map{{"avatar_base64", List{"Profile photos may be at most 5 MB."}}});
    };
    // Rounds up to whole groups of 4, before memory is spent on decoding. With a limit of 10
    // bytes, 16 characters would pass, yet they can hold 12 bytes, so the decoded size is checked
    // again below.
    if (text_length > (kMaxPhotoBytes + 2) / 3 * 4) return too_large();
    auto decoded = QByteArray::fromBase64Encoding(data_url.mid(comma + 1).toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return not_a_picture();
    QByteArray bytes = std::move(*decoded);
    if (bytes.size() > kMaxPhotoBytes) return too_large();
    if (!starts_as(bytes, mime_type)) return not_a_picture();
    // The whole picture must decode: a valid start on a damaged file is still refused.
    QImage image;
    // The format is named, so the picture must decode as the type it was declared to be.
    if (!image.loadFromData(bytes, mime_type == "image/png" ? "PNG" : "JPEG")) {
        return not_a_picture();
    }
    if (image.width() > kMaxPhotoSide || image.height() > kMaxPhotoSide) {
        return json_response(
            400, Map{{"avatar_base64",
                      List{QStringLiteral("Profile photos may be at most %1 pixels on a side.")
                               .arg(kMaxPhotoSide)}}});
    }
    // Hands on the uploaded bytes themselves; the decoded image served for the checks alone.
    return ProfilePhoto{mime_type, bytes};
}

void ProfilePhotos::store(const QString& user_id, const ProfilePhoto& photo) {
    // A new address for every photo, so a cached old one is never shown as the new one.
    const QString token = context_.random_token(18);
    const QString address =
        kPhotoPath + token +
        (photo.mime_type == "image/png" ? QStringLiteral(".png") : QStringLiteral(".jpg"));
    // The old row goes first, so its address stops being found here once the photo is replaced.
    db_.change("DELETE FROM profile_photos WHERE user_id = ?", {user_id});
    db_.change(
        "INSERT INTO profile_photos (token, user_id, mime_type, bytes, created_at) "
        "VALUES (?, ?, ?, ?, ?)",
        {token, user_id, QString::fromLatin1(photo.mime_type), photo.bytes, context_.now()});
    db_.change("UPDATE users SET avatar = ? WHERE id = ?", {address, user_id});
}

AreaAnswer ProfilePhotos::route(Call& call) {
    const QStringList& s = call.segments;
    if (call.request.method != u"GET") return method_not_allowed(call.request.method);
    if (s.size() != 3 || s[1] != u"avatars") return not_found();
    // "abc.png" gives "abc": the extension is ignored and the type comes from the row. A token
    // must therefore contain no dot.
    const QString token = s[2].section(u'.', 0, 0);
    const auto row =
        db_.one("SELECT mime_type, bytes FROM profile_photos WHERE token = ?", {token});
    if (!row) return not_found();
    HttpResponse response;
    response.content_type = row->text("mime_type").toLatin1();
    response.body = (*row)["bytes"].toByteArray();
    // Caches may keep the picture for 365 days (31536000 seconds), which works because an address
    // never gets other bytes.
    response.headers.append(
        qMakePair(QByteArray("Cache-Control"), QByteArray("public, max-age=31536000, immutable")));
    return response;
}

}  // namespace kelvaro::dev
