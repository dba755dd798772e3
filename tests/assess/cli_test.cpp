// pelzo report as a script calls it: tables, JSON with the chosen rule, the PDF, bad input.
#include "tests/assess/recordfixture.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

struct CliRun {
    int status = -1;
    QByteArray out;
    QString err;
};

CliRun Pelzo(const QStringList& args, const QString& locale = QStringLiteral("C.UTF-8"), const QString& cwd = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), locale);
    p.setProcessEnvironment(env);
    if (!cwd.isEmpty()) p.setWorkingDirectory(cwd);
    p.start(QStringLiteral(PELZO_CLI), args);
    CliRun r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

CliRun Report(const QStringList& args, const QString& locale = QStringLiteral("C.UTF-8"), const QString& cwd = {})
{
    return Pelzo(QStringList{QStringLiteral("report")} + args, locale, cwd);
}

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ReportCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = pelzo::test::WriteRecord(dir.path(), QDateTime(QDate(2026, 3, 4), QTime(23, 59, 50)),
                                        {{70, 5}, {92.3, 3}, {70, 5}, {88, 10}, {70, 5}});
    }
    QTemporaryDir dir;
    QString file;
};

}  // namespace

TEST_F(ReportCli, PrintsTablesOrJsonWithTheChosenRule)
{
    const CliRun text = Report({file});
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    const QString t = QString::fromUtf8(text.out);
    EXPECT_TRUE(t.contains(QString::fromUtf8("事件（≥ 85.0 dB，至少 1 秒）")));
    EXPECT_TRUE(t.contains(QStringLiteral("2026-03-05 00:00:00")));
    EXPECT_TRUE(t.contains(QStringLiteral("92.3")));

    // A comma locale changes nothing in the JSON.
    const CliRun json = Report({file, QStringLiteral("--json"), QStringLiteral("--threshold"), QStringLiteral("87.5"),
                                QStringLiteral("--min-seconds"), QStringLiteral("4")},
                               QStringLiteral("de_DE.UTF-8"));
    ASSERT_EQ(json.status, 0) << json.err.toStdString();
    const QJsonObject j = QJsonDocument::fromJson(json.out).object();
    ASSERT_FALSE(j.isEmpty()) << json.out.toStdString();
    EXPECT_EQ(j[QLatin1String("threshold")].toDouble(), 87.5);
    EXPECT_EQ(j[QLatin1String("min_seconds")].toInt(), 4);
    const QJsonArray events = j[QLatin1String("events")].toArray();
    ASSERT_EQ(events.size(), 1);  // the 3 s burst is too short
    EXPECT_EQ(events[0].toObject()[QLatin1String("start")].toString(), QLatin1String("2026-03-05T00:00:03"));
    EXPECT_EQ(events[0].toObject()[QLatin1String("seconds")].toInt(), 10);
    EXPECT_EQ(j[QLatin1String("levels")].toObject()[QLatin1String("Lmax")].toDouble(), 92.3);
}

TEST_F(ReportCli, WritesThePdfAndRefusesBadInput)
{
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    const CliRun r = Report({file, QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");

    const struct { QStringList args; int status; } bad[] = {
        {{}, 2},
        {{file, QStringLiteral("--threshold"), QStringLiteral("loud")}, 2},
        {{file, QStringLiteral("--min-seconds"), QStringLiteral("0")}, 2},
        {{file, QStringLiteral("--min-seconds"), QStringLiteral("2.5")}, 2},
        {{file, QStringLiteral("--colour")}, 2},
        {{dir.filePath(QStringLiteral("QC4X0000.pzo"))}, 1},  // no such file
        {{file, QStringLiteral("--pdf"), dir.filePath(QStringLiteral("no/such/r.pdf"))}, 1},
    };
    for (const auto& c : bad) EXPECT_EQ(Report(c.args).status, c.status) << c.args.join(QLatin1Char(' ')).toStdString();
}

TEST_F(ReportCli, LoadsAsShowDoesAndWritesNothingWhenItCannot)
{
    // The extension forgotten: the record's bytes under a name without a kind.
    const QString bare = dir.filePath(QFileInfo(file).completeBaseName());
    ASSERT_TRUE(QFile::copy(file, bare));
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    for (const QString& in : {dir.filePath(QStringLiteral("no-such-file.csv")), bare,
                              dir.filePath(QStringLiteral("QC4X0000.pzo")), dir.filePath(QStringLiteral("none.txt"))}) {
        const CliRun show = Pelzo({QStringLiteral("show"), in});
        ASSERT_NE(show.status, 0) << in.toStdString();
        for (const QStringList& extra : {QStringList{QStringLiteral("--json")}, QStringList{QStringLiteral("--pdf"), pdf}}) {
            const CliRun r = Report(QStringList{in} + extra);
            EXPECT_EQ(r.status, show.status) << in.toStdString();
            // (The PDF's QtGui may add a line of its own about the runtime folder.)
            EXPECT_TRUE(r.err.endsWith(QString(show.err).replace(QLatin1String("pelzo show"), QLatin1String("pelzo report"))))
                << r.err.toStdString() << " / " << show.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            EXPECT_FALSE(QFileInfo::exists(pdf));
        }
    }
}

TEST_F(ReportCli, APdfThatCannotBeWrittenFailsAndLeavesItsTargetAlone)
{
    const QByteArray recording = Bytes(file);
    const QString name = QFileInfo(file).fileName();
    const QString symlink = dir.filePath(QStringLiteral("link.pdf"));
    const QString hardlink = dir.filePath(QStringLiteral("hard.pdf"));
    ASSERT_TRUE(QFile::link(file, symlink));
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(hardlink).constData()), 0);
    const struct { QString in, pdf; } cases[] = {
        {file, file}, {name, QStringLiteral("./") + name}, {name, file}, {file, symlink}, {file, hardlink},
        {file, QStringLiteral("/dev/full")}, {file, dir.filePath(QStringLiteral("no/such/r.pdf"))}, {file, dir.path()},
    };
    for (const auto& c : cases) {
        for (const QStringList& extra : {QStringList{}, QStringList{QStringLiteral("--json")}}) {
            const CliRun r = Report(QStringList{c.in, QStringLiteral("--pdf"), c.pdf} + extra, QStringLiteral("C.UTF-8"), dir.path());
            EXPECT_EQ(r.status, 1) << c.pdf.toStdString();
            EXPECT_TRUE(r.err.contains(c.pdf)) << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty()) << c.pdf.toStdString();
        }
    }
    EXPECT_EQ(Bytes(file), recording);
    EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/full")).isFile());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);  // the recording and its two links, nothing else
}

TEST_F(ReportCli, AHugeThresholdStillGivesValidJsonAndAPdf)
{
    const CliRun json = Report({file, QStringLiteral("--json"), QStringLiteral("--threshold"), QStringLiteral("1e70")});
    ASSERT_EQ(json.status, 0) << json.err.toStdString();
    QJsonParseError err{};
    const QJsonObject j = QJsonDocument::fromJson(json.out, &err).object();
    ASSERT_EQ(err.error, QJsonParseError::NoError) << json.out.toStdString();
    EXPECT_EQ(j[QLatin1String("threshold")].toDouble(), 1e70);

    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    const CliRun r = Report({file, QStringLiteral("--threshold"), QStringLiteral("1e300"), QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(Bytes(pdf).startsWith("%PDF-"));
}
