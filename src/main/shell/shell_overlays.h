#pragma once
// The shell's two overlays: the toast banner across the top of the window, and the action sheet
// that dims the whole window and holds a titled column of actions.

#include <QLabel>
#include <QList>
#include <QWidget>
#include <utility>

#include "main/kit/widget_kit.h"

namespace kelvaro {

class KitScrollArea;

class ToastBanner : public QLabel {
    Q_OBJECT
public:
    explicit ToastBanner(QWidget* window);
    void show_message(const QString& message);
    // Spans the top of the window, inset from its left, right and top edges.
    void place();
};

class ActionSheet : public QWidget {
    Q_OBJECT
public:
    using Action = std::pair<QString, WidgetKit::Operation>;

    ActionSheet(const WidgetKit& kit, const QString& title, const QString& body,
                const QList<Action>& actions, QWidget* window);

    // min(700, 150 + 48 x actions): the least height of the sheet panel.
    static int minimum_sheet_height(qsizetype action_count);
    static constexpr int kMinimumWidth = 340;
    static constexpr int kSideMargin = 14;
    static constexpr int kEndMargin = 20;

    QFrame* sheet() const { return sheet_; }
    // A body that changes while the sheet is open (a live position); the sheet grows to fit.
    void set_body(const QString& body);
    // Fills the window and centres the sheet in it.
    void place();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QFrame* sheet_;
    KitScrollArea* scroll_;
    QLabel* body_;
    int minimum_height_;
};

}  // namespace kelvaro
