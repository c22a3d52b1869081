#pragma once
// An in-memory credential store that remembers every call, for unit tests of AppState.

#include <QHash>
#include <QStringList>

#include "app_state/app_state.h"

namespace kelvaro {

class FakeCredentialStore : public CredentialStore {
public:
    QString read(const QString& key) override {
        reads.append(key);
        return entries.value(key);
    }
    void write(const QString& key, const QString& value) override {
        writes.append(key);
        if (value.isEmpty()) {
            entries.remove(key);
        } else {
            entries.insert(key, value);
        }
    }
    bool untouched() const { return reads.isEmpty() && writes.isEmpty(); }

    QHash<QString, QString> entries;
    QStringList reads;
    QStringList writes;
};

}  // namespace kelvaro
