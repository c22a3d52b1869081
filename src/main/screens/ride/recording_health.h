#pragma once
// How well a ride is being kept, in words: the ride screen's quiet health line and the ride
// detail's summary of what the receiver did.

#include <QString>

#include "ride_recorder/ride_recorder.h"

namespace kelvaro {

// "GPS 2 s ago · ±5 m · saved 1 s ago", then what was dropped and the gaps when there were any.
QString health_line(const RecordingHealth& health);
// "2 GPS gaps (5:10 in all) · 3 fixes dropped: 1 vague, 2 jumps"; empty for a clean ride.
QString health_summary(const RecordingHealth& health);
// "40 s", "4:10", "1:02:03".
QString gap_length(double seconds);

}  // namespace kelvaro
