#pragma once
// DevService: a development stand-in for the Kelvaro REST service, so the desktop app works end
// to end on a machine without the real service. It listens on 127.0.0.1 only and serves, under
// "/api/v1": sign-in with rotating refresh tokens, the profile and privacy, the map settings, an
// invented public catalogue, the offline replay's endpoints, the garage, the community and the
// account load's lists; with local tiles also generated map tiles.
//
// It only composes: each area (accounts/, rides/, garage/, catalogue/, community/) answers its
// own paths through its own route table, the HTTP server and the request helpers are in
// server/, the database in store/.
//
// Contract:
// - Accounts come only from registration or from `Options::accounts`; there is no built-in one.
//   Passwords are kept as salted PBKDF2 digests and tokens as SHA-256 digests, also on disk.
// - Every body is read by type: bad JSON or a wrong type is a 400 with an error body in the
//   form the app reads ("detail", or a list of messages per field), never a crash.
// - A signed-in creation that arrives again under the same "client_id" is a repeat: it is made
//   once and answered with its first successful answer, whatever it creates.
// - State lives in a SQLite database (`Options::data_file`, or memory for the run), and each
//   request is one transaction: it is kept whole or not at all, and a request that fails inside
//   the database answers 500 with nothing kept. A JSON state file of earlier versions found at
//   that path is imported once; a file that cannot be read is moved aside, never overwritten.

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <memory>
#include <optional>
#include <vector>

#include "server/http_server.h"
#include "server/service_wire.h"
#include "service_options.h"

namespace kelvaro::dev {

class ServiceContext;
class ServiceArea;
struct Call;
struct ServiceAreas;

class DevService : public QObject {
    Q_OBJECT
public:
    using Options = DevServiceOptions;

    explicit DevService(Options options, QObject* parent = nullptr);
    ~DevService() override;

    // Loads the data file, adds the start-up accounts and listens. False with `error_text`.
    bool start();
    QString error_text() const { return error_; }
    quint16 port() const;
    // "http://127.0.0.1:<port>/api/v1"
    QString base_url() const;

    // One request in, one answer out, all of it worked out before it returns.
    HttpResponse handle(const HttpRequest& request);
    // What the HTTP server calls for every request: work that would hold up the others (a
    // password digest) runs on a worker thread, and the answer follows once it is done.
    HttpReply answer(const HttpRequest& request);

private:
    // The answer as far as this thread takes it, in a transaction of its own.
    AreaAnswer begin(const HttpRequest& request);
    // The rest of an answer after its work off the thread, in a transaction of its own.
    HttpResponse finish(const Finish& rest);
    AreaAnswer route(Call& call);
    bool add_start_up_accounts();

    Options options_;
    std::unique_ptr<ServiceContext> context_;
    std::unique_ptr<ServiceAreas> areas_;
    std::unique_ptr<HttpServer> server_;
    QString error_;
    // Last, so it is gone first: its work holds nothing of the service, only waits to end.
    QThreadPool workers_;
};

// The "NAME:PASSWORD" form of --user and KELVARO_DEV_USER; nullopt when either part is empty.
std::optional<Account> parse_account(const QString& text);

}  // namespace kelvaro::dev
