/*
 * Widgets that shape text or pictures to the width a layout gives them. The cutting label measures
 * its text again at each paint, so a resize needs no extra step. The two button kinds leave
 * QPushButton's own text empty, draw through child labels in a layout, and take their size from
 * that layout. The scroll view and the picture view adapt a stock viewport and a pixmap in the
 * same spirit.
 */
#include "main/kit/kit_controls.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

namespace kelvaro {

ElideLabel::ElideLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setWordWrap(false);
    setAccessibleName(text);
    // Ignored lets a layout give any width, whatever the length of the text; the default policy
    // would favour the full text width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElideLabel::minimumSizeHint() const {
    // Width 0 allows shrinking below the text. With wrapping off, QLabel's own minimum would be as
    // wide as the whole text, and nothing would ever be cut.
    return {0, QLabel::minimumSizeHint().height()};
}

QString ElideLabel::shown_text() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

bool ElideLabel::is_elided() const {
    // elidedText() returns a fitting text unchanged, so any difference means it was cut.
    return shown_text() != text();
}

bool ElideLabel::event(QEvent* event) {
    // Hovered, a cut text shows whole; a whole one needs no tip.
    if (event->type() == QEvent::ToolTip) {
        if (!is_elided()) {
            // Clears a tip left over from when the text was cut. Ignoring the event lets Qt offer
            // it to the parent widget, which may have a tip of its own.
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

void ElideLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A tap on a cut text shows it whole, where a phone has no hover.
    if (is_elided()) QToolTip::showText(event->globalPosition().toPoint(), text(), this);
    QLabel::mouseReleaseEvent(event);
}

void ElideLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Replaces QLabel's painting altogether, so rich text or a pixmap would not be drawn. The
    // rectangle is the one shown_text() measured against.
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine,
                          palette(), isEnabled(), shown_text(), foregroundRole());
}

WrapButton::WrapButton(const QString& text, QWidget* parent)
    : QPushButton(parent), label_(new QLabel(text, this)) {
    label_->setWordWrap(true);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Plain text keeps characters such as < in a caption from being read as markup.
    label_->setTextFormat(Qt::PlainText);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(label_);
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString WrapButton::wrapped_text() const {
    return label_->text();
}

QSize WrapButton::sizeHint() const {
    // QPushButton's hint would measure its own text, which is empty here.
    return layout()->sizeHint();
}
QSize WrapButton::minimumSizeHint() const {
    return layout()->minimumSize();
}
int WrapButton::heightForWidth(int width) const {
    return layout()->totalHeightForWidth(width);
}

ElideButton::ElideButton(const QStringList& lines, QWidget* parent) : QPushButton(parent) {
    // The layout must exist before the first add_line(), which appends to it.
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    for (const QString& line : lines) add_line(line);
    setAccessibleName(lines.join(u'\n'));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ElideButton::add_line(const QString& line) {
    auto* label = new ElideLabel(line, this);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout()->addWidget(label);
    // Same order as the layout, top to bottom; set_lines() relies on the index matching the line.
    labels_ << label;
}

// Going from three lines to two deletes the last label and refills the others; from two to three
// refills both and appends one.
void ElideButton::set_lines(const QStringList& lines) {
    while (labels_.size() > lines.size()) delete labels_.takeLast();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i < labels_.size()) {
            labels_[i]->setText(lines[i]);
        } else {
            add_line(lines[i]);
            // A child added to a visible parent starts hidden.
            if (isVisible()) labels_.last()->show();
        }
    }
    setAccessibleName(lines.join(u'\n'));
    updateGeometry();
}

QStringList ElideButton::lines() const {
    QStringList texts;
    for (const ElideLabel* label : labels_) texts << label->text();
    return texts;
}

QSize ElideButton::sizeHint() const {
    return layout()->sizeHint();
}
QSize ElideButton::minimumSizeHint() const {
    return {0, layout()->minimumSize().height()};
}

KitScrollArea::KitScrollArea(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    viewport()->setAutoFillBackground(false);
}

void KitScrollArea::set_page(QWidget* page) {
    // Takes ownership of the page and deletes the previous one. It also turns background filling
    // on, so the next line must come after it.
    setWidget(page);
    page->setAutoFillBackground(false);
}

bool KitScrollArea::focusNextPrevChild(bool next) {
    // QScrollArea would scroll the newly focused child into view; the kit's views never do.
    return QWidget::focusNextPrevChild(next);
}

}  // namespace kelvaro

namespace kelvaro {

AspectImage::AspectImage(const QPixmap& pixmap, QWidget* parent)
    : QWidget(parent), pixmap_(pixmap) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize AspectImage::sizeHint() const {
    // Logical size: 400 by 200 pixels at a pixel ratio of 2 gives 200 by 100.
    return pixmap_.isNull() ? QSize(0, 0) : pixmap_.deviceIndependentSize().toSize();
}

int AspectImage::heightForWidth(int width) const {
    if (pixmap_.isNull() || pixmap_.width() == 0) return 0;
    // Multiplying first keeps the integer division useful: 1000 by 600 at width 320 gives 192,
    // while 600 / 1000 first would give 0.
    return width * pixmap_.height() / pixmap_.width();
}

void AspectImage::paintEvent(QPaintEvent*) {
    if (pixmap_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize fitted = pixmap_.size().scaled(size(), Qt::KeepAspectRatio);
    // Centres the picture in the spare room: a square one in a 300 by 200 widget is drawn 200 by
    // 200, starting at x = 50.
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                       fitted);
    painter.drawPixmap(target, pixmap_);
}

}  // namespace kelvaro
