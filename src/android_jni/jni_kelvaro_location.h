#pragma once
// KelvaroLocation over JNI: the Java plugin app.kelvaro.location.KelvaroLocation seen from C++.
// Calls go to Java on the app's thread; a call that raises is logged, cleared and answered with
// its type's default. The plugin's events arrive through native methods registered on its class,
// on whatever thread Java fires them, and are queued to this object's thread, so subscribers
// always run on the app's thread, between frames.

#include <jni.h>

#include <memory>

#include "android_location/kelvaro_location.h"

namespace kelvaro {

namespace jni {
class GlobalRef;
}

class JniKelvaroLocation final : public KelvaroLocation {
    Q_OBJECT
public:
    // `plugin` is a KelvaroLocation Java object; the adapter keeps its own global reference,
    // registers the event methods on its class and attaches itself as the plugin's peer.
    JniKelvaroLocation(JavaVM* vm, jobject plugin, QObject* parent = nullptr);
    ~JniKelvaroLocation() override;

    // False when the plugin's class could not take the event methods (already logged).
    bool connected() const { return connected_; }

    bool startLocationUpdates(qint64 interval_ms, double min_distance_m) override;
    void stopLocationUpdates() override;
    QString drainBufferedLocations() override;
    bool biometricAvailable() override;
    void authenticate(const QString& title, const QString& subtitle) override;
    void shareText(const QString& subject, const QString& text) override;
    QString exportDirectory() override;
    bool shareFile(const QString& path, const QString& mime_type, const QString& title) override;
    QString consumeLaunchUrl() override;
    void pickProfilePhoto() override;
    void pickGpxDocument() override;
    void configureNotificationSync(const QString& base_url, const QString& refresh_token) override;
    QString getNotificationRefreshToken() override;
    void clearNotificationSync() override;
    void showNotification(const QString& tag, const QString& title, const QString& text) override;

private:
    template <typename T, typename Invoke>
    T call(const char* name, const char* signature, Invoke invoke);
    void call_void(const char* name, const char* signature, const QStringList& arguments);
    QString call_text(const char* name);
    void attach_peer(jlong peer);

    JavaVM* vm_;
    std::unique_ptr<jni::GlobalRef> plugin_;
    jlong peer_ = 0;
    bool connected_ = false;
};

}  // namespace kelvaro
