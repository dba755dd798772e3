// The installed tool, from a prefix of its own, makes a workbook in a user's home folder: the
// template comes from the installation's share/pelzo and the plug-in from its lib/pelzo.
#include "officetools.h"
#include "tests/support/process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pelzo::test {
namespace {

using Outcome = ProcessRun;

Outcome Start(const QString& program, const QStringList& args, const QString& cwd, const QProcessEnvironment& env)
{
    return RunProcess(program, args, cwd, env, 180000);
}

TEST(Installed, ConvertToASpreadsheetFromAHomeFolder)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString prefix = work.filePath(QStringLiteral("prefix"));
    const QString home = work.filePath(QStringLiteral("j.smith"));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.config")));
    ASSERT_TRUE(QDir().mkpath(work.filePath(QStringLiteral("scratch"))));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const Outcome install = Start(QStringLiteral(PELZO_CMAKE), {QStringLiteral("--install"), QStringLiteral(PELZO_BUILD_DIR),
                                                            QStringLiteral("--prefix"), prefix},
                              work.path(), env);
    ASSERT_EQ(install.status, 0) << install.err.toStdString();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    // Under the sanitizers the installed tool loads the office's runtime for the workbook, and its
    // exit scan then meets the office's threads as this program's own would (noleakscan.cpp).
    // The last setting of a sanitizer option wins; addresses and undefined behaviour stay checked.
    if (env.contains(QStringLiteral("ASAN_OPTIONS")))
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));

    // A recording of 6 May 2011 from 14:25:36: 59.8 dB C, then 59.9 dB C.
    QFile rec(home + QStringLiteral("/BE6O1425.pzo"));
    ASSERT_TRUE(rec.open(QIODevice::WriteOnly));
    ASSERT_EQ(rec.write(QByteArray("\x2a\x2d\x32\x73\x2b\x2d\x34\x73", 8)), 8);
    rec.close();

    const QString pelzo = prefix + QStringLiteral("/bin/pelzo");
    const Outcome convert = Start(pelzo, {QStringLiteral("convert"), QStringLiteral("BE6O1425.pzo"), QStringLiteral("out.xls")}, home, env);
    ASSERT_EQ(convert.status, 0) << convert.err.toStdString();
    const QString xls = home + QStringLiteral("/out.xls");
    EXPECT_TRUE(IsCompoundFile(xls));
    // Nothing but the workbook is left in the home folder.
    EXPECT_EQ(QDir(home).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("BE6O1425.pzo"), QStringLiteral("out.xls")}));

    // The office reads the rows below the template's head.
    const std::vector<QStringList> rows = SheetRows(xls, work.filePath(QStringLiteral("scratch")));
    ASSERT_GE(rows.size(), 6u);
    EXPECT_EQ(rows[4].mid(1, 2), (QStringList{QStringLiteral("59.8"), QStringLiteral("C")}));
    EXPECT_EQ(rows[5].mid(1, 2), (QStringList{QStringLiteral("59.9"), QStringLiteral("C")}));

    // And the installed tool reads the same rows back as from the recording.
    const Outcome fromRecord = Start(pelzo, {QStringLiteral("show"), QStringLiteral("BE6O1425.pzo")}, home, env);
    const Outcome fromSheet = Start(pelzo, {QStringLiteral("show"), QStringLiteral("out.xls")}, home, env);
    ASSERT_EQ(fromSheet.status, 0) << fromSheet.err.toStdString();
    EXPECT_EQ(fromSheet.out, fromRecord.out);
    EXPECT_EQ(fromRecord.out.count('\n'), 2);
}

}  // namespace
}  // namespace pelzo::test
