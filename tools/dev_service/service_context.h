#pragma once
// What every area of the stand-in shares: the database each request runs in, the clock, the
// random source, the options, and the address the service is reached at. Areas hold it by
// reference; the service owns it.

#include <QString>
#include <functional>

#include "service_options.h"
#include "store/database.h"

namespace kelvaro::dev {

class ServiceContext {
public:
    // `port` tells where the service listens once it does.
    ServiceContext(const DevServiceOptions& options, std::function<quint16()> port);

    Database db;
    const DevServiceOptions& options;
    Clock& clock;
    RandomSource& random;

    QString now() const;  // UTC, ISO 8601
    qint64 now_ms() const;
    // A random UUID (version 4) as text.
    QString new_id();
    // `bytes` random bytes (at most 64) as unpadded base64url.
    QString random_token(int bytes);
    // "http://127.0.0.1:<port>", where join links point.
    QString service_root() const;
    // "http://127.0.0.1:<port>/api/v1"
    QString base_url() const;

private:
    std::function<quint16()> port_;
};

}  // namespace kelvaro::dev
