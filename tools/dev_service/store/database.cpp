/*
 * Wraps one SQLite connection with cached prepared statements, transactions and numbered
 * migrations. Work runs between begin() and commit(): the first failure sets failed_, after which
 * prepared() hands out nothing and the later calls do no work, and commit() rolls back and returns
 * false. Callers can thus run a series of statements and check only the commit. Results are copied
 * into Row objects, so they outlast the statement, and a file database has a second connection on
 * its own thread that checkpoints the log.
 */
#include "store/database.h"

#include <QAtomicInteger>
#include <QMetaType>
#include <QSqlError>
#include <QSqlRecord>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/json.h"
#include "platform/log.h"

namespace kelvaro::dev {

// The query must stand on a row. Names and values are filled in step, so one index serves both
// lists.
Row::Row(const QSqlQuery& query) {
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i) {
        names_.append(record.fieldName(i));
        values_.append(query.value(i));
    }
}

QVariant Row::operator[](const QString& column) const {
    const qsizetype i = names_.indexOf(column);
    // An unknown column reads like a null one, so a misspelt name gives no error.
    return i < 0 ? QVariant() : values_.at(i);
}

Value Row::value(const QString& column) const {
    const QVariant v = (*this)[column];
    if (v.isNull()) return Value();
    switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::ULongLong:
        case QMetaType::UInt:
            return Value(v.toLongLong());
        case QMetaType::Double:
            return Value(v.toDouble());
        default:
            return Value(v.toString());
    }
}

QVariant to_sql(const Value& value) {
    if (value.is_null()) return QVariant();
    // SQLite has no boolean type, so true is stored as 1 and Row::value() gives it back as an
    // integer, not a boolean.
    if (value.is_bool()) return QVariant(value.to_bool() ? 1 : 0);
    // Tested before is_number() so that an integer never passes through a double, which is exact
    // only up to 2^53.
    if (value.is_int()) return QVariant(qlonglong(value.to_int()));
    if (value.is_number()) return QVariant(value.to_real());
    if (value.is_text()) return QVariant(value.to_text());
    // Lists and maps are stored as JSON text and come back from Row::value() as text; the reader
    // has to parse them.
    return QVariant(QString::fromUtf8(to_json(value)));
}

namespace {

// Qt binds a null text as SQL null; a text is a text, even an empty one. Only a QVariant
// without a value stands for null.
QVariant bindable(const QVariant& value) {
    if (value.typeId() == QMetaType::QString && value.toString().isNull())
        return QVariant(QStringLiteral(""));
    return value;
}

bool exec_plain(QSqlDatabase& db, const QString& sql, QString* error) {
    QSqlQuery query(db);
    if (query.exec(sql)) return true;
    *error = query.lastError().text();
    return false;
}

// Logs a failed statement; its error text for the caller to keep.
QString statement_error(const QSqlQuery& query) {
    const QString error = query.lastError().text();
    log_warning(QStringLiteral("Database statement failed: ") + error);
    return error;
}

}  // namespace

// Copies the log into the database file on a thread of its own, so the disk syncs a checkpoint
// needs never stall a request. Passive: it takes no lock a request would wait for.
class Database::Checkpointer {
public:
    // The lambda copies both strings, because the references may be gone while the thread still
    // runs.
    Checkpointer(const QString& path, const QString& connection)
        : thread_([this, path, connection] { run(path, connection); }) {}
    ~Checkpointer() {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex so the thread cannot miss the wake-up between testing the flag
            // and going to sleep.
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    void run(const QString& path, const QString& connection) {
        {
            // Qt allows a connection to be used only from the thread that made it, so this one is
            // opened and closed here. The scope ends its last handle before removeDatabase().
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(path);
            if (db.open()) {
                std::unique_lock lock(mutex_);
                // False after a quiet 250 ms, which runs a checkpoint; true once stopping_ is set,
                // which ends the loop.
                while (!wake_.wait_for(lock, std::chrono::milliseconds(250),
                                       [this] { return stopping_; })) {
                    // Unlocked during the disk work so the destructor can set the flag meanwhile;
                    // the next wait tests it before sleeping.
                    lock.unlock();
                    QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
                    lock.lock();
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    // Declared last, so the mutex, condition and flag exist before the thread starts to use them.
    std::thread thread_;
};

// Qt keeps connections in one process-wide table by name, so each object needs its own: the
// import's database is open while the service's object exists.
Database::Database() {
    static QAtomicInteger<int> next = 0;
    connection_ = QStringLiteral("kelvaro_dev_service_%1").arg(next.fetchAndAddRelaxed(1));
}

Database::~Database() {
    close();
}

// The order matters: the checkpoint thread ends first, then the statements and db_ let go of the
// connection, since Qt wants no user left when it is removed. Calling it again does nothing, and
// error_ stays readable.
void Database::close() {
    checkpointer_.reset();
    statements_.clear();
    if (!db_.isValid()) return;
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_);
}

bool Database::open(const QString& path) {
    close();
    failed_ = false;
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db_.setDatabaseName(path.isEmpty() ? QStringLiteral(":memory:") : path);
    if (!db_.open()) {
        error_ = db_.lastError().text();
        return false;
    }
    // WAL: a commit appends to the log instead of rewriting pages, and survives the process
    // being killed; NORMAL syncs at checkpoints, which only a power cut can get between.
    // Checkpoints run beside the requests; the connection itself steps in only when the log has
    // grown far past what they keep up with.
    for (const char* pragma :
         {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL", "PRAGMA foreign_keys = ON",
          "PRAGMA busy_timeout = 5000", "PRAGMA wal_autocheckpoint = 16384"}) {
        // Foreign keys, the sync level and the timeouts are settings of this connection, not of
        // the file, so they are set on every open. 16384 pages are 64 MiB at SQLite's default page
        // size of 4096 bytes.
        if (!exec_plain(db_, QString::fromLatin1(pragma), &error_)) return false;
    }
    // Reading the schema fails here, not in the first request, when the file is no database.
    if (!exec_plain(db_,
                    QStringLiteral("CREATE TABLE IF NOT EXISTS schema_migrations ("
                                   "area TEXT NOT NULL, version INTEGER NOT NULL, "
                                   "applied_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
                                   "PRIMARY KEY (area, version))"),
                    &error_)) {
        return false;
    }
    // An in-memory database belongs to its one connection; a second would see a different, empty
    // one.
    if (!path.isEmpty())
        checkpointer_ =
            std::make_unique<Checkpointer>(path, connection_ + QStringLiteral("_checkpoint"));
    return true;
}

bool Database::migrate(std::span<const SchemaArea> areas) {
    for (const SchemaArea& area : areas) {
        // The highest version applied, 0 for a new area. The aggregate always yields a row, so -1
        // means the read itself failed.
        const auto done = [&] {
            begin();
            const auto row = one(QStringLiteral("SELECT COALESCE(MAX(version), 0) AS version "
                                                "FROM schema_migrations WHERE area = ?"),
                                 {area.name});
            commit();
            return row ? row->integer(QStringLiteral("version")) : -1;
        }();
        if (done < 0) return false;
        for (const Migration& migration : area.migrations) {
            // With 2 applied and migrations 1, 2 and 3 listed, only 3 runs. They run in the order
            // listed; nothing sorts them here.
            if (migration.version <= done) continue;
            begin();
            for (const QString& statement : migration.statements) {
                QSqlQuery query(db_);
                // This query bypasses prepared(), so it has to respect and set failed_ itself.
                if (!failed_ && !query.exec(statement)) {
                    failed_ = true;
                    error_ = statement_error(query);
                }
            }
            // Recorded in the same transaction as the statements, so a migration and its version
            // number are kept or undone together.
            change(QStringLiteral("INSERT INTO schema_migrations (area, version) VALUES (?, ?)"),
                   {area.name, migration.version});
            if (!commit()) {
                // All three texts go into one arg() call, so a percent sign in the error text is
                // not taken for a placeholder.
                error_ = QStringLiteral("Migration %1 of %2 failed: %3")
                             .arg(QString::number(migration.version), area.name, error_);
                return false;
            }
        }
    }
    return true;
}

// Clears the failure of the previous transaction. If it fails itself, failed_ turns the statements
// that follow into no-ops, so its result may be ignored as long as commit() is checked.
// Transactions do not nest: an inner begin() fails and dooms the outer one.
bool Database::begin() {
    failed_ = false;
    if (db_.transaction()) return true;
    failed_ = true;
    error_ = db_.lastError().text();
    return false;
}

bool Database::commit() {
    // error_ still holds the first failure's text. failed_ stays set until the next begin() or
    // open(), so statements run in between do nothing.
    if (failed_) {
        db_.rollback();
        return false;
    }
    if (db_.commit()) return true;
    error_ = db_.lastError().text();
    log_warning(QStringLiteral("Database commit failed: ") + error_);
    db_.rollback();
    return false;
}

QSqlQuery* Database::prepared(const QString& sql) {
    if (failed_) return nullptr;
    // The SQL text is the key, so values belong in placeholders: written into the text, each new
    // value would add another statement to the cache.
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
        QSqlQuery query(db_);
        query.setForwardOnly(true);
        if (!query.prepare(sql)) {
            failed_ = true;
            error_ = statement_error(query);
            return nullptr;
        }
        it = statements_.insert(sql, query);
    }
    return &it.value();
}

bool Database::exec(QSqlQuery& query, const QVariantList& values) {
    // Values are bound by position, so they must match the placeholders in number and order.
    for (int i = 0; i < values.size(); ++i) query.bindValue(i, bindable(values.at(i)));
    if (query.exec()) return true;
    failed_ = true;
    error_ = statement_error(query);
    return false;
}

// Further rows are ignored. A failure and an empty result both give nullopt; commit() tells them
// apart.
std::optional<Row> Database::one(const QString& sql, const QVariantList& values) {
    QSqlQuery* query = prepared(sql);
    if (!query || !exec(*query, values)) return std::nullopt;
    std::optional<Row> row;
    if (query->next()) row.emplace(*query);
    // Resets the cached statement so it does not keep a read open; the row was copied out before.
    query->finish();
    return row;
}

std::vector<Row> Database::all(const QString& sql, const QVariantList& values) {
    std::vector<Row> rows;
    QSqlQuery* query = prepared(sql);
    if (!query || !exec(*query, values)) return rows;
    while (query->next()) rows.emplace_back(*query);
    query->finish();
    return rows;
}

// Returns 0 when nothing matched and -1 on failure, so test for less than zero.
int Database::change(const QString& sql, const QVariantList& values) {
    QSqlQuery* query = prepared(sql);
    if (!query || !exec(*query, values)) return -1;
    // Read before finish(), after which the query is no longer active and the count is lost.
    const int changed = query->numRowsAffected();
    query->finish();
    return changed;
}

int Database::change_each(const QString& sql, const std::vector<QVariantList>& rows) {
    QSqlQuery* query = prepared(sql);
    if (!query) return -1;
    int changed = 0;
    for (const QVariantList& values : rows) {
        // If the second of three rows fails, the third is not tried, and the first is undone only
        // by the surrounding transaction, so call this after begin().
        if (!exec(*query, values)) return -1;
        changed += query->numRowsAffected();
    }
    query->finish();
    return changed;
}

}  // namespace kelvaro::dev
