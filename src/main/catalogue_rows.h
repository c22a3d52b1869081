#pragma once
// Catalogue records in display form: the trail normalisation that turns the service's trail rows
// into `TrailRow` maps, and the text lines of the trail and riding-area rows.

#include <QStringList>

#include "core/value.h"

namespace kelvaro {

// `TrailRow` maps for the service rows, in order; rows that are not maps and demo rows are
// skipped. Every key of a TrailRow is always present.
List normalise_trails(const List& rows);

// The lines of a trail row and of a riding-area row, before any cutting to the width.
QStringList trail_row_lines(const Map& trail);
QStringList area_row_lines(const Map& area);

}  // namespace kelvaro
