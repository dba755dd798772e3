// pelzo report as a script calls it: tables, JSON with the chosen rule, the PDF, bad input.
#include "tests/assess/recordfixture.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

using pelzo::test::ProcessRun;
using pelzo::test::RunProcess;

namespace {

// The outcome of one command run: the exit status (-1 until set), standard output as raw bytes so
// JSON and PDF checks see exactly what was written, and standard error as text.
struct CliRun {
    int status = -1;
    QByteArray out;
    QString err;
};

// Runs the pelzo binary whose path the build passes in PELZO_CLI, with the caller's environment
// but LC_ALL forced to the given locale, so tests can check that number and date output does or
// does not follow the locale. An empty cwd is passed through to RunProcess unchanged.
CliRun Pelzo(const QStringList& args, const QString& locale = QStringLiteral("C.UTF-8"), const QString& cwd = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), locale);
    const ProcessRun run = RunProcess(QStringLiteral(PELZO_CLI), args, cwd, env);
    return CliRun{run.status, run.out, run.errText()};
}

// Every report test goes through here, so "report" is always the first argument and the caller's
// arguments follow it unchanged.
CliRun Report(const QStringList& args, const QString& locale = QStringLiteral("C.UTF-8"), const QString& cwd = {})
{
    return Pelzo(QStringList{QStringLiteral("report")} + args, locale, cwd);
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one; callers compare against bytes they know are not empty.
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a fresh temporary folder, removed when the test ends, holding one 28-second
// record written by SetUp.
class ReportCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Five stretches of (level, seconds) starting ten seconds before midnight: 70 dB for 5 s,
        // 92.3 for 3 s, 70 for 5 s, 88 for 10 s, then 70 for 5 s. Only the 92.3 burst (23:59:55)
        // and the 88 stretch (00:00:03) reach 85 dB.
        file = pelzo::test::WriteRecord(dir.path(), QDateTime(QDate(2026, 3, 4), QTime(23, 59, 50)),
                                        {{70, 5}, {92.3, 3}, {70, 5}, {88, 10}, {70, 5}});
    }
    QTemporaryDir dir;
    QString file;
};

}  // namespace

TEST_F(ReportCli, PrintsTablesOrJsonWithTheChosenRule)
{
    // No options, so the default rule applies: 85 dB held for at least 1 second.
    const CliRun text = Report({file});
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    const QString t = QString::fromUtf8(text.out);
    EXPECT_TRUE(t.contains(QString::fromUtf8("事件（≥ 85.0 dB，至少 1 秒）")));
    // The record runs past midnight, so the tables must show the next day's 00:00:00, reached 10 s
    // after the start.
    EXPECT_TRUE(t.contains(QStringLiteral("2026-03-05 00:00:00")));
    EXPECT_TRUE(t.contains(QStringLiteral("92.3")));

    // A comma locale changes nothing in the JSON.
    const CliRun json = Report({file, QStringLiteral("--json"), QStringLiteral("--threshold"), QStringLiteral("87.5"),
                                QStringLiteral("--min-seconds"), QStringLiteral("4")},
                               QStringLiteral("de_DE.UTF-8"));
    // With threshold 87.5 and a 4 s minimum, only the 10 s stretch at 88 dB counts; the 92.3 burst
    // reaches the level but lasts only 3 s.
    ASSERT_EQ(json.status, 0) << json.err.toStdString();
    const QJsonObject j = QJsonDocument::fromJson(json.out).object();
    ASSERT_FALSE(j.isEmpty()) << json.out.toStdString();
    EXPECT_EQ(j[QLatin1String("threshold")].toDouble(), 87.5);
    EXPECT_EQ(j[QLatin1String("min_seconds")].toInt(), 4);
    const QJsonArray events = j[QLatin1String("events")].toArray();
    ASSERT_EQ(events.size(), 1);  // the 3 s burst is too short
    EXPECT_EQ(events[0].toObject()[QLatin1String("start")].toString(), QLatin1String("2026-03-05T00:00:03+00:00"));
    EXPECT_EQ(events[0].toObject()[QLatin1String("seconds")].toInt(), 10);
    // Lmax is the highest level in the record whatever the event rule is, so it stays 92.3.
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

    // Exit status 2 means the arguments or the input were refused before any work. Status 1 means
    // the report was made but its output could not be written, as with a PDF aimed into a folder
    // that does not exist.
    const struct { QStringList args; int status; } bad[] = {
        {{}, 2},
        {{file, QStringLiteral("--threshold"), QStringLiteral("loud")}, 2},
        {{file, QStringLiteral("--min-seconds"), QStringLiteral("0")}, 2},
        {{file, QStringLiteral("--min-seconds"), QStringLiteral("2.5")}, 2},
        {{file, QStringLiteral("--colour")}, 2},
        {{dir.filePath(QStringLiteral("QC4X0000.pzo"))}, 2},  // no such file
        {{file, QStringLiteral("--pdf"), dir.filePath(QStringLiteral("no/such/r.pdf"))}, 1},
    };
    // The joined arguments are printed on failure, so the failing case can be told apart.
    for (const auto& c : bad) EXPECT_EQ(Report(c.args).status, c.status) << c.args.join(QLatin1Char(' ')).toStdString();
}

// A file of a kind the open command does not take is refused as `pelzo show` refuses it; one
// that cannot be read is named in one line, with exit status 2, before any file is loaded (the
// readable one given first included). Nothing is written either way.
TEST_F(ReportCli, RefusesWhatItCannotLoadAndWritesNothing)
{
    // The extension forgotten: the record's bytes under a name without a kind.
    const QString bare = dir.filePath(QFileInfo(file).completeBaseName());
    // The copy keeps the record's bytes but drops the extension, so only the name decides whether
    // the file is taken.
    ASSERT_TRUE(QFile::copy(file, bare));
    // A folder with a record's name, so the reader has to refuse something that exists but is not
    // a file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("QC5X0000.pzo")));
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    // The reason is null for files that exist as something the open command does not take. For
    // those, the expected message is whatever `pelzo show` prints for the same path, with the
    // command name swapped.
    const struct {
        QString in;
        const char* why;  // the reason after the name; none: as `pelzo show` says
    } cases[] = {
        {dir.filePath(QStringLiteral("no-such-file.csv")), nullptr},
        {bare, nullptr},
        {dir.filePath(QStringLiteral("QC4X0000.pzo")), "No such file or directory"},
        {dir.filePath(QStringLiteral("none.txt")), "No such file or directory"},
        {dir.filePath(QStringLiteral("QC5X0000.pzo")), "it is a folder"},
    };
    // pelzo show must refuse each input first; its stderr and exit status then become the expected
    // ones for report.
    for (const auto& c : cases) {
        const CliRun show = Pelzo({QStringLiteral("show"), c.in});
        ASSERT_NE(show.status, 0) << c.in.toStdString();
        const QString said = c.why ? QStringLiteral("pelzo report: cannot read %1: %2\n").arg(c.in, QLatin1String(c.why))
                                   : QString(show.err).replace(QLatin1String("pelzo show"), QLatin1String("pelzo report"));
        // Both output modes, each with the bad file alone and after a readable one. The second
        // form shows that the check happens before any file is loaded, and that the readable file
        // gives no partial output.
        for (const QStringList& extra : {QStringList{QStringLiteral("--json")}, QStringList{QStringLiteral("--pdf"), pdf}}) {
            for (const QStringList& files : {QStringList{c.in}, QStringList{file, c.in}}) {
                const CliRun r = Report(files + extra);
                // Unreadable paths always give 2; refused kinds must give the same status pelzo
                // show gave.
                EXPECT_EQ(r.status, c.why ? 2 : show.status) << c.in.toStdString();
                // (The PDF's QtGui may add a line of its own about the runtime folder.)
                EXPECT_TRUE(r.err.endsWith(said)) << r.err.toStdString() << " / " << said.toStdString();
                EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
                // The pdf path is shared by every case, so the check would catch a file left
                // behind by any earlier case.
                EXPECT_FALSE(QFileInfo::exists(pdf));
            }
        }
    }
}

// An interval length is read in minutes, with or without its unit, or as one hour.
TEST_F(ReportCli, IntervalLengthsInMinutesOrAnHour)
{
    // Each case is an --interval value and the interval length it should give in the JSON, or 0
    // where the value must be refused.
    const struct {
        const char* given;
        int seconds;  // 0: refused
    } cases[] = {
        {"1m", 60},   {"5", 300},   {"10min", 600}, {"15m", 900}, {"30m", 1800}, {"60m", 3600},
        {"60", 3600}, {"1h", 3600}, {"2h", 0},      {"0h", 0},    {"90m", 0},    {"1.5h", 0},
        {"h", 0},     {"15 m", 0},  {"15M", 0},     {"", 0},
    };
    // Accepted forms are a bare number of minutes or one followed by "m" or "min", up to 60, plus
    // exactly "1h"; "10min" gives 600. Spaces, capitals, fractions, an empty value and lengths
    // past an hour are refused.
    for (const auto& c : cases) {
        const CliRun r = Report({file, QStringLiteral("--json"), QStringLiteral("--interval"), QLatin1String(c.given)});
        // A refused value must exit 2 before anything reaches stdout, even with --json.
        if (c.seconds == 0) {
            EXPECT_EQ(r.status, 2) << c.given;
            EXPECT_TRUE(r.out.isEmpty()) << c.given;
            continue;
        }
        ASSERT_EQ(r.status, 0) << c.given << ": " << r.err.toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(r.out).object()[QLatin1String("interval_seconds")].toInt(), c.seconds) << c.given;
    }
}

TEST_F(ReportCli, APdfThatCannotBeWrittenFailsAndLeavesItsTargetAlone)
{
    // Kept to prove at the end that no failed PDF write touched the recording.
    const QByteArray recording = Bytes(file);
    const QString name = QFileInfo(file).fileName();
    const QString symlink = dir.filePath(QStringLiteral("link.pdf"));
    const QString hardlink = dir.filePath(QStringLiteral("hard.pdf"));
    // A symbolic link to the recording. The hard link below needs POSIX link(), since QFile::link
    // makes only symbolic links.
    ASSERT_TRUE(QFile::link(file, symlink));
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(hardlink).constData()), 0);
    // The targets, in order: the input itself by the same path, by "./name" against the working
    // folder, and by its absolute path while the input is given relatively; a symlink and a hard
    // link to it; a device that fails every write; a folder that does not exist; and the temporary
    // folder itself.
    const struct { QString in, pdf; } cases[] = {
        {file, file}, {name, QStringLiteral("./") + name}, {name, file}, {file, symlink}, {file, hardlink},
        {file, QStringLiteral("/dev/full")}, {file, dir.filePath(QStringLiteral("no/such/r.pdf"))}, {file, dir.path()},
    };
    for (const auto& c : cases) {
        for (const QStringList& extra : {QStringList{}, QStringList{QStringLiteral("--json")}}) {
            // The run's working folder is the temporary folder, so the relative names resolve
            // there.
            const CliRun r = Report(QStringList{c.in, QStringLiteral("--pdf"), c.pdf} + extra, QStringLiteral("C.UTF-8"), dir.path());
            // Every case must fail with status 1 and an error naming the target as given. With
            // --json it must print nothing, so the JSON cannot appear ahead of a PDF that then
            // fails.
            EXPECT_EQ(r.status, 1) << c.pdf.toStdString();
            EXPECT_TRUE(r.err.contains(c.pdf)) << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty()) << c.pdf.toStdString();
        }
    }
    EXPECT_EQ(Bytes(file), recording);
    // /dev/full must still be a device afterwards, not replaced by a regular file.
    EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/full")).isFile());
    // QDir::Files lists the symlink as well, so three entries means no leftover PDF or temporary
    // file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);  // the recording and its two links, nothing else
}

TEST_F(ReportCli, TheHighestThresholdStillGivesValidJsonAndAPdf)
{
    // 300 dB is the top of the accepted range; no sample reaches it, so the events list is empty
    // and must still form valid JSON.
    const CliRun json = Report({file, QStringLiteral("--json"), QStringLiteral("--threshold"), QStringLiteral("300")});
    ASSERT_EQ(json.status, 0) << json.err.toStdString();
    QJsonParseError err{};
    const QJsonObject j = QJsonDocument::fromJson(json.out, &err).object();
    ASSERT_EQ(err.error, QJsonParseError::NoError) << json.out.toStdString();
    EXPECT_EQ(j[QLatin1String("threshold")].toDouble(), 300);

    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    // The bottom of the range, -100, puts every second over the threshold, and the PDF must still
    // be written.
    const CliRun r = Report({file, QStringLiteral("--threshold"), QStringLiteral("-100"), QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(Bytes(pdf).startsWith("%PDF-"));
}

TEST_F(ReportCli, LevelsOutsideTheRuleAndALimitGivenTwiceAreRefused)
{
    // A threshold or a limit is a level from -100 to 300 dB, and each limit is given once.
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    const struct {
        QStringList args;
        // Only the text between "pelzo report: " and the help hint, so the expected line is built
        // from it in the loop.
        const char* says;  // the whole line before "; see 'pelzo report --help'"
    } cases[] = {
        {{"--limit", "day=55", "--limit", "day=40"}, "--limit day is given twice"},
        {{"--limit", "day=55", "--limit=night=45", "--limit=day=55"}, "--limit day is given twice"},
        {{"--limit", "night-max=70", "--limit", "night-max=71"}, "--limit night-max is given twice"},
        {{"--limit", "day=1e308"}, "bad value for --limit: day=1e308"},
        {{"--limit", "evening-max=1e-320"}, "bad value for --limit: evening-max=1e-320"},
        {{"--limit", "night=-100.5"}, "bad value for --limit: night=-100.5"},
        {{"--limit", "night=300.5"}, "bad value for --limit: night=300.5"},
        {{"--limit", "day=inf"}, "bad value for --limit: day=inf"},
        {{"--limit", "dusk=55", "--limit", "dusk=56"}, "bad value for --limit: dusk=55"},
        {{"--threshold", "1e70"}, "bad value for --threshold: 1e70"},
        {{"--threshold", "-273"}, "bad value for --threshold: -273"},
        {{"--threshold", "1e-320"}, "bad value for --threshold: 1e-320"},
    };
    for (const auto& c : cases) {
        // Traces each failure with its own arguments, since one case can fail several EXPECTs.
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        // --json and --pdf are both given, so each refusal must stop before either output is made.
        const CliRun r = Report(QStringList{file, QStringLiteral("--json"), QStringLiteral("--pdf"), pdf} + c.args);
        EXPECT_EQ(r.status, 2);
        // One line of ours (the platform may add its own warning ahead of it).
        EXPECT_EQ(r.err.count(QLatin1String("pelzo report:")), 1) << r.err.toStdString();
        // endsWith rather than equality, since warnings from the platform may come before our
        // line.
        EXPECT_TRUE(r.err.endsWith(QStringLiteral("pelzo report: %1; see 'pelzo report --help'\n").arg(QLatin1String(c.says))))
            << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(pdf));
    }
    // The ends of the range, and one limit of each kind, are taken as given.
    const CliRun r = Report({file, QStringLiteral("--json"), QStringLiteral("--limit"), QStringLiteral("day=-100"),
                             QStringLiteral("--limit"), QStringLiteral("day-max=300"), QStringLiteral("--limit"),
                             QStringLiteral("night=0"), QStringLiteral("--threshold"), QStringLiteral("-100")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject limits = QJsonDocument::fromJson(r.out).object()[QLatin1String("limits")].toObject();
    EXPECT_EQ(limits[QLatin1String("day")].toDouble(), -100);
    EXPECT_EQ(limits[QLatin1String("day_max")].toDouble(), 300);
    // A default of -1 makes a missing key fail the check instead of reading as 0.
    EXPECT_EQ(limits[QLatin1String("night")].toDouble(-1), 0);
    // A limit that was not given is written as null, not left out.
    EXPECT_TRUE(limits[QLatin1String("evening")].isNull());
}

// ---- a survey of several recordings ---------------------------------------------------------

namespace {

// A night from 22:00 to 07:00: an evening hour at 50 dB, then 40 dB with a quarter at 60 dB
// from 03:00.
const std::vector<pelzo::test::Stretch> Night = {{50, 3600}, {40, 14400}, {60, 900}, {40, 13500}};
// Seven nights from this date; each one's file and expected start come from it.
const QDate FirstNight(2026, 3, 2);

// The nights of a week in one record file: the time of day jumps from 07:00 to 22:00.
QString WriteWeekInOneFile(const QString& dir)
{
    // One file named for the first night's start, 22:00 on 2 March, holding all seven nights back
    // to back, 32400 samples each. The reader must see the time-of-day jump from 06:59:59 back to
    // 22:00 as a 15-hour gap and a new day.
    const QString path = dir + QLatin1Char('/') + pelzo::MakeRecordName(2026, 3, 2, 22, 0, 0) + pelzo::RecordExt;
    QByteArray bytes;
    for (int night = 0; night < 7; ++night) {
        // k counts seconds within the night and restarts each night, so every night's sample times
        // start again at 22:00.
        int k = 0;
        for (const auto& p : Night) {
            for (int i = 0; i < p.seconds; ++i, ++k) {
                const QTime t = QTime(22, 0).addSecs(k);
                // The level is stored in tenths of a dB less 300, so 50 dB is stored as 200, and
                // is packed with the time of day into one 32-bit sample.
                const uint32_t w = pelzo::ComposeSample(uint32_t(std::lround(p.level * 10) - 300), t);
                // Written least significant byte first, four bytes per sample.
                for (int b = 0; b < 4; ++b) bytes.append(char((w >> (8 * b)) & 0xff));
            }
        }
    }
    QFile f(path);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// A parse error is recorded as a failure but the test goes on, getting an empty object.
QJsonObject ParsedJson(const CliRun& r)
{
    QJsonParseError err{};
    const QJsonObject o = QJsonDocument::fromJson(r.out, &err).object();
    EXPECT_EQ(err.error, QJsonParseError::NoError) << r.out.toStdString() << r.err.toStdString();
    return o;
}

}  // namespace

TEST(ReportSurvey, AWeekOfNightlyFilesEqualsTheWeekInOneFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("one")) && QDir(dir.path()).mkpath(QStringLiteral("nights")));
    const QString one = WriteWeekInOneFile(dir.filePath(QStringLiteral("one")));
    QStringList nights;
    // Written last night first; the report must still sort the recordings by their start.
    for (int n = 6; n >= 0; --n)  // given out of order
        nights << pelzo::test::WriteRecord(dir.filePath(QStringLiteral("nights")),
                                           QDateTime(FirstNight.addDays(n), QTime(22, 0)), Night);
    const QStringList options = {QStringLiteral("--json"), QStringLiteral("--limit"), QStringLiteral("night=45"),
                                 QStringLiteral("--limit=evening-max=55")};
    // Both runs set a night limit of 45 and an evening maximum of 55, so the verdicts can be
    // compared too.
    const CliRun a = Report(QStringList{one} + options), b = Report(nights + options);
    ASSERT_EQ(a.status, 0) << a.err.toStdString();
    ASSERT_EQ(b.status, 0) << b.err.toStdString();
    QJsonObject ja = ParsedJson(a), jb = ParsedJson(b);

    // Each file with its own date, in the order of their start.
    const QJsonArray recordings = jb[QLatin1String("recordings")].toArray();
    ASSERT_EQ(recordings.size(), 7);
    for (int n = 0; n < 7; ++n) {
        const QJsonObject r = recordings[n].toObject();
        // nights[0] holds the last night, so the n-th recording by start is nights[6 - n].
        EXPECT_EQ(r[QLatin1String("file")].toString(), nights[6 - n]);
        EXPECT_EQ(r[QLatin1String("start")].toString(), FirstNight.addDays(n).toString(Qt::ISODate) + QLatin1String("T22:00:00+00:00"));
        EXPECT_EQ(r[QLatin1String("end")].toString(), FirstNight.addDays(n + 1).toString(Qt::ISODate) + QLatin1String("T07:00:00+00:00"));
        EXPECT_EQ(r[QLatin1String("samples")].toInt(), 32400);
    }
    EXPECT_EQ(ja[QLatin1String("recordings")].toArray().size(), 1);

    // Every other figure is the same.
    ja.remove(QLatin1String("recordings"));
    jb.remove(QLatin1String("recordings"));
    // Once the list of files is dropped, the seven files and the single file must give identical
    // JSON.
    EXPECT_EQ(ja, jb);

    // Six gaps of 15 h between the nights; 7 × 9 h measured over 6 days and 9 h.
    const QJsonObject coverage = jb[QLatin1String("coverage")].toObject();
    // The span runs from 2 March 22:00 to 9 March 07:00: (6 × 24 + 9) h = 153 h. Measured time is
    // 63 h, so coverage is 41.18 %, printed as 41.2 in the text.
    EXPECT_EQ(coverage[QLatin1String("span_seconds")].toInt(), (6 * 24 + 9) * 3600);
    EXPECT_EQ(coverage[QLatin1String("measured_seconds")].toInt(), 7 * 9 * 3600);
    EXPECT_NEAR(coverage[QLatin1String("percent")].toDouble(), 100.0 * 63 / 153, 0.005);
    const QJsonArray gaps = jb[QLatin1String("gaps")].toArray();
    ASSERT_EQ(gaps.size(), 6);
    EXPECT_EQ(gaps[0].toObject()[QLatin1String("start")].toString(), QLatin1String("2026-03-03T07:00:00+00:00"));
    EXPECT_EQ(gaps[0].toObject()[QLatin1String("end")].toString(), QLatin1String("2026-03-03T22:00:00+00:00"));
    EXPECT_EQ(gaps[0].toObject()[QLatin1String("seconds")].toInt(), 15 * 3600);

    // 36 quarters a night: 4 in the evening, 32 in the night; the quarter at 60 dB is over 45.
    EXPECT_EQ(jb[QLatin1String("interval_seconds")].toInt(), 900);
    const QJsonArray intervals = jb[QLatin1String("intervals")].toArray();
    ASSERT_EQ(intervals.size(), 7 * 36);
    // Quarter 20 of the first night starts 5 h after 22:00, at 03:00 on 3 March, which is the 60
    // dB quarter.
    const QJsonObject loud = intervals[20].toObject();
    EXPECT_EQ(loud[QLatin1String("start")].toString(), QLatin1String("2026-03-03T03:00:00+00:00"));
    EXPECT_EQ(loud[QLatin1String("Leq")].toDouble(), 60);
    EXPECT_EQ(loud[QLatin1String("period")].toString(), QLatin1String("night"));
    EXPECT_EQ(loud[QLatin1String("limit")].toDouble(), 45);
    EXPECT_EQ(loud[QLatin1String("over")], QJsonValue(true));
    EXPECT_EQ(loud[QLatin1String("complete")], QJsonValue(true));
    const QJsonObject exceedances = jb[QLatin1String("exceedances")].toObject();
    const QJsonObject night = exceedances[QLatin1String("night")].toObject();
    EXPECT_EQ(night[QLatin1String("intervals")].toInt(), 7 * 32);
    // One quarter a night is at 60 dB, over the night limit of 45, which makes 7 in all.
    EXPECT_EQ(night[QLatin1String("over")].toInt(), 7);
    EXPECT_EQ(night[QLatin1String("highest")].toDouble(), 60);
    const QJsonObject evening = exceedances[QLatin1String("evening")].toObject();
    EXPECT_EQ(evening[QLatin1String("intervals")].toInt(), 7 * 4);
    // A default of -1 shows that the count is present and 0, not missing.
    EXPECT_EQ(evening[QLatin1String("over")].toInt(-1), 0);  // Lmax 50 under 55
    // No day limit was given, so the day's verdict is null; no quarter of these nights falls in
    // the day.
    EXPECT_TRUE(exceedances[QLatin1String("day")].toObject()[QLatin1String("over")].isNull());
    EXPECT_EQ(exceedances[QLatin1String("day")].toObject()[QLatin1String("intervals")].toInt(), 0);

    // The readable report of the nights lists the files, the gaps and the verdicts.
    const CliRun text = Report(nights + QStringList{QStringLiteral("--limit"), QStringLiteral("night=45")});
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    const QString t = QString::fromUtf8(text.out);
    for (const QString& n : nights) EXPECT_TRUE(t.contains(n)) << n.toStdString();
    // A gap row: start, end and length in seconds, 15 h = 54000.
    EXPECT_TRUE(t.contains(QStringLiteral("2026-03-03 07:00:00  2026-03-03 22:00:00  54000"))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("41.2"))) << t.toStdString();  // the coverage
}

TEST(ReportSurvey, OverlappingFilesAreRefusedNamingBoth)
{
    QTemporaryDir dir;
    // a covers 22:00:00 to 22:09:59 and b starts at 22:09:59, so they share exactly one second. c
    // starts at 22:20, ten minutes clear of b's end.
    const QString a = pelzo::test::WriteRecord(dir.path(), QDateTime(FirstNight, QTime(22, 0)), {{50, 600}});
    const QString b = pelzo::test::WriteRecord(dir.path(), QDateTime(FirstNight, QTime(22, 9, 59)), {{50, 600}});
    const QString c = pelzo::test::WriteRecord(dir.path(), QDateTime(FirstNight, QTime(22, 20)), {{50, 600}});
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    // The files are given out of order and also with a third file, yet the error must still be one
    // line naming a and b.
    for (const QStringList& files : {QStringList{b, a}, QStringList{c, b, a}}) {
        const CliRun r = Report(files + QStringList{QStringLiteral("--json"), QStringLiteral("--pdf"), pdf});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.count(QLatin1String("pelzo report:")), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(a) && r.err.contains(b) && r.err.contains(QLatin1String("overlap"))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(pdf));
    }
    // Side by side is no overlap.
    EXPECT_EQ(Report({a, c}).status, 0);
}

TEST(ReportSurvey, AClockSetBackIntoAnotherFileIsAnOverlap)
{
    // A covers 10:00 to 10:10; B starts at 10:20 and its clock goes back. Into A's ten minutes
    // it is refused as an overlap; into the gap after A it is no overlap. Either way the end is
    // the latest second covered, not the last sample's.
    QTemporaryDir dir;
    // a covers 10:00 to 10:10. Each later file has one minute from 10:20, then a clock set back:
    // to 10:05 for two minutes, inside a, or to 10:12, in the gap between a and 10:20.
    const QString a = pelzo::test::WriteRecord(dir.path(), QDateTime(FirstNight, QTime(10, 0)), {{50, 600}});
    QDir().mkpath(dir.filePath(QStringLiteral("into")));
    QDir().mkpath(dir.filePath(QStringLiteral("gap")));
    const QString into = pelzo::test::WriteRecordRuns(dir.filePath(QStringLiteral("into")), QDateTime(FirstNight, QTime(10, 20)),
                                                      {{QTime(10, 20), 60}, {QTime(10, 5), 120}});
    const QString gap = pelzo::test::WriteRecordRuns(dir.filePath(QStringLiteral("gap")), QDateTime(FirstNight, QTime(10, 20)),
                                                     {{QTime(10, 20), 60}, {QTime(10, 12), 120}});
    for (const QStringList& files : {QStringList{a, into}, QStringList{into, a}}) {
        const CliRun r = Report(files + QStringList{QStringLiteral("--json")});
        EXPECT_EQ(r.status, 2);
        // The message is exact and names a first in both orders, since a starts earlier.
        EXPECT_EQ(r.err, QStringLiteral("pelzo report: %1 and %2 overlap in time; a survey counts each second once\n").arg(a, into))
            << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // The latest second covered is 10:20:59, so the end is 10:21:00, although the last samples are
    // at 10:06:59 or 10:13:59.
    const QString end = FirstNight.toString(Qt::ISODate) + QLatin1String("T10:21:00+00:00");
    // into alone has no overlap to refuse, and the gap file beside a is accepted; both must report
    // the same end.
    for (const QStringList& files : {QStringList{into}, QStringList{a, gap}}) {
        const CliRun r = Report(files + QStringList{QStringLiteral("--json")});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QJsonObject j = ParsedJson(r);
        EXPECT_EQ(j[QLatin1String("end")].toString(), end);
        const QJsonArray recordings = j[QLatin1String("recordings")].toArray();
        EXPECT_EQ(recordings.last().toObject()[QLatin1String("end")].toString(), end);
    }
}

TEST(ReportSurvey, JsonAddsTheSurveyKeysAfterTodaysOnes)
{
    QTemporaryDir dir;
    // Twenty minutes from 06:50 to 07:10, across the default start of the day at 07:00.
    const QString file = pelzo::test::WriteRecord(dir.path(), QDateTime(FirstNight, QTime(6, 50)), {{50, 1200}});
    const CliRun r = Report({file, QStringLiteral("--json")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Today's members keep their order and come first.
    EXPECT_TRUE(r.out.startsWith("{\"samples\": 1200, \"seconds\": 1200, ")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("\"threshold\": 85, \"min_seconds\": 1, \"recordings\": [{\"file\": ")) << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith("\"gaps_left_out\": 0, \"intervals_left_out\": 0}\n")) << r.out.toStdString();
    const QJsonObject j = ParsedJson(r);
    // QJsonObject::keys returns keys sorted, so the expected list is sorted before the compare.
    QStringList keys = j.keys();
    QStringList want = {"samples", "seconds", "start", "end", "weighting", "levels", "exposure", "hours",
                        "hours_left_out", "periods", "events", "events_left_out", "threshold", "min_seconds",
                        "recordings", "coverage", "gaps", "interval_seconds", "intervals", "periods_start",
                        "limits", "exceedances", "gaps_left_out", "intervals_left_out"};
    want.sort();
    EXPECT_EQ(keys, want);
    auto keysOf = [&](const char* key) { return j[QLatin1String(key)].toObject().keys(); };
    EXPECT_EQ(keysOf("coverage"), (QStringList{"measured_seconds", "percent", "span_seconds"}));
    EXPECT_EQ(keysOf("periods_start"), (QStringList{"day", "evening", "night"}));
    EXPECT_EQ(keysOf("limits"), (QStringList{"day", "day_max", "evening", "evening_max", "night", "night_max"}));
    // No --limit given, so every limit is present as null.
    for (const QString& k : keysOf("limits")) EXPECT_TRUE(j[QLatin1String("limits")].toObject()[k].isNull()) << k.toStdString();
    EXPECT_EQ(j[QLatin1String("periods_start")].toObject()[QLatin1String("day")].toInt(), 7);
    EXPECT_EQ(keysOf("exceedances"), (QStringList{"day", "evening", "night"}));
    const QJsonArray intervals = j[QLatin1String("intervals")].toArray();
    // Quarters are aligned to the clock, so a start at 06:50 falls in the quarter from 06:45.
    ASSERT_EQ(intervals.size(), 2);  // 06:45, 07:00
    EXPECT_EQ(intervals[0].toObject().keys(), (QStringList{"C", "L10", "L90", "Leq", "Lmax", "Lmin", "complete", "limit",
                                                           "over", "period", "seconds", "start"}));
    EXPECT_EQ(intervals[0].toObject()[QLatin1String("period")].toString(), QLatin1String("night"));
    EXPECT_EQ(intervals[1].toObject()[QLatin1String("period")].toString(), QLatin1String("day"));
    EXPECT_TRUE(intervals[1].toObject()[QLatin1String("over")].isNull());  // no limits: nothing judged

    // Periods moved: 06:45 is day; Lden weighs the day by its 12 hours from 06.
    const QJsonObject moved = ParsedJson(Report({file, QStringLiteral("--json"), QStringLiteral("--periods"), QStringLiteral("6,18,22")}));
    EXPECT_EQ(moved[QLatin1String("intervals")].toArray()[0].toObject()[QLatin1String("period")].toString(), QLatin1String("day"));
    EXPECT_EQ(moved[QLatin1String("periods_start")].toObject()[QLatin1String("night")].toInt(), 22);
    EXPECT_TRUE(moved[QLatin1String("periods")].toObject()[QLatin1String("Lnight")].isNull());
    EXPECT_FALSE(j[QLatin1String("periods")].toObject()[QLatin1String("Lnight")].isNull());
}

namespace {

// `pelzo report` with TZ set as the user's session sets it.
CliRun ReportInZone(const QStringList& args, const QString& tz)
{
    // Same environment as Pelzo, plus TZ for the session's time zone.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("TZ"), tz);
    // Always the report command, with no working folder given.
    const ProcessRun run = RunProcess(QStringLiteral(PELZO_CLI), QStringList{QStringLiteral("report")} + args, {}, env);
    return CliRun{run.status, run.out, run.errText()};
}

}  // namespace

TEST(ReportZone, TheRepeatedHourIsToldApartInTheZoneGivenOrTheSessions)
{
    QTemporaryDir dir;
    // Ten minutes of summer time, then the clock falls back at 03:00 and the hour comes again.
    const QString file = pelzo::test::WriteRecordRuns(dir.path(), QDateTime(QDate(2026, 10, 25), QTime(2, 50)),
                                                      {{QTime(2, 50), 600, 50}, {QTime(2, 0), 3600, 70}});
    const QStringList args{file, QStringLiteral("--json"), QStringLiteral("--interval"), QStringLiteral("60m")};
    // Three ways of choosing the zone: --tz alone, TZ alone, and --tz winning over a different TZ.
    // All three must give the same figures.
    for (const CliRun& r : {Report(args + QStringList{QStringLiteral("--tz"), QStringLiteral("Europe/Berlin")}),
                            ReportInZone(args, QStringLiteral("Europe/Berlin")),
                            ReportInZone(args + QStringList{QStringLiteral("--tz"), QStringLiteral("Europe/Berlin")},
                                         QStringLiteral("America/New_York"))}) {
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QJsonObject j = ParsedJson(r);
        EXPECT_EQ(j[QLatin1String("start")].toString(), QLatin1String("2026-10-25T02:50:00+02:00"));
        // The end is 03:00 at +01:00, one second after the last sample at 02:59:59 in winter time.
        EXPECT_EQ(j[QLatin1String("end")].toString(), QLatin1String("2026-10-25T03:00:00+01:00"));
        const QJsonArray hours = j[QLatin1String("hours")].toArray();
        ASSERT_EQ(hours.size(), 2);
        // Both hours start at 02:00 and are told apart only by their offsets: 600 s in summer
        // time, then the full 3600 s in winter time.
        EXPECT_EQ(hours[0][QLatin1String("start")].toString(), QLatin1String("2026-10-25T02:00:00+02:00"));
        EXPECT_EQ(hours[0][QLatin1String("seconds")].toInt(), 600);
        EXPECT_EQ(hours[1][QLatin1String("start")].toString(), QLatin1String("2026-10-25T02:00:00+01:00"));
        EXPECT_EQ(hours[1][QLatin1String("seconds")].toInt(), 3600);
        const QJsonObject coverage = j[QLatin1String("coverage")].toObject();
        // The hour that comes again is counted as new time: 600 + 3600 = 4200 s, with no gap and
        // no overlap.
        EXPECT_EQ(coverage[QLatin1String("span_seconds")].toInt(), 4200);
        EXPECT_EQ(coverage[QLatin1String("measured_seconds")].toInt(), 4200);
        EXPECT_TRUE(j[QLatin1String("gaps")].toArray().isEmpty());
        const QJsonArray intervals = j[QLatin1String("intervals")].toArray();
        ASSERT_EQ(intervals.size(), 2);
        EXPECT_NE(intervals[0][QLatin1String("start")], intervals[1][QLatin1String("start")]);
        // Only a zone change that skips local times adds this key; falling back adds none.
        EXPECT_FALSE(j.contains(QLatin1String("skipped_local_times")));
    }
    // The tables show the offset where the hour repeats, and only there.
    const CliRun text = Report({file, QStringLiteral("--tz"), QStringLiteral("Europe/Berlin")});
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains("2026-10-25 02:50:00+02:00")) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains("2026-10-25 02:00:00+01:00")) << text.out.toStdString();
    // The trailing space shows that 03:00:00 is printed without an offset, since that time occurs
    // only once.
    EXPECT_TRUE(text.out.contains("2026-10-25 03:00:00 ")) << text.out.toStdString();
}

TEST(ReportZone, ATimeTheZoneSkipsIsKeptAsWrittenAndFlagged)
{
    QTemporaryDir dir;
    // A meter whose clock was not put forward at 02:00.
    const QString file = pelzo::test::WriteRecord(dir.path(), QDateTime(QDate(2026, 3, 29), QTime(1, 59, 50)), {{50, 20}});
    const CliRun r = Report({file, QStringLiteral("--json"), QStringLiteral("--tz"), QStringLiteral("Europe/Berlin")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject j = ParsedJson(r);
    const QJsonObject skipped = j[QLatin1String("skipped_local_times")].toObject();
    EXPECT_EQ(skipped[QLatin1String("count")].toInt(), 10);
    // The first skipped time is kept as written, 02:00:00, with the offset in force before the
    // change.
    EXPECT_EQ(skipped[QLatin1String("first")].toString(), QLatin1String("2026-03-29T02:00:00+01:00"));
    // The span stays 20 s with no gap, so the skipped times are not read as an hour's jump.
    EXPECT_EQ(j[QLatin1String("coverage")].toObject()[QLatin1String("span_seconds")].toInt(), 20);
    EXPECT_TRUE(j[QLatin1String("gaps")].toArray().isEmpty());
    // The English locale, so the table heading can be matched as English text.
    const CliRun text = Report({file, QStringLiteral("--tz"), QStringLiteral("Europe/Berlin")}, QStringLiteral("en_US.UTF-8"));
    EXPECT_TRUE(text.out.contains("Local times the time zone skips (kept as written)")) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains("10, from 2026-03-29 02:00:00")) << text.out.toStdString();
}

TEST(ReportZone, AZoneTheSystemDoesNotKnowIsRefusedInOneLine)
{
    QTemporaryDir dir;
    const QString file = pelzo::test::WriteRecord(dir.path(), QDateTime(QDate(2026, 3, 4), QTime(10, 0)), {{50, 5}});
    // Each command that takes --tz must refuse an unknown zone with status 2 and empty stdout. A
    // real zone, Asia/Kolkata, is accepted, which shows the option itself works.
    for (const QString& command : {QStringLiteral("report"), QStringLiteral("stats"), QStringLiteral("show")}) {
        const CliRun r = Pelzo({command, file, QStringLiteral("--tz"), QStringLiteral("Mars/Olympus")});
        EXPECT_EQ(r.status, 2) << command.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << command.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("unknown time zone for --tz: Mars/Olympus"))) << r.err.toStdString();
        const CliRun ok = Pelzo({command, file, QStringLiteral("--tz"), QStringLiteral("Asia/Kolkata")});
        EXPECT_EQ(ok.status, 0) << command.toStdString() << ok.err.toStdString();
    }
    const CliRun r = Report({file, QStringLiteral("--tz"), QStringLiteral("Mars/Olympus")});
    // Exactly one line on stderr, ending with the hint to see the report help.
    EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("see 'pelzo report --help'"))) << r.err.toStdString();
}
