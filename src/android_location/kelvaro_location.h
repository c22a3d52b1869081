#pragma once
// The app's own native Android plugin, seen from C++. The calls, events and argument orders are
// the plugin's public face and must not change: the Android library, the simulated device and
// the GPX replay all sit behind this one interface.
//
// Every event is delivered on the app thread, between frames. A quantity a fix lacks arrives
// as NaN in `location_updated`; in the text of `drainBufferedLocations` it is null.

#include <QObject>
#include <QString>

namespace kelvaro {

class KelvaroLocation : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~KelvaroLocation() override = default;

    // Location (interval at least 1000 ms). True when updates have started; from then on fixes
    // come through `location_updated` and are held for `drainBufferedLocations` while they
    // cannot be delivered.
    virtual bool startLocationUpdates(qint64 interval_ms, double min_distance_m) = 0;
    // Also valid when no updates run.
    virtual void stopLocationUpdates() = 0;
    // A JSON array of the fixes held since the last call: objects with "id", "latitude",
    // "longitude", "altitude_m", "speed_mps", "accuracy_m" (null where lacking) and
    // "recorded_at_ms"; "" or "[]" when there are none.
    virtual QString drainBufferedLocations() = 0;

    // Device services.
    virtual bool biometricAvailable() = 0;
    // The outcome comes later as `biometric_result`.
    virtual void authenticate(const QString& title, const QString& subtitle) = 0;
    virtual void shareText(const QString& subject, const QString& text) = 0;
    // The folder, in the app's cache, whose files `shareFile` can hand to other apps; "" when
    // the phone offers none.
    virtual QString exportDirectory() = 0;
    // Opens the system share sheet with the file at `path` (inside `exportDirectory`), read
    // access granted to the app the rider picks; false when it could not be offered.
    virtual bool shareFile(const QString& path, const QString& mime_type, const QString& title) = 0;
    // The link that opened or resumed the app, once; "" until a new link arrives.
    virtual QString consumeLaunchUrl() = 0;
    // The outcome comes later as `photo_selected` or `photo_error`.
    virtual void pickProfilePhoto() = 0;
    // The system's document picker for a GPX file. The outcome comes later as
    // `document_selected` (a private copy of the document and the name the rider saw) or
    // `document_error`.
    virtual void pickGpxDocument() = 0;
    // The refresh token is the account's secret; the plugin keeps it as the session keeps its
    // own tokens and replaces it when the service rotates it.
    virtual void configureNotificationSync(const QString& base_url,
                                           const QString& refresh_token) = 0;
    // The token the plugin holds now, or "".
    virtual QString getNotificationRefreshToken() = 0;
    // Stops the background sync and forgets the token.
    virtual void clearNotificationSync() = 0;
    // Posts a phone notification from the app itself; a later one under the same `tag`
    // replaces it. Nothing is shown while the rider has not allowed notifications.
    virtual void showNotification(const QString& tag, const QString& title,
                                  const QString& text) = 0;

signals:
    void location_updated(const QString& point_id, double latitude, double longitude,
                          double altitude_m, double speed_mps, double accuracy_m, qint64 time_ms);
    void location_error(const QString& message);
    void biometric_result(bool success, const QString& message);
    void photo_selected(const QString& base64, const QString& mime_type, const QString& file_name);
    void photo_error(const QString& message);
    void document_selected(const QString& path, const QString& display_name);
    void document_error(const QString& message);
};

}  // namespace kelvaro
