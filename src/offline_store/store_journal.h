#pragma once
// The store's journal, `kelvaro_offline.json.journal`: the changes made to the document since the
// store file was last written whole, one small record each, appended and synced one by one. A
// launch reads the store file and then applies the journal's records over it.
//
// Layout: a header naming the store file the records apply to (its size, modification time and
// inode), then records, each its length, its CRC-32 and its bytes. A record that is cut short or
// fails its CRC ends the journal (a write a crash interrupted, never reported as saved). A seal
// record names the store file that a compaction is about to put in place: should the journal
// survive the rename, the launch knows its changes are in the new file already. A batch of
// records that fits in a page but would cross into the next starts at the next page instead
// (the gap left as zeros, which the reader passes over): each sync then writes one page.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

#include "offline_store/store_outline.h"

namespace kelvaro {

QString journal_path(const QString& store_path);

// Whether the journal of `journal` applies to the store file `file`: size, modification time and
// inode agree (the device number may change from one boot to the next).
bool same_store_file(const FileIdentity& journal, const FileIdentity& file);

inline constexpr qsizetype kJournalHeaderBytes = 8 + 3 * 8 + 4;
inline constexpr qint64 kJournalPage = 4096;

// Where a batch of `size` bytes of records goes in a journal that ends at `end`.
qint64 journal_append_offset(qint64 end, qsizetype size);

QByteArray encode_journal_header(const FileIdentity& store);
// A change record around `body` (the change as JSON).
QByteArray encode_journal_change(QByteArrayView body);
QByteArray encode_journal_seal(const FileIdentity& next_store);

struct JournalContents {
    enum class State {
        Missing,   // no journal, or nothing whole in it: nothing to apply
        Current,   // it belongs to the store file: apply `changes`
        Included,  // sealed for the store file now in place: its changes are in it
        Foreign,   // another store file's, or not a journal at all
    };
    State state = State::Missing;
    std::vector<QByteArray> changes;  // bodies of the whole change records, in order
    qint64 valid_end = 0;             // where the last whole record ends
};

// Reads the journal beside `store_path` against the store file as it was read (`file`, nullopt
// when there is none).
JournalContents read_journal(const QString& store_path, const std::optional<FileIdentity>& file);

}  // namespace kelvaro
