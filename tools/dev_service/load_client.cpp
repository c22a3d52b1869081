/*
 * Generates HTTP load with many simulated riders on one event loop, and offers a single blocking
 * request built from the same helpers. Load::run() opens a socket per rider; connecting triggers
 * the first send(), and each complete answer makes read() record it, advance the step and send the
 * next request. The step number alone decides what is sent, so it must change only after the
 * answer to it has been evaluated. A rider ends in stop(), and the last one to end quits the loop
 * before the deadline timer does.
 */
#include "load_client.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace kelvaro::dev {

namespace {

// Content-Length is written even for an empty body, so the receiver can tell where the request
// ends on a connection that stays open.
QByteArray request_bytes(const QByteArray& method, const QString& path, const QByteArray& body,
                         const QByteArray& token) {
    QByteArray out = method + " /api/v1" + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.isEmpty()) out += "Authorization: Bearer " + token + "\r\n";
    if (!body.isEmpty()) out += "Content-Type: application/json\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return out;
}

// One complete answer taken off the front of `buffer`; false while it is still arriving.
bool take_answer(QByteArray& buffer, Exchange* answer) {
    const qsizetype head_end = buffer.indexOf("\r\n\r\n");
    if (head_end < 0) return false;
    const QList<QByteArray> lines = buffer.left(head_end).split('\n');
    const QList<QByteArray> status_line = lines.value(0).split(' ');
    // A missing Content-Length counts as zero. The 15 skipped below is the length of
    // "content-length:", and trimming drops the carriage return left by splitting at line feeds.
    qsizetype length = 0;
    for (const QByteArray& line : lines) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    // Nothing is consumed until the answer is whole. A head of 80 bytes with a 25-byte body needs
    // 80 + 4 + 25 = 109 bytes.
    if (buffer.size() < head_end + 4 + length) return false;
    answer->status = status_line.value(1).toInt();
    answer->body = buffer.mid(head_end + 4, length);
    buffer.remove(0, head_end + 4 + length);
    return true;
}

QByteArray location(int step) {
    return "{\"longitude\":" + QByteArray::number(-92.2896 + step * 1e-5, 'f', 7) +
           ",\"latitude\":" + QByteArray::number(34.7465 + step * 1e-5, 'f', 7) + "}";
}

QByteArray points_body(int client, int step, int count) {
    QByteArray out = "[";
    for (int k = 0; k < count; ++k) {
        if (k) out += ',';
        // Numbers the points without gaps or repeats across consecutive batches: step 3 with 10
        // points covers 30 to 39. The number feeds the id, the position and the time, so point 34
        // of client 7 is "c7-34", recorded at 10:00:34.
        const int second = step * count + k;
        out += "{\"client_id\":\"c" + QByteArray::number(client) + "-" +
               QByteArray::number(second) + "\",\"location\":" + location(second) +
               ",\"recorded_at\":\"2026-05-01T" + QByteArray::number(10 + second / 3600) + ":" +
               QByteArray::number(second / 60 % 60).rightJustified(2, '0') + ":" +
               QByteArray::number(second % 60).rightJustified(2, '0') +
               "\",\"altitude_m\":" + QByteArray::number(120 + k) +
               ".0,\"speed_mps\":6.5,\"accuracy_m\":4.0}";
    }
    return out + "]";
}

struct Rider {
    int index = 0;
    QByteArray token;
    QTcpSocket socket;
    QByteArray buffer;
    QString ride_id;
    int step = 0;
    int points_acknowledged = 0;
    QElapsedTimer sent;
};

class Load {
public:
    Load(const LoadPlan& plan) : plan_(plan) {}

    LoadResult run() {
        QEventLoop loop;
        loop_ = &loop;
        // The loop is the timer's context object, so a deadline that has not fired is dropped
        // together with the loop.
        QTimer::singleShot(plan_.deadline_ms, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < plan_.clients; ++i) {
            // Held by pointer because the socket callbacks keep the rider's address, which must
            // survive growth of the vector.
            auto rider = std::make_unique<Rider>();
            rider->index = i;
            rider->token = plan_.tokens.at(std::size_t(i) % plan_.tokens.size());
            Rider* raw = rider.get();
            QObject::connect(&raw->socket, &QTcpSocket::connected, [this, raw] { send(*raw); });
            QObject::connect(&raw->socket, &QTcpSocket::readyRead, [this, raw] { read(*raw); });
            QObject::connect(&raw->socket, &QTcpSocket::errorOccurred, [this, raw] { stop(*raw); });
            raw->socket.connectToHost(plan_.host, plan_.port);
            riders_.push_back(std::move(rider));
        }
        running_ = plan_.clients;
        // With no clients nothing would ever call quit() before the deadline, so the loop is
        // skipped and the result counts as finished.
        if (running_ > 0) loop.exec();
        LoadResult result;
        result.seconds = clock.nsecsElapsed() / 1e9;
        result.finished = running_ == 0 && failed_ == 0;
        result.answered = int(latencies_ms_.size());
        result.failed = failed_;
        std::sort(latencies_ms_.begin(), latencies_ms_.end());
        // Picks the value at index q * n of the sorted list, capped at the last one. For 10
        // answers, p50 is index 5 and p99 is index 9, the slowest.
        auto at = [&](double q) {
            if (latencies_ms_.empty()) return 0.0;
            return latencies_ms_[std::min(latencies_ms_.size() - 1,
                                          std::size_t(q * double(latencies_ms_.size())))];
        };
        result.p50_ms = at(0.50);
        result.p99_ms = at(0.99);
        for (auto& rider : riders_) {
            // After a deadline riders may still be connected; cutting their signals keeps
            // callbacks from reaching this object while it is torn down.
            rider->socket.disconnect();
            result.riders.push_back({rider->ride_id, rider->token, rider->points_acknowledged});
        }
        return result;
    }

private:
    // True for steps that upload points: all but the first, the last and three in every twenty.
    // With 200 requests, 30 of the 198 middle steps are other calls, which leaves 168 batches.
    // send() and read() must agree on this, so both ask here.
    bool is_points_step(int i) const {
        return i > 0 && i < plan_.requests_per_client - 1 && i % 20 != 10 && i % 20 != 15 &&
               i % 20 != 5;
    }

    void send(Rider& rider) {
        const int i = rider.step;
        QByteArray bytes;
        if (i == 0) {
            bytes = request_bytes("POST", "/rides/", R"({"name":"Load ride"})", rider.token);
        } else if (is_points_step(i)) {
            bytes = request_bytes("POST", "/rides/" + rider.ride_id + "/points/",
                                  points_body(rider.index, i, plan_.points_per_batch), rider.token);
        } else if (i == plan_.requests_per_client - 1) {
            // Tested before the remainders, so the last step finishes the ride even where its
            // number would select a waypoint or a read.
            bytes =
                request_bytes("POST", "/rides/" + rider.ride_id + "/finish/", "{}", rider.token);
        } else if (i % 20 == 10) {
            bytes = request_bytes("POST", "/waypoints/",
                                  "{\"ride\":\"" + rider.ride_id.toUtf8() + "\",\"client_id\":\"m" +
                                      QByteArray::number(i) + "\",\"location\":" + location(i) +
                                      ",\"kind\":\"HAZARD\",\"description\":\"Washout\"}",
                                  rider.token);
        } else if (i % 20 == 15) {
            bytes = request_bytes("GET", "/rides/", {}, rider.token);
        } else {
            bytes = request_bytes("GET", "/me/", {}, rider.token);
        }
        rider.sent.start();
        rider.socket.write(bytes);
    }

    void read(Rider& rider) {
        rider.buffer += rider.socket.readAll();
        Exchange answer;
        while (take_answer(rider.buffer, &answer)) {
            // One request is in flight per rider, so the timer started in send() belongs to this
            // answer.
            latencies_ms_.push_back(rider.sent.nsecsElapsed() / 1e6);
            if (answer.status < 200 || answer.status > 299) ++failed_;
            if (rider.step == 0) {
                // Later paths are built from this id, which is why the ride has to be created, and
                // answered, before anything else is sent.
                rider.ride_id =
                    QJsonDocument::fromJson(answer.body).object().value("id").toString();
            } else if (answer.status == 201 && is_points_step(rider.step)) {
                rider.points_acknowledged += plan_.points_per_batch;
            }
            if (plan_.progress) plan_.progress(int(latencies_ms_.size()));
            // On the last answer step equals the total, so stop() does not count a failure;
            // returning also keeps a further request from being sent.
            if (++rider.step == plan_.requests_per_client) return stop(rider);
            send(rider);
        }
    }

    void stop(Rider& rider) {
        // A connection that breaks early adds one failure, however many requests were still to
        // come.
        if (rider.step < plan_.requests_per_client) ++failed_;
        // Signals go first, so that abort() cannot lead back into stop() and lower running_ twice.
        rider.socket.disconnect();
        rider.socket.abort();
        if (--running_ == 0) loop_->quit();
    }

    const LoadPlan& plan_;
    std::vector<std::unique_ptr<Rider>> riders_;
    std::vector<double> latencies_ms_;
    int running_ = 0;
    int failed_ = 0;
    QEventLoop* loop_ = nullptr;
};

}  // namespace

LoadResult run_load(const LoadPlan& plan) {
    // run() takes the client number modulo the token count, so an empty list would divide by zero.
    if (plan.tokens.empty()) return {};
    return Load(plan).run();
}

Exchange exchange(const QString& host, quint16 port, const QByteArray& method, const QString& path,
                  const QByteArray& body, const QByteArray& token) {
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(5000)) return {};
    socket.write(request_bytes(method, path, body, token));
    QByteArray buffer;
    Exchange answer;
    QElapsedTimer clock;
    clock.start();
    while (!take_answer(buffer, &answer)) {
        // The elapsed time is checked before each wait, so a slow answer can take close to 60
        // seconds: just under 30 already spent plus one full wait. A timeout or a closed
        // connection gives status 0, while error statuses from the service are returned as they
        // are.
        if (clock.elapsed() > 30000 || !socket.waitForReadyRead(30000)) return {};
        buffer += socket.readAll();
    }
    return answer;
}

}  // namespace kelvaro::dev
