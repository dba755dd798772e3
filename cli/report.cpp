// pelzo report: the noise assessment of a recording as tables, JSON or an A4 PDF.
#include "cli/cli.h"
#include "cli/commandline.h"

#include "assess/feeder.h"
#include "assess/report.h"
#include "assess/survey.h"
#include "assess/surveyfile.h"
#include "files/openfile.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace pelzo::cli {

namespace {

// Help text for CmdReport, shown by ReportLine's CommandLine.
const char* const ReportUsage =
    "usage: pelzo report FILE... [--threshold DB] [--min-seconds S] [--interval 15m]\n"
    "                   [--periods D,E,N] [--limit P=DB]... [--json] [--pdf OUT.pdf] [--tz ZONE]\n"
    "       pelzo report SURVEY.pzs [OPTIONS]\n"
    "\n"
    "A survey file (see 'pelzo survey --help') is reported over its recordings with its settings\n"
    "(the options given override them), leaving out its excluded stretches from every figure and\n"
    "adding its noise diary, the exclusions and the calibration checks ('survey', 'markers',\n"
    "'excluded_seconds' and 'calibration' in the JSON). A recording that changed is refused.\n"
    "\n"
    "Loads each FILE (record .pzo, text .txt or spreadsheet .xls) as the open command does, each\n"
    "with its own date, and assesses them as one survey in the order of their start, each sample\n"
    "standing for one second. Files that overlap in time are refused:\n"
    "  levels    Leq, Lmax and Lmin with their times, L10, L50, L90, SEL (all samples)\n"
    "  exposure  LAeq, LEX,8h, dose and TWA under OSHA PEL, OSHA hearing conservation and NIOSH\n"
    "            (A-weighted samples only; C-weighted ones are counted and left out)\n"
    "  hours     one row per clock hour: start, seconds, Leq, Lmax, L10, L90\n"
    "  periods   Lday 07-19, Levening 19-23, Lnight 23-07, Lden, Ldn (all days pooled)\n"
    "  events    runs of samples at or above the threshold lasting at least S seconds\n"
    "  survey    the files, the coverage (measured seconds over the span from the first start\n"
    "            to the last end), the gaps of 60 s or more, LAeq,T in intervals lined up with\n"
    "            the clock (rows under 90 % measured are not complete) and, with limits, each\n"
    "            interval judged against the limit of the period it starts in\n"
    "The hours and the events list their first 10000 rows and count the rest ('hours_left_out',\n"
    "'events_left_out' in the JSON).\n"
    "The date starts from the record file's name (or the first row's date) and moves on by a day\n"
    "whenever the time of day goes back by more than two hours; a smaller step back is the clock\n"
    "set back on the same day. A once-a-second reading is no peak measurement.\n"
    "\n"
    "  --threshold DB   event threshold in dB (default 85)\n"
    "  --min-seconds S  shortest event in seconds (default 1)\n"
    "  --interval T     interval length: 1m, 5m, 10m, 15m, 30m or 60m (1h) (default 15m)\n"
    "  --periods D,E,N  the hours day, evening and night start at (default 7,19,23); Lden\n"
    "                   weighs each period by its hours; Ldn keeps 07-22\n"
    "  --limit P=DB     a limit on LAeq,T (P: day, evening, night) or on Lmax (day-max,\n"
    "                   evening-max, night-max); may be given for each\n"
    "  --json           one JSON object instead of the tables; absent figures are null, times\n"
    "                   local ISO 8601 with their offset from UTC ('2026-10-25T02:15:00+02:00';\n"
    "                   years past 9999 in the expanded form, '+10000-01-01T00:00:00+01:00'),\n"
    "                   'end' is the end of the last second. The tables add the offset to a\n"
    "                   time whose hour repeats\n"
    "  --pdf OUT.pdf    also write the report as an A4 PDF; it replaces OUT only once written in\n"
    "                   full, and never the FILE assessed. When it cannot be written, nothing is\n"
    "                   printed and the exit status is 1\n";

// What CmdReport gathers from the survey settings and the options. An empty pdf means no PDF is
// written.
struct ReportOptions {
    QStringList files;
    assess::EventRule rule;
    assess::SurveySetup survey;
    bool json = false;
    QString pdf;
};

// Shared by CmdReport and ReportWritesPdf, so the check made before the application exists accepts
// exactly what the command accepts. At least one FILE is required.
CommandLine ReportLine()
{
    return CommandLine(QStringLiteral("report"), ReportUsage,
                       {Valued(QStringLiteral("threshold"), QStringLiteral("DB")),
                        Valued(QStringLiteral("min-seconds"), QStringLiteral("S")),
                        Valued(QStringLiteral("interval"), QStringLiteral("T")),
                        Valued(QStringLiteral("periods"), QStringLiteral("D,E,N")),
                        Valued(QStringLiteral("limit"), QStringLiteral("P=DB")), Flag(QStringLiteral("json")),
                        Valued(QStringLiteral("pdf"), QStringLiteral("OUT.pdf")), ZoneOption()},
                       {QStringLiteral("FILE"), QStringLiteral("[FILE]...")});
}

// Fills `o` from a line that was read; on a value that does not fit, that option's name.
std::optional<QString> ReadOptions(const CommandLine& line, ReportOptions& o)
{
    const QString threshold = QStringLiteral("threshold");
    const QString minSeconds = QStringLiteral("min-seconds");
    double v = 0;
    // Only options that were given overwrite `o`, so settings a survey applied earlier remain for
    // the ones left out.
    if (line.isSet(threshold)) {
        if (!LevelArg(line.value(threshold), v)) return threshold;
        o.rule.threshold = v;
    }
    if (line.isSet(minSeconds)) {
        // MinSecondsArg takes whole numbers from 1 to 1e9 only, so "2.5" or "0" names min-seconds
        // as the bad option.
        const auto seconds = MinSecondsArg(line.value(minSeconds));
        if (!seconds) return minSeconds;
        o.rule.minSeconds = *seconds;
    }
    const QString interval = QStringLiteral("interval");
    if (line.isSet(interval)) {
        // IntervalArg turns "1h" into 60 and "15" or "15m" into 15, then keeps only lengths
        // IsIntervalMinutes allows.
        const auto minutes = IntervalArg(line.value(interval));
        if (!minutes) return interval;
        o.survey.intervalMinutes = *minutes;
    }
    const QString periods = QStringLiteral("periods");
    if (line.isSet(periods)) {
        // Exactly three numbers of one or two digits: "7,19,23" gives day 7, evening 19, night 23.
        // Whether the hours make sense is left to valid().
        const auto m = QRegularExpression(QStringLiteral("^([0-9]{1,2}),([0-9]{1,2}),([0-9]{1,2})$")).match(line.value(periods));
        if (!m.hasMatch()) return periods;
        o.survey.periods = {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
        if (!o.survey.periods.valid()) return periods;
    }
    // Unlike the settings above, json and pdf always come from the line.
    o.json = line.isSet(QStringLiteral("json"));
    o.pdf = line.value(QStringLiteral("pdf"));
    o.files = line.arguments();
    return std::nullopt;
}

// The limits of --limit P=DB; on one that does not fit, the line that says why.
std::optional<QString> ReadLimits(const CommandLine& line, assess::Limits& limits)
{
    QStringList given;
    // Each --limit is NAME=DB, split at the first '='; the level must pass LevelArg.
    for (const QString& v : line.values(QStringLiteral("limit"))) {
        const qsizetype eq = v.indexOf(QLatin1Char('='));
        double db = 0;
        if (eq < 0 || !LevelArg(v.mid(eq + 1), db)) return QStringLiteral("bad value for --limit: ") + v;
        const QString name = v.left(eq);
        std::optional<double>* limit = nullptr;
        // The name is matched against every period's name, plain for the LAeq,T limit and with
        // "-max" for the Lmax limit. Example: "night=45" sets leq[night] to 45, and "day-max=70"
        // sets lmax[day] to 70.
        for (const assess::Period p : assess::Periods) {
            const QString period = QLatin1String(assess::PeriodName(p));
            if (name == period) limit = &limits.leq[size_t(p)];
            if (name == period + QLatin1String("-max")) limit = &limits.lmax[size_t(p)];
        }
        // A name that matches no period is refused whole, with the value as given.
        if (!limit) return QStringLiteral("bad value for --limit: ") + v;
        // The same name twice on the line is refused. "night" and "night-max" are different names,
        // and a limit from the survey's settings is simply overwritten.
        if (given.contains(name)) return QStringLiteral("--limit %1 is given twice").arg(name);
        given << name;
        *limit = db;
    }
    return std::nullopt;
}

// One recording loaded as the open command loads it, with the local time of its first sample.
struct Loaded {
    QString file;
    std::vector<Sample> copy;  // of the views' samples while other files are loaded after it
    // Points either into the loaded views or into `copy`.
    const std::vector<Sample>* samples = nullptr;
    // Stays empty for a file with no samples.
    std::optional<assess::Stamp> start;
};

}  // namespace

namespace {

// Why `path` cannot be read; nothing when it can.
std::optional<QString> UnreadableFile(const QString& path)
{
    // A folder is named as such rather than left to whatever opening it reports.
    if (QFileInfo(path).isDir()) return QStringLiteral("it is a folder");
    QFile f(path);
    // QFile's error text becomes the reason printed after the file name.
    if (!f.open(QIODevice::ReadOnly)) return f.errorString();
    return std::nullopt;
}

}  // namespace

// Loads every file, feeds the samples in order of start into the survey and, where the survey
// keeps a second, into the accumulator. Returns 0, or the status after a reported failure: 2 for
// an unreadable file or an overlap, or the load's own status.
int AssessFiles(Context& c, const char* command, const QStringList& files, assess::Accumulator& acc,
                assess::Survey& survey)
{
    // A file that cannot be read is refused by name before any is loaded (one of a kind the open
    // command does not take is refused as it refuses it).
    for (const QString& file : files) {
        if (!KindToOpen(file)) continue;
        if (const auto why = UnreadableFile(file)) {
            Err(QStringLiteral("pelzo %1: cannot read %2: %3").arg(QLatin1String(command), file, *why));
            return 2;
        }
    }
    std::vector<Loaded> loaded;
    // Reserved so push_back does not reallocate while pointers into the views are held.
    loaded.reserve(size_t(files.size()));
    for (const QString& file : files) {
        // Each load replaces the views' samples in c.st, which is why several files need their own
        // copies.
        if (const int rc = LoadForCommand(c, c.core, command, file)) return rc;
        Loaded l{file, {}, &c.st.Samples.samples(), std::nullopt};
        // One file is read straight from the views; a file of many is kept aside, as the next
        // load replaces the views.
        if (files.size() > 1) l.copy = *l.samples;
        // Takes the stamp of the first sample only; OrderByStart sorts by these.
        if (!l.samples->empty()) l.start = assess::SampleClock{}(l.samples->front());
        loaded.push_back(std::move(l));
    }
    assess::OrderByStart(loaded);
    if (files.size() > 1) {
        // Repointed only after sorting. `&l.copy` is the address of the member in the element's
        // final slot, and sorting moves the copies between slots.
        for (Loaded& l : loaded) l.samples = &l.copy;
    }
    for (const Loaded& l : loaded) {
        survey.startRecording(l.file);
        // A fresh clock per file, so each recording's dates start from its own name or first row.
        assess::SampleClock clock;
        for (const Sample& s : *l.samples) {
            const assess::Stamp t = clock(s);
            // An excluded second counts in no figure.
            if (survey.add(s.level, s.weighting, t)) acc.add(s.level, s.weighting, t);
        }
        // Hands the survey the times the clock skipped in this file, how many and the first.
        survey.noteSkippedTimes(clock.skipped(), clock.firstSkipped());
        // Checked after each recording is added; the pair holds indexes into the survey's
        // recordings, which name the two files.
        if (const auto both = survey.overlap()) {
            Err(QStringLiteral("pelzo %1: %2 and %3 overlap in time; a survey counts each second once")
                    .arg(QLatin1String(command), survey.recordings()[both->first].file, survey.recordings()[both->second].file));
            return 2;
        }
    }
    return 0;
}

namespace {

// Why an edit of the survey did not happen, in a few words.
QString SurveyProblem(const QString& path, const assess::SurveyEditResult& r)
{
    // Busy and NotSaved get short texts of their own; every other outcome is worded by
    // SurveyEditText.
    switch (r.edit) {
    case assess::SurveyEdit::Busy: return QStringLiteral("another program is changing it");
    case assess::SurveyEdit::NotSaved: return WriteErrorText(r.write);
    default: return assess::SurveyEditText(path, r);
    }
}

}  // namespace

// Loads the survey and checks its recordings. Returns 2 after printing why it cannot be used, or
// nothing to go on with `doc` filled.
std::optional<int> OpenSurveyForCommand(const char* command, const QString& path, assess::SurveyDoc& doc)
{
    const assess::SurveyStatus st = assess::LoadSurvey(path, doc);
    if (!st.ok()) {
        Err(QStringLiteral("pelzo %1: ").arg(QLatin1String(command)) + assess::SurveyStatusText(path, st));
        return 2;
    }
    bool grown = false;
    // Any change to a recording other than growth refuses the survey; `grown` is set when one only
    // grew.
    if (const auto refused = assess::CheckRecordings(path, doc, grown)) {
        Err(QStringLiteral("pelzo %1: ").arg(QLatin1String(command)) + assess::RecordingRefusalText(path, doc, *refused));
        return 2;
    }
    // A recording that only grew is a live one: the survey takes its new size and hash, on the
    // survey as it is under the lock, so that a marker added meanwhile stays (and is reported).
    if (grown) {
        assess::SurveyDoc fresh;
        // `fresh` gets the survey as re-checked inside the edit, and it replaces `doc` only when
        // EditSurvey reports Saved.
        const assess::SurveyEditResult r = assess::EditSurvey(path, [&](assess::SurveyDoc& now) {
            bool taken = false;
            if (assess::CheckRecordings(path, now, taken)) return false;  // changed meanwhile: left to the next run
            fresh = now;
            return taken;
        });
        if (r.edit == assess::SurveyEdit::Saved) {
            doc = std::move(fresh);
        } else if (!r.ok()) {
            Err(QStringLiteral("pelzo %1: cannot write the survey %2; it keeps the recordings' old sizes (%3)")
                    .arg(QLatin1String(command), path, SurveyProblem(path, r)));
        }
    }
    return std::nullopt;
}

QStringList SurveyRecordingFiles(const QString& path, const assess::SurveyDoc& doc)
{
    QStringList files;
    // Each stored recording is resolved against the survey's own path, in the survey's order.
    for (const assess::StoredRecording& r : doc.recordings) files << assess::RecordingPath(path, r);
    return files;
}

int CmdReport(Context& c, const QStringList& args)
{
    CommandLine line = ReportLine();
    // Reports option errors on a single line.
    line.errorsInOneLine();
    if (const auto done = line.read(args)) return *done;
    if (const auto done = line.takeZone()) return *done;
    ReportOptions o;
    // A survey's own settings, which the options given override.
    QString surveyPath;
    assess::SurveyDoc doc;
    for (const QString& a : line.arguments()) {
        if (!assess::IsSurveyPath(a)) continue;
        // A survey must be the only argument; with it, the files come from the survey, not the
        // line.
        if (line.arguments().size() > 1) return line.fail(QStringLiteral("a survey is reported on its own: ") + a);
        surveyPath = a;
        if (const auto rc = OpenSurveyForCommand("report", a, doc)) return *rc;
        // The survey's settings go in before ReadOptions, so that options given on the line
        // override them.
        assess::ApplySettings(doc.settings, o.rule, o.survey);
    }
    // ReadOptions names the option whose value did not fit, and badValue reports it.
    if (const auto bad = ReadOptions(line, o)) return line.badValue(*bad);
    // Limits are read after the survey's settings too, so a given --limit replaces the survey's
    // one for that name.
    if (const auto bad = ReadLimits(line, o.survey.limits)) return line.fail(*bad);
    // The survey's recordings replace the single survey argument as the files to assess.
    if (!surveyPath.isEmpty()) o.files = SurveyRecordingFiles(surveyPath, doc);

    assess::Accumulator acc(o.rule, o.survey.periods);
    assess::Survey survey(o.survey);
    // The survey's notes are added before any sample, so they are in place when the samples go in.
    if (!surveyPath.isEmpty()) survey.annotate(doc.notes());
    if (const int rc = AssessFiles(c, "report", o.files, acc, survey)) return rc;
    // The label the text report names: the files joined with ", ", or the survey path.
    const QString file = surveyPath.isEmpty() ? o.files.join(QLatin1String(", ")) : surveyPath;
    // The PDF first: when it cannot be written, nothing goes to standard output either.
    if (!o.pdf.isEmpty()) {
        // Every input, and the survey file when there is one, is compared with the PDF path; the
        // empty survey path of a plain report is skipped.
        for (const QString& f : o.files + QStringList{surveyPath}) {
            if (f.isEmpty() || !assess::SameFile(o.pdf, f)) continue;
            Err(QStringLiteral("pelzo report: %1 is the file being assessed; the PDF must go elsewhere").arg(o.pdf));
            return 1;
        }
        // value(0) is the first file name, and the survey is passed so the PDF carries its parts
        // too.
        switch (assess::WriteReportPdf(o.pdf, o.files.value(0), acc, &survey)) {
        case assess::PdfWrite::Written: break;
        case assess::PdfWrite::SameAsInput:
            Err(QStringLiteral("pelzo report: %1 is the file being assessed; the PDF must go elsewhere").arg(o.pdf));
            return 1;
        case assess::PdfWrite::Failed:
            Err(QStringLiteral("pelzo report: cannot write ") + o.pdf);
            return 1;
        }
    }
    // JSON takes no file label; the text report names the files or survey.
    const QByteArray out = o.json ? assess::ReportJson(acc, survey) : assess::ReportText(file, acc, survey).toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    // Flushing and checking the error flag catch output that was not fully written, such as a
    // closed pipe, so the status becomes 1.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Err(QStringLiteral("pelzo report: cannot write the report to standard output"));
        return 1;
    }
    return 0;
}

// Called by NeedsGui before any application exists. It is true only when the report line is
// accepted and --pdf has a non-empty value.
bool ReportWritesPdf(const QStringList& args)
{
    CommandLine line = ReportLine();
    return line.accepts(args) && !line.value(QStringLiteral("pdf")).isEmpty();
}

}  // namespace pelzo::cli
