#pragma once
// The outline of a store file, kept beside it so that a launch reads only the small part of the
// file: where each large list or map of the file lies (a ride's points, say), which file it
// describes, and a checksum of the rest. The store file itself stays plain JSON; the outline is
// only a shortcut, and any doubt about it means reading the whole file.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

#include "core/json.h"

namespace kelvaro {

// What tells one version of a file from another without reading it.
struct FileIdentity {
    qint64 size = 0;
    qint64 modified_ns = 0;
    quint64 inode = 0;
    quint64 device = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identity_of(const QString& path);
std::optional<FileIdentity> identity_of_open_file(int descriptor);

struct OutlineHole {
    qint64 offset = 0;
    qint64 size = 0;
};

struct StoreOutline {
    FileIdentity file;
    quint32 skeleton_crc = 0;        // of the file with each hole cut down to its two brackets
    std::vector<OutlineHole> holes;  // in file order, apart from each other
};

// Holes are containers of at least this size no deeper than kOutlineDepth (a ride's points).
inline constexpr qint64 kOutlineHoleBytes = 2048;
inline constexpr int kOutlineDepth = 3;

QString outline_path(const QString& store_path);

QByteArray encode_outline(const StoreOutline& outline);
// The outline, or nullopt for anything that is not one, whole and consistent.
std::optional<StoreOutline> decode_outline(QByteArrayView bytes);

// The outline of the text `chunks` make, as the writer writes it; of the file's identity only
// the size is known here, the rest is the caller's to fill in.
StoreOutline outline_of_chunks(const std::vector<JsonChunk>& chunks);

// The outline of `text` with the given holes (the caller's identity); nullopt when a hole does
// not fit the text.
std::optional<StoreOutline> outline_of_text(QByteArrayView text, std::vector<OutlineHole> holes);

struct StoreSkeleton {
    QByteArray text;  // with room for the fast reader beyond its end
    std::vector<JsonHole> holes;
};

// `text` with the outline's holes cut out, or nullopt when the outline does not fit the text.
std::optional<StoreSkeleton> cut_skeleton(QByteArrayView text, const StoreOutline& outline);

}  // namespace kelvaro
