#pragma once
// The plain JSON writer, shared by the one-thread path and the parallel one. Private to core.

#include <QByteArray>
#include <QStringView>
#include <cstring>
#include <string>
#include <vector>

#include "core/value.h"

namespace kelvaro {

// A list or map that a writer on a worker thread left for the calling thread: one not built yet
// or held as text, whose writing may build it or note what its text is. Its JSON belongs at
// `offset` in the worker's output.
struct LeftContainer {
    size_t offset = 0;
    const Value* value = nullptr;
};

// Consecutive items of a list, or entries of a map, to be written with commas between them and
// without brackets.
struct ItemRun {
    const Value* items = nullptr;
    const Map::Entry* entries = nullptr;
    size_t count = 0;
};

// Decides, for each list or map the writer opens, whether its items are written elsewhere
// (`offset` is where they belong, just after the opening bracket).
class ContainerCutter {
public:
    virtual bool cut(const Value& container, size_t offset) = 0;

protected:
    ~ContainerCutter() = default;
};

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
    void write_run(const ItemRun& run);
    void write_text(QStringView text);

    // For a writer on a worker thread: containers not built yet or held as text are left
    // untouched, noted in `left` with where they belong.
    void leave_held_containers(std::vector<LeftContainer>* left) { left_ = left; }
    // For the calling thread of a parallel write; QByteArray output only.
    void cut_containers(ContainerCutter* cutter) { cutter_ = cutter; }
    // For a QByteArray that is copied elsewhere and dropped: no squeeze at the end.
    void keep_slack() { squeeze_ = false; }

private:
    struct Frame {
        bool is_map = false;
        const Map::Entry* entry = nullptr;
        const Map::Entry* entries_end = nullptr;
        const Value* item = nullptr;
        const Value* items_end = nullptr;
    };

    size_t offset() const { return size_t(cur_ - begin_); }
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
    // Writes the frames' items to the end; the bottom frame's bracket only when `bracketed`.
    void run(std::vector<Frame>& stack, bool bracketed);

    std::string* string_ = nullptr;
    QByteArray* bytes_ = nullptr;
    std::vector<LeftContainer>* left_ = nullptr;
    ContainerCutter* cutter_ = nullptr;
    bool squeeze_ = true;
    char* begin_ = nullptr;
    char* cur_ = nullptr;
    char* limit_ = nullptr;
    char buffer_[16384];
};

// to_json with up to `threads` threads, the calling one included; `run_count` tells how many
// runs of items went to the workers (0: the calling thread wrote it all).
QByteArray write_json_on_threads(const Value& value, int threads, size_t* run_count = nullptr);

}  // namespace kelvaro
