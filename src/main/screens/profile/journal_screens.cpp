// The journal list and the article screen.
#include "main/screens/profile/journal_screens.h"

#include <QCoreApplication>
#include <QPointer>

#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/shell/screen_data.h"
#include "platform/clock.h"
#include "platform/colors.h"

namespace kelvaro {

namespace {

// Shows the list of editorial posts and the screen of one article, each built from shared data and
// handed to the shell as a finished page. journal_ draws whatever posts are held and, when there
// are none, starts retry_load, which fetches in the background while loading_ and last_retry_ms_
// hold further tries back. journal_detail_ reads data_.selected_post, which has to be set before
// the screen is shown.
QString text_or(const Map& post, QStringView key, const QString& fallback) {
    // The local keeps the text alive until it is copied out. A value of another type counts as
    // missing, but an empty text is returned as it is.
    const Value value = post.value(key);
    return value.is_text() ? *value.text_ptr() : fallback;
}

// The weight is set on a copy of the label's font, so the kit's size is kept. Wrapping lets a long
// author name or row of tags run over several lines.
QLabel* bold_label(const WidgetKit& kit, const QString& text, const QColor& colour) {
    QLabel* label = kit._label(text, kFontSmall, colour);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// The article text, wrapping, with room between its lines. The service's text is escaped: it
// is shown, never read as markup.
QLabel* article_body(const WidgetKit& kit, const QString& body) {
    QLabel* label = kit._label(QString(), kFontNormal, COLORS.text);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    // Escaping comes before the newlines are replaced; the other way round the inserted break tags
    // would be escaped too and shown as text.
    label->setText(QStringLiteral("<div style=\"line-height:150%\">") +
                   body.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) +
                   QStringLiteral("</div>"));
    // The plain body is given here so that a screen reader gets the words without the markup
    // around them.
    label->setAccessibleName(body);
    return label;
}

}  // namespace

JournalScreens::JournalScreens(const ScreenContext& context)
    : ScreenGroup(context), rows_(*this, app_, data_) {}

void JournalScreens::journal_() {
    QWidget* page = _page();
    add(page, shell_._header(QCoreApplication::translate("JournalScreens", "KELVARO EDITORIAL"),
                             QCoreApplication::translate("JournalScreens", "Trail Journal")));
    QLabel* intro = _label(
        QCoreApplication::translate(
            "JournalScreens", "Practical field guides written for responsible off-road riders."),
        kFontSmall, COLORS.muted);
    intro->setWordWrap(true);
    add(page, intro);
    if (data_.journal_posts.empty()) {
        add(page, _empty(QCoreApplication::translate("JournalScreens", "Journal unavailable"),
                         QCoreApplication::translate("JournalScreens",
                                                     "Reconnect and pull to this screen again.")));
        // The page is still shown at once with its placeholder; the load does not hold it up.
        retry_load();
    }
    for (const Value& post : data_.journal_posts) {
        if (const Map* record = post.map_ptr()) add(page, rows_._post_card(*record));
    }
    shell_.show_page(scrolling(page));
}

// The start value of minus 30000 lets the first try through even at clock 0, since 0 + 30000 is
// not below the limit. After a try at 50000 the next can start at 80000, or later if loading_ is
// still set.
void JournalScreens::retry_load() {
    const qint64 now = clock_.monotonic_ms();
    if (loading_ || now - last_retry_ms_ < kRetryAfterMs) return;
    loading_ = true;
    last_retry_ms_ = now;
    // The coroutine takes what it needs as parameters, which live in its frame; captures would die
    // with the temporary lambda. The QPointer shows after the wait whether the group still exists.
    QPointer<JournalScreens> self(this);
    // The arrival renders the list through the shell's journal event; a failure renders it
    // empty again, which the throttle keeps from asking at once.
    start_detached([](QPointer<JournalScreens> group, ApiClient& api) -> QCoro::Task<> {
        co_await api.load_journal();
        if (group) group->loading_ = false;
    }(self, api_));
}

void JournalScreens::journal_detail_() {
    // A copy, so the whole page is built from one post. Without a post no page is shown and the
    // rider is sent back.
    const Map post = data_.selected_post;
    if (post.empty()) {
        app_.go_back();
        return;
    }
    QWidget* page = _page();
    add(page, shell_._header(QCoreApplication::translate("JournalScreens", "TRAIL JOURNAL"),
                             text_or(post, u"title",
                                     QCoreApplication::translate("JournalScreens", "Article"))));
    add(page,
        bold_label(*this,
                   text_or(post, u"author_name",
                           QCoreApplication::translate("JournalScreens", "Kelvaro Editorial")),
                   COLORS.green));
    QStringList tags;
    // Tags that are not text are left out, and if none remain the row is left out as well.
    for (const Value& tag : post.list(u"tags")) {
        if (const QString* text = tag.text_ptr()) tags << *text;
    }
    if (!tags.isEmpty()) {
        add(page, bold_label(*this, tags.join(QStringLiteral(" \u2022 ")), COLORS.orange));
    }
    add(page, article_body(*this, text_or(post, u"body", QString())));
    add(page,
        _info_card(QCoreApplication::translate("JournalScreens", "Field note"),
                   QCoreApplication::translate("JournalScreens",
                                               "Always defer to posted signs, land managers, and "
                                               "emergency services. Editorial guidance is not a "
                                               "substitute for official rules.")));
    shell_.show_page(scrolling(page));
}

}  // namespace kelvaro
