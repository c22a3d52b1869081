#include "android_location/services/system_services.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include "platform/log.h"

namespace kelvaro {

void QtSystemServices::set_clipboard_text(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

void QtSystemServices::open_uri(const QString& uri) {
    // StrictMode: the text is encoded already and must reach the handler byte for byte.
    const QUrl url = QUrl::fromEncoded(uri.toUtf8(), QUrl::StrictMode);
    if (!url.isValid() || !QDesktopServices::openUrl(url))
        log_warning(QStringLiteral("No handler opened the %1 link.").arg(url.scheme()));
}

SystemServices& qt_system_services() {
    static QtSystemServices services;
    return services;
}

}  // namespace kelvaro
