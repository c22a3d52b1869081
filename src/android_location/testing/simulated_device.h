#pragma once
// A scriptable stand-in for the phone, for tests and benchmarks: the native plugin and the bridge
// to Android objects. Both record what was asked of them so a caller can check what reached the
// "device". The app never links it.

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "android_location/android_bridge.h"
#include "android_location/kelvaro_location.h"
#include "android_location/plugin_fix.h"

namespace kelvaro {

// What a device measures for one fix; a missing quantity is nullopt.
struct SimulatedReading {
    double latitude = 0.0;
    double longitude = 0.0;
    std::optional<double> altitude_m;
    std::optional<double> speed_mps;
    std::optional<double> accuracy_m;
    qint64 time_ms = 0;  // Unix milliseconds; 0 when the fix carries no time
};

using SimulatedFix = PluginFix;

class SimulatedKelvaroLocation : public KelvaroLocation {
    Q_OBJECT
public:
    using KelvaroLocation::KelvaroLocation;

    // Script.
    bool start_succeeds = true;  // false: `startLocationUpdates` refuses
    bool biometric = false;      // what `biometricAvailable` answers
    QString launch_url;          // handed out once by `consumeLaunchUrl`
    QString export_directory;    // what `exportDirectory` answers
    bool share_succeeds = true;  // what `shareFile` answers

    // What was asked.
    QStringList calls;  // every call by name, in order
    qint64 last_interval_ms = 0;
    double last_min_distance_m = 0.0;
    bool updates_running = false;
    QString sync_base_url;
    QStringList shared;         // "subject|text" per `shareText`
    QStringList shared_files;   // "path|mime type|title" per `shareFile`
    QStringList notifications;  // "tag|title|text" per `showNotification`

    // Delivers a fix now through `location_updated` (missing quantities as NaN).
    void deliver(const SimulatedFix& fix);
    // Holds a fix for the next `drainBufferedLocations`.
    void buffer(const SimulatedFix& fix);
    // Replaces the next drain's text outright, e.g. with something that is not JSON.
    void set_buffer_text(const QString& text) { raw_buffer_ = text; }
    // The service rotated the token the plugin holds.
    void rotate_refresh_token(const QString& token) { refresh_token_ = token; }
    bool holds_refresh_token() const { return !refresh_token_.isEmpty(); }
    qsizetype buffered_count() const { return buffered_.size(); }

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
    QList<SimulatedFix> buffered_;
    std::optional<QString> raw_buffer_;
    QString refresh_token_;
};

// A Location object the simulated location manager can hand out.
struct SimulatedAndroidLocation : SimulatedReading {
    qint64 elapsed_realtime_nanos = 0;
};

class SimulatedAndroidBridge final : public AndroidBridge {
public:
    // How the system dialog answers a permission request.
    enum class Answer { Grant, Deny, Later };

    // Script.
    bool has_activity = true;
    bool has_location_manager = true;
    std::optional<SimulatedAndroidLocation> last_known;
    // Java method name ("getSystemService", "getLastKnownLocation", "getLatitude", ...) to the
    // text of the exception it raises.
    QHash<QString, QString> raises;

    void set_permission(const QString& permission, bool granted) { granted_[permission] = granted; }
    void answer_requests(const QString& permission, Answer answer) {
        answers_[permission] = answer;
    }
    // The rider allows a permission whose dialog was left open.
    void grant(const QString& permission) { granted_[permission] = true; }

    // What was asked.
    QStringList requested;  // permission names, one per request
    int last_known_calls = 0;

    Handle current_activity() override;
    Handle get_system_service(const Handle& context, const QString& name) override;
    Handle get_last_known_location(const Handle& manager, const QString& provider) override;
    qint64 get_elapsed_realtime_nanos(const Handle& location) override;
    double get_latitude(const Handle& location) override;
    double get_longitude(const Handle& location) override;
    bool has_altitude(const Handle& location) override;
    double get_altitude(const Handle& location) override;
    bool has_speed(const Handle& location) override;
    double get_speed(const Handle& location) override;
    bool has_accuracy(const Handle& location) override;
    double get_accuracy(const Handle& location) override;
    qint64 get_time(const Handle& location) override;
    std::optional<QString> take_pending_exception() override;
    bool permission_granted(const QString& permission) override;
    void request_permission(const QString& permission) override;

private:
    // False (and nothing to read) when an exception is pending or the call raises now.
    bool enter(const char* method);
    const SimulatedAndroidLocation* location_of(const Handle& handle);
    // A getter of a Location handle: T's default when the handle is not one or the call raises.
    template <typename T, typename Read>
    T read(const Handle& handle, const char* method, Read read_field);

    QHash<QString, bool> granted_;
    QHash<QString, Answer> answers_;
    std::optional<QString> pending_;
};

}  // namespace kelvaro
