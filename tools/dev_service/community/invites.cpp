/*
 * Turns the right to invite into a link: creation stores a token with an expiry time and a use
 * limit, and answers with the join link, the URL of its QR image and a text to share. The preview
 * and joining both pass through one check of existence, expiry, uses left and the creator's
 * present rights. Preview and image ask for no account, so joining authenticates the caller
 * itself, and only a new join spends a use.
 */
#include "community/invites.h"

#include <qrencode.h>

#include <QBuffer>
#include <QImage>
#include <QUrl>
#include <memory>

namespace kelvaro::dev {

// Gives an empty array when the text cannot be encoded.
QByteArray qr_png(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the library choose the smallest symbol that fits, at error correction level
    // M. The unique_ptr releases the symbol through QRcode_free on every return.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code) return {};
    constexpr int kScale = 8, kQuiet = 4;
    const int width = code->width;
    // The quiet zone is counted on both sides: the smallest symbol, 21 modules wide, gives (21 +
    // 8) * 8 = 232 pixels.
    const int side = (width + 2 * kQuiet) * kScale;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            // Only the lowest bit of a module says dark or light; the other bits describe its role
            // in the symbol.
            if (!(code->data[y * width + x] & 1)) continue;
            for (int dy = 0; dy < kScale; ++dy) {
                // Each pixel row is fetched anew because QImage may pad its lines. Module (0, 0),
                // when dark, blackens pixels 32 to 39 in both directions.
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

// Escapes slashes as well, so a/b becomes a%2Fb and stays one path segment.
QString segment(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

}  // namespace

HttpResponse Invites::create(Call& call, const Row& group) {
    const QString me = call.user->text(u"id");
    const QString group_id = group.text("id");
    if (!memberships_.of(group_id, me).can_post()) {
        return detail_response(403, "Only group leadership can create invitations.");
    }
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        // Without these fields an invitation lasts 14 days and serves 100 joins.
        const qint64 days = fields.whole("expires_days", 1, 90).value_or(14);
        const qint64 uses = fields.whole("max_uses", 1, 1000).value_or(100);
        if (!fields.ok()) return fields.error_response();
        const QString token = context_.new_id();
        // days is 64-bit, which the product needs: 90 days are 7,776,000,000 ms, beyond a 32-bit
        // integer.
        const qint64 expires = context_.now_ms() + days * 24 * 3600 * 1000;
        db_.change(
            "INSERT INTO group_invites (token, group_id, created_by, expires_ms, max_uses, "
            "created_at) VALUES (?, ?, ?, ?, ?, ?)",
            {token, group_id, me, expires, uses, context_.now()});
        const QString join_url = context_.service_root() + "/join/" + segment(token) + "/";
        const QString name = group.text("name");
        return json_response(
            201,
            Map{{"token", token},
                {"group", group_id},
                {"group_name", name},
                {"join_url", join_url},
                {"qr_url", context_.base_url() + "/group-invites/" + segment(token) + "/qr.png"},
                {"share_text", "Ride with " + name + " on Kelvaro: " + join_url},
                {"expires_at",
                 QDateTime::fromMSecsSinceEpoch(expires, Qt::UTC).toString(Qt::ISODate)},
                {"max_uses", uses}});
    });
}

// The token's invitation when it can still be used; otherwise the refusal to answer.
std::variant<Row, HttpResponse> Invites::usable(const QString& token) {
    const auto invite = db_.one(
        "SELECT group_invites.*, groups.name FROM group_invites JOIN "
        "groups ON groups.id = group_invites.group_id WHERE token = ?",
        {token});
    if (!invite) return detail_response(404, "This invitation does not exist.");
    // The limit is exclusive: at expires_ms itself the invitation is over.
    if (invite->integer("expires_ms") <= context_.now_ms())
        return detail_response(410, "This invitation has expired.");
    // With max_uses 1 the first rider finds 0 uses and passes, the next finds 1 and is refused.
    if (invite->integer("uses") >= invite->integer("max_uses"))
        return detail_response(410, "This invitation has been used up.");
    // An invitation speaks for its creator only while they may still invite.
    if (!memberships_.of(invite->text("group_id"), invite->text("created_by")).can_post())
        return detail_response(410, "This invitation is no longer valid.");
    return *invite;
}

// "/group-invites/<token>/": the invitation (public), its QR image (public) and joining.
AreaAnswer Invites::route(Call& call) {
    const QStringList& s = call.segments;
    const QString& method = call.request.method;
    if (s.size() < 2 || s.size() > 3) return not_found();
    const QString token = s[1];
    const QString action = s.value(2);
    if (action == u"qr.png") {
        if (method != u"GET") return method_not_allowed(method);
        // Existence is all the image needs: an expired or used-up token still gets one, and the
        // refusal comes with the preview or the attempt to join.
        if (!db_.one("SELECT token FROM group_invites WHERE token = ?", {token}))
            return not_found();
        HttpResponse response;
        response.content_type = "image/png";
        // Must stay the same link as join_url in create().
        response.body = qr_png(context_.service_root() + "/join/" + segment(token) + "/");
        return response;
    }
    if (action == u"join") {
        if (method != u"POST") return method_not_allowed(method);
        return join(call, token);
    }
    if (!action.isEmpty()) return not_found();
    if (method != u"GET") return method_not_allowed(method);
    const auto found = usable(token);
    if (const auto* refusal = std::get_if<HttpResponse>(&found)) return *refusal;
    const Row& invite = std::get<Row>(found);
    return json_response(
        200, Map{{"group_name", invite.text("name")}, {"group", invite.text("group_id")}});
}

HttpResponse Invites::join(Call& call, const QString& token) {
    call.user = accounts_.authenticate(call.request);
    if (!call.user) return unauthorized();
    const QString me = call.user->text(u"id");
    const auto joined_answer = [&](const QString& group_id) {
        const auto group = db_.one("SELECT * FROM groups WHERE id = ?", {group_id});
        return json_response(200,
                             Map{{"status", "JOINED"},
                                 {"group", group ? memberships_.group_for(*group, me) : Map{}}});
    };
    // A member opening the link again spends nothing, even on a used-up invitation.
    if (const auto known = db_.one("SELECT group_id FROM group_invites WHERE token = ?", {token})) {
        if (memberships_.of(known->text("group_id"), me).joined())
            return joined_answer(known->text("group_id"));
    }
    const auto found = usable(token);
    if (const auto* refusal = std::get_if<HttpResponse>(&found)) return *refusal;
    const QString group_id = std::get<Row>(found).text("group_id");
    const Membership mine = memberships_.of(group_id, me);
    // Someone removed comes back only when the group's leadership lets them.
    if (mine.status == u"DECLINED") return forbidden("You were removed from this group.");
    // Applies to a PENDING rider too: a usable invitation stands in for leadership's approval.
    memberships_.set(group_id, me, mine, "JOINED");
    // Counted in SQL from the stored value, not from the row read earlier.
    db_.change("UPDATE group_invites SET uses = uses + 1 WHERE token = ?", {token});
    return joined_answer(group_id);
}

HttpResponse Invites::join_page(const QString& token) {
    // The token is not looked up, so any text may arrive here and is escaped for where it goes: as
    // a path segment in the link and as HTML in the page.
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
