#pragma once
// The desktop's profile photo chooser: the platform's file dialog, opened without blocking the
// frame loop, offering the picture formats Qt can read.

#include <QPointer>

#include "android_location/services/photo_picker.h"

class QFileDialog;
class QWidget;

namespace kelvaro {

class FileDialogPhotoChooser final : public PhotoChooser {
public:
    // `parent` (may be null) is the window the dialog belongs to.
    explicit FileDialogPhotoChooser(QWidget* parent = nullptr) : parent_(parent) {}
    ~FileDialogPhotoChooser() override;
    void set_parent(QWidget* parent) { parent_ = parent; }

    // A second pick while the dialog is open brings that dialog forward instead.
    void choose(std::function<void(const QString& path)> chosen) override;

private:
    QPointer<QWidget> parent_;
    QPointer<QFileDialog> dialog_;
};

}  // namespace kelvaro
