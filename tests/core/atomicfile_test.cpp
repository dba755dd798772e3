// The two rules of the whole-file writer: what it does with a device or pipe, and with a folder
// that has no room beside the target.
#include "core/atomicfile.h"
#include "core/filelock.h"
#include "tests/support/smalldisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace pelzo {
namespace {

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// Each case runs under both rule sets, each time in a fresh temporary folder, so no case sees what
// another left behind.
TEST(WholeFile, EachTargetUnderBothRules)
{
    // Root can create files in a folder without write permission, so a write that needs room
    // beside the target in "rodir" succeeds only under root; that is why directOk of the read-only
    // folder case is this flag.
    const bool root = ::geteuid() == 0;  // root makes files in read-only folders
    // The two sets are opposites: careful refuses devices and pipes but writes into the target
    // itself when its folder has no room beside it, and direct does the reverse.
    const ReplaceRules careful{.writeIntoSpecialFiles = false, .writeInPlaceWithoutRoom = true};
    const ReplaceRules direct{.writeIntoSpecialFiles = true, .writeInPlaceWithoutRoom = false};
    struct Case {
        const char* what;
        // Makes the target below `dir`; returns its path.
        std::function<QString(const QString& dir)> make;
        // The ok() expected from WriteWholeFile under careful and under direct.
        bool carefulOk, directOk;
        const char* after;  // the target's bytes after a failed write; nullptr: not checked
    };
    // file(name, old) yields a maker that creates `name` below the folder holding `old`; its
    // EXPECT reports a failed setup without stopping the loop.
    auto file = [](const char* name, const QByteArray& old) {
        return [=](const QString& dir) {
            const QString p = dir + QLatin1Char('/') + QLatin1String(name);
            QFile f(p);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
            return p;
        };
    };
    const std::vector<Case> cases = {
        {"new file", [](const QString& d) { return d + QStringLiteral("/new"); }, true, true, nullptr},
        {"old file", file("old", "old"), true, true, nullptr},
        {"folder", [](const QString& d) { QDir(d).mkdir(QStringLiteral("f")); return d + QStringLiteral("/f"); }, false, false, nullptr},
        {"missing folder", [](const QString& d) { return d + QStringLiteral("/no/x"); }, false, false, nullptr},
        {"device", [](const QString&) { return QStringLiteral("/dev/null"); }, false, true, nullptr},
        {"full device", [](const QString&) { return QStringLiteral("/dev/full"); }, false, false, nullptr},
        {"link to a file",
         [&](const QString& d) {
             // "link" points to the real file "linked" that holds "old"; after the write the bytes
             // must be in "linked" and "link" must still be a symlink.
             file("linked", "old")(d);
             QFile::link(d + QStringLiteral("/linked"), d + QStringLiteral("/link"));
             return d + QStringLiteral("/link");
         },
         true, true, nullptr},
        {"read-only file",
         [&](const QString& d) {
             const QString p = file("ro", "old")(d);
             // Owner read only: neither rule set may write it, and `after` checks that the old
             // bytes survive.
             QFile::setPermissions(p, QFileDevice::ReadOwner);
             return p;
         },
         false, false, "old"},
        {"read-only folder",
         [&](const QString& d) {
             // The file inside is created first and the folder is made read-only after it, so the
             // file stays writable and only a write into the file itself can succeed.
             QDir(d).mkdir(QStringLiteral("rodir"));
             const QString p = file("rodir/x", "old")(d);
             QFile::setPermissions(d + QStringLiteral("/rodir"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
             return p;
         },
         true, root, "old"},
    };
    for (const Case& c : cases) {
        for (const bool isDirect : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (isDirect ? " direct" : " careful"));
            QTemporaryDir dir;
            const QString target = c.make(dir.path());
            // Under careful, for example, "/dev/null" expects false and the read-only folder
            // expects true.
            const bool expect = isDirect ? c.directOk : c.carefulOk;
            EXPECT_EQ(WriteWholeFile(target, "new", isDirect ? direct : careful).ok(), expect);
            // Content is checked only for regular files, because folders and devices cannot be
            // read back; isFile follows links, so the link case is checked through its link.
            if (expect && QFileInfo(target).isFile()) EXPECT_EQ(Bytes(target), QByteArray("new"));
            if (!expect && c.after) EXPECT_EQ(Bytes(target), QByteArray(c.after));
            // Gives the owner write permission on "rodir" again so the temporary folder can be
            // removed; for cases without "rodir" the call simply fails.
            QFile::setPermissions(dir.path() + QStringLiteral("/rodir"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            // A written file leaves nothing beside it; a link stays a link.
            const QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            // None of the names the cases create contains a dot, so any dotted name in the folder
            // is something the writer left behind.
            for (const QString& name : left) EXPECT_FALSE(name.contains(QLatin1Char('.'))) << name.toStdString();
            if (QLatin1String(c.what) == QLatin1String("link to a file")) {
                EXPECT_TRUE(QFileInfo(target).isSymLink());
                EXPECT_EQ(Bytes(dir.path() + QStringLiteral("/linked")), QByteArray("new"));
            }
        }
    }
    // "/dev/null" is still no regular file after the direct write into it, so the writer wrote
    // into the device rather than putting a file in its place.
    EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/null")).isFile());
}

// The chain a → b → c is followed to its end even though c does not exist, so a write through a
// creates c instead of replacing the link a.
TEST(WholeFile, WriteTargetFollowsLinksToFilesNotYetMade)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
    ASSERT_TRUE(QFile::link(b, a));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("c")), b));
    EXPECT_EQ(WriteTarget(a), dir.filePath(QStringLiteral("c")));
    // A path that is no link is its own write target.
    EXPECT_EQ(WriteTarget(dir.filePath(QStringLiteral("c"))), dir.filePath(QStringLiteral("c")));
}


// Names in `dir` other than the ones given: what a failed write left behind.
QStringList LeftBeside(const QString& dir, const QStringList& expected)
{
    // Hidden names are listed too, so dotted leftovers are seen; the test removes the expected
    // names afterwards.
    QStringList left = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& e : expected) left.removeAll(e);
    return left;
}

mode_t ModeOf(const QString& path)
{
    struct stat st {};
    // The mask keeps the permission bits and the setuid, setgid and sticky bits but drops the file
    // type, so a regular file compares equal to 0644; 0 means stat failed.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(WholeFile, AFullDiskIsAFailureAndTheOldFileStays)
{
    test::SmallDisk disk(64);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk needs root";
    const QString old = disk.filePath(QStringLiteral("keep.txt"));
    // Written before the disk is filled, this is the old file that every failed write below must
    // leave intact.
    ASSERT_TRUE(WriteWholeFile(old, "the old text", ReplaceRules{}));
    disk.fill();
    struct Case {
        const char* what;
        QString target;
        qsizetype size;
    };
    // Small writes sit in a buffer until the end: they must fail as surely as big ones.
    const std::vector<Case> cases = {
        {"small over an old file", old, 100},
        {"big over an old file", old, 40000},
        {"small new file", disk.filePath(QStringLiteral("new.txt")), 100},
        {"big new file", disk.filePath(QStringLiteral("new.txt")), 40000},
    };
    for (const Case& c : cases) {
        // The defaults, writing in place without room, and writing into special files: a full disk
        // must fail with ENOSPC under every one of them.
        for (const ReplaceRules& rules : {ReplaceRules{}, ReplaceRules{.writeInPlaceWithoutRoom = true},
                                          ReplaceRules{.writeIntoSpecialFiles = true}}) {
            SCOPED_TRACE(c.what);
            const WriteStatus s = WriteWholeFile(c.target, QByteArray(c.size, 'n'), rules);
            EXPECT_FALSE(s.ok());
            EXPECT_EQ(s.error, ENOSPC) << WriteErrorText(s).toStdString();
            // Failing over the old file must keep its old text, and failing on a new name must not
            // leave new.txt behind.
            EXPECT_EQ(Bytes(old), QByteArray("the old text"));
            EXPECT_FALSE(QFileInfo::exists(disk.filePath(QStringLiteral("new.txt"))));
            // Only the kept file and the ".filler" that fill() leaves may remain; any other name
            // is a leftover of a failed write.
            EXPECT_EQ(LeftBeside(disk.path(), {QStringLiteral("keep.txt"), QStringLiteral(".filler")}), QStringList());
        }
    }
    disk.free();
    // Once space is freed, the same big write succeeds, so the failures came from the full disk
    // and not from state that the earlier attempts left behind.
    EXPECT_TRUE(WriteWholeFile(old, QByteArray(40000, 'n'), ReplaceRules{}));
}

TEST(WholeFile, TheReplacedFilesModeStaysAndANewFileFollowsTheUmask)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    // With umask 022, a new file gets 0666 & ~022 = 0644; the old mask is restored at the end of
    // the test.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(WriteWholeFile(path, "1", ReplaceRules{}));
    EXPECT_EQ(ModeOf(path), mode_t(0644));
    // 0200 is write-only for the owner, so the mode must be kept even when the old file cannot be
    // read.
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664), mode_t(0200)}) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        EXPECT_TRUE(WriteWholeFile(path, "2", ReplaceRules{}));
        EXPECT_EQ(ModeOf(path), mode) << std::oct << mode;
    }
    ::umask(mask);
}

TEST(WholeFile, AFileThatMustBeNewIsNeverReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.pzs"));
    // With onlyNew the write succeeds only when no file is at the path yet.
    const ReplaceRules onlyNew{.onlyNew = true};
    EXPECT_TRUE(WriteWholeFile(path, "first", onlyNew));
    const WriteStatus second = WriteWholeFile(path, "second", onlyNew);
    // The second write fails with EEXIST, keeps "first", and leaves nothing beside the file.
    EXPECT_EQ(second.error, EEXIST);
    EXPECT_EQ(Bytes(path), QByteArray("first"));
    EXPECT_EQ(LeftBeside(dir.path(), {QStringLiteral("s.pzs")}), QStringList());
}

TEST(WholeFile, AFileWrittenByAnotherProgramMovesIntoPlace)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("t.xls")), written = dir.filePath(QStringLiteral(".t.part"));
    ASSERT_TRUE(WriteWholeFile(target, "old", ReplaceRules{}));
    // The target's 0640 must survive the move; the written file carries whatever mode its own
    // creation gave it.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    ASSERT_TRUE(WriteWholeFile(written, "new", ReplaceRules{}));
    // The file written beside the target replaces it under the target's name and mode and is gone
    // from its own name afterwards.
    EXPECT_TRUE(MoveIntoPlace(written, target));
    EXPECT_EQ(Bytes(target), QByteArray("new"));
    EXPECT_EQ(ModeOf(target), mode_t(0640));
    EXPECT_FALSE(QFileInfo::exists(written));

    // A read-only target stays, and the written file goes.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);
    ASSERT_TRUE(WriteWholeFile(written, "newer", ReplaceRules{}));
    // A target without write permission is refused with EACCES, and the written file is still
    // removed.
    EXPECT_EQ(MoveIntoPlace(written, target).error, EACCES);
    EXPECT_EQ(Bytes(target), QByteArray("new"));
    EXPECT_FALSE(QFileInfo::exists(written));
}

TEST(FileLock, OneWriterAtATimeEvenAcrossAReplacement)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.pzs"));
    FileLock missing;
    // A lock on a path where no file exists yet reports Missing.
    EXPECT_EQ(missing.take(path, std::chrono::milliseconds(0)), FileLock::Taken::Missing);
    ASSERT_TRUE(WriteWholeFile(path, "0", ReplaceRules{}));

    FileLock first;
    // With a zero wait, a free lock is taken at once.
    ASSERT_EQ(first.take(path, std::chrono::milliseconds(0)), FileLock::Taken::Yes);
    FileLock second;
    // While the first writer holds the lock, a 30 ms wait ends with Busy.
    EXPECT_EQ(second.take(path, std::chrono::milliseconds(30)), FileLock::Taken::Busy);

    // The second writer waits while the first replaces the file; it then holds the new file, so
    // a third writer cannot slip in on the new name.
    FileLock::Taken taken = FileLock::Taken::Failed;
    std::thread waiter([&] { taken = second.take(path, std::chrono::milliseconds(5000)); });
    // The 50 ms sleep only makes it likely that the waiter is already waiting when the file is
    // replaced; nothing synchronises the two threads.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The file is replaced while the first writer still holds the lock on the old file.
    ASSERT_TRUE(WriteWholeFile(path, "1", ReplaceRules{}));
    first.release();
    waiter.join();
    EXPECT_EQ(taken, FileLock::Taken::Yes);
    FileLock third;
    // The third writer is refused on the new file, which shows that the second writer's lock sits
    // on the replacement and not on the replaced file.
    EXPECT_EQ(third.take(path, std::chrono::milliseconds(30)), FileLock::Taken::Busy);
    second.release();
    // The same FileLock that was refused can take the lock once it is released.
    EXPECT_EQ(third.take(path, std::chrono::milliseconds(30)), FileLock::Taken::Yes);
}

}  // namespace
}  // namespace pelzo
