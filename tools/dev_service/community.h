#pragma once
// The community area's shared pieces: a rider's membership of a group and the QR image of a
// link.

#include <QByteArray>
#include <QString>

namespace kelvaro::dev {

struct Membership {
    QString id, role, status;  // all empty: not a member
    bool joined() const;
    bool can_post() const;    // leadership: publishes the feed and invites
    bool can_manage() const;  // owner and admins: approve, appoint and remove
};

// A PNG of the QR code (error correction M) of `text`, 8 px per module with the standard
// four-module quiet zone; empty when the text cannot be encoded.
QByteArray qr_png(const QString& text);

}  // namespace kelvaro::dev
