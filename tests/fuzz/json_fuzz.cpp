// The JSON reader on arbitrary bytes: it fails cleanly or gives a record that the writer writes
// and the reader reads back equal, and whose second writing is the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/json.h"
#include "fuzz/fuzz_check.h"

using namespace kelvaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));
    JsonError error;
    const std::optional<Value> parsed = parse_json(text, &error);
    if (!parsed) {
        FUZZ_CHECK(!error.message.isEmpty());
        FUZZ_CHECK(error.offset >= 0 && error.offset <= text.size());
        return 0;
    }
    const QByteArray written = to_json(*parsed);
    const std::optional<Value> again = parse_json(written);
    FUZZ_CHECK(again);
    FUZZ_CHECK(*again == *parsed);
    FUZZ_CHECK(to_json(*again) == written);
    return 0;
}
