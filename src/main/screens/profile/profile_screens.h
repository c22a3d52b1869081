#pragma once
// ProfileScreens: the rider's own corner (PROFILE tab): the profile with its totals and menu,
// the profile editor and photo upload, the privacy screen, the friend connections with their
// requests answered and asked, and the account notifications with mark-all-read.

#include <QCoreApplication>
#include <QStringList>
#include <optional>

#include "core/value.h"
#include "main/shell/screen_group.h"

namespace kelvaro {

class ProfileScreens : public ScreenGroup {
    Q_DECLARE_TR_FUNCTIONS(ProfileScreens)

public:
    explicit ProfileScreens(const ScreenContext& context);

    void profile_();
    void profile_edit_();
    void privacy_();
    void friends_();
    void notifications_();

    QCoro::Task<> _save_profile(QString display_name, QString bio, QString location, QString phone,
                                QString emergency_contact, QString styles_text);
    QCoro::Task<> _on_profile_photo_selected(QString base64, QString mime_type, QString file_name);
    void _select_privacy(bool pressed, const QString& scope);
    // The "Units" setting: kept with the session, and every screen shown again in them.
    void _select_units(const QString& units);
    QCoro::Task<> _save_equipment_privacy(QString visibility);
    QCoro::Task<> _mark_all_notifications();
    // The friends and notifications lists again from the service, when one of their screens is
    // opened or refreshed (`asked`: by the rider, who hears of a failure); a list without an
    // answer stays as it was.
    QCoro::Task<> _reload_connections(bool asked);
    // Friend connections, each at the service at once (never queued), then the lists reloaded.
    QCoro::Task<> _answer_friend_request(Map connection, bool accept);
    QCoro::Task<> _send_friend_request(QString username);
    void _confirm_remove_friend(const Map& connection);
    // Removes a friend, or withdraws a request the rider sent.
    QCoro::Task<> _remove_friend(Map connection);

    // The editor's six texts, in field order.
    using Draft = QStringList;

private:
    QWidget* identity_panel() const;
    // The profile the screens show: the account's while signed in, none after a sign-out.
    Map shown_user() const;
    QWidget* units_picker();
    void stop_all_location_sharing();
    void add_photo_view(QWidget* panel) const;
    // What the rider can do with a connection: answer a request to them, withdraw their own,
    // remove a friend; nullptr when nothing.
    QWidget* friend_actions(const Map& connection);
    QWidget* answer_buttons(const Map& connection);
    void add_friend_finder(QWidget* page);
    // The connection of `friends` still waiting for the rider's answer, by its id.
    std::optional<Map> incoming_request(const QString& connection_id) const;

    // What the rider typed into the editor before a save that failed: a render in the
    // meantime (the service going offline) must not throw it away. Cleared whenever the
    // editor is opened afresh or the profile changes.
    std::optional<Draft> draft_;
    bool reloading_ = false;
};

// The riding styles of the editor's text: cut at commas, each piece trimmed, upper-cased and
// with "_" for every space; empty pieces dropped, order kept.
QStringList riding_styles_from_text(const QString& text);

}  // namespace kelvaro
