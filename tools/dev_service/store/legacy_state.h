#pragma once
// The JSON state file that earlier versions of the stand-in rewrote after every change.

#include "core/value.h"
#include "store/database.h"

namespace kelvaro::dev {

// Copies the state into an up-to-date, empty database inside the caller's transaction. Every
// entry is read by type; one that is damaged or refers to something missing is left out and
// counted. Returns how many were left out.
int import_legacy_state(Database& db, const Map& state);

}  // namespace kelvaro::dev
