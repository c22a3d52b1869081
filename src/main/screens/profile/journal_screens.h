#pragma once
// JournalScreens: the Trail Journal, the service's editorial guides: the list of posts and the
// article screen.

#include <QCoreApplication>

#include "main/shell/catalogue_rows.h"
#include "main/shell/screen_group.h"

namespace kelvaro {

class JournalScreens : public ScreenGroup {
    Q_DECLARE_TR_FUNCTIONS(JournalScreens)

public:
    explicit JournalScreens(const ScreenContext& context);

    void journal_();
    void journal_detail_();

    // The list loads once at start-up; an empty list seen later tries again, at most this
    // often, so a rider who reconnects and comes back finds the guides.
    static constexpr qint64 kRetryAfterMs = 30000;

private:
    void retry_load();

    CatalogueRows rows_;
    bool loading_ = false;
    qint64 last_retry_ms_ = -kRetryAfterMs;
};

}  // namespace kelvaro
