/*
 * Builds form controls and dialogs and handles a few values that pass between the screens and the
 * system. The picker builders return widgets without a parent, which belong to the caller until a
 * layout or parent takes them. choose_file() runs its dialog modally and sizes it with
 * fit_to_window(). open_service_link() checks a URL before the desktop sees it, and real_from()
 * leaves number parsing to Measures.
 */
#include "main/kit/screen_controls.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QUrl>
#include <cmath>

#include "main/kit/form_fields.h"
#include "main/kit/measures.h"
#include "platform/log.h"

namespace kelvaro {

QComboBox* make_picker(const PickerItems& items, const QString& selected, const QString& name) {
    auto* picker = new QComboBox;
    picker->setAccessibleName(name);
    wheel_only_with_focus(picker);
    picker->setMinimumHeight(46);
    int chosen = 0;
    for (const auto& [label, value] : items) {
        // count() before the insertion is the index this item is about to get. If several items
        // share the selected value, the last of them is chosen.
        if (value == selected) chosen = picker->count();
        picker->addItem(label, value);
    }
    picker->setCurrentIndex(chosen);
    return picker;
}

namespace {

void style_picker(QDateTimeEdit* edit, const QString& name) {
    edit->setAccessibleName(name);
    // The text inside is read out on its own; it says the same.
    if (auto* inner = edit->findChild<QLineEdit*>()) inner->setAccessibleName(name);
    edit->setMinimumHeight(46);
    wheel_only_with_focus(edit);
}

}  // namespace

QDateEdit* make_date_edit(const QDate& date, const QString& name) {
    auto* edit = new QDateEdit(date);
    // A format that already has "yyyy" is left alone, since replacing "yy" inside it would double
    // the year. "M/d/yy" becomes "M/d/yyyy".
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // "M/d/yy" would leave the century to a guess.
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    edit->setDisplayFormat(format);
    edit->setCalendarPopup(true);
    style_picker(edit, name);
    return edit;
}

QTimeEdit* make_time_edit(const QTime& time, const QString& name) {
    auto* edit = new QTimeEdit(time);
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    format.remove(QStringLiteral(":ss"));
    edit->setDisplayFormat(format);
    style_picker(edit, name);
    return edit;
}

// Without a window the dialog keeps its own size and place.
void fit_to_window(QWidget* dialog, const QWidget* window) {
    if (!window) return;
    const QSize room = window->size();
    const QSize wanted = dialog->size().isEmpty() ? dialog->sizeHint() : dialog->size();
    // The minimum has to shrink before the resize, because a widget cannot be resized below its
    // minimum. A minimum of 400 x 600 in a 360 x 640 window becomes 360 x 600.
    dialog->setMinimumSize(dialog->minimumSize().boundedTo(room));
    dialog->resize(wanted.boundedTo(room));
    const QRect frame = window->frameGeometry();
    dialog->move(frame.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
}

QString choose_file(FileChoice mode, const QString& title, const QString& start,
                    const QString& filter) {
    // Null when none of the app's windows is active; the dialog then has no parent and
    // fit_to_window() leaves it as it is.
    QWidget* window = QApplication::activeWindow();
    QFileDialog dialog(window, title, start, filter);
    // Qt's own dialog: it takes the window's size and the kit's style, where a native one may not.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode == FileChoice::save ? QFileDialog::AcceptSave
                                                  : QFileDialog::AcceptOpen);
    // Saving accepts a name that does not exist yet, opening asks for an existing file.
    dialog.setFileMode(mode == FileChoice::save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    fit_to_window(&dialog, window);
    // exec() runs its own event loop, so timers and other events are still handled while this call
    // waits.
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}

bool open_service_link(const QString& url) {
    // Strict parsing rejects malformed text where the tolerant mode would try to repair it. The
    // result is that of openUrl(), so false can also mean that the desktop did not take the link;
    // that case logs no warning here.
    const QUrl link(url.trimmed(), QUrl::StrictMode);
    const QString scheme = link.scheme().toLower();
    if (link.isValid() && (scheme == u"http" || scheme == u"https") && !link.host().isEmpty()) {
        return QDesktopServices::openUrl(link);
    }
    // What the link was, without what it may carry: scheme and host when it has them.
    const QString shown = link.isValid() ? link.toString(QUrl::RemoveQuery | QUrl::RemoveFragment |
                                                         QUrl::RemoveUserInfo | QUrl::RemovePath)
                                         : QStringLiteral("(not a URL)");
    // Dropping the path matters for schemes that keep their content there: of a "mailto:" link
    // only the scheme is logged. Text that does not parse is not quoted at all.
    log_warning(QStringLiteral("Not opening a source link that is not a web address: ") + shown);
    return false;
}

// No unit is converted: the number is in whatever unit the field shows. A typed 0 and unreadable
// text give the same result.
double real_from(const QString& text) {
    return Measures::current().read_number(text).value_or(0.0);
}

}  // namespace kelvaro
