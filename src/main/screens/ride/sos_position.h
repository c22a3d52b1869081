#pragma once
// A position as a rescuer needs it: the texts of the SOS sheet and of the message it sends, the
// number to call for help where the phone is, and the phone number in an emergency contact.

#include <QLocale>
#include <QString>

namespace kelvaro {

// "34.746500, -92.289600": latitude first, six decimals (about 0.1 m).
QString decimal_degrees_text(double latitude, double longitude);
// "34°44'47.4"N 92°17'22.6"W", seconds to a tenth.
QString dms_text(double latitude, double longitude);
// "15S 565945 E 3845150 N" (zone, latitude band, easting, northing in whole metres); near the
// poles, where UTM ends, the polar stereographic grid: "UPS N 2000000 E 2000000 N".
QString utm_text(double latitude, double longitude);
// A web map centred on the position, which any phone opens.
QString map_link(double latitude, double longitude);

// The number that reaches emergency services from a phone in `territory`; 112 where no other
// is known, which GSM phones route to the local service.
QString emergency_number(QLocale::Territory territory);

// The phone number in an emergency contact's free text ("Jane Doe +1 501 555 0100"), as it is
// written there; "" when it holds no number of at least three digits.
QString contact_number(const QString& contact);
// The contact's name: the text before the number ("Jane Doe"), else after it.
QString contact_name(const QString& contact);

}  // namespace kelvaro
