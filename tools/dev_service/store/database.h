#pragma once
// The stand-in service's state: one SQLite database through Qt SQL, in WAL mode, changed only
// inside the one transaction each request runs in. Checkpoints (and the disk syncs they need)
// run on a thread of their own with a connection of its own.
//
// The schema grows by areas (accounts, rides, vehicles, ...). Each area owns its tables and an
// ordered list of migrations numbered from 1; the database remembers per area how far it got,
// so areas added side by side never compete for a version number. A migration runs once, inside
// a transaction with its record, and is never edited after it has shipped: change a table by
// appending a migration.
//
// Every value reaches SQL as a bound parameter; statement text is always a constant, and each is
// prepared once per connection.

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/value.h"

namespace kelvaro::dev {

struct Migration {
    int version;             // 1, 2, ... within its area
    QStringList statements;  // run in order, in one transaction
};

struct SchemaArea {
    QString name;
    std::vector<Migration> migrations;
};

// A row by column name.
class Row {
public:
    explicit Row(const QSqlQuery& query);
    QVariant operator[](const QString& column) const;
    QString text(const QString& column) const { return (*this)[column].toString(); }
    qint64 integer(const QString& column) const { return (*this)[column].toLongLong(); }
    double real(const QString& column) const { return (*this)[column].toDouble(); }
    // The column as a record value: null, whole number, real or text, as stored.
    Value value(const QString& column) const;

private:
    QStringList names_;
    QVariantList values_;
};

class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // An empty path keeps everything in memory for the run. Opening again closes first.
    bool open(const QString& path);
    void close();
    // Brings every area up to its last migration.
    bool migrate(std::span<const SchemaArea> areas);
    QString error_text() const { return error_; }

    bool begin();
    // False when a statement failed since `begin` (then nothing is kept: it is rolled back) or
    // the commit failed.
    bool commit();
    bool failed() const { return failed_; }

    // The first row, or nullopt when there is none.
    std::optional<Row> one(const QString& sql, const QVariantList& values = {});
    std::vector<Row> all(const QString& sql, const QVariantList& values = {});
    // Rows changed by one statement; -1 when it failed.
    int change(const QString& sql, const QVariantList& values = {});
    // One statement prepared once and run for each set of values; rows changed in all.
    int change_each(const QString& sql, const std::vector<QVariantList>& rows);

private:
    class Checkpointer;

    // The statement prepared once per connection, or nullptr (and the transaction failed).
    QSqlQuery* prepared(const QString& sql);
    // Runs it with positional values ("?"); false (logged, transaction failed) on error.
    bool exec(QSqlQuery& query, const QVariantList& values);

    QString connection_;
    QSqlDatabase db_;
    QHash<QString, QSqlQuery> statements_;
    std::unique_ptr<Checkpointer> checkpointer_;
    QString error_;
    bool failed_ = false;
};

// Null for a null value, the number or text otherwise; lists and maps as their JSON text.
QVariant to_sql(const Value& value);

}  // namespace kelvaro::dev
