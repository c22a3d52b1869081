/*
 * Brings the data file into a state the service can run on. A file that is not SQLite is first
 * read as a JSON state file and imported through a staging database; what is then at the path is
 * opened and migrated. If that fails on an existing file, the file is moved aside and a new
 * database is started in its place.
 */
#include "store/data_file.h"

#include <QFile>
#include <cstdio>

#include "core/json.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/log.h"
#include "store/legacy_state.h"
#include "store/schema.h"

namespace kelvaro::dev {

namespace {

bool is_sqlite_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // The length 16 is given because the header ends in a zero byte that belongs to the
    // comparison.
    const QByteArray magic = file.read(16);
    // SQLite takes an empty file for an empty database.
    return magic.isEmpty() || magic == QByteArrayView("SQLite format 3\0", 16);
}

void remove_database_files(const QString& path) {
    // The empty suffix is the database itself. Its side files go too, so nothing of an interrupted
    // import lies beside the new staging file.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + suffix);
}

void move_aside(const QString& path, Clock& clock, const QString& why) {
    const QString aside =
        path + QStringLiteral(".unreadable-") + QString::number(clock.unix_time_ms());
    QFile::rename(path, aside);
    // The log can hold commits that have not reached the main file, so it moves along under the
    // matching name and the set can still be opened together.
    for (const char* suffix : {"-wal", "-shm"}) QFile::rename(path + suffix, aside + suffix);
    log_warning(QStringLiteral("Data file unreadable (") + why +
                QStringLiteral("); moved aside to ") + aside);
}

// The JSON state file of earlier versions becomes the database once: the import is built beside
// it and renamed over it only when complete, so an interrupted start simply imports again.
bool import_legacy_file(const QString& path, Clock& clock, const QByteArray& bytes,
                        QString* error) {
    const auto state = parse_json(bytes);
    if (!state || !state->is_map()) {
        move_aside(path, clock, QStringLiteral("neither a database nor a JSON state file"));
        // Not a failure: the caller goes on to open the path, which the move has left free for an
        // empty database.
        return true;
    }
    const QString staging = path + QStringLiteral(".importing");
    remove_database_files(staging);
    {
        // The inner scope closes this database before the rename below. Closing the last
        // connection folds the log into the main file, which is the only one renamed.
        Database target;
        if (!target.open(staging) || !target.migrate(service_schema())) {
            *error = QStringLiteral("Cannot import the state file: ") + target.error_text();
            return false;
        }
        target.begin();
        // One transaction holds the whole import: a failed statement makes commit() return false,
        // and the staging file never replaces the original.
        const int skipped = import_legacy_state(target, state->to_map());
        if (!target.commit()) {
            *error = QStringLiteral("Cannot import the state file: ") + target.error_text();
            return false;
        }
        if (skipped > 0) {
            log_warning(QString::number(skipped) +
                        QStringLiteral(" damaged entries of the state file were left out"));
        }
    }
    const QString kept = path + QStringLiteral(".before-sqlite");
    // The copy must exist before the rename destroys the original. A copy already there is left as
    // it is.
    if (!file_exists(kept) && !write_file_atomically(kept, bytes)) {
        *error = QStringLiteral("Cannot keep a copy of the state file at ") + kept;
        return false;
    }
    // std::rename replaces an existing target on POSIX, where QFile::rename would refuse.
    if (std::rename(QFile::encodeName(staging).constData(), QFile::encodeName(path).constData()) !=
        0) {
        *error = QStringLiteral("Cannot put the imported database in place at ") + path;
        return false;
    }
    log_info(QStringLiteral("State file imported into the database; the old file is kept at ") +
             kept);
    return true;
}

}  // namespace

bool open_service_database(Database& db, const QString& path, Clock& clock, QString* error) {
    const std::vector<SchemaArea> schema = service_schema();
    if (!path.isEmpty() && file_exists(path) && !is_sqlite_file(path)) {
        const auto bytes = read_whole_file(path);
        if (!bytes) {
            *error = QStringLiteral("Cannot read ") + path;
            return false;
        }
        if (!import_legacy_file(path, clock, *bytes, error)) return false;
    }
    if (db.open(path) && db.migrate(schema)) return true;
    // With no file on disk there is nothing to move aside, so the first error is final.
    if (path.isEmpty() || !file_exists(path)) {
        *error = QStringLiteral("Cannot open the database: ") + db.error_text();
        return false;
    }
    // Never overwrite what could not be read: someone may want those accounts back.
    db.close();
    // The connection had to be closed before its file is renamed; close() leaves the error text in
    // place for the log message.
    move_aside(path, clock, db.error_text());
    if (db.open(path) && db.migrate(schema)) return true;
    *error = QStringLiteral("Cannot open the database: ") + db.error_text();
    return false;
}

}  // namespace kelvaro::dev
