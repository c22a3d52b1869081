#pragma once
// A file's bytes mapped read-only, safe against the file being cut short under the mapping.

#include <QtGlobal>
#include <memory>

namespace kelvaro {

// The first `size` bytes of the open file `fd`, mapped read-only. Should another program cut the
// file short in place while it is mapped, the pages past its new end read as zeros instead of
// ending the process with SIGBUS, and `cut_short()` says so: a reader then finds text that does
// not parse, as with any damage on the disk.
class MappedFile {
public:
    // Null when the file cannot be mapped (or too many files are mapped at once).
    static std::unique_ptr<MappedFile> map(int fd, qint64 size);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const char* data() const { return at_; }
    qint64 size() const { return size_; }
    bool cut_short() const;
    // The pages read so far are given back to the system; a later read brings them in again
    // from the file (or the system's cache of it). Lets a reader that goes through the file
    // once keep only what it reads now resident.
    void release_pages() const;

private:
    MappedFile(const char* at, qint64 size, int slot);
    const char* at_;
    qint64 size_;
    int slot_;
};

}  // namespace kelvaro
