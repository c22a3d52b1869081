/*
 * Turns a code sent by the service into text in the rider's language. One flat table holds the
 * rows of every kind, and service_word scans it from the top for a row matching both kind and
 * code. The table keeps the untranslated source texts and the translation happens at each call, so
 * a translator installed later takes effect at the next lookup. A code without a row comes back
 * trimmed and untranslated.
 */
#include "main/shell/service_words.h"

#include <QCoreApplication>
#include <iterator>

namespace kelvaro {

namespace {

// Both pointers refer to string literals, which last as long as the program, so a row owns
// nothing.
struct Word {
    ServiceValue kind;
    const char* code;
    const char* text;
};

// The kind is part of the key because codes repeat: DECLINED reads "Removed" as a membership but
// "Not going" as an answer. QT_TRANSLATE_NOOP only marks a text for extraction; its context must
// stay "ServiceWords", the one service_word asks for, or the translation is not found.
const Word kWords[] = {
    {ServiceValue::role, "OWNER", QT_TRANSLATE_NOOP("ServiceWords", "Owner")},
    {ServiceValue::role, "ADMIN", QT_TRANSLATE_NOOP("ServiceWords", "Admin")},
    {ServiceValue::role, "BACKUP_ADMIN", QT_TRANSLATE_NOOP("ServiceWords", "Backup admin")},
    {ServiceValue::role, "MEMBER", QT_TRANSLATE_NOOP("ServiceWords", "Member")},
    {ServiceValue::membership, "JOINED", QT_TRANSLATE_NOOP("ServiceWords", "Member")},
    {ServiceValue::membership, "PENDING", QT_TRANSLATE_NOOP("ServiceWords", "Asked to join")},
    {ServiceValue::membership, "DECLINED", QT_TRANSLATE_NOOP("ServiceWords", "Removed")},
    {ServiceValue::membership, "NONE", QT_TRANSLATE_NOOP("ServiceWords", "Not a member")},
    {ServiceValue::answer, "GOING", QT_TRANSLATE_NOOP("ServiceWords", "Going")},
    {ServiceValue::answer, "INTERESTED", QT_TRANSLATE_NOOP("ServiceWords", "Interested")},
    {ServiceValue::answer, "DECLINED", QT_TRANSLATE_NOOP("ServiceWords", "Not going")},
    {ServiceValue::event_type, "GROUP_RIDE", QT_TRANSLATE_NOOP("ServiceWords", "Group ride")},
    {ServiceValue::event_type, "MEETUP", QT_TRANSLATE_NOOP("ServiceWords", "Meetup")},
    {ServiceValue::event_type, "CLEANUP", QT_TRANSLATE_NOOP("ServiceWords", "Trail cleanup")},
    {ServiceValue::event_type, "RALLY", QT_TRANSLATE_NOOP("ServiceWords", "Rally")},
    {ServiceValue::event_type, "TRAINING", QT_TRANSLATE_NOOP("ServiceWords", "Training")},
    {ServiceValue::event_type, "GUIDED_TOUR", QT_TRANSLATE_NOOP("ServiceWords", "Guided tour")},
    {ServiceValue::event_type, "OTHER", QT_TRANSLATE_NOOP("ServiceWords", "Other")},
    {ServiceValue::notification, "FRIEND_REQUEST",
     QT_TRANSLATE_NOOP("ServiceWords", "Friend request")},
    {ServiceValue::notification, "FRIEND_ACCEPTED",
     QT_TRANSLATE_NOOP("ServiceWords", "New friend")},
    {ServiceValue::notification, "EVENT", QT_TRANSLATE_NOOP("ServiceWords", "Event")},
    {ServiceValue::notification, "WELCOME", QT_TRANSLATE_NOOP("ServiceWords", "Welcome")},
    {ServiceValue::notification, "UPDATE", QT_TRANSLATE_NOOP("ServiceWords", "Update")},
    {ServiceValue::connection, "PENDING", QT_TRANSLATE_NOOP("ServiceWords", "Pending")},
    {ServiceValue::connection, "ACCEPTED", QT_TRANSLATE_NOOP("ServiceWords", "Friends")},
    {ServiceValue::access, "OPEN", QT_TRANSLATE_NOOP("ServiceWords", "Open")},
    {ServiceValue::access, "OPEN_SEASONAL", QT_TRANSLATE_NOOP("ServiceWords", "Open in season")},
    {ServiceValue::access, "CLOSED", QT_TRANSLATE_NOOP("ServiceWords", "Closed")},
    {ServiceValue::access, "RESTRICTED", QT_TRANSLATE_NOOP("ServiceWords", "Restricted")},
    {ServiceValue::access, "UNKNOWN", QT_TRANSLATE_NOOP("ServiceWords", "Unknown")},
    {ServiceValue::difficulty, "EASY", QT_TRANSLATE_NOOP("ServiceWords", "Easy")},
    {ServiceValue::difficulty, "MODERATE", QT_TRANSLATE_NOOP("ServiceWords", "Moderate")},
    {ServiceValue::difficulty, "DIFFICULT", QT_TRANSLATE_NOOP("ServiceWords", "Difficult")},
    {ServiceValue::difficulty, "EXTREME", QT_TRANSLATE_NOOP("ServiceWords", "Extreme")},
    {ServiceValue::difficulty, "UNKNOWN", QT_TRANSLATE_NOOP("ServiceWords", "Unknown")},
    {ServiceValue::verification, "VERIFIED", QT_TRANSLATE_NOOP("ServiceWords", "Verified")},
    {ServiceValue::verification, "UNVERIFIED", QT_TRANSLATE_NOOP("ServiceWords", "Unverified")},
};

}  // namespace

QString service_word(ServiceValue kind, const QString& code) {
    // Spaces around a code do not stop a match, but case does: " OWNER " reads "Owner", while
    // "owner" matches no row and is returned as it stands.
    const QString sent = code.trimmed();
    for (const Word& word : kWords) {
        if (word.kind == kind && sent == QLatin1String(word.code))
            return QCoreApplication::translate("ServiceWords", word.text);
    }
    // An empty or blank code also ends here and gives an empty string.
    return sent;
}

}  // namespace kelvaro
