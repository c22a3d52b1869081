// Group invitations: a token with an expiry and a number of uses, a join link pointing at this
// service, a PNG of its QR code, and joining through it.
#include <qrencode.h>

#include <QBuffer>
#include <QImage>
#include <QUrl>
#include <memory>

#include "community.h"
#include "dev_service.h"
#include "platform/clock.h"
#include "service_wire.h"

namespace kelvaro::dev {

// Draws the code with 8 pixels per module and a white border of 4 modules. A code 33 modules wide
// gives (33 + 8) * 8 = 328 pixels per side, and its first module covers pixels 32 to 39. The
// result is empty when the library cannot encode the text.
QByteArray qr_png(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the library pick the smallest symbol that fits. The deleter releases the C
    // structure on every return path.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code) return {};
    constexpr int kScale = 8, kQuiet = 4;
    const int width = code->width;
    const int side = (width + 2 * kQuiet) * kScale;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            // The lowest bit of a module byte says dark or light; the other bits describe the
            // module's role and must be masked off.
            if (!(code->data[y * width + x] & 1)) continue;
            for (int dy = 0; dy < kScale; ++dy) {
                uchar* line = image.scanLine((y + kQuiet) * kScale + dy);
                std::fill_n(line + (x + kQuiet) * kScale, kScale, uchar(0));
            }
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

namespace {

// Makes a text fit one path segment: a slash becomes %2F and cannot split the path. The encoded
// result is pure ASCII, so the Latin-1 conversion loses nothing.
QString segment(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

}  // namespace

QString DevService::service_root() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

// Stores a new invitation and answers 201 with its links. The caller's membership in the group is
// checked first, before the request's fields are read, and call.user must already be set.
HttpResponse DevService::create_invite(Call& call, const Row& group) {
    const QString me = call.user->text(u"id");
    const QString group_id = group.text("id");
    if (!membership(group_id, me).can_post()) {
        return detail_response(403, "Only group leadership can create invitations.");
    }
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        // Left-out fields fall back to 14 days and 100 uses. The fallback also fills in for a
        // rejected value, so ok() has to be checked before either number is used.
        const qint64 days = fields.whole("expires_days", 1, 90).value_or(14);
        const qint64 uses = fields.whole("max_uses", 1, 1000).value_or(100);
        if (!fields.ok()) return fields.error_response();
        const QString token = new_id();
        // The product is computed in 64 bits because days is a qint64: 90 days are 7,776,000,000
        // ms, more than a 32-bit integer can hold.
        const qint64 expires = clock_->unix_time_ms() + days * 24 * 3600 * 1000;
        // The uses column is not listed, so a new invitation starts with the table's own default
        // for it.
        db_.change(
            "INSERT INTO group_invites (token, group_id, created_by, expires_ms, max_uses, "
            "created_at) VALUES (?, ?, ?, ?, ?, ?)",
            {token, group_id, me, expires, uses, clock_->utc_timestamp()});
        const QString join_url = service_root() + "/join/" + segment(token) + "/";
        const QString name = group.text("name");
        // expires_at is printed in UTC to the whole second, while the stored expires_ms keeps the
        // milliseconds that usable_invite() compares.
        return json_response(
            201, Map{{"token", token},
                     {"group", group_id},
                     {"group_name", name},
                     {"join_url", join_url},
                     {"qr_url", base_url() + "/group-invites/" + segment(token) + "/qr.png"},
                     {"share_text", "Ride with " + name + " on Kelvaro: " + join_url},
                     {"expires_at",
                      QDateTime::fromMSecsSinceEpoch(expires, Qt::UTC).toString(Qt::ISODate)},
                     {"max_uses", uses}});
    });
}

// The token's invitation when it can still be used; otherwise the refusal to answer.
std::variant<Row, HttpResponse> DevService::usable_invite(const QString& token) {
    // The inner join also yields no row when the invitation's group is gone, so that case is
    // answered with 404 as well.
    const auto invite = db_.one(
        "SELECT group_invites.*, groups.name FROM group_invites JOIN "
        "groups ON groups.id = group_invites.group_id WHERE token = ?",
        {token});
    if (!invite) return detail_response(404, "This invitation does not exist.");
    // The expiry moment itself already counts as expired. This test comes first, so an invitation
    // that is both expired and used up is reported as expired.
    if (invite->integer("expires_ms") <= clock_->unix_time_ms())
        return detail_response(410, "This invitation has expired.");
    // With max_uses 1, the first join sees 0 >= 1 and passes; after join_by_invite() has raised
    // uses to 1, the next newcomer gets 410.
    if (invite->integer("uses") >= invite->integer("max_uses"))
        return detail_response(410, "This invitation has been used up.");
    return *invite;
}

// "/group-invites/<token>/": the invitation (public), its QR image (public) and joining.
HttpResponse DevService::route_group_invites(Call& call) {
    const QStringList& s = call.segments;
    const QString& method = call.request.method;
    if (s.size() < 2 || s.size() > 3) return not_found();
    const QString token = s[1];
    // value(2) gives an empty text when there is no third segment, which selects the plain
    // invitation lookup further down.
    const QString action = s.value(2);
    if (action == u"qr.png") {
        if (method != u"GET") return method_not_allowed(method);
        // Asks just whether the token exists; expiry and remaining uses play no part in drawing
        // the image.
        if (!db_.one("SELECT token FROM group_invites WHERE token = ?", {token}))
            return not_found();
        HttpResponse response;
        response.content_type = "image/png";
        response.body = qr_png(service_root() + "/join/" + segment(token) + "/");
        return response;
    }
    if (action == u"join") {
        if (method != u"POST") return method_not_allowed(method);
        return join_by_invite(call, token);
    }
    if (!action.isEmpty()) return not_found();
    if (method != u"GET") return method_not_allowed(method);
    const auto usable = usable_invite(token);
    if (const auto* refusal = std::get_if<HttpResponse>(&usable)) return *refusal;
    const Row& invite = std::get<Row>(usable);
    return json_response(
        200, Map{{"group_name", invite.text("name")}, {"group", invite.text("group_id")}});
}

HttpResponse DevService::join_by_invite(Call& call, const QString& token) {
    // The user is established here, since the route serves its other actions without one.
    // Everything below relies on call.user.
    call.user = authenticate(call.request);
    if (!call.user) return unauthorized();
    const QString me = call.user->text(u"id");
    // Reads the group when called, so after a join the answer is built from the state following
    // the writes. A group that no longer exists gives an empty map.
    const auto joined_answer = [&](const QString& group_id) {
        const auto group = db_.one("SELECT * FROM groups WHERE id = ?", {group_id});
        return json_response(
            200, Map{{"status", "JOINED"}, {"group", group ? group_for(*group, me) : Map{}}});
    };
    // A member opening the link again spends nothing, even on a used-up invitation.
    if (const auto known = db_.one("SELECT group_id FROM group_invites WHERE token = ?", {token})) {
        // Has to run before usable_invite(), which would answer a returning member with 410 once
        // the invitation has run out.
        if (membership(known->text("group_id"), me).joined())
            return joined_answer(known->text("group_id"));
    }
    const auto usable = usable_invite(token);
    if (const auto* refusal = std::get_if<HttpResponse>(&usable)) return *refusal;
    const QString group_id = std::get<Row>(usable).text("group_id");
    const Membership mine = membership(group_id, me);
    // An empty id means there is no membership row yet. An existing row that is not joined is
    // updated instead of adding a second one, and its role is set back to MEMBER.
    if (mine.id.isEmpty()) {
        db_.change(
            "INSERT INTO group_members (id, group_id, user_id, role, status, created_at) "
            "VALUES (?, ?, ?, 'MEMBER', 'JOINED', ?)",
            {new_id(), group_id, me, clock_->utc_timestamp()});
    } else {
        db_.change("UPDATE group_members SET status = 'JOINED', role = 'MEMBER' WHERE id = ?",
                   {mine.id});
    }
    // Counted after the membership is written, and reached just by joins that changed it, so
    // refusals and returning members leave the count alone.
    db_.change("UPDATE group_invites SET uses = uses + 1 WHERE token = ?", {token});
    return joined_answer(group_id);
}

// The join link itself: a page that hands the invitation to the app.
HttpResponse DevService::join_page(const QString& token) const {
    // The token appears twice and needs different treatment: escaped as HTML for the visible code,
    // and percent-encoded, then escaped, inside the link's attribute. The page is built without
    // looking the token up.
    const QString escaped = token.toHtmlEscaped();
    const QString app_link = "kelvaro://group/" + segment(token);
    HttpResponse response;
    response.content_type = "text/html; charset=utf-8";
    response.body =
        ("<!doctype html><meta charset=utf-8><title>Join a Kelvaro group</title>"
         "<h1>Join a Kelvaro group</h1><p><a href=\"" +
         app_link.toHtmlEscaped() + "\">Open in Kelvaro</a></p><p>Invitation code: <code>" +
         escaped + "</code></p>")
            .toUtf8();
    return response;
}

}  // namespace kelvaro::dev
