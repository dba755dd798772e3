// A month recorded once a second, assessed: the load into the views as the open command does
// it, then the assessment of every sample. Goal: the assessment at most 1 s, the whole run at
// most 400 MB.
// Given the `pelzo` program (the bench target passes it), also `pelzo report FILE --json` on the
// same month as its own process: wall time (best of three) and peak memory, goal at most 0.4 s
// and 200 MB; `pelzo stats FILE` is measured beside it, as the load alone. Then the survey:
// `pelzo report FILE --interval 15m --json` on the month, goal at most 0.5 s, and the same month
// as 30 daily files in one survey, goal at most 1.5 times the single file's time. Last the
// markers: `pelzo report SURVEY.pzs --json` on the month with 10,000 and with 100,000 markers
// that each cover nearly the whole month, goal at most 5 s for 100,000.
#include "assess/feeder.h"
#include "assess/report.h"
#include "assess/surveyfile.h"
#include "files/openfile.h"
#include "files/record.h"
#include "meter/words.h"
#include "tests/support/testseams.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

constexpr uint32_t Samples = 30 * 86400;
constexpr double GoalSeconds = 1.0;
constexpr double GoalMb = 400;

// The month's samples `from` up to `to` (their index in the month) as one record file.
bool WriteMonth(const QString& path, uint32_t from = 0, uint32_t to = Samples)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(to - from) * 4);
    for (uint32_t k = from; k < to; ++k) {
        const uint32_t tod = k % 86400;
        // A day's swing from 45 to 75 dB with a little noise, and a 30 s burst at 95 dB every two hours.
        const double swing = 60 + 15 * std::sin(double(tod) / 86400 * 6.2831853);
        uint32_t code = uint32_t(std::lround(swing * 10)) - 300 + (k * 7919u) % 40;
        if (tod % 7200 < 30) code = 650;
        const uint32_t w = pelzo::ComposeSample(code | (k % 100 == 0 ? 1u << 13 : 0u), int(tod / 3600),
                                                int(tod / 60 % 60), int(tod % 60));
        for (int b = 0; b < 4; ++b) bytes.append(char((w >> (8 * b)) & 0xff));
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

double PeakMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

struct ProcessFigures {
    bool ok = false;
    double seconds = 0;  // wall clock, the best of the runs
    double peakMb = 0;   // the child's peak resident memory, the highest of the runs
};

// Runs `program args…` with its standard output thrown away, `runs` times; a run longer than
// `once` seconds is not repeated.
ProcessFigures RunProcess(const char* program, std::vector<const char*> args, int runs, double once = 1e9)
{
    ProcessFigures f;
    args.insert(args.begin(), program);
    args.push_back(nullptr);
    for (int i = 0; i < runs; ++i) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        QElapsedTimer t;
        t.start();
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, program, &actions, nullptr, const_cast<char* const*>(args.data()), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return f;
        int status = 0;
        rusage u{};
        if (wait4(pid, &status, 0, &u) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "assess bench: %s %s ended with status %d\n", program, args[1], status);
            return f;
        }
        const double s = double(t.nsecsElapsed()) / 1e9;
        f.seconds = i == 0 ? s : std::min(f.seconds, s);
        f.peakMb = std::max(f.peakMb, double(u.ru_maxrss) / 1024.0);
        if (s > once) break;
    }
    f.ok = true;
    return f;
}

constexpr double CliGoalSeconds = 0.4;
constexpr double CliGoalMb = 200;

// `pelzo report FILE --json` and, beside it, `pelzo stats FILE` as processes of their own.
bool MeasureCommands(const char* pelzo, const QString& path)
{
    const QByteArray file = path.toLocal8Bit();
    const ProcessFigures report = RunProcess(pelzo, {"report", file.constData(), "--json"}, 3);
    const ProcessFigures stats = RunProcess(pelzo, {"stats", file.constData()}, 3);
    if (!report.ok || !stats.ok) {
        std::fprintf(stderr, "assess bench: %s did not run to the end\n", pelzo);
        return false;
    }
    const bool ok = report.seconds <= CliGoalSeconds && report.peakMb <= CliGoalMb;
    std::printf("pelzo report --json on the month: wall %.3f s (best of 3; goal <= %.1f s), peak %.0f MB "
                "(goal <= %.0f MB)\n",
                report.seconds, CliGoalSeconds, report.peakMb, CliGoalMb);
    std::printf("  pelzo stats on the same file (the load alone): wall %.3f s, peak %.0f MB\n  %s\n", stats.seconds,
                stats.peakMb, ok ? "OK" : "TOO SLOW OR TOO BIG");
    return ok;
}

constexpr double SurveyGoalSeconds = 0.5;
constexpr double DailyFilesGoalRatio = 1.5;

// The month as one survey: one file, then 30 daily files.
bool MeasureSurvey(const char* pelzo, const QString& month, const QTemporaryDir& dir)
{
    std::vector<QByteArray> days;
    for (uint32_t d = 0; d < 30; ++d) {
        const QDate date = QDate(2026, 3, 1).addDays(d);
        const QString path = dir.filePath(QStringLiteral("day%1/").arg(d));
        if (!QDir().mkpath(path)) return false;
        const QString file = path + pelzo::MakeRecordName(date.year(), date.month(), date.day(), 0, 0, 0) + pelzo::RecordExt;
        if (!WriteMonth(file, d * 86400, (d + 1) * 86400)) return false;
        days.push_back(file.toLocal8Bit());
    }
    const QByteArray one = month.toLocal8Bit();
    const ProcessFigures single = RunProcess(pelzo, {"report", one.constData(), "--interval", "15m", "--json"}, 3);
    std::vector<const char*> args{"report"};
    for (const QByteArray& d : days) args.push_back(d.constData());
    for (const char* a : {"--interval", "15m", "--json"}) args.push_back(a);
    const ProcessFigures daily = RunProcess(pelzo, args, 3);
    if (!single.ok || !daily.ok) {
        std::fprintf(stderr, "assess bench: the survey did not run to the end\n");
        return false;
    }
    const bool ok = single.seconds <= SurveyGoalSeconds && daily.seconds <= DailyFilesGoalRatio * single.seconds;
    std::printf("pelzo report --interval 15m --json on the month: wall %.3f s (best of 3; goal <= %.1f s), peak %.0f MB\n"
                "  the month as 30 daily files: wall %.3f s (goal <= %.1f x the one file), peak %.0f MB\n  %s\n",
                single.seconds, SurveyGoalSeconds, single.peakMb, daily.seconds, DailyFilesGoalRatio, daily.peakMb,
                ok ? "OK" : "TOO SLOW");
    return ok;
}

constexpr double MarkersGoalSeconds = 5.0;

// A survey of the month with `count` markers: nearly every one spans the month, starting
// within its first hour and ending within its last; one in a thousand is a ten-minute excluded
// stretch and one in a hundred a point.
bool WriteMarkedSurvey(const QString& surveyPath, const QString& month, int count)
{
    using namespace pelzo::assess;
    SurveyDoc doc;
    doc.site = QStringLiteral("bench");
    const auto entry = RecordingEntry(surveyPath, month);
    if (!entry) return false;
    doc.recordings.push_back(*entry);
    const Stamp first = StampOf(QDate(2026, 3, 1).toJulianDay(), 0);
    const Stamp last = first + int64_t(Samples);
    for (int k = 0; k < count; ++k) {
        StoredMark m;
        m.id = k + 1;
        m.start = first + k % 3600;
        if (k % 1000 == 0) {
            m.start = first + int64_t(k) * 17 % Samples;
            m.end = m.start + 600;
            m.exclude = true;
        } else if (k % 100 == 0) {
            m.start = first + int64_t(k) * 29 % Samples;
        } else {
            m.end = last - k % 3600;
        }
        m.category = QLatin1String(MarkCategories[size_t(k) % std::size(MarkCategories)]);
        m.note = QStringLiteral("marker %1").arg(k + 1);
        doc.marks.push_back(std::move(m));
    }
    return SaveSurvey(surveyPath, doc);
}

// `pelzo report SURVEY.pzs --json` on the month with 10,000 and with 100,000 markers.
bool MeasureMarkers(const char* pelzo, const QString& month, const QTemporaryDir& dir)
{
    bool ok = true;
    for (const int count : {10000, 100000}) {
        const QString path = dir.filePath(QStringLiteral("marked%1.pzs").arg(count));
        if (!WriteMarkedSurvey(path, month, count)) {
            std::fprintf(stderr, "assess bench: cannot write the survey %s\n", qPrintable(path));
            return false;
        }
        const QByteArray survey = path.toLocal8Bit();
        const ProcessFigures f = RunProcess(pelzo, {"report", survey.constData(), "--json"}, 3, 20);
        if (!f.ok) {
            std::fprintf(stderr, "assess bench: the report with %d markers did not run to the end\n", count);
            return false;
        }
        const bool fast = count < 100000 || f.seconds <= MarkersGoalSeconds;
        std::printf("pelzo report SURVEY.pzs --json on the month with %d markers: wall %.3f s (best of up to 3%s), "
                    "peak %.0f MB\n  %s\n",
                    count, f.seconds, count < 100000 ? "" : "; goal <= 5 s", f.peakMb, fast ? "OK" : "TOO SLOW");
        ok = ok && fast;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(pelzo::MakeRecordName(2026, 3, 1, 0, 0, 0) + pelzo::RecordExt);
    if (!WriteMonth(path)) {
        std::fprintf(stderr, "assess bench: cannot write %s\n", qPrintable(path));
        return 1;
    }
    const double before = PeakMb();
    pelzo::test::CoreFixture fx;
    fx.st.OpenFileName = path;
    QElapsedTimer t;
    t.start();
    pelzo::OpenFileIntoViews(fx.core);
    const double load = double(t.nsecsElapsed()) / 1e9;
    t.restart();
    const pelzo::assess::Accumulator acc = pelzo::assess::AssessState(fx.st, {});
    const double feed = double(t.nsecsElapsed()) / 1e9;
    const QByteArray json = pelzo::assess::ReportJson(acc);
    const double assess = double(t.nsecsElapsed()) / 1e9;
    const double peak = PeakMb();
    if (acc.samples() != Samples || acc.hourCount() != 720) {
        std::fprintf(stderr, "assess bench: %llu samples, %zu hours\n", (unsigned long long)acc.samples(), acc.hourCount());
        return 1;
    }
    // The goal is the assessment's; the load is the open command's own and is shown beside it.
    const bool ok = assess <= GoalSeconds && peak <= GoalMb;
    std::printf("month (%u samples, 720 hours, %zu events): assess and JSON %.3f s (goal <= %.1f s); "
                "the load before it %.3f s, together %.3f s\n",
                Samples, acc.eventCount(), assess, GoalSeconds, load, load + assess);
    std::printf("  of which the feed %.3f s, the JSON (%lld bytes) %.3f s\n", feed, (long long)json.size(), assess - feed);
    std::printf("  peak memory %.0f MB (%.0f MB before loading; goal <= %.0f MB)\n  %s\n", peak, before, GoalMb,
                ok ? "OK" : "TOO SLOW OR TOO BIG");
    const bool commandsOk = argc < 2 || MeasureCommands(argv[1], path);
    const bool surveyOk = argc < 2 || MeasureSurvey(argv[1], path, dir);
    const bool markersOk = argc < 2 || MeasureMarkers(argv[1], path, dir);
    return ok && commandsOk && surveyOk && markersOk ? 0 : 1;
}
