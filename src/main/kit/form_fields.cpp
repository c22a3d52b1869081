/*
 * Gives form fields their shared behaviour: Enter moving through a form, the wheel held back from
 * unfocused controls, checks on typed numbers, and fault notes below a field. The key and wheel
 * behaviour comes from event filters parented to the field, so they go when it goes. The fault
 * state is kept in dynamic properties on the field itself, which lets free functions mark, read
 * and clear it without a table. A mark stays until the field changes or clear_faults() runs over
 * the form.
 */
#include "main/kit/form_fields.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>
#include <QValidator>
#include <QWheelEvent>

#include "main/kit/measures.h"
#include "main/kit/widget_kit.h"

namespace kelvaro {

namespace {

// The first is true while a field is marked, the second holds its note label, and the third is set
// once the change signal is connected.
const char* const kFault = "fault";
const char* const kFaultNote = "fault_note";
const char* const kFaultWatched = "fault_watched";

bool is_enter(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Enter goes to the next usable field after this one, and submits the form when there is none.
class EnterKeys : public QObject {
public:
    EnterKeys(QWidget* field, QList<QPointer<QWidget>> after, std::function<void()> submit)
        : QObject(field), field_(field), after_(std::move(after)), submit_(std::move(submit)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != field_ || !is_enter(event)) return false;
        // With its list open, a combo box needs Enter to pick the entry.
        if (auto* box = qobject_cast<QComboBox*>(field_); box && box->view()->isVisible())
            return false;
        // Fields deleted, hidden or disabled since the form was chained are passed over. With A, B
        // and C and B hidden, Enter in A goes to C; with C disabled too, it submits.
        for (const QPointer<QWidget>& next : after_) {
            if (!next || !next->isVisibleTo(field_->window()) || !next->isEnabled()) continue;
            next->setFocus(Qt::TabFocusReason);
            return true;
        }
        // The form may be taken down by what it submits; nothing of this is used after.
        const std::function<void()> submit = submit_;
        if (submit) submit();
        return true;
    }

private:
    QWidget* field_;
    QList<QPointer<QWidget>> after_;
    std::function<void()> submit_;
};

// Keeps a wheel turn meant for the page from changing a value that happens to lie under the
// pointer.
class FocusedWheel : public QObject {
public:
    explicit FocusedWheel(QWidget* control) : QObject(control), control_(control) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != control_ || event->type() != QEvent::Wheel || control_->hasFocus())
            return false;
        // The page under it scrolls instead.
        const auto* wheel = static_cast<const QWheelEvent*>(event);
        // Only the nearest enclosing scroll area gets the event, with its position converted to
        // that viewport's coordinates.
        for (QWidget* up = control_->parentWidget(); up; up = up->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(up);
            if (!area) continue;
            QWidget* viewport = area->viewport();
            QWheelEvent moved(viewport->mapFromGlobal(wheel->globalPosition()),
                              wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                              wheel->buttons(), wheel->modifiers(), wheel->phase(),
                              wheel->inverted(), wheel->source(), wheel->pointingDevice());
            QCoreApplication::sendEvent(viewport, &moved);
            break;
        }
        // The event is consumed even when no scroll area was found, so an unfocused control never
        // sees it.
        return true;
    }

private:
    QWidget* control_;
};

// Digits and the separators of the locale's form or of the C form; anything else is no part
// of a figure.
bool figure_characters(QString text, const QLocale& locale, bool signed_figure) {
    // Only one leading sign is dropped, so a second minus fails the loop below.
    if (signed_figure && (text.startsWith(u'-') || text.startsWith(locale.negativeSign())))
        text.remove(0, 1);
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    for (const QChar c : text) {
        // Point and comma pass in every locale; whether they form a number is decided by
        // read_number().
        if (c.isDigit() || c == u'.' || c == u',' || c.isSpace()) continue;
        if (decimal.contains(c) || group.contains(c)) continue;
        return false;
    }
    return true;
}

// Invalid makes the line edit refuse the keystroke, while Intermediate lets unfinished text stand.
// With a maximum of 100, a further 0 typed after 100 is refused. A minus is accepted only when the
// minimum is below zero.
class FigureValidator : public QValidator {
public:
    FigureValidator(double min, double max, QObject* parent)
        : QValidator(parent), min_(min), max_(max) {}

    State validate(QString& input, int&) const override {
        const Measures measures = Measures::current();
        if (!figure_characters(input.trimmed(), measures.locale(), min_ < 0.0)) return Invalid;
        const std::optional<double> value = measures.read_number(input);
        if (!value) return Intermediate;  // "", "-" or "1,2,": on the way to a figure
        if (*value > max_ || *value < min_) return Invalid;
        return Acceptable;
    }

private:
    double min_, max_;
};

// Null when the field has no note. The property is a plain pointer, so whoever deletes the note
// must empty it as well.
QLabel* note_of(const QWidget* field) {
    return qobject_cast<QLabel*>(field->property(kFaultNote).value<QObject*>());
}

// Style sheet rules that depend on a property are not evaluated again when it changes, so the
// field has to be polished anew.
void repolish(QWidget* field) {
    field->style()->unpolish(field);
    field->style()->polish(field);
    field->update();
}

void clear_fault(QWidget* field) {
    // Unmarked widgets leave here, which lets clear_faults() pass in every child of a form.
    if (!field->property(kFault).toBool()) return;
    field->setProperty(kFault, false);
    field->setAccessibleDescription(QString());
    repolish(field);
    // The label goes at the next pass of the event loop, but the property is emptied at once, so a
    // new fault before then gets a label of its own.
    if (QLabel* note = note_of(field)) note->deleteLater();
    field->setProperty(kFaultNote, QVariant());
}

// The mark goes at the rider's first change of the field.
void watch_for_change(QWidget* field) {
    // The flag is never reset: one connection serves all later faults of the field, and marking it
    // repeatedly adds no more.
    if (field->property(kFaultWatched).toBool()) return;
    field->setProperty(kFaultWatched, true);
    const auto clear = [field] { clear_fault(field); };
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        // Only the rider's edits emit this, so text set from code leaves the mark in place.
        QObject::connect(line, &QLineEdit::textEdited, field, clear);
    } else if (auto* box = qobject_cast<QComboBox*>(field)) {
        QObject::connect(box, &QComboBox::currentIndexChanged, field, clear);
    } else if (auto* edit = qobject_cast<QDateTimeEdit*>(field)) {
        QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, field, clear);
    } else if (auto* check = qobject_cast<QCheckBox*>(field)) {
        QObject::connect(check, &QCheckBox::toggled, field, clear);
    }
}

// The widget that sits in a vertical box: the field, or the row it is part of.
QWidget* anchor_in_column(QWidget* field, QBoxLayout** column) {
    // Climbs until a widget lies directly in a vertical box. A field inside a horizontal row
    // yields the row's widget, so the note goes below the whole row and not between its parts. The
    // column is set only on success.
    QWidget* anchor = field;
    while (QWidget* parent = anchor->parentWidget()) {
        auto* box = qobject_cast<QBoxLayout*>(parent->layout());
        if (box && box->indexOf(anchor) >= 0 &&
            (box->direction() == QBoxLayout::TopToBottom ||
             box->direction() == QBoxLayout::BottomToTop)) {
            *column = box;
            return anchor;
        }
        anchor = parent;
    }
    return nullptr;
}

}  // namespace

// The list order is the order Enter follows. Of three fields, the first gets the other two as
// successors and the last gets none, so Enter there submits.
void chain_form(const QList<QWidget*>& fields, std::function<void()> submit) {
    for (qsizetype i = 0; i < fields.size(); ++i) {
        QList<QPointer<QWidget>> after;
        for (qsizetype j = i + 1; j < fields.size(); ++j) after << fields[j];
        QWidget* field = fields[i];
        // A form's fields are reached by Tab as well as by a tap, and Enter must reach the
        // filter of each.
        if (!(field->focusPolicy() & Qt::TabFocus)) field->setFocusPolicy(Qt::StrongFocus);
        field->installEventFilter(new EnterKeys(field, after, submit));
    }
}

void wheel_only_with_focus(QWidget* control) {
    // Strong focus leaves out focus by wheel; otherwise turning the wheel would focus the control
    // first and then pass the filter.
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(new FocusedWheel(control));
}

// The box comes back without a parent, for the caller to place. As its layout is vertical, a fault
// note lands inside it, right below the field.
QWidget* captioned(const QString& caption, QWidget* field) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new QLabel(caption);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("tone", QStringLiteral("muted"));
    QFont font = label->font();
    font.setPixelSize(kFontSmall);
    font.setBold(true);
    label->setFont(font);
    label->setBuddy(field);
    column->addWidget(label);
    column->addWidget(field);
    return box;
}

QString number_hint() {
    // Written with the locale's own separators, for instance 1,234.5 or 1.234,5.
    const QString example = Measures::current().locale().toString(1234.5, 'f', 1);
    return QCoreApplication::translate("FormFields", "Numbers only, like %1").arg(example);
}

void number_field(QLineEdit* field, double min, double max) {
    field->setValidator(new FigureValidator(min, max, field));
    QObject::connect(field, &QLineEdit::inputRejected, field,
                     [field] { mark_fault(field, number_hint()); });
}

void mark_fault(QWidget* field, const QString& reason) {
    QLabel* note = note_of(field);
    // A field already marked keeps its label and only the text changes, so notes do not pile up.
    if (!note) {
        QBoxLayout* column = nullptr;
        QWidget* anchor = anchor_in_column(field, &column);
        // Without a vertical box around the field there is no place for a note, and the field
        // stays unmarked.
        if (!anchor) return;
        note = new QLabel;
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setProperty("tone", QStringLiteral("red"));
        QFont font = note->font();
        font.setPixelSize(kFontSmall);
        note->setFont(font);
        column->insertWidget(column->indexOf(anchor) + 1, note);
        field->setProperty(kFaultNote, QVariant::fromValue(static_cast<QObject*>(note)));
    }
    note->setText(reason);
    note->setAccessibleName(reason);
    note->show();
    // A screen reader on the field hears the reason too, not only one that walks to the line.
    field->setAccessibleDescription(reason);
    field->setProperty(kFault, true);
    repolish(field);
    watch_for_change(field);
}

// Keys are the object names of the fields, and each value is a list whose first text is shown.
// Entries with no matching field, an empty list or a first item that is not text are skipped and
// not counted.
int mark_named_faults(QWidget* form, const Map& reasons) {
    int marked = 0;
    for (const auto& [key, value] : reasons) {
        auto* field = form->findChild<QWidget*>(key);
        const List* texts = value.list_ptr();
        if (!field || !texts || texts->empty() || !texts->at(0).is_text()) continue;
        mark_fault(field, texts->at(0).as_text());
        ++marked;
    }
    return marked;
}

void clear_faults(QWidget* form) {
    // The child list is taken beforehand and includes the note labels, which stay valid through
    // the loop because they are deleted later.
    for (QWidget* field : form->findChildren<QWidget*>()) clear_fault(field);
}

QString fault_of(const QWidget* field) {
    if (!field->property(kFault).toBool()) return {};
    const QLabel* note = note_of(field);
    return note ? note->text() : QString();
}

}  // namespace kelvaro
