// The system back request, the pause and resume lock, and window geometry.
#include <QKeyEvent>

#include "android_location/native_location.h"
#include "app_state/app_state.h"
#include "main/main_screen.h"
#include "main/shell_overlays.h"
#include "platform/clock.h"

namespace kelvaro {

// One back press does one thing, checked from the top down. With a sheet open during a ride, the
// first press closes the sheet and only the next one meets the ride's refusal. Screens in
// kQuitScreens end the app instead of walking the history.
void MainScreen::system_back() {
    static const QStringList kQuitScreens{QStringLiteral("home"),      QStringLiteral("map"),
                                          QStringLiteral("community"), QStringLiteral("garage"),
                                          QStringLiteral("profile"),   QStringLiteral("welcome"),
                                          QStringLiteral("unlock")};
    if (sheet_) {
        _close_dialog();
    } else if (app_.current_screen == u"ride") {
        _show_toast(QStringLiteral("Finish the ride before leaving this screen"));
    } else if (kQuitScreens.contains(app_.current_screen)) {
        frames_.quit();
    } else {
        app_.go_back();
    }
}

void MainScreen::keyPressEvent(QKeyEvent* event) {
    // Reaches here only when no control took the key.
    if (event->key() == Qt::Key_Back || event->key() == Qt::Key_Escape) {
        event->accept();
        system_back();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainScreen::on_background() {
    pause_started_ms_ = clock_.monotonic_ms();
}

void MainScreen::on_foreground() {
    const qint64 now = clock_.monotonic_ms();
    // Zero means no pause is being timed. A pause from 5000 to 35000 ms equals kLockAfterMs and
    // does not lock; one more millisecond does. A ride is exempt, however long the pause.
    if (pause_started_ms_ > 0 && now - pause_started_ms_ > kLockAfterMs &&
        !app_.access_token.isEmpty() && app_.current_screen != u"ride") {
        lock_();
    }
    pause_started_ms_ = 0;
}

void MainScreen::lock_() {
    auth_unlocked_ = false;
    // A sheet left open over the unlock screen would still act for the locked account.
    _close_dialog();
    app_.current_screen = QStringLiteral("unlock");
    // Emptied so that no screen from before the lock stays in the history.
    app_.navigation_stack.clear();
    _render();
    if (location_.biometric_available()) {
        // The prompt waits for the end of the frame, and this screen may be gone by then.
        QPointer<MainScreen> self(this);
        frames_.at_end_of_frame([self] {
            if (self) self->request_biometric_();
        });
    }
}

void MainScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    toast_->place();
    if (sheet_) sheet_->place();
}

}  // namespace kelvaro
