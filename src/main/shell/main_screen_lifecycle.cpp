// The system back request, the pause and resume lock, and window geometry.
#include <QKeyEvent>
#include <QTimer>

#include "android_location/native_location.h"
#include "app_state/app_state.h"
#include "main/shell/main_screen.h"
#include "main/shell/shell_overlays.h"
#include "platform/clock.h"
#include "ride_recorder/ride_recorder.h"

namespace kelvaro {

void MainScreen::system_back() {
    const QString& screen = context_.app.current_screen;
    if (sheet_) {
        _close_dialog();
    } else if (screen == u"ride") {
        _show_toast(tr("Finish the ride before leaving this screen"));
    } else if (screen != u"home" && kTabs.contains(screen.toUpper())) {
        // A stray back on another tab lands on home, not out of the app.
        context_.app.set_tab(QStringLiteral("HOME"));
    } else if (screen == u"home" || screen == u"welcome" || screen == u"unlock") {
        confirm_leaving_();
    } else {
        context_.app.go_back();
    }
}

void MainScreen::confirm_leaving_() {
    const bool riding = context_.recorder.active;
    // Before an account is chosen there is nothing to lose, unless a ride is recording.
    if (!riding && context_.app.current_screen != u"home") {
        frames_.quit();
        return;
    }
    _show_action_sheet(
        tr("LEAVE KELVARO?"),
        riding ? tr("A ride is recording. Leaving closes the app and stops the "
                    "recording; what is recorded so far stays on this phone.")
               : tr("Your rides, marks and downloaded maps stay on this phone."),
        {{tr("LEAVE"), [this] { frames_.quit(); }}, {tr("STAY"), [this] { _close_dialog(); }}});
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
    pause_started_ms_ = context_.clock.monotonic_ms();
}

void MainScreen::on_foreground() {
    const qint64 now = context_.clock.monotonic_ms();
    if (pause_started_ms_ > 0 && now - pause_started_ms_ > kLockAfterMs &&
        !context_.app.access_token.isEmpty() && context_.app.current_screen != u"ride") {
        lock_();
    }
    pause_started_ms_ = 0;
    // After the lock: a link arriving on a locking return waits for the unlock.
    check_launch_url_at_end_of_frame();
}

void MainScreen::open_launch_link(const QString& link) {
    context_.location.offer_launch_url(link);
    on_foreground();
    raise();
    activateWindow();
}

void MainScreen::lock_() {
    auth_unlocked_ = false;
    // A sheet left open over the unlock screen would still act for the locked account.
    _close_dialog();
    context_.app.current_screen = QStringLiteral("unlock");
    context_.app.navigation_stack.clear();
    _render();
    request_biometric_at_end_of_frame();
}

void MainScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    toast_->place();
    place_sync_line_();
    if (sheet_) sheet_->place();
    // One column or two: built again, once the resizing settles into this event loop turn.
    if (wide() != rendered_wide_) {
        QTimer::singleShot(0, this, [this] {
            if (wide() != rendered_wide_) _render();
        });
    }
}

}  // namespace kelvaro
