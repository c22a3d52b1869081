#pragma once
// How a stand-in service is set up: its port, its data file, the accounts it starts with and
// the limits it keeps.

#include <QList>
#include <QString>

#include "server/http_server.h"

namespace kelvaro {
class Clock;
class RandomSource;
}  // namespace kelvaro

namespace kelvaro::dev {

struct Account {
    QString username;
    QString password;
};

struct DevServiceOptions {
    quint16 port = 8765;  // 0: a free port
    bool local_tiles = false;
    QString data_file;  // the SQLite database; empty: state lives in memory only
    QList<Account> accounts;
    qint64 access_seconds = 15 * 60;
    qint64 refresh_seconds = 30 * 24 * 3600;
    int password_iterations = 20000;
    HttpLimits limits;
    // Each start-up account gets two neighbouring riders the first time: one friend and one
    // pending friend request, so a development account has connections to look at.
    bool seed_neighbours = false;
    Clock* clock = nullptr;          // default system_clock()
    RandomSource* random = nullptr;  // default system_random()
};

}  // namespace kelvaro::dev
