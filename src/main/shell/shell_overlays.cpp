/*
 * Lays two child widgets over the window: a message banner at the top, and a full-window dimmed
 * layer with a scrolling panel of buttons in its middle. Both take their geometry from the parent
 * widget in place(), which runs when their content is set. Neither follows a resize of the parent
 * by itself, so place() has to be called again after one. The banner lets touches through to what
 * lies under it, while the sheet's dimmed area keeps them.
 */
#include "main/shell/shell_overlays.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "main/kit/kit_controls.h"
#include "platform/colors.h"

namespace kelvaro {

namespace {
constexpr int kToastInset = 16;
}

ToastBanner::ToastBanner(QWidget* window) : QLabel(window) {
    setObjectName(QStringLiteral("toast"));
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    // Without this, a message that looks like markup would be rendered as rich text.
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = this->font();
    font.setPixelSize(kFontNormal - 1);
    font.setBold(true);
    setFont(font);
    hide();
}

void ToastBanner::show_message(const QString& message) {
    setText(message);
    setAccessibleName(message);
    // The text must be set before this, since place() measures it for the height.
    place();
    show();
    raise();
}

void ToastBanner::place() {
    if (!parentWidget()) return;
    const int width = std::max(0, parentWidget()->width() - 2 * kToastInset);
    // The height follows the wrapped text at this width, with 44 as the least: a window 360 wide
    // leaves 360 - 32 = 328 for the text.
    const int height = std::max(44, heightForWidth(width));
    setGeometry(kToastInset, kToastInset, width, height);
}

int ActionSheet::minimum_sheet_height(qsizetype action_count) {
    // Three actions give 150 + 144 = 294; from twelve on (726) the cap of 700 holds.
    return int(std::min<qsizetype>(700, 150 + 48 * action_count));
}

ActionSheet::ActionSheet(const WidgetKit& kit, const QString& title, const QString& body,
                         const QList<Action>& actions, QWidget* window)
    : QWidget(window), minimum_height_(minimum_sheet_height(actions.size())) {
    setObjectName(QStringLiteral("action_sheet"));
    setAccessibleName(title);
    setAttribute(Qt::WA_NoSystemBackground);

    sheet_ = new QFrame(this);
    sheet_->setObjectName(QStringLiteral("sheet"));
    auto* sheet_box = new QVBoxLayout(sheet_);
    sheet_box->setContentsMargins(18, 18, 18, 18);

    scroll_ = kit._scroll();
    sheet_box->addWidget(scroll_);
    QWidget* column = kit._page();
    // Ignoring the width hint keeps a long title or button from deciding how wide the column is.
    column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    QLabel* heading = kit._label(title, kFontLarge - 4, COLORS.text);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    heading->setWordWrap(true);
    QLabel* text = kit._label(body, kFontNormal - 1, COLORS.muted);
    text->setWordWrap(true);
    body_ = text;
    WidgetKit::add(column, heading);
    WidgetKit::add(column, text);
    for (const Action& action : actions) {
        WidgetKit::add(column, kit._button(action.first, action.second));
    }
    static_cast<QVBoxLayout*>(column->layout())->addStretch(1);
    scroll_->set_page(column);
    place();
}

void ActionSheet::place() {
    if (!parentWidget()) return;
    setGeometry(parentWidget()->rect());
    const int width = std::max(kMinimumWidth, this->width() - 2 * kSideMargin);
    // Heights are only right once the window's style sheet has given the controls (and the
    // sheet's own frame) their padding.
    sheet_->ensurePolished();
    for (QWidget* child : sheet_->findChildren<QWidget*>()) child->ensurePolished();
    // Drops the sizes the layout cached before polishing, so the measurement below uses the new
    // padding.
    scroll_->widget()->layout()->invalidate();
    const QMargins margins = sheet_->layout()->contentsMargins() + sheet_->contentsMargins();
    const int column =
        scroll_->widget()->layout()->totalHeightForWidth(width - margins.left() - margins.right());
    const int content = margins.top() + margins.bottom() + column;
    const int room = this->height() - 2 * kEndMargin;
    // In a window 800 high the room is 760: with three actions, content of 900 is held to 760 and
    // scrolls, while content of 200 is raised to 294.
    const int height = std::max(minimum_height_, std::min(content, room));
    sheet_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void ActionSheet::set_body(const QString& body) {
    // An unchanged body skips the polishing and measuring in place().
    if (body_->text() == body) return;
    body_->setText(body);
    place();
}

void ActionSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 191));
}

// The dimmed area takes every touch and does nothing with it.
void ActionSheet::mousePressEvent(QMouseEvent* event) {
    event->accept();
}
void ActionSheet::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

}  // namespace kelvaro
