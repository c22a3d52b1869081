#pragma once
// The first answer to each creation an account sent under a "client_id": a phone that sends the
// same creation again (its answer was lost, the app was killed before it learnt it) gets that
// answer once more, and nothing is made twice, whatever kind of thing it creates.

#include <QString>
#include <optional>

#include "server/http_server.h"
#include "server/service_wire.h"
#include "store/database.h"

namespace kelvaro::dev {

SchemaArea repeats_schema();

class Repeats {
public:
    explicit Repeats(Database& db) : db_(db) {}

    // What names a creation: a signed-in POST whose body is a map with a "client_id".
    struct Key {
        QString user_id;
        QString target;  // method and path, as sent
        QString client_id;
    };
    static std::optional<Key> key_of(const Call& call);

    std::optional<HttpResponse> first_answer(const Key& key);
    // Keeps a successful answer; a failure may be tried again.
    void remember(const Key& key, const HttpResponse& answer);

private:
    Database& db_;
};

}  // namespace kelvaro::dev
