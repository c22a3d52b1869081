/*
 * Exercises the file helpers on real temporary directories: where data is kept, writes that
 * replace a file, failures told through return values, and locks that exclude each other until
 * they go out of scope.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace kelvaro;

TEST(Files, DataDirectoryFollowsTheEnvironment) {
    QTemporaryDir tmp;
    // Neither nested directory exists yet, so data_directory() has to create the whole path.
    qputenv("KELVARO_DATA_DIR", (tmp.path() + "/nested/dir").toUtf8());
    EXPECT_EQ(data_directory(), tmp.path() + "/nested/dir");
    EXPECT_TRUE(QDir(tmp.path() + "/nested/dir").exists());
    EXPECT_EQ(data_path("session.cfg"), tmp.path() + "/nested/dir/session.cfg");
    // The environment belongs to the whole process; left set, it would point later tests at a
    // deleted directory.
    qunsetenv("KELVARO_DATA_DIR");
}

TEST(Files, AtomicWriteReplacesWholeAndLeavesNoTemporaries) {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/a/b/file.json";
    // The first text is longer than the second, so an overwrite in place would leave its tail
    // behind. The parents a/b are made by the write.
    ASSERT_TRUE(write_file_atomically(path, "first version, longer"));
    ASSERT_TRUE(write_file_atomically(path, "second"));
    EXPECT_EQ(read_whole_file(path).value(), QByteArray("second"));
    EXPECT_EQ(QDir(tmp.path() + "/a/b").entryList(QDir::Files), QStringList({"file.json"}));
    EXPECT_TRUE(file_modified(path).has_value());
}

TEST(Files, FailuresAreReportedNotThrown) {
    QTemporaryDir tmp;
    EXPECT_FALSE(read_whole_file(tmp.path() + "/missing").has_value());
    ASSERT_TRUE(write_file_atomically(tmp.path() + "/plain", "x"));
    // A path below a regular file cannot be created.
    EXPECT_FALSE(write_file_atomically(tmp.path() + "/plain/child", "y"));
}

TEST(Files, ALockIsHeldByOneHolderAtATime) {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/dir.lock";
    {
        const FileLock first(path);
        ASSERT_TRUE(first.held());
        // A second lock in the same process is refused too, and counts as held elsewhere.
        const FileLock second(path);
        EXPECT_FALSE(second.held());
        EXPECT_TRUE(second.held_elsewhere());
    }
    // Both earlier locks ended with the block above, which frees the path.
    const FileLock after(path);
    EXPECT_TRUE(after.held());
    // A lock that cannot be made is not someone else's.
    ASSERT_TRUE(write_file_atomically(tmp.path() + "/plain", "x"));
    const FileLock nowhere(tmp.path() + "/plain/dir.lock");
    EXPECT_FALSE(nowhere.held());
    EXPECT_FALSE(nowhere.held_elsewhere());
}
