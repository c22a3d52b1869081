#pragma once
// The HTTP/1.1 wire format shared by our loopback servers (the test service and the
// development stand-in): reading a request head and writing a response head.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace kelvaro::http {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// The value of the first header of that name (case-insensitive), or an empty array.
QByteArray header_value(const Headers& headers, QByteArrayView name);

struct RequestHead {
    QString method;   // upper case
    QString path;     // percent-encoding kept as sent, without the query
    QString query;    // after "?", as sent; empty when none
    Headers headers;  // in received order, names as sent
    qsizetype content_length = 0;
    bool content_length_valid = true;  // false for an unreadable or a conflicting Content-Length
    bool chunked = false;              // a Transfer-Encoding header was sent
    bool keep_alive = true;
};

// Reads the request line and headers of `head` (the bytes before the blank line); nullopt when
// the request line is not "METHOD TARGET HTTP/1.x".
std::optional<RequestHead> parse_request_head(QByteArrayView head);

// 204 and 304 carry no body by definition.
bool status_carries_body(int status);
QByteArray reason_phrase(int status);
// The status line, `headers`, Content-Length (when the status carries a body), Connection and
// the blank line.
QByteArray response_head(int status, const Headers& headers, qsizetype body_size, bool keep_alive);

}  // namespace kelvaro::http
