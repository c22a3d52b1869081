// A sign-in against the stand-in service over loopback, as a guesser sees it: a wrong password
// for a username that exists beside the same for one that does not, and the right password.
// The answer's time must not tell which usernames exist. Then what sign-ins cost the others: a
// GET /config/ alone, and while 10 wrong passwords are being digested. The service digests with
// its shipped iteration count; its clock moves past the failed-sign-in window between rounds, so
// no round is refused before its digest.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QTcpSocket>
#include <memory>
#include <vector>

#include "core/json.h"
#include "dev_service.h"
#include "platform/clock.h"

using namespace kelvaro;
using namespace kelvaro::dev;

namespace {

struct Rig {
    Rig() {
        QLoggingCategory::setFilterRules(QStringLiteral("kelvaro.info=false"));  // a line a request
        DevService::Options options;
        options.port = 0;
        options.clock = &clock;
        options.accounts = {{"rider", "gravel-at-dawn"}};
        service = std::make_unique<DevService>(options);
        if (!service->start()) qFatal("the stand-in did not start");
    }
    // A request on a fresh connection that closes after the answer.
    std::unique_ptr<QTcpSocket> send(const QByteArray& request) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost("127.0.0.1", service->port());
        socket->write(request);
        return socket;
    }
    std::unique_ptr<QTcpSocket> send_sign_in(const QString& username, const QString& password) {
        const QByteArray body = to_json(Map{{"username", username}, {"password", password}});
        return send(
            "POST /api/v1/auth/token/ HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Connection: close\r\nContent-Type: application/json\r\nContent-Length: " +
            QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }
    // Waits for the answer and the close; the answer's status (0 when none came).
    static int status_of(QTcpSocket& socket) {
        QByteArray answer;
        QDeadlineTimer deadline(10000);
        while (socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            answer += socket.readAll();
        }
        answer += socket.readAll();
        return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
    }
    ManualClock clock;
    std::unique_ptr<DevService> service;
};

void BM_SignIn(benchmark::State& state, const char* username, const char* password, int expected) {
    Rig rig;
    for (auto _ : state) {
        const int status = Rig::status_of(*rig.send_sign_in(username, password));
        state.PauseTiming();
        if (status != expected) {
            state.SkipWithError("unexpected status");
            break;
        }
        rig.clock.advance_ms(16 * 60 * 1000);
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_SignIn, wrong_password_known_username, "rider", "wrong-guess-17", 401)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SignIn, wrong_password_unknown_username, "nobody-here", "wrong-guess-17", 401)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SignIn, right_password, "rider", "gravel-at-dawn", 200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A GET /config/ sent just after `range(0)` wrong passwords for as many usernames, timed to its
// answer: what a rider waits while guesses are being digested.
void BM_ConfigWhileSigningIn(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<QTcpSocket>> guesses;
        for (int i = 0; i < state.range(0); ++i)
            guesses.push_back(rig.send_sign_in("guess-" + QString::number(i), "wrong-guess-17"));
        // Sent, not yet read: the service takes them in with the request timed below.
        state.ResumeTiming();
        const int status = Rig::status_of(*rig.send(
            "GET /api/v1/config/ HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
        state.PauseTiming();
        bool answered = status == 200;
        for (auto& guess : guesses) answered = Rig::status_of(*guess) == 401 && answered;
        if (!answered) {
            state.SkipWithError("unexpected status");
            break;
        }
        rig.clock.advance_ms(16 * 60 * 1000);
        // No event loop runs here: what the service let go of with deleteLater() goes now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
// Each round waits for its sign-ins' digests untimed, so the rounds are counted out.
BENCHMARK(BM_ConfigWhileSigningIn)
    ->Arg(0)
    ->Arg(10)
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
