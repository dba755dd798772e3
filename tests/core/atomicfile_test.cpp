// The two rules of the whole-file writer: what it does with a device or pipe, and with a folder
// that has no room beside the target.
#include "core/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace pelzo {
namespace {

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

TEST(WholeFile, EachTargetUnderBothRules)
{
    const bool root = ::geteuid() == 0;  // root writes into read-only files and folders
    const ReplaceRules careful{.writeIntoSpecialFiles = false, .writeInPlaceWithoutRoom = true};
    const ReplaceRules direct{.writeIntoSpecialFiles = true, .writeInPlaceWithoutRoom = false};
    struct Case {
        const char* what;
        // Makes the target below `dir`; returns its path.
        std::function<QString(const QString& dir)> make;
        bool carefulOk, directOk;
        const char* after;  // the target's bytes after a failed write; nullptr: not checked
    };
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
             file("linked", "old")(d);
             QFile::link(d + QStringLiteral("/linked"), d + QStringLiteral("/link"));
             return d + QStringLiteral("/link");
         },
         true, true, nullptr},
        {"read-only file",
         [&](const QString& d) {
             const QString p = file("ro", "old")(d);
             QFile::setPermissions(p, QFileDevice::ReadOwner);
             return p;
         },
         root, root, "old"},
        {"read-only folder",
         [&](const QString& d) {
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
            const bool expect = isDirect ? c.directOk : c.carefulOk;
            EXPECT_EQ(WriteWholeFile(target, "new", isDirect ? direct : careful), expect);
            if (expect && QFileInfo(target).isFile()) EXPECT_EQ(Bytes(target), QByteArray("new"));
            if (!expect && c.after) EXPECT_EQ(Bytes(target), QByteArray(c.after));
            QFile::setPermissions(dir.path() + QStringLiteral("/rodir"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            // A written file leaves nothing beside it; a link stays a link.
            const QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            for (const QString& name : left) EXPECT_FALSE(name.contains(QLatin1Char('.'))) << name.toStdString();
            if (QLatin1String(c.what) == QLatin1String("link to a file")) {
                EXPECT_TRUE(QFileInfo(target).isSymLink());
                EXPECT_EQ(Bytes(dir.path() + QStringLiteral("/linked")), QByteArray("new"));
            }
        }
    }
    EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/null")).isFile());
}

TEST(WholeFile, WriteTargetFollowsLinksToFilesNotYetMade)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
    ASSERT_TRUE(QFile::link(b, a));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("c")), b));
    EXPECT_EQ(WriteTarget(a), dir.filePath(QStringLiteral("c")));
    EXPECT_EQ(WriteTarget(dir.filePath(QStringLiteral("c"))), dir.filePath(QStringLiteral("c")));
}

}  // namespace
}  // namespace pelzo
