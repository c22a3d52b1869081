/*
 * Turns the bytes of a request head into a RequestHead and builds the head of a response. Parsing
 * refuses only a bad request line; trouble with the body's length is recorded in flags, so the
 * caller must check content_length_valid and chunked before it relies on content_length. The
 * functions keep no state between calls and do no input or output of their own.
 */
#include "http/http_wire.h"

namespace kelvaro::http {

namespace {

// Digits only, as the grammar says: no sign, no list, no spaces inside.
std::optional<qsizetype> content_length(const QByteArray& value) {
    // 18 digits stay below the 64-bit limit of about 9.2e18, so the conversion cannot overflow.
    if (value.isEmpty() || value.size() > 18) return std::nullopt;
    for (const char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return value.toLongLong();
}

}  // namespace

// A missing header and one with an empty value give the same result.
QByteArray header_value(const Headers& headers, QByteArrayView name) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

std::optional<RequestHead> parse_request_head(QByteArrayView head) {
    // Splitting at the line feed and trimming each line removes the carriage return, so lines
    // ending in a bare line feed are read as well.
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    const QList<QByteArray> request_line = lines.value(0).trimmed().split(' ');
    // Two spaces in a row make an empty fourth part, so such a request line is refused.
    if (request_line.size() != 3 || !request_line[2].startsWith("HTTP/1.")) return std::nullopt;

    RequestHead request;
    request.method = QString::fromLatin1(request_line[0]).toUpper();
    QByteArray target = request_line[1];
    // The absolute form ("http://host/path"), which a server must take as well: only its path
    // and query count.
    const qsizetype scheme_end = target.indexOf("://");
    if (scheme_end > 0 && !target.left(scheme_end).contains('/') && target.at(0) != '/') {
        const qsizetype path_start = target.indexOf('/', scheme_end + 3);
        const qsizetype query_start = target.indexOf('?', scheme_end + 3);
        if (path_start >= 0 && (query_start < 0 || path_start < query_start))
            target = target.mid(path_start);
        else
            target = "/" + (query_start >= 0 ? target.mid(query_start) : QByteArray());
    }
    const qsizetype question = target.indexOf('?');
    request.path = QString::fromUtf8(question < 0 ? target : target.left(question));
    if (question >= 0) request.query = QString::fromUtf8(target.mid(question + 1));
    request.keep_alive = request_line[2] != "HTTP/1.0";
    bool seen_length = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            // Two lengths that disagree leave the body's end to whoever guesses: refuse.
            const std::optional<qsizetype> length = content_length(value);
            // The flag is never set back to true. Lengths 5 and 5 are accepted; 5 and 7 leave it
            // false, whatever follows.
            if (!length || (seen_length && *length != request.content_length))
                request.content_length_valid = false;
            if (length) request.content_length = *length;
            seen_length = true;
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            request.chunked = true;
        } else if (name.compare("Connection", Qt::CaseInsensitive) == 0) {
            // Overrides the default taken from the version, so an HTTP/1.0 request with
            // "keep-alive" stays open; the last such header wins.
            request.keep_alive = value.compare("close", Qt::CaseInsensitive) != 0;
        }
    }
    return request;
}

bool status_carries_body(int status) {
    return status != 204 && status != 304;
}

QByteArray reason_phrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 411:
            return "Length Required";
        case 413:
            return "Content Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            // Codes not listed still get a well-formed line, such as "HTTP/1.1 418 Status".
            return "Status";
    }
}

QByteArray response_head(int status, const Headers& headers, qsizetype body_size, bool keep_alive) {
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason_phrase(status) + "\r\n";
    // Content-Length and Connection are added below, so headers must not hold them or they would
    // be sent twice.
    for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
    if (status_carries_body(status))
        out += "Content-Length: " + QByteArray::number(body_size) + "\r\n";
    out += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return out;
}

}  // namespace kelvaro::http
