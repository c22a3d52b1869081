#pragma once
// Reads one HTTP/1.1 response from the bytes of a connection as they arrive: status line and
// headers, then a body framed by Content-Length, chunked transfer coding, or the end of the
// connection. Interim (1xx) answers are skipped. Anything malformed fails the response; limits
// keep a hostile peer from growing the head or a chunk line without end.

#include <QByteArray>
#include <QList>
#include <QPair>

namespace kelvaro {

class HttpResponseReader {
public:
    enum class State { Head, Body, Done, Failed };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // A response to HEAD carries no body whatever its headers say.
    explicit HttpResponseReader(bool head_request = false) : head_request_(head_request) {}

    // Takes from the front of `input` what belongs to this response and leaves the rest (bytes
    // of a next response, which a well-behaved peer never sends unasked).
    void feed(QByteArray& input);
    // The connection ended: a body framed by the end of the connection is now complete; any other
    // unfinished response has failed.
    void connection_closed();

    State state() const { return state_; }
    bool head_complete() const { return state_ == State::Body || state_ == State::Done; }
    int status() const { return status_; }
    const QByteArray& reason() const { return reason_; }
    const Headers& headers() const { return headers_; }
    // Declared body length, or -1 when the body is chunked or ends with the connection.
    qint64 content_length() const { return chunked_ || until_close_ ? -1 : remaining_total_; }
    // Body bytes read since the last call.
    QByteArray take_body();
    // Whether the connection may carry another request after this response.
    bool keep_alive() const { return keep_alive_ && !until_close_; }

private:
    enum class ChunkStep { Size, Data, DataEnd, Trailer };

    bool read_head(QByteArray& input);
    bool parse_head(QByteArrayView head);
    void choose_framing();
    void read_body(QByteArray& input);
    void read_chunked(QByteArray& input);
    void fail() { state_ = State::Failed; }

    bool head_request_;
    State state_ = State::Head;
    int status_ = 0;
    QByteArray reason_;
    Headers headers_;
    QByteArray body_;
    bool keep_alive_ = true;
    bool chunked_ = false;
    bool until_close_ = false;
    qint64 remaining_ = 0;
    qint64 remaining_total_ = 0;
    ChunkStep chunk_step_ = ChunkStep::Size;
};

}  // namespace kelvaro
