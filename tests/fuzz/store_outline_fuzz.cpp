// The store's outline on arbitrary bytes: the outline reader fails cleanly or gives what the
// outline writer writes back byte for byte; and a file read by an outline whose holes come from
// the fuzzer (the first byte counts them, four bytes each give an offset and a size) fails
// cleanly or gives exactly what reading the whole file gives, whenever that whole read succeeds
// and every hole holds one whole list or map.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/json.h"
#include "fuzz/fuzz_check.h"
#include "offline_store/store_outline.h"

using namespace kelvaro;

namespace {

std::vector<OutlineHole> holes_from(const uint8_t*& data, size_t& size) {
    std::vector<OutlineHole> holes;
    if (size == 0) return holes;
    const size_t count = std::min<size_t>(data[0] % 8, (size - 1) / 4);
    ++data;
    --size;
    qint64 at = 0;
    for (size_t i = 0; i < count; ++i) {
        at += (data[0] | data[1] << 8) % 512;
        holes.push_back({at, 2 + (data[2] | data[3] << 8) % 2048});
        at += holes.back().size;
        data += 4;
        size -= 4;
    }
    return holes;
}

bool holds_one_container(QByteArrayView text) {
    const std::optional<Value> value = parse_json(text);
    return value && (value->is_list() || value->is_map());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView raw(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<StoreOutline> decoded = decode_outline(raw))
        FUZZ_CHECK(encode_outline(*decoded) == raw);

    std::vector<OutlineHole> holes = holes_from(data, size);
    auto whole =
        std::make_shared<const QByteArray>(reinterpret_cast<const char*>(data), qsizetype(size));
    std::optional<StoreOutline> outline = outline_of_text(*whole, holes);
    if (!outline) return 0;
    outline->file.size = whole->size();
    const std::optional<StoreOutline> again = decode_outline(encode_outline(*outline));
    FUZZ_CHECK(again && again->holes.size() == holes.size());
    const std::optional<StoreSkeleton> skeleton = cut_skeleton(*whole, *outline);
    FUZZ_CHECK(skeleton);
    auto skeleton_text = std::make_shared<const QByteArray>(skeleton->text);
    const std::optional<Value> by_outline =
        parse_json_with_holes(skeleton_text, whole, skeleton->holes);
    if (!by_outline) return 0;
    to_json(*by_outline);  // builds every hole, damaged or not
    const std::optional<Value> read_whole = parse_json(*whole);
    if (!read_whole) return 0;
    for (const OutlineHole& hole : holes)
        if (!holds_one_container(whole->sliced(hole.offset, hole.size))) return 0;
    FUZZ_CHECK(*by_outline == *read_whole);
    FUZZ_CHECK(to_json(*by_outline) == to_json(*read_whole));
    return 0;
}
