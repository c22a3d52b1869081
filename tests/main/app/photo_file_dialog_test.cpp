// The desktop's photo chooser: the file dialog answers exactly once, with the chosen file or
// with nothing when it is cancelled, and never blocks the caller.
#include "main/app/photo_file_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

namespace kelvaro::testing {
namespace {

QFileDialog* open_dialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

TEST(PhotoFileDialog, AnswersOnceWithTheChosenFileOrNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("me.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const bool pick : {true, false}) {
        SCOPED_TRACE(pick ? "picked" : "cancelled");
        FileDialogPhotoChooser chooser;
        QStringList answers;
        chooser.choose([&](const QString& chosen) { answers << chosen; });
        QFileDialog* dialog = open_dialog();
        ASSERT_NE(dialog, nullptr);
        // A second press while it is open keeps the one dialog.
        chooser.choose([&](const QString& chosen) { answers << "second:" + chosen; });
        EXPECT_EQ(open_dialog(), dialog);
        EXPECT_TRUE(answers.isEmpty());
        if (pick) {
            dialog->selectFile(path);
            // What the dialog's Open button does.
            QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        } else {
            dialog->reject();
        }
        EXPECT_EQ(answers, QStringList{pick ? path : QString()});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
}  // namespace kelvaro::testing
