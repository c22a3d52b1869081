#pragma once
// PendingOperationView: one entry of the store's "pending" queue, a write the replay sends once
// the service answers. A view holds the entry's map itself (a shared handle, no copy).
//
// Keys: "kind" ("create_ride", "finish_ride", "rename_ride", "delete_ride", "create_vehicle",
// "trail_report", "save_trail", ...) and "payload" (a map; its "id" is the phone's id of what it
// is about, and a vehicle's "client_id" may stand for it).

#include <QString>

#include "core/value.h"

namespace kelvaro {

class PendingOperationView {
public:
    explicit PendingOperationView(Map operation) : operation_(std::move(operation)) {}

    const Map& map() const { return operation_; }
    QString kind() const { return operation_.value(u"kind").as_text(); }
    Map payload() const { return operation_.map(u"payload"); }
    // The phone's id of the record the operation is about; "" when the payload names none.
    QString subject_id() const { return payload().value(u"id").as_text(); }
    // Whether the operation is about the phone record `local_id` (by its id or client id).
    bool is_about(const QString& local_id) const {
        const Map p = payload();
        return p.value(u"id").as_text() == local_id || p.value(u"client_id").as_text() == local_id;
    }

private:
    Map operation_;
};

}  // namespace kelvaro
