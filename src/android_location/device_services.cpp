// The plugin's services other than location, with their fallbacks for a phone or a desktop
// without the plugin.
#include <QPointer>
#include <QUrl>
#include <utility>

#include "android_location/kelvaro_location.h"
#include "android_location/native_location.h"
#include "android_location/services/photo_picker.h"
#include "android_location/services/system_services.h"
#include "platform/log.h"

namespace kelvaro {

bool NativeLocation::biometric_available() {
    return plugin_ && plugin_->biometricAvailable();
}

void NativeLocation::authenticate(const QString& title, const QString& subtitle) {
    if (biometric_available()) {
        plugin_->authenticate(title, subtitle);
        return;
    }
    emit biometric_result(false, QStringLiteral("Biometric unlock is not set up on this phone."));
}

void NativeLocation::share_text(const QString& subject, const QString& text) {
    if (plugin_) {
        plugin_->shareText(subject, text);
        return;
    }
    options_.services->set_clipboard_text(text);
    // With no exclusions Qt leaves exactly RFC 3986's unreserved characters as they are and
    // writes every other UTF-8 byte as %XX in upper case.
    options_.services->open_uri(QStringLiteral("sms:?body=") +
                                QString::fromLatin1(QUrl::toPercentEncoding(text)));
}

namespace {

// What a tel: or sms: URI may carry as the number: a leading + and the digits.
QString dialable(const QString& number) {
    QString digits;
    for (const QChar c : number) {
        if (c.isDigit() && c.unicode() < 128) digits += c;
        if (c == u'+' && digits.isEmpty()) digits += c;
    }
    return digits;
}

}  // namespace

void NativeLocation::compose_message(const QString& number, const QString& text) {
    options_.services->open_uri(QStringLiteral("sms:") + dialable(number) +
                                QStringLiteral("?body=") +
                                QString::fromLatin1(QUrl::toPercentEncoding(text)));
}

void NativeLocation::dial(const QString& number) {
    options_.services->open_uri(QStringLiteral("tel:") + dialable(number));
}

QString NativeLocation::share_directory() {
    return plugin_ ? plugin_->exportDirectory() : QString();
}

bool NativeLocation::share_file(const QString& path, const QString& mime_type,
                                const QString& title) {
    if (!plugin_) return false;
    if (plugin_->shareFile(path, mime_type, title)) return true;
    log_warning(QStringLiteral("The share sheet refused ") + path);
    return false;
}

bool NativeLocation::pick_gpx_document() {
    if (!plugin_) return false;
    plugin_->pickGpxDocument();
    return true;
}

QString NativeLocation::consume_launch_url() {
    if (!offered_launch_url_.isEmpty()) return std::exchange(offered_launch_url_, QString());
    return plugin_ ? plugin_->consumeLaunchUrl() : QString();
}

void NativeLocation::pick_profile_photo() {
    if (plugin_) {
        plugin_->pickProfilePhoto();
        return;
    }
    if (!options_.photo_chooser || options_.runs_on_android) {
        emit photo_error(
            QStringLiteral("Profile photo selection is available in the Android app."));
        return;
    }
    QPointer<NativeLocation> self(this);
    options_.photo_chooser->choose([self](const QString& path) {
        if (self && !path.isEmpty()) self->publish_photo(read_photo_file(path), path);
    });
}

void NativeLocation::take_in_plugin_photo(const QString& base64, const QString&,
                                          const QString& file_name) {
    const auto bytes =
        QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The picture is recognised by its content, not by the type the picker claimed; text that
    // is no base64 reads as no picture.
    publish_photo(read_photo_bytes(bytes ? *bytes : QByteArray(), file_name), file_name);
}

void NativeLocation::publish_photo(const PickedPhoto& photo, const QString& source) {
    if (!photo.error.isEmpty()) {
        log_warning(QStringLiteral("Not a readable picture: ") + source);
        emit photo_error(photo.error);
        return;
    }
    emit photo_selected(photo.base64, photo.mime_type, photo.file_name);
}

void NativeLocation::configure_notification_sync(const QString& base_url,
                                                 const QString& refresh_token) {
    if (!plugin_ || refresh_token.isEmpty()) return;
    // Asked once per run; the sync is configured whatever the answer, it simply shows nothing
    // without the permission.
    request_notification_permission_once();
    plugin_->configureNotificationSync(base_url, refresh_token);
}

QString NativeLocation::get_notification_refresh_token() {
    return plugin_ ? plugin_->getNotificationRefreshToken() : QString();
}

void NativeLocation::clear_notification_sync() {
    if (plugin_) plugin_->clearNotificationSync();
}

bool NativeLocation::show_notification(const QString& tag, const QString& title,
                                       const QString& text) {
    if (!plugin_) return false;
    request_notification_permission_once();
    plugin_->showNotification(tag, title, text);
    return !check_java_exception(QStringLiteral("showNotification"));
}

}  // namespace kelvaro
