#pragma once
// Every app resource is looked up through here, so a mounted development overlay wins over
// the built-in resources: Qt itself prefers the first registered resource of a name, and the
// built-in ones are registered before main() runs.

#include <QString>

namespace kelvaro {

// The path to open for resource `name` ("assets/logo-splash.png"; a leading "/" or ":/" is
// ignored): the overlay's file when the overlay has one, else ":/<name>" (also when neither
// exists, so the caller fails the way a missing built-in resource fails). GUI thread only.
QString resource_path(const QString& name);

// The resource root the overlay is mounted under (":/kelvaro-dev"); "" removes the overlay.
void set_resource_overlay_root(const QString& root);
QString resource_overlay_root();

}  // namespace kelvaro
