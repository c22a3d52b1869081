#pragma once
// A loopback load on a running stand-in service: many riders at once, each on its own
// keep-alive connection with one request in flight, replaying a ride the way the app's offline
// queue does (create, point batches, marks, a few reads, finish).

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace kelvaro::dev {

struct LoadPlan {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    int clients = 50;
    int requests_per_client = 200;
    int points_per_batch = 10;
    // Access tokens of the accounts; client i rides as account i % tokens.size().
    std::vector<QByteArray> tokens;
    int deadline_ms = 15 * 60 * 1000;
    // Called after every answer with the number answered so far.
    std::function<void(int)> progress;
};

struct RiderOutcome {
    QString ride_id;
    QByteArray token;
    int points_acknowledged = 0;  // points in batches the service answered 201 to
};

struct LoadResult {
    bool finished = false;  // every request answered before the deadline
    int answered = 0;
    int failed = 0;  // answers other than 2xx
    double seconds = 0.0;
    double p50_ms = 0.0;
    double p99_ms = 0.0;
    double requests_per_second() const { return seconds > 0 ? answered / seconds : 0.0; }
    std::vector<RiderOutcome> riders;
};

// Runs the plan on the calling thread's event loop and returns when it is done or out of time.
LoadResult run_load(const LoadPlan& plan);

// One blocking exchange on a fresh connection: the answer's status and body (status 0 when the
// service did not answer in time).
struct Exchange {
    int status = 0;
    QByteArray body;
};
Exchange exchange(const QString& host, quint16 port, const QByteArray& method, const QString& path,
                  const QByteArray& body = {}, const QByteArray& token = {});

}  // namespace kelvaro::dev
