#pragma once
// Forms as riders know them from every other app: Enter moves to the next field and submits
// from the last, a drop-down or date turns under the wheel only once it has focus (so a wheel
// scrolling the form never changes a value on the way), number fields refuse what is not a
// number as it is typed and say why, and a field at fault is outlined in red with the reason
// in a line under it.

#include <QList>
#include <QString>
#include <functional>

#include "core/value.h"

class QLineEdit;
class QWidget;

namespace kelvaro {

// Enter (or the keypad's Enter) in `fields[i]` focuses `fields[i + 1]`; in the last one it
// calls `submit`. Fields are line edits, drop-downs, date and time edits or check boxes; a
// drop-down whose list is open keeps Enter for choosing. Each field is reached by Tab too.
void chain_form(const QList<QWidget*>& fields, std::function<void()> submit);

// The wheel reaches `control` only while it has keyboard focus; otherwise the event goes on
// to the page, which scrolls. Clicking gives the control focus.
void wheel_only_with_focus(QWidget* control);

// A field for a figure from `min` to `max`, typed in the locale's number form (decimal comma
// in German, with or without group separators) or the C form; a minus sign only when `min` is
// below 0. A key that would make it no such figure is refused and a line under the field
// says what is expected.
void number_field(QLineEdit* field, double min, double max);

// What `number_field` says under a refused key, with an example in the locale's form.
QString number_hint();

// `field` under a small caption that stays when the field holds a value (a placeholder goes),
// so a figure such as a "0" is never shown without saying what it is.
QWidget* captioned(const QString& caption, QWidget* field);

// Outlines `field` in red and shows `reason` in a line right under it, replacing an earlier
// reason; the mark goes when the rider edits the field. The field must sit in a box layout.
void mark_fault(QWidget* field, const QString& reason);
// Marks the fields of `form` that a service's answer names: each key of `reasons` whose value
// is a list of texts ({"capacity": ["Ensure this value is at least 1."]}) marks the field of
// that object name with its first text. How many were marked.
int mark_named_faults(QWidget* form, const Map& reasons);
// Takes every mark off the fields inside `form`.
void clear_faults(QWidget* form);
// The reason shown under `field`; empty when it is not marked.
QString fault_of(const QWidget* field);

}  // namespace kelvaro
