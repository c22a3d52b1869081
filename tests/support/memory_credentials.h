#pragma once
// A credential store that keeps the session tokens in memory, for tests that must not reach the
// desktop's keychain.

#include <QHash>
#include <QString>

#include "app_state/app_state.h"

namespace kelvaro::testing {

class MemoryCredentials final : public CredentialStore {
public:
    QString read(const QString& key) override { return values.value(key); }
    void write(const QString& key, const QString& value) override { values.insert(key, value); }
    QHash<QString, QString> values;
};

}  // namespace kelvaro::testing
