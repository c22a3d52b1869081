#pragma once
// The replay's progress line above the tab bar: while the queue goes to the service, how many
// items are left, the one on its way and a bar; after a pass that left some behind, which of
// them and why, for a while. Hidden otherwise.

#include <QCoreApplication>
#include <QFrame>
#include <QString>

#include "api_client/api_client.h"

class QLabel;
class QProgressBar;

namespace kelvaro {

class SyncLine : public QFrame {
    Q_OBJECT
public:
    explicit SyncLine(QWidget* parent = nullptr);

    // Shows `progress`; true when the line now tells a failure that should go after a while.
    bool show_progress(const ReplayProgress& progress);

    QLabel* text() const { return text_; }
    QProgressBar* bar() const { return bar_; }

    // What a queued operation is, in the rider's words: "Ride Morning loop", "Message to Ozark
    // Crew".
    static QString item_name(const QString& kind, const Map& payload);

private:
    QLabel* text_ = nullptr;
    QProgressBar* bar_ = nullptr;
};

}  // namespace kelvaro
