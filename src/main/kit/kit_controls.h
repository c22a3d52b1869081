#pragma once
// The few controls the widget kit needs beyond stock Qt widgets.

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace kelvaro {

// A one-line label that cuts its text with an ellipsis when it is wider than the label.
// The full text stays in text() and in the accessible name, and a tap or a hover on a cut
// text shows it whole.
class ElideLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElideLabel(const QString& text, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;
    // The text as it is drawn now.
    QString shown_text() const;
    bool is_elided() const;

protected:
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// A flat push button whose text wraps; QPushButton itself never wraps. The text is drawn by an
// inner label that lets the mouse through, so presses land on the button.
class WrapButton : public QPushButton {
    Q_OBJECT
public:
    explicit WrapButton(const QString& text, QWidget* parent = nullptr);
    QString wrapped_text() const;
    QLabel* text_label() const { return label_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    QLabel* label_;
};

// A flat push button of a few lines, each cut with an ellipsis when it is wider than the
// button. The lines are drawn by inner labels that let the mouse through; the whole text is
// the accessible name.
class ElideButton : public QPushButton {
    Q_OBJECT
public:
    explicit ElideButton(const QStringList& lines, QWidget* parent = nullptr);
    QStringList lines() const;
    // Shows `lines` instead, in the labels it has where their number is the same.
    void set_lines(const QStringList& lines);
    QList<ElideLabel*> line_labels() const { return labels_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void add_line(const QString& line);

    QList<ElideLabel*> labels_;
};

// The kit's scroll view: vertical only, no visible bar, and it never jumps to follow keyboard
// focus. Dragging to scroll is done by ScrollGestures, which looks for this class.
class KitScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit KitScrollArea(QWidget* parent = nullptr);
    // setWidget(), keeping the page see-through (QScrollArea makes it fill its background).
    void set_page(QWidget* page);

protected:
    bool focusNextPrevChild(bool next) override;
};

}  // namespace kelvaro

namespace kelvaro {

// An image view that fills its width and keeps the image's aspect ratio.
class AspectImage : public QWidget {
    Q_OBJECT
public:
    explicit AspectImage(const QPixmap& pixmap, QWidget* parent = nullptr);
    bool has_image() const { return !pixmap_.isNull(); }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap pixmap_;
};

}  // namespace kelvaro
