// The plain JSON writer: compact text straight from the records into a byte buffer that grows
// geometrically, each value written at a cursor after one check for room.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/container_data.h"
#include "core/json.h"
#include "core/json_writer.h"
#include "core/real_text.h"

namespace kelvaro {

namespace {

// The most bytes one UTF-16 unit can take once escaped ("\u001f"), and a surrogate pair's
// four bytes fit in its two units' share.
constexpr size_t kMaxBytesPerUnit = 6;
constexpr size_t kIntTextCapacity = 24;

bool is_plain_ascii(char16_t unit) {
    return char16_t(unit - 0x20) < 0x60 && unit != u'"' && unit != u'\\';
}

#if defined(__SSE2__)
// Whether all eight units at `p` are plain ASCII; if so their bytes are stored at `out`.
bool copy_8_plain(const char16_t* p, char* out) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // unit - 0x20 below 0x60, compared as signed after moving the range to the bottom.
    const __m128i moved =
        _mm_xor_si128(_mm_sub_epi16(units, _mm_set1_epi16(0x20)), _mm_set1_epi16(short(0x8000)));
    const __m128i printable = _mm_cmplt_epi16(moved, _mm_set1_epi16(short(0x8000 + 0x60)));
    const __m128i special = _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(u'"')),
                                         _mm_cmpeq_epi16(units, _mm_set1_epi16(u'\\')));
    if (_mm_movemask_epi8(_mm_andnot_si128(special, printable)) != 0xFFFF) return false;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
    return true;
}
#endif

// Copies the plain ASCII units from the start of [p, end) to `out`; returns how many.
size_t copy_plain_run(const char16_t* p, const char16_t* end, char* out) {
    const char16_t* start = p;
#if defined(__SSE2__)
    while (end - p >= 8 && copy_8_plain(p, out + (p - start))) p += 8;
    // The last few again as the final eight, overlapping what was copied already.
    if (p != end && p - start >= 8 && end - p < 8 && copy_8_plain(end - 8, out + (end - 8 - start)))
        return size_t(end - start);
#endif
    while (p != end && is_plain_ascii(*p)) {
        out[p - start] = char(*p);
        ++p;
    }
    return size_t(p - start);
}

char* put_escaped_unit(char32_t c, char* out) {
    static const char* hex = "0123456789abcdef";
    switch (c) {
        case '"':
            return std::copy_n("\\\"", 2, out);
        case '\\':
            return std::copy_n("\\\\", 2, out);
        case '\n':
            return std::copy_n("\\n", 2, out);
        case '\r':
            return std::copy_n("\\r", 2, out);
        case '\t':
            return std::copy_n("\\t", 2, out);
        case '\b':
            return std::copy_n("\\b", 2, out);
        case '\f':
            return std::copy_n("\\f", 2, out);
        default:
            break;
    }
    if (c < 0x20) {
        out = std::copy_n("\\u00", 4, out);
        *out++ = hex[c >> 4];
        *out++ = hex[c & 15];
        return out;
    }
    *out++ = char(c);
    return out;
}

char* put_utf8(char32_t c, char* out) {
    if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
    } else {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
    }
    *out++ = char(0x80 | (c & 0x3F));
    return out;
}

// The escaped UTF-8 of `text` at `out`, which has room for kMaxBytesPerUnit bytes a unit.
// Plain runs are copied in bulk between the characters that need care.
char* put_text_body(QStringView text, char* out) {
    const char16_t* p = text.utf16();
    const char16_t* end = p + text.size();
    for (;;) {
        const size_t plain = copy_plain_run(p, end, out);
        p += plain;
        out += plain;
        if (p == end) break;
        char32_t c = *p++;
        if (c < 0x80) {
            out = put_escaped_unit(c, out);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate has no UTF-8 form
        }
        out = put_utf8(c, out);
    }
    return out;
}

// Texts up to this many units are written in one go; longer ones in pieces of it.
constexpr qsizetype kTextPiece = 2048;

size_t text_room(QStringView text) {
    return size_t(text.size()) * kMaxBytesPerUnit + 2;
}

char* put_text(QStringView text, char* out) {
    *out++ = '"';
    out = put_text_body(text, out);
    *out++ = '"';
    return out;
}

char* put_real(double d, char* out) {
    if (!std::isfinite(d)) return std::copy_n("null", 4, out);  // JSON has no NaN or infinity
    return write_real_text(d, out);
}

char* put_int(qint64 i, char* out) {
    return std::to_chars(out, out + kIntTextCapacity, i).ptr;
}

}  // namespace

JsonWriter::~JsonWriter() {
    if (string_) {
        flush();
        return;
    }
    const qsizetype used = qsizetype(cur_ - begin_);
    bytes_->resize(used);
    // A large text kept for long should not hold the growth's slack.
    if (bytes_->capacity() - used > used / 8) bytes_->squeeze();
}

void JsonWriter::make_room(size_t n) {
    if (string_) {
        flush();
        return;
    }
    const size_t used = size_t(cur_ - begin_);
    const size_t target = used + std::max(n, used / 2 + 1024);
    bytes_->resize(qsizetype(target));
    begin_ = bytes_->data();
    cur_ = begin_ + used;
    limit_ = begin_ + target;
}

inline void JsonWriter::put_text_then(QStringView text, char after) {
    if (text.size() > kTextPiece) {
        write_text(text);
        put(after);
        return;
    }
    char* at = put_text(text, room(text_room(text) + 1));
    *at++ = after;
    cur_ = at;
}

void JsonWriter::write_text(QStringView text) {
    put('"');
    while (!text.empty()) {
        qsizetype piece = std::min(text.size(), kTextPiece);
        // A surrogate pair stays in one piece.
        if (piece < text.size() && QChar::isHighSurrogate(text[piece - 1].unicode())) --piece;
        const QStringView part = text.first(piece);
        cur_ = put_text_body(part, room(size_t(piece) * kMaxBytesPerUnit));
        text = text.sliced(piece);
    }
    put('"');
}

bool JsonWriter::put_item(const Value& v) {
    constexpr size_t kScalarRoom = std::max<size_t>(kRealTextCapacity, kIntTextCapacity) + 1;
    char* at = nullptr;
    switch (v.type()) {
        case Type::Null:
            at = std::copy_n("null", 4, room(kScalarRoom));
            break;
        case Type::Bool:
            at = *v.bool_ptr() ? std::copy_n("true", 4, room(kScalarRoom))
                               : std::copy_n("false", 5, room(kScalarRoom));
            break;
        case Type::Int:
            at = put_int(*v.int_ptr(), room(kScalarRoom));
            break;
        case Type::Real:
            at = put_real(*v.real_ptr(), room(kScalarRoom));
            break;
        case Type::Text:
            put_text_then(*v.text_ptr(), ',');
            return true;
        case Type::List:
        case Type::Map:
            return put_container(v);
    }
    *at++ = ',';
    cur_ = at;
    return true;
}

bool JsonWriter::put_container(const Value& v) {
    if (const SourceText* source = writable_source(v)) {
        if (const PackedItems* packed = source->packed.get()) {
            // Written out where it goes, as put_raw would place a span, not through a copy.
            if (string_ && packed->text_size > sizeof buffer_) {
                flush();
                packed->expand(*string_);
            } else {
                cur_ = packed->write_to(room(packed->text_size));
            }
        } else {
            put_raw(source->span.data(), size_t(source->span.size));
        }
        put(',');
        return true;
    }
    put(v.is_list() ? '[' : '{');
    return false;
}

JsonWriter::Frame JsonWriter::frame_of(const Value& container) {
    Frame frame;
    if (const Map* map = container.map_ptr()) {
        Map::Data& d = ContainerAccess::data(*map);
        Map::Data::ensure(ContainerAccess::handle(*map));
        frame.is_map = true;
        frame.entry = d.entries.data();
        frame.entries_end = frame.entry + d.entries.size();
    } else {
        List::Data& d = ContainerAccess::data(*container.list_ptr());
        List::Data::ensure(ContainerAccess::handle(*container.list_ptr()));
        frame.item = d.items.data();
        frame.items_end = frame.item + d.items.size();
    }
    return frame;
}

void JsonWriter::run(std::vector<Frame>& stack) {
    while (!stack.empty()) {
        Frame& top = stack.back();
        const Value* opened = nullptr;
        if (top.is_map) {
            while (top.entry != top.entries_end) {
                const Map::Entry& entry = *top.entry++;
                put_text_then(entry.first, ':');
                if (!put_item(entry.second)) {
                    opened = &entry.second;
                    break;
                }
            }
        } else {
            while (top.item != top.items_end) {
                const Value& item = *top.item++;
                if (!put_item(item)) {
                    opened = &item;
                    break;
                }
            }
        }
        if (opened) {
            stack.push_back(frame_of(*opened));
            continue;
        }
        close(top.is_map ? '}' : ']');
        stack.pop_back();
        put(',');
    }
}

void JsonWriter::write(const Value& root) {
    // Explicit stack: a document nested thousands deep must not exhaust the C++ stack.
    std::vector<Frame> stack;
    if (!put_item(root)) stack.push_back(frame_of(root));
    run(stack);
    --cur_;  // the comma after the whole value
}

QByteArray to_json(const Value& value) {
    QByteArray out;
    JsonWriter(out).write(value);
    return out;
}

void append_escaped(QStringView text, std::string& out) {
    constexpr qsizetype kShort = 80;
    if (text.size() <= kShort) {
        char buffer[kShort * kMaxBytesPerUnit + 2];
        out.append(buffer, size_t(put_text(text, buffer) - buffer));
        return;
    }
    JsonWriter(out).write_text(text);
}

void append_real(double d, std::string& out) {
    char buffer[kRealTextCapacity];
    out.append(buffer, size_t(put_real(d, buffer) - buffer));
}

void append_int(qint64 i, std::string& out) {
    char buffer[kIntTextCapacity];
    out.append(buffer, size_t(put_int(i, buffer) - buffer));
}

void append_json_text(QStringView text, std::string& out) {
    append_escaped(text, out);
}

void append_json_real(double real, std::string& out) {
    append_real(real, out);
}

void append_json(const Value& value, std::string& out) {
    JsonWriter(out).write(value);
}

}  // namespace kelvaro
