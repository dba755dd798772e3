// pelzo survey and pelzo report SURVEY as a user calls them: the survey's figures honour its
// exclusions, errors leave the survey as it was, a grown recording is taken and a changed one
// refused, the diary opens in two spreadsheet programs, and a killed save leaves a survey that
// loads.
#include "tests/assess/recordfixture.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>
#include <csignal>

#include <unistd.h>

using pelzo::test::ProcessRun;
using pelzo::test::RunProcess;
using pelzo::test::RunTool;

namespace {

// Runs the built tool with LC_ALL set to `locale`, C.UTF-8 unless a test passes another, so the
// tool's messages and number formats do not depend on the locale of the machine running the tests.
ProcessRun Pelzo(const QStringList& args, const QString& cwd = {}, const QString& locale = QStringLiteral("C.UTF-8"))
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), locale);
    return RunProcess(QStringLiteral(PELZO_CLI), args, cwd, env);
}

// Reads a whole file. A file that cannot be opened, such as one that was deleted, gives an empty
// array, so a comparison against a snapshot fails instead of stopping the test.
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Parses the tool's standard output as one JSON object. Output that is not a JSON object gives an
// empty object, so every lookup comes back undefined and the numeric checks fail against 0.
QJsonObject Json(const ProcessRun& r) { return QJsonDocument::fromJson(r.out).object(); }

// Two recordings: 23:59:50 for 30 s (70 dB, 10 s at 92.3 dB from 00:00:00, 10 s at 70 dB), and
// from 00:10:00 for 20 s at 60 dB.
class SurveyCli : public ::testing::Test {
protected:
    // The first recording runs from 23:59:50 on 4 March to 00:00:19 on 5 March, so its loud
    // stretch is 00:00:00–00:00:09 of the next day. The second covers 00:10:00–00:10:19. Every
    // test starts from a survey created over both, with a site, an operator and an instrument; if
    // the create fails, the test stops before its body runs.
    void SetUp() override
    {
        first = pelzo::test::WriteRecord(dir.path(), QDateTime(QDate(2026, 3, 4), QTime(23, 59, 50)),
                                         {{70, 10}, {92.3, 10}, {70, 10}});
        second = pelzo::test::WriteRecord(dir.path(), QDateTime(QDate(2026, 3, 5), QTime(0, 10, 0)), {{60, 20}});
        survey = dir.filePath(QStringLiteral("night.pzs"));
        const ProcessRun r = Pelzo({QStringLiteral("survey"), QStringLiteral("create"), survey, first, second,
                                    QStringLiteral("--site"), QStringLiteral("Hof 3"), QStringLiteral("--operator"),
                                    QStringLiteral("Ana"), QStringLiteral("--instrument"), QStringLiteral("P-1")});
        ASSERT_EQ(r.status, 0) << r.errText().toStdString();
    }
    // Puts the "survey" subcommand in front, so Survey({"mark", ...}) runs `survey mark ...`.
    ProcessRun Survey(const QStringList& args) { return Pelzo(QStringList{QStringLiteral("survey")} + args); }
    // Runs `survey mark` on the fixture's survey file with the given options.
    ProcessRun Mark(const QStringList& args)
    {
        return Survey(QStringList{QStringLiteral("mark"), survey} + args);
    }
    QTemporaryDir dir;
    QString first, second, survey;
};

}  // namespace

TEST_F(SurveyCli, ReportLeavesTheExcludedStretchOutAndListsTheNotes)
{
    // The marker covers exactly the ten 92.3 dB seconds, from 00:00:00 up to but not including
    // 00:00:10, and excludes them. The tool prints the new marker's ID, which is 1 for the first
    // marker.
    ASSERT_EQ(Mark({"--from", "2026-03-05T00:00:00", "--to", "2026-03-05T00:00:10", "--category", "weather",
                    "--note", "wind", "--exclude"})
                  .outText(),
              QStringLiteral("1\n"));
    // This marker has no --to, so it stays open-ended and its end is null in the report.
    ASSERT_EQ(Mark({"--from", "2026-03-05T00:10:05", "--category", "traffic", "--note", "bus"}).status, 0);
    for (const char* side : {"--before", "--after"}) {
        // "--before"[2] is 'b', so the before check reads 93.9 dB and the after check 94.5 dB.
        const ProcessRun r = Survey({"calibrate", survey, side, "--measured", side[2] == 'b' ? "93.9" : "94.5"});
        ASSERT_EQ(r.status, 0) << r.errText().toStdString();
    }
    const ProcessRun r = Pelzo({QStringLiteral("report"), survey, QStringLiteral("--json")});
    ASSERT_EQ(r.status, 0) << r.errText().toStdString();
    const QJsonObject j = Json(r);
    // Without the 10 loud seconds every level is 70 or 60 dB.
    EXPECT_EQ(j[QLatin1String("levels")][QLatin1String("Lmax")].toDouble(), 70);
    // 50 recorded seconds minus the 10 excluded ones.
    EXPECT_EQ(j[QLatin1String("samples")].toInt(), 40);
    EXPECT_EQ(j[QLatin1String("events")].toArray().size(), 0);
    EXPECT_EQ(j[QLatin1String("excluded_seconds")].toInt(), 10);
    const QJsonObject coverage = j[QLatin1String("coverage")].toObject();
    // The span runs from 23:59:50 to 00:10:20, the end of the second recording: 10 + 620 = 630 s.
    // The measured time counts only the kept seconds, so the exclusion lowers it without showing
    // up as a gap.
    EXPECT_EQ(coverage[QLatin1String("span_seconds")].toInt(), 630);
    EXPECT_EQ(coverage[QLatin1String("measured_seconds")].toInt(), 40);
    EXPECT_EQ(j[QLatin1String("gaps")].toArray().size(), 1);  // 00:00:20 to 00:10:00, not the exclusion
    EXPECT_EQ(j[QLatin1String("survey")].toObject(),
              (QJsonObject{{QLatin1String("site"), QLatin1String("Hof 3")},
                           {QLatin1String("operator"), QLatin1String("Ana")},
                           {QLatin1String("instrument"), QLatin1String("P-1")}}));
    const QJsonArray markers = j[QLatin1String("markers")].toArray();
    ASSERT_EQ(markers.size(), 2);
    // A marker's own Leq and Lmax come from its seconds even when those seconds are left out of
    // the totals.
    EXPECT_EQ(markers[0].toObject(),
              (QJsonObject{{QLatin1String("id"), 1},
                           {QLatin1String("start"), QLatin1String("2026-03-05T00:00:00+00:00")},
                           {QLatin1String("end"), QLatin1String("2026-03-05T00:00:10+00:00")},
                           {QLatin1String("category"), QLatin1String("weather")},
                           {QLatin1String("note"), QLatin1String("wind")},
                           {QLatin1String("exclude"), true},
                           {QLatin1String("Leq"), 92.3},
                           {QLatin1String("Lmax"), 92.3}}));
    EXPECT_TRUE(markers[1][QLatin1String("end")].isNull());
    // The open marker from 00:10:05 takes its level from the rest of the second recording, which
    // is all at 60 dB.
    EXPECT_EQ(markers[1][QLatin1String("Leq")].toDouble(), 60);
    const QJsonObject cal = j[QLatin1String("calibration")].toObject();
    // No --reference was given. The drift is after minus before: 94.5 − 93.9 = 0.6.
    EXPECT_EQ(cal[QLatin1String("reference")].toDouble(), 94);
    EXPECT_EQ(cal[QLatin1String("drift")].toDouble(), 0.6);
    EXPECT_TRUE(cal[QLatin1String("flagged")].toBool());
    // The keys come in a fixed order, the survey's notes last.
    EXPECT_TRUE(r.out.contains("\"intervals_left_out\": 0, \"survey\": {\"site\": \"Hof 3\""));

    // The readable report says the same in the user's language.
    const ProcessRun en = Pelzo({QStringLiteral("report"), survey}, {}, QStringLiteral("en_US.UTF-8"));
    // The same survey reported as readable text with an English locale.
    ASSERT_EQ(en.status, 0);
    for (const char* text : {"Noise diary", "Weather", "wind", "Excluded stretches", "Calibration checks", "uncertain"})
        EXPECT_TRUE(en.outText().contains(QLatin1String(text))) << text << "\n" << en.out.constData();
    // Options given override the survey's settings.
    QByteArray bytes = Bytes(survey);
    // This relies on the saved file holding empty settings as exactly that text; otherwise nothing
    // is replaced and the next checks fail. The 5 minutes set here come out as 300 seconds.
    bytes.replace("\"settings\": {}", "\"settings\": {\"interval_minutes\": 5, \"threshold\": 65}");
    QFile f(survey);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    const QJsonObject set = Json(Pelzo({QStringLiteral("report"), survey, QStringLiteral("--json")}));
    EXPECT_EQ(set[QLatin1String("interval_seconds")].toInt(), 300);
    EXPECT_EQ(set[QLatin1String("threshold")].toDouble(), 65);
    // --interval 60m replaces the file's 5 minutes and gives 3600 s, while the threshold, which is
    // not given, stays at 65 from the file. Each option overrides only its own setting.
    const QJsonObject over = Json(Pelzo({"report", survey, "--json", "--interval", "60m"}));
    EXPECT_EQ(over[QLatin1String("interval_seconds")].toInt(), 3600);
    EXPECT_EQ(over[QLatin1String("threshold")].toDouble(), 65);
}

TEST_F(SurveyCli, ErrorsSayOneLineAndLeaveTheSurveyAsItWas)
{
    // A marker is added first, so the file holds more than what create wrote, and every failing
    // command must leave these exact bytes.
    ASSERT_EQ(Mark({"--from", "2026-03-05T00:00:00", "--category", "music"}).status, 0);
    const QByteArray before = Bytes(survey);
    // No case may create this path, including the create that fails on an unreadable recording.
    const QString other = dir.filePath(QStringLiteral("other.pzs"));
    // The cases include a date with a space instead of 'T', 30 February, a --to equal to --from, a
    // decimal comma, 1e308, the subnormal 1e-320, −101, and references of 0, −94, 140.5 and 1e308.
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"mark", survey, "--from", "2026-03-05 00:00:00", "--category", "music"}, "--from takes"},
        {{"mark", survey, "--from", "2026-02-30T00:00:00", "--category", "music"}, "--from takes"},
        {{"mark", survey, "--from", "2026-03-05T00:00:10", "--to", "2026-03-05T00:00:10", "--category", "music"}, "after --from"},
        {{"mark", survey, "--from", "2026-03-05T00:00:00", "--category", "wind"}, "unknown category 'wind'"},
        {{"mark", survey, "--from", "2026-03-05T00:00:00"}, "--category is needed"},
        {{"unmark", survey, "9"}, "no marker 9"},
        {{"unmark", survey, "one"}, "whole number"},
        {{"calibrate", survey, "--measured", "94"}, "one of --before and --after"},
        {{"calibrate", survey, "--before", "--after", "--measured", "94"}, "one of --before and --after"},
        {{"calibrate", survey, "--before", "--measured", "94,1"}, "--measured takes"},
        {{"calibrate", survey, "--before", "--measured", "1e308"}, "--measured takes a level in dB"},
        {{"calibrate", survey, "--before", "--measured", "1e-320"}, "--measured takes a level in dB"},
        {{"calibrate", survey, "--after", "--measured", "-101"}, "--measured takes a level in dB"},
        {{"calibrate", survey, "--before", "--reference", "0", "--measured", "94"}, "--reference takes a calibrator's level, 70 to 140 dB"},
        {{"calibrate", survey, "--before", "--reference", "-94", "--measured", "94"}, "--reference takes a calibrator's level"},
        {{"calibrate", survey, "--before", "--reference", "140.5", "--measured", "94"}, "--reference takes a calibrator's level"},
        {{"calibrate", survey, "--before", "--reference", "1e308", "--measured", "94"}, "--reference takes a calibrator's level"},
        {{"add", survey, first}, "in the survey already"},
        {{"add", survey, dir.filePath(QStringLiteral("none.pzo"))}, "cannot read the recording"},
        {{"create", survey, first}, "exists already"},
        {{"create", other, dir.filePath(QStringLiteral("none.pzo"))}, "cannot read the recording"},
        {{"diary", survey, first}, "must go elsewhere"},
        {{"mark", survey, "--from", "2026-03-05T00:00:00", "--category", "music", "--loud"}, "unknown option --loud"},
        {{"mark", survey, "--category"}, "Missing value after '--category'"},
        {{"unmark", survey}, "missing ID"},
        {{"diary", survey}, "missing OUT.csv"},
        {{"rename", survey}, "unknown subcommand rename"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ProcessRun r = Survey(c.args);
        // Every usage or data error here ends with status 2, including unknown options and
        // subcommands.
        EXPECT_EQ(r.status, 2);
        // Exactly one newline on stderr means the whole message is a single line.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
        EXPECT_TRUE(r.errText().contains(QLatin1String(c.says))) << r.err.constData();
        EXPECT_EQ(Bytes(survey), before);
        EXPECT_FALSE(QFileInfo::exists(other));
    }
}

TEST_F(SurveyCli, DamagedNewerOrChangedIsRefusedAndNeverOverwritten)
{
    // `newer` changes the version by replacing text, so it relies on the saved file holding
    // exactly "\"version\": 1".
    const QByteArray good = Bytes(survey);
    QByteArray newer = good;
    newer.replace("\"version\": 1", "\"version\": 7");
    const struct {
        const char* name;
        QByteArray bytes;
        bool changeRecording;
        QString says;
    } cases[] = {
        {"damaged", good.left(good.size() / 2), false, QStringLiteral("is damaged at line")},
        {"newer", newer, false, QStringLiteral("version 7, newer")},
        {"changed recording", good, true, QStringLiteral("the recording ") + first + QStringLiteral(" has changed")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The survey file is rewritten with each case's bytes. The damaged case is the first half
        // of a good file, cut off mid-way.
        QFile f(survey);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        // The recording's bytes are kept so they can be written back at the end of the round and
        // the next case sees the recording as it was.
        const QByteArray recording = Bytes(first);
        if (c.changeRecording) {
            QFile r(first);
            ASSERT_TRUE(r.open(QIODevice::ReadWrite));
            // Opening with ReadWrite does not truncate, so writing one byte at position 0 keeps
            // the file's size and changes only its content.
            r.write("\xff");
        }
        // A change to the survey needs a survey that loads; what is computed needs its recordings
        // as they were.
        std::vector<QStringList> commands{QStringList{"report", survey},
                                          QStringList{"survey", "diary", survey, dir.filePath(QStringLiteral("d.csv"))}};
        if (!c.changeRecording)
            commands.push_back({"survey", "mark", survey, "--from", "2026-03-05T00:00:00", "--category", "music"});
        for (const QStringList& args : commands) {
            const ProcessRun r = Pelzo(args);
            // Each command must end with status 2, name the problem and the survey's path, print
            // nothing on stdout, leave the survey's bytes as written (a damaged file is not
            // rewritten) and write no diary.
            EXPECT_EQ(r.status, 2) << args[0].toStdString();
            EXPECT_TRUE(r.errText().contains(c.says)) << r.err.constData();
            EXPECT_TRUE(r.errText().contains(survey)) << r.err.constData();
            EXPECT_TRUE(r.out.isEmpty());
            EXPECT_EQ(Bytes(survey), c.bytes);
            EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("d.csv"))));
        }
        // Puts the recording back as it was before this case.
        QFile r(first);
        ASSERT_TRUE(r.open(QIODevice::WriteOnly | QIODevice::Truncate));
        r.write(recording);
    }
    // A missing recording is named too.
    QFile g(survey);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly | QIODevice::Truncate));
    g.write(good);
    g.close();
    ASSERT_TRUE(QFile::remove(second));
    const ProcessRun r = Pelzo({QStringLiteral("report"), survey});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.errText().contains(second + QStringLiteral(" of the survey ") + survey + QStringLiteral(" is missing")))
        << r.err.constData();
    // The survey can still be put right.
    EXPECT_EQ(Mark({"--from", "2026-03-05T00:00:00", "--category", "other"}).status, 0);
    EXPECT_EQ(Survey({QStringLiteral("unmark"), survey, QStringLiteral("1")}).status, 0);
    EXPECT_EQ(Bytes(survey), good);
}

TEST_F(SurveyCli, AGrownRecordingIsTakenWithItsNewSizeAndHash)
{
    // The second recording goes on for 10 s more at 80 dB, as a live recording does.
    const QByteArray old = Bytes(second);
    // The longer file is written in the temporary directory with the same start. Samples are
    // written in order at 4 bytes each, so its first 80 bytes match the 20-sample recording.
    const QString longer = pelzo::test::WriteRecord(QDir::tempPath(), QDateTime(QDate(2026, 3, 5), QTime(0, 10, 0)),
                                                    {{60, 20}, {80, 10}});
    const QByteArray grown = Bytes(longer);
    QFile::remove(longer);
    ASSERT_TRUE(grown.startsWith(old));
    QFile f(second);
    // Appending the 40 new bytes grows the recording in place while its name stays the same.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write(grown.mid(old.size()));
    f.close();

    const ProcessRun r = Pelzo({QStringLiteral("report"), survey, QStringLiteral("--json")});
    ASSERT_EQ(r.status, 0) << r.errText().toStdString();
    // 30 samples from the first recording plus 30 from the grown second.
    EXPECT_EQ(Json(r)[QLatin1String("samples")].toInt(), 60);
    // The report saves the survey. Entry 1, the second recording, now has the grown size of 120
    // bytes, and its path is still the bare file name.
    const QJsonObject saved = QJsonDocument::fromJson(Bytes(survey)).object();
    const QJsonObject entry = saved[QLatin1String("recordings")][1].toObject();
    EXPECT_EQ(entry[QLatin1String("size")].toInt(), grown.size());
    EXPECT_EQ(entry[QLatin1String("path")].toString(), QFileInfo(second).fileName());
    // Taken once, it is the same recording from then on.
    EXPECT_EQ(Pelzo({QStringLiteral("report"), survey}).status, 0);
}

namespace {

// A CSV parser for what the spreadsheet programs write back (RFC 4180).
std::vector<QStringList> ParseCsv(const QByteArray& bytes)
{
    // Walks the bytes one by one. `quoted` says whether the parser is inside a quoted field.
    // Example: a,"b ""c"""\r\n gives one row {a, b "c"}.
    std::vector<QStringList> rows;
    QStringList row;
    QByteArray field;
    bool quoted = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char ch = bytes[i];
        if (quoted) {
            // Inside quotes, a doubled quote is a literal quote and a single quote closes the
            // quoting. Commas, newlines and CRs inside quotes belong to the field.
            if (ch == '"' && i + 1 < bytes.size() && bytes[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == '"') {
            // A quote outside quoting opens it, even in the middle of a field.
            quoted = true;
        } else if (ch == ',') {
            // Each field is decoded from UTF-8 only once it is complete, so multi-byte characters
            // come out whole.
            row << QString::fromUtf8(field);
            field.clear();
        } else if (ch == '\n') {
            row << QString::fromUtf8(field);
            field.clear();
            rows.push_back(row);
            row.clear();
        } else if (ch != '\r') {
            field += ch;
        }
    }
    // A last row without a trailing newline is kept, while a file that ends in a newline adds no
    // empty row.
    if (!field.isEmpty() || !row.isEmpty()) rows.push_back(row << QString::fromUtf8(field));
    return rows;
}

}  // namespace

TEST_F(SurveyCli, DiaryOpensInTwoSpreadsheetProgramsWithEveryColumnInPlace)
{
    // The note holds a comma, double quotes, a semicolon and non-Latin text, so the CSV has to
    // quote and escape it and be read as UTF-8.
    ASSERT_EQ(Mark({"--from", "2026-03-05T00:10:05", "--to", "2026-03-05T00:10:15", "--category", "music",
                    "--note", "Nachbar, \"laut\"; 邻居"}).status, 0);
    // This marker is made second but starts earlier, and the expected rows list it first, so the
    // diary is ordered by start and not by ID. Left open, it shows an end one second after its
    // start.
    ASSERT_EQ(Mark({"--from", "2026-03-04T23:59:55", "--category", "animals", "--exclude"}).status, 0);
    const QString csv = dir.filePath(QStringLiteral("diary.csv"));
    const ProcessRun r = Survey({QStringLiteral("diary"), survey, csv});
    ASSERT_EQ(r.status, 0) << r.errText().toStdString();
    const std::vector<QStringList> expected{
        {"date", "start", "end", "duration", "category", "note", "LAeq", "LAmax", "excluded"},
        {"2026-03-04", "23:59:55", "23:59:56", "00:00:01", "animals", "", "70", "70", "yes"},
        {"2026-03-05", "00:10:05", "00:10:15", "00:00:10", "music", QString::fromUtf8("Nachbar, \"laut\"; 邻居"), "60", "60", "no"},
    };
    // Only the row count is checked on the diary itself; the cells are compared after the round
    // trip through each program.
    EXPECT_EQ(ParseCsv(Bytes(csv)).size(), expected.size());

    // LibreOffice reads it as UTF-8 CSV and writes the sheet back as CSV.
    const QString office = dir.filePath(QStringLiteral("office"));
    // A profile directory of its own under the temporary directory keeps this run away from the
    // user's LibreOffice profile. --convert-to writes office/diary.csv, keeping the base name.
    RunTool(QStringLiteral("soffice"),
            {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
             QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--infilter=CSV:44,34,76,1"),
             QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
             QStringLiteral("--outdir"), office, csv});
    // gnumeric's converter guesses the format and writes it back.
    const QString gnumeric = dir.filePath(QStringLiteral("gnumeric.csv"));
    RunTool(QStringLiteral("ssconvert"), {csv, gnumeric});
    for (const QString& back : {office + QStringLiteral("/diary.csv"), gnumeric}) {
        SCOPED_TRACE(back.toStdString());
        std::vector<QStringList> rows = ParseCsv(Bytes(back));
        // Row counts must match before any cell is compared; a note split across rows would show
        // up here.
        ASSERT_EQ(rows.size(), expected.size()) << Bytes(back).constData();
        for (size_t i = 0; i < rows.size(); ++i) {
            // A spreadsheet takes dates, times and levels for what they are and writes them back
            // in its own format ("2026/03/04", "11:59:55 PM", "70"): compared as values.
            if (i > 0) {
                // Slashes in the date column become hyphens, so "2026/03/04" compares as
                // "2026-03-04".
                rows[i][0].replace(u'/', u'-');
                // Columns 1–3 hold start, end and duration. Each is tried in 24-hour and 12-hour
                // formats and rewritten as hh:mm:ss when one of them parses, so "11:59:55 PM"
                // becomes "23:59:55". A cell that matches neither stays as it is.
                for (int k : {1, 2, 3}) {
                    for (const char* format : {"hh:mm:ss", "h:mm:ss AP"}) {
                        const QTime t = QTime::fromString(rows[i][k], QLatin1String(format));
                        if (t.isValid()) rows[i][k] = t.toString(QStringLiteral("hh:mm:ss"));
                    }
                }
                // LAeq and LAmax are compared as numbers, so "70.0" and "70" are equal.
                for (int k : {6, 7}) rows[i][k] = QString::number(rows[i][k].toDouble());
            }
            EXPECT_EQ(rows[i], expected[i]);
        }
    }
}

TEST_F(SurveyCli, AKilledSaveLeavesASurveyThatLoads)
{
    // Enough markers that a save takes a while; each run is killed at another moment.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(Mark({"--from", QStringLiteral("2026-03-05T00:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')), "--category", "other",
                        "--note", QString(400, QLatin1Char('x'))}).status, 0)
            << i;
    // The command that is killed in each round; every run that finishes adds one more marker.
    const QStringList mark{QStringLiteral("survey"), QStringLiteral("mark"), survey, QStringLiteral("--from"),
                           QStringLiteral("2026-03-05T00:00:01"), QStringLiteral("--category"), QStringLiteral("rail")};
    // How long one run takes here; the kills are spread over that time, the save at its end.
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(Pelzo(mark).status, 0);
    // One full run, process start included, measured once in microseconds.
    const qint64 runUs = clock.nsecsElapsed() / 1000;
    int killedMidWay = 0;
    constexpr int Rounds = 40;
    for (int round = 0; round < Rounds; ++round) {
        QProcess p;
        p.start(QStringLiteral(PELZO_CLI), mark);
        ASSERT_TRUE(p.waitForStarted());
        // Round 0 sleeps runUs·20/40 and round 39 sleeps runUs·59/40, from half to almost 1.5
        // times the measured run. Late rounds may find the run already finished.
        usleep(useconds_t(runUs * (Rounds / 2 + round) / Rounds));  // from half the run on
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished();
        // Only kills that actually ended the process count here; a run that finished first exits
        // normally.
        if (p.exitStatus() == QProcess::CrashExit) ++killedMidWay;
        // The survey must load after every round, whatever moment the kill landed.
        const ProcessRun show = Survey({QStringLiteral("show"), survey});
        ASSERT_EQ(show.status, 0) << "round " << round << ": " << show.err.constData();
    }
    // At least one kill must have landed mid-run; otherwise the rounds would only show that
    // finished saves load.
    EXPECT_GT(killedMidWay, 0);
}
