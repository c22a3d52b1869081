#include "dev_patch_loader/dev_patch_loader.h"

#include <QResource>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/resources.h"

namespace kelvaro {

DevPatchLoader::DevPatchLoader(const BuildInfo& build, Options options) {
    if (!build.debug || !build.has_feature(kFeatureDevPatch)) return;

    const QString data_dir =
        options.data_directory.isEmpty() ? data_directory() : options.data_directory;
    candidates_.append(data_dir + QLatin1Char('/') + kFileName);
    if (build.is_android()) {
        candidates_.append(options.android_shared_directory + QLatin1Char('/') + kFileName);
    }

    for (const QString& path : std::as_const(candidates_)) {
        if (!file_exists(path)) continue;
        // Mounted under its own root: registered over ":/" it would lose to the built-in
        // resources, which Qt registered first.
        if (QResource::registerResource(path, kMountRoot)) {
            mounted_path_ = path;
            set_resource_overlay_root(QLatin1Char(':') + kMountRoot);
            log_info(QStringLiteral("Kelvaro development patch loaded: ") + path);
            return;
        }
        log_warning(QStringLiteral("Kelvaro development patch could not be loaded: ") + path);
    }
}

DevPatchLoader::~DevPatchLoader() {
    if (!mounted()) return;
    set_resource_overlay_root(QString());
    QResource::unregisterResource(mounted_path_, kMountRoot);
}

}  // namespace kelvaro
