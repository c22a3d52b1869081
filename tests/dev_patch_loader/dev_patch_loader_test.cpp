/*
 * Runs DevPatchLoader through a table of builds and package placements, checking which package is
 * mounted, what is logged and which resource texts win. Each case fills two temporary directories
 * and passes them to the loader in order of preference. Log lines are caught only while the loader
 * is constructed. Resources are read while it lives and again after it is destroyed, when the
 * built-in text must be back.
 */
#include "dev_patch_loader/dev_patch_loader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/resources.h"

using namespace kelvaro;

namespace {

enum class Package { None, Valid, Broken };
enum class Where { Nowhere, DataDir, SharedDir };

// One row of the table. A mount needs both debug and tagged: the rows with only one of them expect
// nothing, even with a valid package in place.
struct LoaderCase {
    const char* name;
    bool debug;
    bool tagged;
    const char* os;
    Package in_data_dir;
    Package in_shared_dir;
    Where mounted;
    Where warned;  // the package named by the one warning, if any
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const LoaderCase& c, std::ostream* os) {
    *os << c.name;
}

// The marker tells a file that cannot be opened from an empty one, and trimming drops a trailing
// newline.
QByteArray resource_text(const QString& name) {
    QFile file(resource_path(name));
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll().trimmed();
}

class Loader : public ::testing::TestWithParam<LoaderCase> {
protected:
    // Package::None writes nothing, so the directory stays empty. The function returns void
    // because the ASSERT macros leave it with a plain return.
    void place(Package package, const QString& dir) {
        const QString target = dir + "/Kelvaro-dev.rcc";
        if (package == Package::Valid) {
            ASSERT_TRUE(QFile::copy(KELVARO_TEST_OVERLAY_RCC, target));
        } else if (package == Package::Broken) {
            // The file exists under the expected name but has no resource format, so it is the
            // mounting that fails, not the search for the file.
            ASSERT_TRUE(write_file_atomically(target, "not a resource file"));
        }
    }
    // Nowhere gives a null string, which compares equal to an empty mounted_path().
    QString path_of(Where where) const {
        if (where == Where::DataDir) return data_.filePath("Kelvaro-dev.rcc");
        if (where == Where::SharedDir) return shared_.filePath("Kelvaro-dev.rcc");
        return {};
    }

    // Every case gets a fresh fixture, and so fresh directories that are removed with it.
    QTemporaryDir data_;
    QTemporaryDir shared_;  // stands in for /data/local/tmp
};

TEST_P(Loader, MountsTheFirstUsablePackageWhenAllowed) {
    const LoaderCase& c = GetParam();
    place(c.in_data_dir, data_.path());
    place(c.in_shared_dir, shared_.path());
    BuildInfo build;
    build.debug = c.debug;
    if (c.tagged) build.features.insert(kFeatureDevPatch);
    build.os_name = c.os;
    QStringList infos, warnings;
    // The sink refers to infos and warnings on this stack frame, so it must be replaced before
    // they go out of scope. Every level other than Warning lands in infos.
    const LogSink old = set_log_sink([&](LogLevel level, const QString& line) {
        (level == LogLevel::Warning ? warnings : infos).append(line);
    });

    {
        // The inner block ends the loader's life before the last checks, which look at the state
        // after its destructor.
        DevPatchLoader loader(build, {data_.path(), shared_.path()});
        // Mounting and its messages happen in the constructor, so the old sink returns at once and
        // later lines do not reach the lists.
        set_log_sink(old);

        EXPECT_EQ(loader.mounted_path(), path_of(c.mounted));
        // Whole lists are compared, so an extra or repeated line fails as well as a missing one.
        const QStringList expected_infos =
            c.mounted == Where::Nowhere
                ? QStringList{}
                : QStringList{"Kelvaro development patch loaded: " + path_of(c.mounted)};
        // Independent of the mount: with a broken package in the data directory and a valid one in
        // the shared directory, Android expects this warning for the first and an info line for
        // the second.
        const QStringList expected_warnings =
            c.warned == Where::Nowhere
                ? QStringList{}
                : QStringList{"Kelvaro development patch could not be loaded: " +
                              path_of(c.warned)};
        EXPECT_EQ(infos, expected_infos);
        EXPECT_EQ(warnings, expected_warnings);

        if (loader.mounted()) {
            EXPECT_EQ(resource_text("assets/greeting.txt"), "overlay greeting");
            // The lookup must reach the overlay with the ":/" prefix as well as without it.
            EXPECT_EQ(resource_text(":/assets/greeting.txt"), "overlay greeting");
            EXPECT_EQ(resource_text("assets/new.txt"), "only in the overlay");
            // Qt alone still answers with the built-in file: only the lookup puts the overlay
            // first.
            QFile builtin(":/assets/greeting.txt");
            ASSERT_TRUE(builtin.open(QIODevice::ReadOnly));
            EXPECT_EQ(builtin.readAll().trimmed(), "built-in greeting");
        } else {
            EXPECT_EQ(resource_text("assets/greeting.txt"), "built-in greeting");
            EXPECT_EQ(resource_text("assets/new.txt"), "<missing>");
        }
        // Runs whether or not a package is mounted: a file the overlay lacks must still come from
        // the built-in resources, here asked for with a leading slash.
        EXPECT_EQ(resource_text("/assets/untouched.txt"), "built-in only");
    }
    // Unmounted with the loader.
    EXPECT_EQ(resource_text("assets/greeting.txt"), "built-in greeting");
    EXPECT_TRUE(resource_overlay_root().isEmpty());
}

// The shared directory counts only in the Android rows; on Linux a valid package there is ignored,
// even when the one in the data directory is broken. The last argument turns each row's name into
// the test name, so names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Builds, Loader,
    ::testing::Values(LoaderCase{"ReleaseBuildMountsNothing", false, true, "Linux", Package::Valid,
                                 Package::None, Where::Nowhere, Where::Nowhere},
                      LoaderCase{"UntaggedDebugBuildMountsNothing", true, false, "Android",
                                 Package::Valid, Package::Valid, Where::Nowhere, Where::Nowhere},
                      LoaderCase{"DesktopMountsFromTheDataDirectory", true, true, "Linux",
                                 Package::Valid, Package::None, Where::DataDir, Where::Nowhere},
                      LoaderCase{"DesktopNeverLooksInTheSharedDirectory", true, true, "Linux",
                                 Package::None, Package::Valid, Where::Nowhere, Where::Nowhere},
                      LoaderCase{"DesktopBrokenPackageWarns", true, true, "Linux", Package::Broken,
                                 Package::Valid, Where::Nowhere, Where::DataDir},
                      LoaderCase{"AndroidPrefersTheDataDirectory", true, true, "Android",
                                 Package::Valid, Package::Valid, Where::DataDir, Where::Nowhere},
                      LoaderCase{"AndroidBrokenFirstFallsBackToShared", true, true, "Android",
                                 Package::Broken, Package::Valid, Where::SharedDir, Where::DataDir},
                      LoaderCase{"AndroidSharedOnly", true, true, "Android", Package::None,
                                 Package::Valid, Where::SharedDir, Where::Nowhere},
                      LoaderCase{"NoPackageIsSilent", true, true, "Android", Package::None,
                                 Package::None, Where::Nowhere, Where::Nowhere}),
    [](const ::testing::TestParamInfo<LoaderCase>& info) { return info.param.name; });

}  // namespace
