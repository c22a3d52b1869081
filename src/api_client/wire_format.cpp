/*
 * Turns values into text for service paths, and reads loosely typed service answers back as lists,
 * text and numbers. The readers test the type they find before converting and otherwise give a
 * fallback, an empty identifier or nullopt. No state is kept between calls, and reals and numeric
 * text share one range check on their way to whole numbers.
 */
#include "api_client/wire_format.h"

#include <QByteArray>
#include <QUrl>
#include <charconv>
#include <cmath>
#include <limits>

namespace kelvaro::wire {

// The text becomes UTF-8 first, so a slash gives %2F and é gives the two bytes %C3%A9.
QString encode(const QString& text) {
    // QByteArray::toPercentEncoding leaves exactly the RFC 3986 unreserved set as it is.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

QString decimal(double value) {
    if (!std::isfinite(value)) return QStringLiteral("0.0");
    char buffer[400];  // fixed notation of the largest double needs 309 digits
    // to_chars ignores the locale and writes the fewest digits that read back as the same value.
    // 25.0 comes out as "25" and gets its ".0" below.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(u'.')) text += QStringLiteral(".0");
    return text;
}

std::optional<List> general_list(const Value& body) {
    const Value inner = body.is_map() ? body.to_map().value(u"results") : body;
    if (!inner.is_list()) return std::nullopt;
    return inner.to_list();
}

std::optional<List> strict_list(const Value& body) {
    if (!body.is_map()) return std::nullopt;
    const Value inner = body.to_map().value(u"results");
    if (!inner.is_list()) return std::nullopt;
    return inner.to_list();
}

QString text_of(const Map& map, QStringView key, const QString& fallback) {
    const Value* value = map.find(key);
    if (value == nullptr || value->is_null()) return fallback;
    return value->as_text();
}

QString id_of(const Map& map, QStringView key) {
    const Value value = map.value(key);
    if (value.is_text()) return value.to_text();
    if (value.is_int()) return QString::number(value.to_int());
    return {};
}

namespace {

qint64 cut_toward_zero(double value, qint64 fallback) {
    if (!std::isfinite(value)) return fallback;
    // 2^63 itself no longer fits in qint64 but -2^63 does, hence >= on one side and < on the
    // other; casting a value past either end is undefined.
    const double cut = std::trunc(value);
    // Beyond ±2^63 there is no whole number to give.
    if (cut >= 9.2233720368547758e18 || cut < -9.2233720368547758e18) return fallback;
    return static_cast<qint64>(cut);
}

}  // namespace

qint64 whole_of(const Value& value, qint64 fallback) {
    if (value.is_int()) return value.to_int();
    if (value.is_real()) return cut_toward_zero(value.to_real(), fallback);
    if (value.is_text()) {
        bool ok = false;
        const QString text = value.to_text().trimmed();
        // Parsed as a whole number first, because a double loses digits above 2^53:
        // "9007199254740993" would end in 2. Text such as "12.7" fails here and is cut to 12
        // below.
        const qint64 whole = text.toLongLong(&ok);
        if (ok) return whole;
        const double real = text.toDouble(&ok);
        if (ok) return cut_toward_zero(real, fallback);
    }
    return fallback;
}

qint64 whole_of(const Map& map, QStringView key, qint64 fallback) {
    const Value* value = map.find(key);
    return value == nullptr ? fallback : whole_of(*value, fallback);
}

double real_of(const Map& map, QStringView key, double fallback) {
    const Value* value = map.find(key);
    if (value == nullptr) return fallback;
    if (value->is_number()) return value->to_real();
    if (value->is_text()) {
        bool ok = false;
        const double real = value->to_text().trimmed().toDouble(&ok);
        if (ok && std::isfinite(real)) return real;
    }
    return fallback;
}

bool bool_of(const Map& map, QStringView key, bool fallback) {
    const Value* value = map.find(key);
    if (value == nullptr) return fallback;
    if (value->is_bool()) return value->to_bool();
    if (value->is_int()) return value->to_int() != 0;
    if (value->is_real()) return value->to_real() != 0.0;
    // Text is not interpreted, so even "true" as text ends here.
    return fallback;
}

}  // namespace kelvaro::wire
