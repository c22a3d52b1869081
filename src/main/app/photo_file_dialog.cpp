/*
 * Asks for one picture through a Qt file dialog and hands the path to a callback, so choose()
 * returns before there is an answer. The dialog deletes itself on closing, which empties dialog_
 * and lets the next choose() open a new one. While one is open, a further call only raises it, and
 * the answer goes to the first caller's callback.
 */
#include "main/app/photo_file_dialog.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QImageReader>
#include <QStandardPaths>

#include "main/kit/screen_controls.h"

namespace kelvaro {

namespace {

QString picture_filter() {
    QStringList patterns;
    for (const QByteArray& suffix : QImageReader::supportedImageFormats()) {
        // With the suffixes png and jpg the first filter reads "Pictures (*.png *.jpg)"; ";;"
        // separates it from the second.
        patterns << QStringLiteral("*.") + QString::fromLatin1(suffix);
    }
    return QCoreApplication::translate("FileDialogPhotoChooser", "Pictures (%1);;All files (*)")
        .arg(patterns.join(u' '));
}

}  // namespace

// Without a parent window nothing else would delete an open dialog; after a close the pointer is
// null and the delete does nothing.
FileDialogPhotoChooser::~FileDialogPhotoChooser() {
    delete dialog_.data();
}

void FileDialogPhotoChooser::choose(std::function<void(const QString& path)> chosen) {
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    auto* dialog = new QFileDialog(
        parent_, QCoreApplication::translate("FileDialogPhotoChooser", "Choose a profile photo"),
        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), picture_filter());
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    fit_to_window(dialog, parent_);
    dialog_ = dialog;
    // Exactly one answer: the chosen file, or "" when the dialog closes without one.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [chosen, answered](const QString& path) {
                         *answered = true;
                         chosen(path);
                     });
    // This signal also follows a successful choice, so the shared flag keeps an empty path from
    // being sent after the real one.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [chosen, answered](int) {
        if (!*answered) {
            *answered = true;
            chosen(QString());
        }
    });
    dialog->open();
}

}  // namespace kelvaro
