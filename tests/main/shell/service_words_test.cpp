// The service's enumerated values in words, each kind with its own table; what a table does
// not know is shown as it came.
#include "main/shell/service_words.h"

#include <gtest/gtest.h>

namespace kelvaro {
namespace {

TEST(ServiceWords, EachKindReadsItsOwnWordsAndKeepsWhatItDoesNotKnow) {
    const struct {
        ServiceValue kind;
        const char* code;
        const char* shown;
    } rows[] = {
        {ServiceValue::notification, "FRIEND_REQUEST", "Friend request"},
        {ServiceValue::access, "OPEN_SEASONAL", "Open in season"},
        {ServiceValue::access, " CLOSED ", "Closed"},
        {ServiceValue::role, "BACKUP_ADMIN", "Backup admin"},
        {ServiceValue::event_type, "GROUP_RIDE", "Group ride"},
        // The same code, a word per kind.
        {ServiceValue::membership, "DECLINED", "Removed"},
        {ServiceValue::answer, "DECLINED", "Not going"},
        {ServiceValue::connection, "PENDING", "Pending"},
        {ServiceValue::membership, "PENDING", "Asked to join"},
        // Unknown, or of another kind: as sent.
        {ServiceValue::access, "PERMIT_ONLY", "PERMIT_ONLY"},
        {ServiceValue::difficulty, "OPEN", "OPEN"},
        {ServiceValue::role, "owner", "owner"},
        {ServiceValue::notification, "", ""},
    };
    for (const auto& row : rows) EXPECT_EQ(service_word(row.kind, row.code), row.shown) << row.code;
}

}  // namespace
}  // namespace kelvaro
