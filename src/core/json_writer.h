#pragma once
// The JSON writer behind to_json and append_json. Private to core.

#include <QByteArray>
#include <QStringView>
#include <cstring>
#include <string>
#include <vector>

#include "core/value.h"

namespace kelvaro {

// Appends to a std::string or a QByteArray. A QByteArray is written in place, its size
// running ahead of what was written until the end; a std::string is filled through a buffer
// here, so that a short value appended to a long text costs no more than its bytes.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : string_(&out) { reset_to_buffer(); }
    explicit JsonWriter(QByteArray& out) : bytes_(&out) {
        begin_ = out.data();
        cur_ = begin_ + out.size();
        limit_ = cur_;
    }
    ~JsonWriter();
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void write(const Value& root);
    void write_text(QStringView text);

private:
    struct Frame {
        bool is_map = false;
        const Map::Entry* entry = nullptr;
        const Map::Entry* entries_end = nullptr;
        const Value* item = nullptr;
        const Value* items_end = nullptr;
    };

    void reset_to_buffer() {
        begin_ = buffer_;
        cur_ = buffer_;
        limit_ = buffer_ + sizeof buffer_;
    }
    void flush() {
        string_->append(buffer_, size_t(cur_ - buffer_));
        reset_to_buffer();
    }
    // Room for `n` bytes at the cursor; for a std::string, n is at most the buffer's size.
    char* room(size_t n) {
        if (size_t(limit_ - cur_) < n) make_room(n);
        return cur_;
    }
    void make_room(size_t n);
    void put(char c) { *room(1) = c, ++cur_; }
    void put_raw(const char* data, size_t size) {
        if (string_ && size > sizeof buffer_) {
            flush();
            string_->append(data, size);
            return;
        }
        std::memcpy(room(size), data, size);
        cur_ += size;
    }
    // The text and then `after`.
    void put_text_then(QStringView text, char after);
    // Writes a scalar, or a container's held text, followed by a comma; false for a container
    // whose items are to be written, opened with its bracket.
    bool put_item(const Value& v);
    bool put_container(const Value& v);
    // Replaces the comma after the last item with the bracket, or adds it after an empty one.
    void close(char bracket) {
        if (cur_[-1] == ',')
            cur_[-1] = bracket;
        else
            put(bracket);
    }
    Frame frame_of(const Value& container);
    // Writes the frames' items to the end.
    void run(std::vector<Frame>& stack);

    std::string* string_ = nullptr;
    QByteArray* bytes_ = nullptr;
    char* begin_ = nullptr;
    char* cur_ = nullptr;
    char* limit_ = nullptr;
    char buffer_[16384];
};

}  // namespace kelvaro
