#pragma once
// Controls the screens share beyond the widget kit: a drop-down picker with a value per item,
// date and time pickers, file dialogs that fit the window,
// opening a link that service data handed over, and reading a form's number field.

#include <QComboBox>
#include <QDateTimeEdit>
#include <QList>
#include <QString>
#include <utility>

namespace kelvaro {

// (label shown, value used), in display order.
using PickerItems = QList<std::pair<QString, QString>>;

// A picker showing the item whose value is `selected` (the first when none is); its accessible
// name is `name`. The value of the chosen item is `currentData().toString()`.
QComboBox* make_picker(const PickerItems& items, const QString& selected, const QString& name);

// A date and a time picker in the locale's short form (the year always in four digits, the
// time without seconds), turned by the wheel only once focused; a date opens a calendar.
// Their accessible names are `name`. Values are wall-clock values of the rider's zone.
QDateEdit* make_date_edit(const QDate& date, const QString& name);
QTimeEdit* make_time_edit(const QTime& time, const QString& name);

// `dialog` no larger than `window` (its width and height at most the window's), centred on it.
void fit_to_window(QWidget* dialog, const QWidget* window);

// The desktop's file dialog, as a sheet of the app's active window that fits inside it; the
// chosen path, or "" when the rider cancels.
enum class FileChoice { open, save };
QString choose_file(FileChoice mode, const QString& title, const QString& start,
                    const QString& filter);

// Hands `url` to the system's opener when it is an http or https URL with a host. Anything
// else (another scheme, no host, not a URL) is refused with one warning that leaves out the
// URL's query and fragment, which may carry tokens. True when the URL was handed over.
bool open_service_link(const QString& url);

// A form field's number, in the locale's form ("1.234,5" in German) or the C form ("1234.5");
// text that is neither, or not finite, counts as 0.0.
double real_from(const QString& text);

}  // namespace kelvaro
