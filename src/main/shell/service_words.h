#pragma once
// What the service's enumerated values read as. Each kind of value has its table of texts, in
// the rider's language; a value a table does not know is shown as it came, so a value the
// service adds later still says something.

#include <QString>

namespace kelvaro {

enum class ServiceValue {
    role,          // a group member's "role": OWNER, ADMIN, BACKUP_ADMIN, MEMBER
    membership,    // a member's "status": JOINED, PENDING, DECLINED, NONE
    answer,        // an event answer: GOING, INTERESTED, DECLINED
    event_type,    // GROUP_RIDE, MEETUP, CLEANUP, RALLY, TRAINING, ...
    notification,  // a notification's "category": FRIEND_REQUEST, EVENT, ...
    connection,    // a friend connection's "status": PENDING, ACCEPTED
    access,        // a trail's "access_status": OPEN, OPEN_SEASONAL, CLOSED, ...
    difficulty,    // a trail's "difficulty": EASY, MODERATE, DIFFICULT, ...
    verification,  // VERIFIED, UNVERIFIED
};

// The text of `code` (compared as sent, after trimming); `code` itself when it is unknown.
QString service_word(ServiceValue kind, const QString& code);

}  // namespace kelvaro
