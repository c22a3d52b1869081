#pragma once
// JSON reading and writing for records. Reading is strict and defensive: truncated text,
// invalid UTF-8, nesting deeper than `kMaxJsonDepth` and numbers beyond a double's range are
// reported as a failure, never a crash. Writing is compact and keeps map order; whole numbers
// stay whole ("3") and reals stay real ("3.0"), so both round-trip.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <string>

#include "core/value.h"

namespace kelvaro {

inline constexpr int kMaxJsonDepth = 512;

struct JsonError {
    QString message;
    qsizetype offset = 0;
};

// The parsed value, or nullopt with `error` filled in (when given).
std::optional<Value> parse_json(QByteArrayView text, JsonError* error = nullptr);

QByteArray to_json(const Value& value);
// Appends the compact JSON of `value` to `out`; used where a document is assembled in parts.
void append_json(const Value& value, std::string& out);

}  // namespace kelvaro
