/*
 * Gives the areas their time, random values and addresses, drawing on the clock and random source
 * set in the options or else the system's, so a caller can supply its own for repeatable results.
 */
#include "service_context.h"

#include <array>
#include <span>

#include "platform/clock.h"
#include "platform/random_source.h"

namespace kelvaro::dev {

// `options` and the clock and random source it points to are kept by reference and must outlive
// the context.
ServiceContext::ServiceContext(const DevServiceOptions& options, std::function<quint16()> port)
    : options(options),
      clock(options.clock ? *options.clock : system_clock()),
      random(options.random ? *options.random : system_random()),
      port_(std::move(port)) {}

QString ServiceContext::now() const {
    return clock.utc_timestamp();
}

qint64 ServiceContext::now_ms() const {
    return clock.unix_time_ms();
}

// Three bytes make four characters, so 32 bytes give 43 once the padding is dropped.
QString ServiceContext::random_token(int bytes) {
    std::array<std::byte, 64> buffer{};
    const auto span = std::span(buffer).first(std::min<std::size_t>(bytes, buffer.size()));
    random.fill(span);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(span.data()), qsizetype(span.size()))
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString ServiceContext::new_id() {
    std::array<std::byte, 16> b{};
    random.fill(b);
    // The version goes in the high half of byte 6 and the variant in the top two bits of byte 8:
    // 0xff becomes 0x4f and 0xbf.
    b[6] = (b[6] & std::byte{0x0f}) | std::byte{0x40};
    b[8] = (b[8] & std::byte{0x3f}) | std::byte{0x80};
    const QByteArray hex =
        QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())).toHex();
    return QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' +
                               hex.mid(16, 4) + '-' + hex.mid(20));
}

QString ServiceContext::service_root() const {
    // Asked anew on each call, because port 0 is settled only once the server listens.
    return QStringLiteral("http://127.0.0.1:%1").arg(port_ ? port_() : 0);
}

QString ServiceContext::base_url() const {
    return service_root() + QStringLiteral("/api/v1");
}

}  // namespace kelvaro::dev
