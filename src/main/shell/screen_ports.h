#pragma once
// What one area of screens offers the others. An area's group implements the port and the shell
// finds it (`ScreenShell::offered<Port>()`), so areas never include each other: home starts a
// ride without knowing the ride screens, the profile signs out without knowing the auth screens.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <utility>

#include "core/value.h"

class QPushButton;

namespace kelvaro {

// Offered by the ride screens: to home, the garage and the trail detail.
class RideActions {
public:
    // Starts a ride on the rider's default machine (or none).
    virtual void _start_ride() = 0;
    // Starts a ride on the garage's vehicle `vehicle_id`.
    virtual void _start_ride_on(const QString& vehicle_id) = 0;
    // The trail-mark sheet: marks the ride during one, else reports a trail issue.
    virtual void _mark_dialog(bool during_ride) = 0;

protected:
    ~RideActions() = default;
};

// Offered by the ride detail: the rows of recorded rides other screens list (home's last ride).
class RideRows {
public:
    // A tappable row for a ride (name, then distance, time and marks) that opens its detail.
    virtual QPushButton* _ride_row(const Map& ride) = 0;

protected:
    ~RideRows() = default;
};

// Offered by the garage: which machine a ride is ridden on, and the machine's mileage and engine
// hours following its rides (each ride keeps the share it gave, see records/machine_share.h).
class MachineLedger {
public:
    // The starred garage card's vehicle id; "" when the rider chose none.
    virtual QString default_machine() const = 0;
    // The garage's vehicles as (id, title), for a ride's machine picker.
    virtual QList<std::pair<QString, QString>> machine_choices() const = 0;
    // The title of the vehicle `vehicle_id`; "" when the garage no longer holds it.
    virtual QString machine_title(const QString& vehicle_id) const = 0;
    // A finished ride's distance and moving time added to its machine, once.
    virtual void _credit_ride(const QString& ride_id) = 0;
    // The ride's share taken back from its machine (before the ride is deleted).
    virtual void _take_back_ride(const QString& ride_id) = 0;
    // The ride is now ridden on `vehicle_id` ("" for none): its share moves with it.
    virtual void _move_ride(const QString& ride_id, const QString& vehicle_id) = 0;

protected:
    ~MachineLedger() = default;
};

// Offered by the auth screens: to the shell (the unlock at a return) and the profile.
class AccountActions {
public:
    // Asks the device to confirm the rider; the answer comes as `biometric_result`.
    virtual void request_biometric_() = 0;
    virtual void _sign_out() = 0;

protected:
    ~AccountActions() = default;
};

// Offered by the community screens: what the launch links open.
class CommunityLinks {
public:
    // The invitation token of a launch link of an invitation form (a web link holding "/join/",
    // "kelvaro://group/"); "" for any other link.
    virtual QString invite_token_of_link(const QString& link) const = 0;
    // Joins the invitation held in `ScreenData::pending_invite_token`, if any, once.
    virtual QCoro::Task<> _check_pending_invite() = 0;
    virtual QCoro::Task<> _open_group(Map group) = 0;
    virtual QCoro::Task<> _create_group_invite() = 0;

protected:
    ~CommunityLinks() = default;
};

// Offered by the event screens: the event a launch link names.
class EventLinks {
public:
    virtual void _open_event(const Map& event) = 0;

protected:
    ~EventLinks() = default;
};

}  // namespace kelvaro
