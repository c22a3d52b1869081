/*
 * Turns the bytes of a connection into one HTTP/1.1 response with a state machine that goes from
 * Head to Body to Done, or to Failed. feed() removes what it consumes from the caller's buffer; an
 * unfinished head or chunk line stays there, so the caller must append new bytes behind the
 * leftovers. parse_head() fills status and headers, and choose_framing() derives from them which
 * body reader runs. Body bytes collect in body_ until take_body() hands them over. An object
 * serves one response, since nothing returns it to Head.
 */
#include "api_client/http_response_reader.h"

#include <algorithm>
#include <limits>

namespace kelvaro {

namespace {

constexpr qsizetype kMaxHeadBytes = 64 * 1024;
constexpr qsizetype kMaxLineBytes = 4 * 1024;

QByteArray header_value(const HttpResponseReader::Headers& headers, QByteArrayView name) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

QList<QByteArray> header_values(const HttpResponseReader::Headers& headers, QByteArrayView name) {
    QList<QByteArray> values;
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) values.append(value);
    }
    return values;
}

// Compares whole list items: "close" is found in "Upgrade, Close" but not in "closed".
bool has_token(const QByteArray& list, QByteArrayView token) {
    for (const QByteArray& item : list.split(',')) {
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

// A non-negative decimal or hexadecimal number that fits; -1 otherwise.
qint64 parse_size(QByteArrayView text, int base) {
    text = text.trimmed();
    if (text.isEmpty() || text.size() > 16) return -1;
    bool ok = false;
    const qulonglong value = QByteArray(text.data(), text.size()).toULongLong(&ok, base);
    // The ceiling keeps the cast from going negative, which callers would read as failure:
    // ffffffffffffffff parses as unsigned but is refused here.
    if (!ok || value > qulonglong(std::numeric_limits<qint64>::max() / 2)) return -1;
    return qint64(value);
}

}  // namespace

// After an interim head the state is still Head, so the loop looks for the next head in the same
// input; after a final head it goes straight on to body bytes that came along.
void HttpResponseReader::feed(QByteArray& input) {
    while (!input.isEmpty() && (state_ == State::Head || state_ == State::Body)) {
        if (state_ == State::Head) {
            if (!read_head(input)) return;
            continue;
        }
        // The body readers stop either done or waiting for more than `input` holds.
        if (chunked_) {
            read_chunked(input);
        } else {
            read_body(input);
        }
        return;
    }
}

// Call it after the last bytes were fed. With Content-Length 10 and 7 bytes read, the state is
// still Body and becomes Failed.
void HttpResponseReader::connection_closed() {
    if (state_ == State::Body && until_close_) {
        state_ = State::Done;
    } else if (state_ != State::Done) {
        fail();
    }
}

QByteArray HttpResponseReader::take_body() {
    QByteArray out;
    out.swap(body_);
    return out;
}

// False means either waiting or failed; the state tells which.
bool HttpResponseReader::read_head(QByteArray& input) {
    const qsizetype end = input.indexOf("\r\n\r\n");
    if (end < 0) {
        if (input.size() > kMaxHeadBytes) fail();
        return false;
    }
    // The head is parsed through a view into `input`, so this must come before remove() shifts the
    // bytes.
    if (end > kMaxHeadBytes || !parse_head(QByteArrayView(input).first(end))) {
        fail();
        return false;
    }
    input.remove(0, end + 4);
    if (status_ >= 100 && status_ < 200) {
        headers_.clear();  // an interim answer; the real one follows
        return true;
    }
    choose_framing();
    return true;
}

bool HttpResponseReader::parse_head(QByteArrayView head) {
    const QList<QByteArray> lines = QByteArray(head.data(), head.size()).split('\n');
    const QByteArray status_line = lines.first().trimmed();
    // "HTTP/1.1 200 OK": the version, exactly three digits, then the end or a space and the
    // reason. A longer code ("2000") is not a status to guess at.
    const auto digit = [&](qsizetype i) { return status_line[i] >= '0' && status_line[i] <= '9'; };
    // The size test comes before the indexing: "HTTP/1.1 200", 12 bytes, is the shortest line
    // accepted.
    if (!status_line.startsWith("HTTP/1.") || status_line.size() < 12 || !digit(7) ||
        status_line[8] != ' ' || !digit(9) || !digit(10) || !digit(11) ||
        (status_line.size() > 12 && status_line[12] != ' '))
        return false;
    status_ = status_line.mid(9, 3).toInt();
    if (status_ < 100) return false;
    reason_ = status_line.mid(13);
    const bool http10 = status_line.startsWith("HTTP/1.0");
    headers_.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty()) continue;
        const qsizetype colon = line.indexOf(':');
        // Catches both a missing colon (-1) and an empty name (0).
        if (colon <= 0) return false;
        headers_.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    const QByteArray connection = header_value(headers_, "Connection");
    // Without a Connection header has_token() is false, which leaves HTTP/1.0 closing and later
    // versions persistent.
    keep_alive_ = http10 ? has_token(connection, "keep-alive") : !has_token(connection, "close");
    return true;
}

void HttpResponseReader::choose_framing() {
    if (head_request_ || status_ == 204 || status_ == 304) {
        state_ = State::Done;
        return;
    }
    const QByteArray coding = header_value(headers_, "Transfer-Encoding");
    // Lengths are compared as text below: 42 twice passes, 42 and 042 fail.
    const QList<QByteArray> lengths = header_values(headers_, "Content-Length");
    // Two framings, or two lengths that disagree: the peer and whatever sits between us may
    // each read a different answer, and the connection cannot be trusted after it.
    if ((!coding.isEmpty() && !lengths.isEmpty()) ||
        std::any_of(lengths.begin(), lengths.end(),
                    [&](const QByteArray& length) { return length != lengths.first(); })) {
        fail();
        return;
    }
    if (!coding.isEmpty()) {
        if (!has_token(coding, "chunked")) {
            until_close_ = true;  // a coding we do not read: the body runs to the end
        } else {
            // Only the chunk framing is removed: with "gzip, chunked" the collected body is still
            // gzip data.
            chunked_ = true;
        }
        state_ = State::Body;
        return;
    }
    const QByteArray length = header_value(headers_, "Content-Length");
    // Null means the header is absent; a present but empty value goes on to parse_size() and
    // fails.
    if (length.isNull()) {
        until_close_ = true;
        state_ = State::Body;
        return;
    }
    remaining_ = parse_size(length, 10);
    if (remaining_ < 0) {
        fail();
        return;
    }
    remaining_total_ = remaining_;
    // An empty body must finish here, because feed() runs no body reader on empty input.
    state_ = remaining_ == 0 ? State::Done : State::Body;
}

void HttpResponseReader::read_body(QByteArray& input) {
    if (until_close_) {
        body_.append(input);
        input.clear();
        return;
    }
    // With 10 bytes remaining and 14 in `input`, 10 are taken and 4 stay for the caller.
    const qsizetype take = qsizetype(std::min<qint64>(remaining_, input.size()));
    body_.append(QByteArrayView(input).first(take));
    input.remove(0, take);
    remaining_ -= take;
    if (remaining_ == 0) state_ = State::Done;
}

// chunk_step_ survives between calls, so input may be cut anywhere. "5\r\nhello\r\n0\r\n\r\n" goes
// Size, Data, DataEnd, Size, Trailer, Done.
void HttpResponseReader::read_chunked(QByteArray& input) {
    while (!input.isEmpty() && state_ == State::Body) {
        if (chunk_step_ == ChunkStep::Data) {
            const qsizetype take = qsizetype(std::min<qint64>(remaining_, input.size()));
            body_.append(QByteArrayView(input).first(take));
            input.remove(0, take);
            remaining_ -= take;
            if (remaining_ == 0) chunk_step_ = ChunkStep::DataEnd;
            continue;
        }
        const qsizetype eol = input.indexOf("\r\n");
        if (eol < 0) {
            if (input.size() > kMaxLineBytes) fail();
            return;
        }
        const QByteArray line = input.left(eol);
        input.remove(0, eol + 2);
        switch (chunk_step_) {
            case ChunkStep::Size: {
                const qsizetype extension = line.indexOf(';');
                // Extensions are ignored: "1a;x=y" gives 26.
                remaining_ = parse_size(extension < 0 ? line : line.left(extension), 16);
                if (remaining_ < 0) {
                    fail();
                } else {
                    chunk_step_ = remaining_ == 0 ? ChunkStep::Trailer : ChunkStep::Data;
                }
                break;
            }
            case ChunkStep::DataEnd:
                if (!line.isEmpty()) fail();
                chunk_step_ = ChunkStep::Size;
                break;
            // Trailer fields are discarded, not added to headers_; the empty line ends the
            // response.
            case ChunkStep::Trailer:
                if (line.isEmpty()) state_ = State::Done;
                break;
            case ChunkStep::Data:
                break;
        }
    }
}

}  // namespace kelvaro
