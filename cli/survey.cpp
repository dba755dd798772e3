// pelzo survey: the survey file that ties recordings to markers, exclusions and calibrator
// checks, and its noise diary.
#include "cli/cli.h"
#include "cli/commandline.h"

#include "assess/surveyfile.h"
#include "assess/surveysession.h"
#include "assess/surveyreport.h"
#include "core/atomicfile.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace pelzo::cli {

namespace {

const char* const SurveyUsage =
    "usage: pelzo survey SUBCOMMAND SURVEY.pzs ...\n"
    "\n"
    "A survey file (JSON, .pzs) ties recordings to what a person said about them; the\n"
    "recordings themselves are never changed. 'pelzo report SURVEY.pzs' reports over them.\n"
    "  create SURVEY FILE... [--site T] [--operator T] [--instrument T]\n"
    "                         a new survey of the recordings FILE...\n"
    "  add SURVEY FILE...     more recordings\n"
    "  mark SURVEY --from TIME [--to TIME] --category C [--note T] [--exclude]\n"
    "                         a marker at a second or over a stretch; prints its id\n"
    "  unmark SURVEY ID       removes a marker\n"
    "  calibrate SURVEY --before|--after [--reference DB] [--measured DB]\n"
    "                         a calibrator check; without --measured, the mean of 10 seconds\n"
    "                         read from the meter\n"
    "  show SURVEY            what the survey holds\n"
    "  diary SURVEY OUT.csv   the noise diary: one row per marker\n"
    "\n"
    "Times are local ISO 8601, 2026-03-04T23:15:00; a stretch runs from --from up to --to.\n"
    "Categories: traffic, aircraft, rail, industry, construction, music, voices, animals,\n"
    "weather, calibration, other. An excluded stretch is left out of every figure of the report.\n"
    "A recording that only grew since it was added (a live one) is taken with its new size and\n"
    "hash; one that changed otherwise or is missing is refused. On any error the survey stays as\n"
    "it was, one line tells why and the exit status is 2.\n"
    "Every change is made on the survey as it is at that moment, one program at a time: a change\n"
    "another program makes meanwhile is kept. When another program holds the survey for more\n"
    "than 5 seconds, nothing is changed and the exit status is 2. A survey reached through a\n"
    "symbolic link names its recordings from the folder it really lies in.\n"
    "\n"
    "Run 'pelzo survey SUBCOMMAND --help' for the options of a subcommand.\n";

const char* const CreateUsage =
    "usage: pelzo survey create SURVEY.pzs FILE... [--site T] [--operator T] [--instrument T]\n"
    "\n"
    "Makes a new survey of the recordings FILE... (record, text or spreadsheet files), each\n"
    "kept by its path relative to the survey, its size and its SHA-256. An existing SURVEY is\n"
    "not replaced.\n";
const char* const AddUsage =
    "usage: pelzo survey add SURVEY.pzs FILE...\n"
    "\n"
    "Adds the recordings FILE... to the survey.\n";
const char* const MarkUsage =
    "usage: pelzo survey mark SURVEY.pzs --from TIME [--to TIME] --category C [--note T] [--exclude]\n"
    "\n"
    "Adds a marker: the second at --from, or the stretch from --from up to --to (local ISO 8601,\n"
    "2026-03-04T23:15:00). --exclude leaves the stretch out of every figure of the report.\n"
    "Categories: traffic, aircraft, rail, industry, construction, music, voices, animals,\n"
    "weather, calibration, other. Prints the marker's id.\n";
const char* const UnmarkUsage =
    "usage: pelzo survey unmark SURVEY.pzs ID\n"
    "\n"
    "Removes the marker ID.\n";
const char* const CalibrateUsage =
    "usage: pelzo survey calibrate SURVEY.pzs --before|--after [--reference DB] [--measured DB]\n"
    "\n"
    "Adds a calibrator check made before or after the measurement: the calibrator's level\n"
    "(--reference, default 94.0 dB) and the meter's reading of it, typed in with --measured or\n"
    "else the mean of 10 seconds read from the meter. The report shows the drift (after minus\n"
    "before) and flags it beyond 0.5 dB, as it flags a check more than 0.5 dB from its reference;\n"
    "no level is corrected.\n"
    "\n"
    "For tests only: PELZO_FAKE_NOW=YYYY-MM-DDTHH:MM:SS is the moment of the check.\n";
const char* const ShowUsage =
    "usage: pelzo survey show SURVEY.pzs\n"
    "\n"
    "Prints the survey, one 'kind<TAB>fields' line each: site, operator, instrument, each\n"
    "recording (path, size, SHA-256), each marker (id, start, end, category, note, 'exclude'),\n"
    "each check (side, time, reference, measured, source) and the calibration's verdict.\n";
const char* const DiaryUsage =
    "usage: pelzo survey diary SURVEY.pzs OUT.csv\n"
    "\n"
    "Writes the noise diary: CSV (RFC 4180, UTF-8), one row per marker in time order with date,\n"
    "start, end, duration, category, note, LAeq, LAmax (of the marker's own stretch) and\n"
    "excluded. 'end' is the end of the last second: its time of day (23:15:10) when the stretch\n"
    "ends on its start's date, its date and time (2026-03-05 00:00:00) when it ends on a later\n"
    "date, midnight included. A text cell (a note, a category) that begins with =, +, -, @, a tab\n"
    "or a carriage return gets a leading ' so that no spreadsheet takes it for a formula.\n"
    "OUT is replaced only once written in full.\n";

// One subcommand: its name, its help text, its own options, the names of its positional arguments
// and the function that runs it.
struct Sub {
    const char* name;
    const char* usage;
    QList<QCommandLineOption> options;
    QStringList arguments;
    int (*run)(Context&, const CommandLine&);
};

const QString SurveyArg = QStringLiteral("SURVEY");

// One line on standard error; the survey is left as it was.
int Fail(const char* sub, const QString& message)
{
    // Every failure of a subcommand ends with exit status 2.
    Err(QStringLiteral("pelzo survey %1: ").arg(QLatin1String(sub)) + message);
    return 2;
}

// The survey at `path` for a change of its own: its recordings are checked only when something
// is computed from them, so a survey whose recording went missing can still be put right.
std::optional<int> Open(const char* sub, const QString& path, assess::SurveyDoc& doc)
{
    // LoadSurvey only reads the survey; the recordings are not checked here.
    const assess::SurveyStatus st = assess::LoadSurvey(path, doc);
    if (!st.ok()) return Fail(sub, assess::SurveyStatusText(path, st));
    return std::nullopt;
}

// The survey at `path`, loaded and its recordings checked, for what is computed from them.
std::optional<int> OpenChecked(const char* sub, const QString& path, assess::SurveyDoc& doc)
{
    // The command name given to OpenSurveyForCommand is "survey " followed by the subcommand, such
    // as "survey diary".
    const QString command = QStringLiteral("survey ") + QLatin1String(sub);
    return OpenSurveyForCommand(command.toLatin1().constData(), path, doc);
}

// Changes the survey as its one writer of the moment, on the file as it is now (another
// program's change made in the meantime stays); `change` says what it found wrong in `problem`.
// The exit status when nothing was changed.
std::optional<int> Edit(const char* sub, const QString& path,
                        const std::function<bool(assess::SurveyDoc&, std::optional<QString>& problem)>& change)
{
    std::optional<QString> problem;
    // `problem` is cleared at each call of the change, so only the finding of the call whose
    // result counts is reported.
    const assess::SurveyEditResult r = assess::EditSurvey(path, [&](assess::SurveyDoc& doc) {
        problem.reset();
        return change(doc, problem);
    });
    // A failed edit (such as the lock not being obtained) is reported before anything the change
    // found wrong.
    if (!r.ok()) return Fail(sub, assess::SurveyEditText(path, r));
    if (problem) return Fail(sub, *problem);
    return std::nullopt;
}

// The entries of the recordings FILE..., read before the survey is locked; the exit status on
// one that cannot be read.
std::optional<int> ReadRecordings(const char* sub, const QString& path, const QStringList& files,
                                  std::vector<std::pair<QString, assess::StoredRecording>>& entries)
{
    for (const QString& file : files) {
        // The survey file itself can never be added as one of its own recordings.
        if (assess::SameFile(file, path)) return Fail(sub, file + QStringLiteral(" is the survey itself"));
        // Reading and hashing each recording happen here, before the lock is taken.
        const auto entry = assess::RecordingEntry(path, file);
        if (!entry) return Fail(sub, QStringLiteral("cannot read the recording ") + file);
        // The path as given is kept beside its entry, for the duplicate check in PutRecordings.
        entries.emplace_back(file, *entry);
    }
    return std::nullopt;
}

// Puts the entries into `doc`; false with `problem` set on one that is in it already.
bool PutRecordings(const QString& path, const std::vector<std::pair<QString, assess::StoredRecording>>& entries,
                   assess::SurveyDoc& doc, std::optional<QString>& problem)
{
    // Each entry is compared with every recording already in `doc`, including those pushed earlier
    // in this loop, so a file given twice is refused at its second appearance.
    for (const auto& [file, entry] : entries) {
        for (const assess::StoredRecording& r : doc.recordings) {
            if (!assess::SameFile(assess::RecordingPath(path, r), file)) continue;
            problem = file + QStringLiteral(" is in the survey already");
            return false;
        }
        doc.recordings.push_back(entry);
    }
    return true;
}

int RunCreate(Context&, const CommandLine& line)
{
    const QString path = line.arguments()[0];
    if (!assess::IsSurveyPath(path))
        return Fail("create", path + QStringLiteral(" does not end in ") + QLatin1String(assess::SurveyExt));
    // An existing survey is refused before any recording is read.
    if (QFileInfo::exists(path)) return Fail("create", path + QStringLiteral(" exists already; it is not replaced"));
    assess::SurveyDoc doc;
    doc.site = line.value(QStringLiteral("site"));
    doc.operatorName = line.value(QStringLiteral("operator"));
    doc.instrument = line.value(QStringLiteral("instrument"));
    std::vector<std::pair<QString, assess::StoredRecording>> entries;
    // Every argument after the survey path is a recording.
    if (const auto rc = ReadRecordings("create", path, line.arguments().mid(1), entries)) return *rc;
    std::optional<QString> problem;
    if (!PutRecordings(path, entries, doc, problem)) return Fail("create", *problem);
    // A survey made there meanwhile by another program is left alone.
    const WriteStatus written = assess::CreateSurvey(path, doc);
    if (!written) return Fail("create", assess::SurveyWriteText(path, written));
    return 0;
}

int RunAdd(Context&, const CommandLine& line)
{
    const QString path = line.arguments()[0];
    assess::SurveyDoc doc;
    // The survey must load before the recordings are read, even though the edit works on a fresh
    // copy.
    if (const auto rc = Open("add", path, doc)) return *rc;
    std::vector<std::pair<QString, assess::StoredRecording>> entries;
    if (const auto rc = ReadRecordings("add", path, line.arguments().mid(1), entries)) return *rc;
    const auto rc = Edit("add", path, [&](assess::SurveyDoc& fresh, std::optional<QString>& problem) {
        return PutRecordings(path, entries, fresh, problem);
    });
    // No status from the edit means the recordings were added, so the result is 0.
    return rc.value_or(0);
}

int RunMark(Context&, const CommandLine& line)
{
    const QString path = line.arguments()[0];
    assess::StoredMark m;
    const auto from = assess::StampFromIso(line.value(QStringLiteral("from")));
    if (!from) return Fail("mark", QStringLiteral("--from takes a local time such as 2026-03-04T23:15:00"));
    m.start = *from;
    if (line.isSet(QStringLiteral("to"))) {
        // When --to is given, it must parse like --from.
        m.end = assess::StampFromIso(line.value(QStringLiteral("to")));
        if (!m.end) return Fail("mark", QStringLiteral("--to takes a local time such as 2026-03-04T23:20:00"));
        // The end must be strictly later than the start; an equal time is refused.
        if (*m.end <= m.start) return Fail("mark", QStringLiteral("--to must come after --from"));
    }
    m.category = line.value(QStringLiteral("category"));
    if (!assess::IsMarkCategory(m.category))
        return Fail("mark", QStringLiteral("unknown category '%1'; see 'pelzo survey mark --help'").arg(m.category));
    m.note = line.value(QStringLiteral("note"));
    // --exclude is a flag: given means excluded.
    m.exclude = line.isSet(QStringLiteral("exclude"));
    // The id is the next one of the survey as it is under the lock.
    if (const auto rc = Edit("mark", path, [&](assess::SurveyDoc& fresh, std::optional<QString>&) {
            m.id = fresh.nextMarkId();
            fresh.marks.push_back(m);
            return true;
        }))
        return *rc;
    // The id is printed only once the edit has succeeded.
    Out(QString::number(m.id));
    return 0;
}

// The marker id ID: a whole number in the range of ids.
std::optional<int> MarkerIdArg(const QString& text, QString& problem)
{
    // The pattern allows an optional sign and digits only, so "12abc" or "1.5" is refused here.
    // "99999999999" passes the pattern but fails toInt below and gets the range message.
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (!digits.match(text).hasMatch()) {
        problem = QStringLiteral("the marker's id is a whole number: ") + text;
        return std::nullopt;
    }
    bool ok = false;
    const int id = text.toInt(&ok);
    if (!ok) {
        problem = QStringLiteral("the marker's id %1 is beyond the ids a survey holds (-2147483648 to 2147483647)").arg(text);
        return std::nullopt;
    }
    return id;
}

int RunUnmark(Context&, const CommandLine& line)
{
    const QString path = line.arguments()[0];
    QString why;
    // The id is checked before the survey is touched.
    const std::optional<int> id = MarkerIdArg(line.arguments()[1], why);
    if (!id) return Fail("unmark", why);
    const auto rc = Edit("unmark", path, [&](assess::SurveyDoc& fresh, std::optional<QString>& problem) {
        // Only the first marker with the id is removed.
        const auto it = std::find_if(fresh.marks.begin(), fresh.marks.end(), [&](const assess::StoredMark& m) { return m.id == *id; });
        if (it == fresh.marks.end()) {
            problem = QStringLiteral("the survey has no marker %1").arg(*id);
            return false;
        }
        fresh.marks.erase(it);
        return true;
    });
    return rc.value_or(0);
}

// The mean of ten readings of the meter, taken once a second as `pelzo live` takes them.
std::optional<double> ReadMeter(Context& c, CommandContext& core)
{
    // The number of readings comes from CalibrationReading, so the mean and the survey agree on
    // it.
    constexpr int Readings = assess::CalibrationReading::Readings;
    // The link state is recorded and told before any reading, so an unopened meter ends the
    // reading here.
    c.st.UsbLinked = c.usb.OpenMeter() == MeterOpened;
    TellLinkStatus(c);
    if (!c.st.UsbLinked) return std::nullopt;
    assess::CalibrationReading reading;
    for (int i = 0; i < Readings; ++i) {
        // Waits one second before each tick, which is the pace `pelzo live` reads at.
        c.pause.pause(1000);
        const TickResult r = Tick(core);
        TellLinkStatus(c);
        // Losing the link or a failed poll at any reading gives no mean at all, rather than a mean
        // of fewer readings.
        if (!r.linked || !LivePoll(core)) return std::nullopt;
        TellLinkStatus(c);
        // The level is taken from the live state that the poll just updated.
        reading.take(c.st.Live.level);
    }
    return reading.mean();
}

int RunCalibrate(Context& c, const CommandLine& line)
{
    const QString path = line.arguments()[0];
    const bool before = line.isSet(QStringLiteral("before")), after = line.isSet(QStringLiteral("after"));
    // Equal flags mean that neither or both were given, and both cases are refused.
    if (before == after) return Fail("calibrate", QStringLiteral("give one of --before and --after"));
    assess::StoredCheck check;
    check.after = after;
    // Without --reference, the check keeps its default reference. A given one must parse as a
    // level and pass IsCalibratorLevel.
    if (line.isSet(QStringLiteral("reference")) &&
        (!LevelArg(line.value(QStringLiteral("reference")), check.reference) || !IsCalibratorLevel(check.reference)))
        return Fail("calibrate", QStringLiteral("--reference takes a calibrator's level, 70 to 140 dB"));
    const bool typed = line.isSet(QStringLiteral("measured"));
    // A typed reading is read straight into check.measured; it only has to parse as a level.
    if (typed && !LevelArg(line.value(QStringLiteral("measured")), check.measured))
        return Fail("calibrate", QStringLiteral("--measured takes a level in dB"));
    std::optional<QDateTime> fakeNow;
    if (!ReadFakeNow("survey calibrate", fakeNow)) return 2;
    assess::SurveyDoc doc;
    // The survey is opened before the meter is read, so a survey that does not load fails before
    // ten seconds are spent reading.
    if (const auto rc = Open("calibrate", path, doc)) return *rc;
    // The moment of the check is taken before the readings, from the fake moment when one is set.
    check.when = assess::StampOfMoment(fakeNow ? *fakeNow : c.clock.now());
    if (!typed) {
        const auto mean = ReadMeter(c, c.core);
        if (!mean) return Fail("calibrate", QStringLiteral("the meter gave no 10 readings; nothing was added"));
        check.measured = *mean;
        // `live` marks a reading taken from the meter, so show prints "live" instead of "typed".
        check.live = true;
    }
    if (const auto rc = Edit("calibrate", path, [&](assess::SurveyDoc& fresh, std::optional<QString>&) {
            fresh.checks.push_back(check);
            return true;
        }))
        return *rc;
    // Prints the side and the measured level with two decimals.
    Out(QStringLiteral("%1\t%2").arg(after ? QStringLiteral("after") : QStringLiteral("before"),
                                      QString::number(check.measured, 'f', 2)));
    return 0;
}

int RunShow(Context&, const CommandLine& line)
{
    const QString path = line.arguments()[0];
    assess::SurveyDoc doc;
    if (const auto rc = Open("show", path, doc)) return *rc;
    const QChar tab = QLatin1Char('\t');
    Out(QStringLiteral("site\t") + doc.site);
    Out(QStringLiteral("operator\t") + doc.operatorName);
    Out(QStringLiteral("instrument\t") + doc.instrument);
    for (const assess::StoredRecording& r : doc.recordings)
        Out(QStringLiteral("recording\t") + r.path + tab + QString::number(r.size) + tab + QString::fromLatin1(r.sha256));
    // Markers are printed in the order marksInOrder gives, and not in stored order; a marker
    // without an end gets an empty field.
    for (const assess::StoredMark& m : doc.marksInOrder())
        Out(QStringLiteral("marker\t%1\t%2\t%3\t%4\t%5\t%6")
                .arg(m.id)
                .arg(WallText(m.start), m.end ? WallText(*m.end) : QString(), assess::CategoryText(m.category),
                     m.note, m.exclude ? QStringLiteral("exclude") : QString()));
    // Each stored check is also gathered as a CalibrationCheck, so that JudgeCalibration can judge
    // them all.
    std::vector<assess::CalibrationCheck> checks;
    for (const assess::StoredCheck& k : doc.checks) {
        checks.push_back(k);
        Out(QStringLiteral("check\t%1\t%2\t%3\t%4\t%5")
                .arg(k.after ? QStringLiteral("after") : QStringLiteral("before"), WallText(k.when),
                     assess::DbText(k.reference), QString::number(k.measured, 'f', 2),
                     k.live ? QStringLiteral("live") : QStringLiteral("typed")));
    }
    // The verdict line appears only when the survey holds at least one check.
    if (!checks.empty()) {
        const assess::CalibrationVerdict v = assess::JudgeCalibration(checks);
        // The drift prints as "-" when the verdict has none; otherwise it prints with two
        // decimals.
        Out(QStringLiteral("calibration\tdrift %1\t%2")
                .arg(v.drift ? QString::number(*v.drift, 'f', 2) : QStringLiteral("-"),
                     v.flagged ? QStringLiteral("flagged: beyond 0.5 dB, the results are uncertain")
                               : QStringLiteral("within 0.5 dB")));
    }
    return 0;
}

int RunDiary(Context& c, const CommandLine& line)
{
    const QString path = line.arguments()[0], out = line.arguments()[1];
    assess::SurveyDoc doc;
    // The checked open is used because the diary is computed from the recordings.
    if (const auto rc = OpenChecked("diary", path, doc)) return *rc;
    const QStringList files = SurveyRecordingFiles(path, doc);
    // The output path is compared with each recording and with the survey itself, so that none of
    // them is overwritten.
    for (const QString& f : files + QStringList{path})
        if (assess::SameFile(out, f)) return Fail("diary", out + QStringLiteral(" is a file of the survey; the diary must go elsewhere"));
    assess::Accumulator acc;
    assess::Survey survey;
    // The survey's notes are put into the survey before the files are assessed.
    survey.annotate(doc.notes());
    // AssessFiles fills the survey from the recordings; a nonzero status from it is returned
    // unchanged.
    if (const int rc = AssessFiles(c, "survey diary", files, acc, survey)) return rc;
    const WriteStatus written =
        WriteWholeFile(out, assess::DiaryCsv(survey), ReplaceRules{.writeIntoSpecialFiles = true, .writeInPlaceWithoutRoom = false});
    if (!written) return Fail("diary", QStringLiteral("cannot write %1: %2").arg(out, WriteErrorText(written)));
    return 0;
}

const Sub* FindSub(const QString& name)
{
    const QString T = QStringLiteral("T"), DB = QStringLiteral("DB"), Time = QStringLiteral("TIME");
    // The table is built at the first call only; the placeholder strings above are used only at
    // that moment.
    static const Sub subs[] = {
        {"create", CreateUsage,
         {Valued(QStringLiteral("site"), T), Valued(QStringLiteral("operator"), T), Valued(QStringLiteral("instrument"), T)},
         {SurveyArg, QStringLiteral("FILE"), QStringLiteral("[FILE]...")},
         RunCreate},
        {"add", AddUsage, {}, {SurveyArg, QStringLiteral("FILE"), QStringLiteral("[FILE]...")}, RunAdd},
        {"mark", MarkUsage,
         {Valued(QStringLiteral("from"), Time), Valued(QStringLiteral("to"), Time),
          Valued(QStringLiteral("category"), QStringLiteral("C")), Valued(QStringLiteral("note"), T),
          Flag(QStringLiteral("exclude"))},
         {SurveyArg},
         RunMark},
        {"unmark", UnmarkUsage, {}, {SurveyArg, QStringLiteral("ID")}, RunUnmark},
        {"calibrate", CalibrateUsage,
         {Flag(QStringLiteral("before")), Flag(QStringLiteral("after")), Valued(QStringLiteral("reference"), DB),
          Valued(QStringLiteral("measured"), DB)},
         {SurveyArg},
         RunCalibrate},
        {"show", ShowUsage, {}, {SurveyArg}, RunShow},
        {"diary", DiaryUsage, {}, {SurveyArg, QStringLiteral("OUT.csv")}, RunDiary},
    };
    // The name must match exactly, including case; an unknown name gives nullptr.
    for (const Sub& s : subs)
        if (name == QLatin1String(s.name)) return &s;
    return nullptr;
}

}  // namespace

int CmdSurvey(Context& c, const QStringList& allArgs)
{
    // The first pass takes only the subcommand name and the words after it.
    CommandLine surveyLine(QStringLiteral("survey"), SurveyUsage, {}, {QStringLiteral("SUBCOMMAND"), QStringLiteral("...")});
    surveyLine.errorsInOneLine();
    if (const auto done = surveyLine.read(allArgs)) return *done;
    const QStringList words = surveyLine.arguments();
    const Sub* s = FindSub(words[0]);
    if (!s) return surveyLine.fail(QStringLiteral("unknown subcommand ") + words[0]);
    // The subcommand's line gets its own options plus the zone option, with its own help text.
    CommandLine line(QStringLiteral("survey ") + words[0], s->usage, s->options + QList{ZoneOption()}, s->arguments);
    line.errorsInOneLine();
    // The words after the subcommand name are read as the subcommand's line.
    if (const auto done = line.read(words.mid(1))) return *done;
    if (const auto done = line.takeZone()) return *done;
    // mark's required options are checked here, before RunMark is reached, and their absence fails
    // with status 2.
    if (words[0] == QLatin1String("mark")) {
        for (const char* needed : {"from", "category"})
            if (!line.isSet(QLatin1String(needed))) return Fail("mark", QStringLiteral("--%1 is needed").arg(QLatin1String(needed)));
    }
    return s->run(c, line);
}

}  // namespace pelzo::cli
