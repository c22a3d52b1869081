// The JSON reader on arbitrary bytes: it fails cleanly or gives a record that the writer writes
// and the reader reads back equal, and whose second writing is the same text. The lazy reader
// gives the same answer, and what it holds as text is written as the plain writer writes it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/json.h"
#include "fuzz/fuzz_check.h"

using namespace kelvaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));
    JsonError error;
    const std::optional<Value> parsed = parse_json(text, &error);
    auto buffer = std::make_shared<const QByteArray>(text.toByteArray());
    const std::optional<Value> lazy = parse_json_lazily(buffer, nullptr, 1);
    FUZZ_CHECK(lazy.has_value() == parsed.has_value());
    if (!parsed) {
        FUZZ_CHECK(!error.message.isEmpty());
        FUZZ_CHECK(error.offset >= 0 && error.offset <= text.size());
        return 0;
    }
    const QByteArray written = to_json(*parsed);
    JsonChunks chunks;
    append_json(*lazy, chunks);
    QByteArray assembled;
    for (const JsonChunk& chunk : chunks.finish()) {
        std::string piece;
        chunk.append_to(piece);
        assembled.append(piece.data(), qsizetype(piece.size()));
    }
    FUZZ_CHECK(assembled == written);
    FUZZ_CHECK(*lazy == *parsed);
    const std::optional<Value> again = parse_json(written);
    FUZZ_CHECK(again);
    FUZZ_CHECK(*again == *parsed);
    FUZZ_CHECK(to_json(*again) == written);
    return 0;
}
