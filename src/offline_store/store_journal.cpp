/*
 * Encodes the store's journal as checksummed, little-endian bytes and reads it back. A journal is
 * a header naming the store file it builds on, by size, modification time and inode, followed by
 * change and seal records. The encoders only return bytes, and journal_append_offset says where a
 * batch goes. read_journal walks the records up to the first damaged one, then compares identities
 * to tell whether the changes still apply, are already in the store file, or belong to another.
 * Field order, widths and the page rule must stay the same on both sides.
 */
#include "offline_store/store_journal.h"

#include <libdeflate.h>

#include <QFile>
#include <QtEndian>
#include <cstring>

namespace kelvaro {

namespace {

constexpr char kMagic[8] = {'K', 'V', 'J', 'R', 'N', 'L', '0', '1'};
constexpr qsizetype kRecordHead = 4 + 4 + 1;  // length, CRC-32, kind
constexpr char kChange = 'c';
constexpr char kSeal = 's';
// Far beyond any one change (a ride written whole): a length above it is damage.
constexpr quint32 kLargestRecord = 1u << 30;

quint32 crc_of(const char* data, size_t size) {
    return libdeflate_crc32(0, data, size);
}

template <typename T>
void put(QByteArray& out, T v) {
    v = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Copied out rather than read through a cast pointer: bodies vary in length, so a record can start
// at an address not aligned for T.
template <typename T>
T get(const char* at) {
    T v{};
    std::memcpy(&v, at, sizeof v);
    return qFromLittleEndian(v);
}

QByteArray identity_bytes(const FileIdentity& file) {
    QByteArray out;
    put<qint64>(out, file.size);
    put<qint64>(out, file.modified_ns);
    put<quint64>(out, file.inode);
    return out;
}

// The offsets mirror the order in identity_bytes. The fourth field is not stored, so it comes back
// as 0 and same_store_file leaves it out.
FileIdentity identity_at(const char* at) {
    return FileIdentity{get<qint64>(at), get<qint64>(at + 8), get<quint64>(at + 16), 0};
}

QByteArray record(char kind, QByteArrayView body) {
    QByteArray out;
    out.reserve(kRecordHead + body.size());
    put<quint32>(out, quint32(body.size()));
    put<quint32>(out, 0);  // the CRC, once the bytes it covers are in place
    out.append(kind);
    out.append(body.data(), body.size());
    // Byte 8 is the kind, so the sum covers kind and body but not the length: 25 bytes for a
    // 24-byte seal.
    const quint32 crc = qToLittleEndian(crc_of(out.constData() + 8, size_t(1 + body.size())));
    std::memcpy(out.data() + 4, &crc, sizeof crc);
    return out;
}

// The zeros from `at` up to the next page that a batch moved to that page left behind; 0 when
// there are none (a record head is never all zeros).
qint64 gap_at(const QByteArray& bytes, qsizetype at) {
    const qsizetype page_end = qsizetype((at / kJournalPage + 1) * kJournalPage);
    if (at % kJournalPage == 0 || page_end >= bytes.size()) return 0;
    for (qsizetype i = at; i < page_end; ++i)
        if (bytes[i] != 0) return 0;
    return page_end - at;
}

}  // namespace

QString journal_path(const QString& store_path) {
    return store_path + QStringLiteral(".journal");
}

bool same_store_file(const FileIdentity& journal, const FileIdentity& file) {
    return journal.size == file.size && journal.modified_ns == file.modified_ns &&
           journal.inode == file.inode;
}

QByteArray encode_journal_header(const FileIdentity& store) {
    QByteArray out(kMagic, sizeof kMagic);
    out.append(identity_bytes(store));
    put<quint32>(out, crc_of(out.constData(), size_t(out.size())));
    return out;
}

QByteArray encode_journal_change(QByteArrayView body) {
    return record(kChange, body);
}

QByteArray encode_journal_seal(const FileIdentity& next_store) {
    return record(kSeal, identity_bytes(next_store));
}

// Keeps a batch that fits in one page from straddling two. If a page were 4096 bytes, 200 bytes at
// 4000 would move to 4096, while 96 would stay, ending exactly on the boundary. A batch larger
// than a page starts at `end`.
qint64 journal_append_offset(qint64 end, qsizetype size) {
    const qint64 next_page = (end / kJournalPage + 1) * kJournalPage;
    return end + size > next_page && size <= kJournalPage ? next_page : end;
}

JournalContents read_journal(const QString& store_path, const std::optional<FileIdentity>& file) {
    JournalContents out;
    QFile journal(journal_path(store_path));
    if (!journal.open(QIODevice::ReadOnly)) return out;
    const QByteArray bytes = journal.readAll();
    // A header cut short was never synced with a record after it: nothing was saved there.
    if (bytes.size() < kJournalHeaderBytes) return out;
    const char* at = bytes.constData();
    const qsizetype covered = kJournalHeaderBytes - 4;
    if (std::memcmp(at, kMagic, sizeof kMagic) != 0 ||
        get<quint32>(at + covered) != crc_of(at, size_t(covered))) {
        out.state = JournalContents::State::Foreign;
        return out;
    }
    const FileIdentity base = identity_at(at + sizeof kMagic);
    const FileIdentity none{};
    // Without a store file, only a journal whose header holds an all-zero identity is current.
    const bool current = file ? same_store_file(base, *file) : same_store_file(base, none);
    std::optional<FileIdentity> sealed;
    qsizetype next = kJournalHeaderBytes;
    while (bytes.size() - next >= kRecordHead) {
        if (const qint64 gap = gap_at(bytes, next)) {
            next += gap;
            continue;
        }
        const quint32 length = get<quint32>(at + next);
        // Must precede the CRC check, which reads length + 1 bytes from the body. A record cut
        // short ends the walk here, and those before it are kept.
        if (length > kLargestRecord || bytes.size() - next - kRecordHead < qsizetype(length)) break;
        const char* body = at + next + 8;
        if (get<quint32>(at + next + 4) != crc_of(body, size_t(length) + 1)) break;
        const char kind = body[0];
        if (kind == kChange) {
            out.changes.emplace_back(body + 1, qsizetype(length));
        } else if (kind == kSeal && length == 24) {
            sealed = identity_at(body + 1);
        }
        next += kRecordHead + qsizetype(length);
    }
    out.valid_end = next;
    // Tested before the seal: while the base still matches, the sealed file is not in place and
    // the changes are still needed.
    if (current) {
        out.state = JournalContents::State::Current;
    } else if (sealed && file && same_store_file(*sealed, *file)) {
        // The last seal names the file found, so that file already holds these changes and they
        // are dropped rather than applied twice.
        out.state = JournalContents::State::Included;
        out.changes.clear();
    } else {
        out.state = JournalContents::State::Foreign;
        out.changes.clear();
    }
    return out;
}

}  // namespace kelvaro
