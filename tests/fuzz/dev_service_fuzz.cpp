// The stand-in service's request handling on an arbitrary HTTP/1.1 request stream: each head
// read by the wire reader the server uses, its body taken by Content-Length, and the request
// handed to a fresh service in memory with one signed-in rider. "$TOKEN" in the stream stands
// for that rider's access token and "$RIDE" for the ride it created last, so the seeds reach
// past the sign-in. Every answer must be one of the statuses the service means to give (never
// a 500: bad input must not break a statement) with a JSON body, and afterwards every ride's
// point count must equal the points it holds.

#include <QByteArray>
#include <algorithm>
#include <memory>

#include "core/json.h"
#include "dev_service.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_support.h"
#include "http/http_wire.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/random_source.h"

using namespace kelvaro;
using namespace kelvaro::dev;

namespace {

constexpr int kMaxRequests = 24;

HttpRequest request(const QByteArray& method, const QString& path, const QByteArray& body,
                    const QByteArray& token) {
    HttpRequest out;
    out.method = QString::fromLatin1(method);
    out.path = path;
    out.body = body;
    out.headers.append({"Authorization", "Bearer " + token});
    return out;
}

void check_answer(const HttpResponse& response) {
    // 403: a right the account lacks; 409: an event full; 410: an invitation expired or used
    // up; 429: too many failed sign-ins.
    static const int kMeant[] = {200, 201, 204, 400, 401, 403, 404, 405, 409, 410, 429};
    FUZZ_CHECK(std::find(std::begin(kMeant), std::end(kMeant), response.status) !=
               std::end(kMeant));
    if (response.status == 204) return;
    // An invitation's QR image and its join page are the only answers that are not JSON.
    if (response.content_type == "image/png" || response.content_type.startsWith("text/html")) {
        FUZZ_CHECK(response.status == 200);
        return;
    }
    FUZZ_CHECK(response.content_type == "application/json");
    FUZZ_CHECK(parse_json(response.body).has_value());
}

// A fresh service in memory for every run, with one rider signed in.
class Rig {
public:
    Rig() {
        DevService::Options options;
        options.port = 0;
        options.password_iterations = 1;
        options.accounts.append(Account{"rider", "ride-pass-1"});
        options.clock = &clock_;
        options.random = &random_;
        service_ = std::make_unique<DevService>(options);
        FUZZ_CHECK(service_->start());
        const HttpResponse tokens = service_->handle(request(
            "POST", "/api/v1/auth/token/", R"({"username":"rider","password":"ride-pass-1"})", {}));
        token = parse_json(tokens.body)->to_map().text(u"access").toUtf8();
        FUZZ_CHECK(!token.isEmpty());
    }

    DevService& service() { return *service_; }
    QByteArray token;
    QString ride;

private:
    ManualClock clock_;
    // Deterministic, and never repeating an id.
    quint64 next_ = 0;
    ScriptedRandom random_{[this](std::size_t) {
        quint64 z = (next_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return std::byte(z ^ (z >> 31));
    }};
    std::unique_ptr<DevService> service_;
};

// Every ride the rider has: its point count is the points it holds.
void check_rides(Rig& rig) {
    const HttpResponse list = rig.service().handle(request("GET", "/api/v1/rides/", {}, rig.token));
    FUZZ_CHECK(list.status == 200);
    for (const Value& ride : parse_json(list.body)->to_map().list(u"results")) {
        const QString id = ride.to_map().text(u"id");
        const HttpResponse one =
            rig.service().handle(request("GET", "/api/v1/rides/" + id + "/", {}, rig.token));
        FUZZ_CHECK(one.status == 200);
        const Map full = parse_json(one.body)->to_map();
        FUZZ_CHECK(full.integer(u"point_count") == full.list(u"points").size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::start_application(argc, argv);
    // A line per request would bury the fuzzer's own output.
    set_log_sink([](LogLevel, const QString&) {});
    qputenv("QT_LOGGING_RULES", "*.info=false;*.warning=false");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Rig rig;
    QByteArray stream(reinterpret_cast<const char*>(data), qsizetype(size));
    stream.replace("$TOKEN", rig.token);
    for (int n = 0; n < kMaxRequests && !stream.isEmpty(); ++n) {
        qsizetype head_end = stream.indexOf("\r\n\r\n");
        if (head_end < 0) head_end = stream.size();
        const auto head = http::parse_request_head(QByteArrayView(stream).first(head_end));
        const qsizetype body_start = std::min(stream.size(), head_end + 4);
        if (!head || !head->content_length_valid) {
            stream.remove(0, body_start);
            continue;
        }
        const qsizetype length = std::min(head->content_length, stream.size() - body_start);
        HttpRequest request;
        request.method = head->method;
        request.path = QString(head->path).replace(QStringLiteral("$RIDE"), rig.ride);
        if (!head->query.isEmpty()) request.query.setQuery(head->query);
        request.headers = head->headers;
        request.body = stream.mid(body_start, length).replace("$RIDE", rig.ride.toUtf8());
        stream.remove(0, body_start + length);

        const HttpResponse response = rig.service().handle(request);
        check_answer(response);
        if (response.status == 201 && request.path.endsWith(u"/rides/"))
            rig.ride = parse_json(response.body)->to_map().text(u"id");
    }
    check_rides(rig);
    return 0;
}
