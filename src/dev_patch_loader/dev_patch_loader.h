#pragma once
// Development overlay: in a debug build carrying the feature tag kelvaro_dev_patch, the Qt
// binary resource file "Kelvaro-dev.rcc" from the private data directory (on Android also from
// "/data/local/tmp/") is mounted under ":/kelvaro-dev" and put in front of the built-in
// resources for every `resource_path()` lookup. Create it first thing at start-up and keep it
// for the whole run: destroying it unmounts the overlay.

#include <QString>
#include <QStringList>

#include "platform/build_info.h"

namespace kelvaro {

// Declared outside the class so it can serve as a default argument of its constructor.
struct DevPatchLoaderOptions {
    QString data_directory;  // default data_directory()
    QString android_shared_directory = QStringLiteral("/data/local/tmp");
};

class DevPatchLoader {
public:
    using Options = DevPatchLoaderOptions;

    explicit DevPatchLoader(const BuildInfo& build = BuildInfo::current(), Options options = {});
    ~DevPatchLoader();
    DevPatchLoader(const DevPatchLoader&) = delete;
    DevPatchLoader& operator=(const DevPatchLoader&) = delete;

    bool mounted() const { return !mounted_path_.isEmpty(); }
    // The package file that was mounted, or "".
    QString mounted_path() const { return mounted_path_; }
    // The files looked for, in order; empty when the build does not allow an overlay.
    QStringList candidates() const { return candidates_; }

    static inline const QString kFileName = QStringLiteral("Kelvaro-dev.rcc");
    static inline const QString kMountRoot = QStringLiteral("/kelvaro-dev");

private:
    QStringList candidates_;
    QString mounted_path_;
};

}  // namespace kelvaro
