// pelzo: the meter link program without a window.
#include "core/language.h"
#include "cli/cli.h"
#include "cli/commandline.h"
#include "cli/livemarks.h"

#include "assess/surveysession.h"
#include "files/openfile.h"
#include "files/record.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace pelzo::cli {

namespace {

// Top-level help text, handed to the CommandLine built by ToolLine. Each command it lists has an
// entry in FindCommand.
const char* const Usage =
    "usage: pelzo COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  live [--record] [--seconds N]   watch the level once a second; --record writes a record file\n"
    "  station --dir DIR [OPTIONS]     an unattended station: daily files, health log, MQTT\n"
    "  show FILE                       print the rows of a record, text or spreadsheet file\n"
    "  convert IN OUT                  convert between .pzo, .txt and .xls\n"
    "  stats FILE                      acoustic statistics of a recording\n"
    "  report FILE [OPTIONS]           noise assessment: exposure, hours, periods, events; JSON, PDF\n"
    "  survey SUBCOMMAND SURVEY ...    a survey file: recordings, markers, exclusions, calibration\n"
    "  settings [OPTIONS]              print or change the meter's settings\n"
    "  clock-sync                      set the meter's clock from the computer's\n"
    "  card info|ls|get NAME [DEST]|rm NAME   the meter's SD card\n"
    "\n"
    "Run 'pelzo COMMAND --help' for the options of a command.\n";

// Help text for CmdLive. The --format, --interval, --threshold and --min-seconds options it
// describes come from StreamOptions and are read by ReadStreamSetup, not from CmdLive's own option
// list.
const char* const LiveUsage =
    "usage: pelzo live [--record] [--seconds N] [--format tsv|jsonl|influx] [--interval T]\n"
    "                  [--threshold DB [--min-seconds S]] [--name NAME]\n"
    "\n"
    "Connects to the meter once a second, like the desktop window does, and prints one line per\n"
    "reading: time, level (dB), weighting (A/C), speed (FAST/SLOW) and range index.\n"
    "\n"
    "  --record      record into a new record file (.pzo) in the working directory; its name is\n"
    "                coded from the start date and time, and every sample is on disk at once\n"
    "  --seconds N   stop after N seconds (default: run until interrupted with Ctrl-C)\n"
    "  --marks       with --record: read marks from standard input, one a line: 'mark CATEGORY\n"
    "                [NOTE]', 'begin CATEGORY [NOTE]', 'begin-exclude CATEGORY [NOTE]', 'end';\n"
    "                kept in the survey beside the record file (NAME.pzs; a name whose survey\n"
    "                exists already is passed over), saved within a second of every change\n"
    "                (see 'pelzo survey --help' for the categories)\n"
    "  --format F    tsv (the line above, default), jsonl (one JSON object per line: time with\n"
    "                its offset, level, weighting, speed, range) or influx (InfluxDB line protocol)\n"
    "  --interval T  also one record per clock-aligned interval (1m, 5m, 10m, 15m, 30m, 60m):\n"
    "                LAeq,T from energy, Lmax, Lmin and the seconds measured, as pelzo report\n"
    "  --threshold DB, --min-seconds S   also one record per event (a run at or above DB lasting\n"
    "                at least S seconds, default 1) when it ends\n"
    "  --name NAME   the station the jsonl and influx records name (\"station\"; the tag of\n"
    "                that name), so that many share one database (default: the host name)\n"
    "\n"
    "Connection changes and meter failures are reported on standard error. A recording that\n"
    "took fewer samples than --seconds asked for says how many and why, and the exit status is 1;\n"
    "a record file left without any sample is removed. A record name codes the years 2010 to\n"
    "2035 only: a recording started outside them is warned about.\n"
    "\n"
    "For tests only: PELZO_FAKE_NOW=YYYY-MM-DDTHH:MM:SS starts the computer's clock at that moment.\n";

// Help text for CmdShow, whose only option is the zone option.
const char* const ShowUsage =
    "usage: pelzo show FILE [--tz ZONE]\n"
    "\n"
    "Loads FILE as the open command of the desktop window does (the kind comes from the\n"
    "characters after the first '.' of the file name) and prints the table rows, the five cells\n"
    "REC, dB, A/C, Time and Date joined by tabs.\n";


// Joins a count and the singular or plural noun. The singular is used only for exactly 1, so
// Count(0, "second", "seconds") gives "0 seconds" and Count(1, ...) gives "1 second".
QString Count(long long n, const char* one, const char* many)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

// What kept the ticks of a recording from taking their samples.
struct Missed {
    long long away = 0;     // ticks without a meter
    long long failed = 0;   // ticks whose reading request failed
    long long late = 0;     // seconds that passed without a tick: the program was held up
    bool writeFailed = false;
    // -1 means the run was not cut short by a signal; 0 is a real count, a stop before the first
    // tick.
    long long interruptedAfter = -1;  // ticks run when a signal ended the run early

    // Lists every cause that is set, in a fixed order, joined by ", ", and gives an empty string
    // when none is. Example: away 2 and late 1 give "the meter was not connected for 2 seconds,
    // the program was held up for 1 second".
    QString why() const
    {
        QStringList parts;
        if (away) parts << QStringLiteral("the meter was not connected for ") + Count(away, "second", "seconds");
        if (failed) parts << Count(failed, "reading failed", "readings failed");
        if (late) parts << QStringLiteral("the program was held up for ") + Count(late, "second", "seconds");
        if (writeFailed) parts << QStringLiteral("the record file could not be written");
        if (interruptedAfter >= 0)
            parts << QStringLiteral("interrupted after ") + Count(interruptedAfter, "second", "seconds");
        return parts.join(QStringLiteral(", "));
    }
};

}  // namespace

// Shows the message LinkMessage makes of the link's pending status, if it makes one. CmdLive
// compares the dialogs' shown count before and after its loop, so every message shown here turns
// the exit status to 1.
void TellLinkStatus(Context& c)
{
    if (const auto m = LinkMessage(c.usb.takeStatus())) c.dialogs.message(*m);
}

// Reads the options, opens the meter, optionally starts a recording and a marks survey, then runs
// one tick a second until --seconds ticks have passed or a stop signal arrives. Returns 1 when a
// message was shown, a recording fell short or the marks could not be finished, and 0 otherwise.
int CmdLive(Context& c, const QStringList& args)
{
    CommandLine line(QStringLiteral("live"), LiveUsage,
                     QList<QCommandLineOption>{Flag(QStringLiteral("record")), Valued(QStringLiteral("seconds"), QStringLiteral("N")),
                                               Flag(QStringLiteral("marks")), Valued(QStringLiteral("name"), QStringLiteral("NAME"))}
                         << StreamOptions(),
                     {});
    // A value here means the line was fully handled (help printed or an error reported), and it is
    // the exit status.
    if (const auto done = line.read(args)) return *done;
    StreamSetup streamSetup;
    // A nonzero result is the status for a stream option that did not fit.
    if (const auto rc = ReadStreamSetup(line, streamSetup)) return *rc;
    // --name replaces the default station, and a name StationNameRefusal rejects ends the command
    // with its reason.
    if (line.isSet(QStringLiteral("name"))) {
        streamSetup.station = line.value(QStringLiteral("name"));
        if (const auto why = station::StationNameRefusal(streamSetup.station)) return line.fail(*why);
    }
    // Built only after --name is applied, so the stream takes the final station name.
    LiveStream stream(streamSetup);
    const bool record = line.isSet(QStringLiteral("record"));
    // Marks are written to the survey beside the record file, so there is nowhere to keep them
    // without a recording.
    if (line.isSet(QStringLiteral("marks")) && !record) return line.fail(QStringLiteral("--marks needs --record"));
    // -1 means run until stopped. --seconds 0 is accepted and runs no tick at all.
    long long seconds = -1;
    if (line.isSet(QStringLiteral("seconds"))) {
        bool ok = false;
        seconds = line.value(QStringLiteral("seconds")).toLongLong(&ok);
        // Negative numbers and anything toLongLong does not take whole, such as "5.5", are
        // refused.
        if (!ok || seconds < 0) return line.fail(QStringLiteral("--seconds takes a whole number"));
    }
    std::optional<QDateTime> fakeNow;
    // ReadFakeNow has already printed why the variable is refused; 2 is the status for that.
    if (!ReadFakeNow("live", fakeNow)) return 2;
    std::optional<ShiftedClock> shifted;
    if (fakeNow) shifted.emplace(*fakeNow);
    // The shifted clock replaces the real one for every command step when PELZO_FAKE_NOW is set.
    // `shifted` is declared before `core` and lives as long as it.
    CommandContext core{c.st, c.usb, c.dialogs, shifted ? static_cast<Clock&>(*shifted) : c.clock, c.timer, c.pause};

    MainState& st = c.st;
    // The first open attempt sets the link state before any recording starts, so ToggleRecording
    // sees whether the meter is there.
    st.UsbLinked = c.usb.OpenMeter() == MeterOpened;
    const bool withMarks = line.isSet(QStringLiteral("marks"));
    if (record) {
        // With marks the survey beside the record file is new too: a name whose survey someone
        // keeps is passed over as a taken record name is.
        ToggleRecording(core, withMarks ? QStringList{QLatin1String(assess::SurveyExt)} : QStringList{});
        // ToggleRecording leaves Recording false when no file could be started; it reports the
        // reason itself.
        if (!st.Recording) return 1;
        Err(QStringLiteral("recording to ") + st.RecFileName);
        // Warns when the date coded in the new record name reads back as another day than the
        // local date now.
        WarnRecordNameDate("live", st.RecFileName, st.LocalNow.date());
    }
    std::optional<LiveMarks> marks;
    if (record && withMarks) {
        // Created only once the recording exists, as the survey path is derived from RecFileName.
        marks.emplace(st.RecFileName, assess::SurveyBeside(st.RecFileName));
        Err(QStringLiteral("marks go into the survey ") + marks->surveyPath());
    }
    CatchStopSignals();
    // The signal handler only sets this flag; the loop checks it before and after each pause.
    const volatile std::sig_atomic_t& stop = StopRequested();
    bool wasLinked = st.UsbLinked;
    bool reported = false;
    // The exit status depends only on messages shown from here on, not on earlier ones.
    const int messagesBefore = c.dialogs.shown();
    Missed missed;
    long long tick = 0;
    // Tick N is due N seconds after the start, however long the ticks before it took; the
    // seconds a held-up program could not tick are missed samples, not a later end.
    const auto started = std::chrono::steady_clock::now();
    for (; (seconds < 0 || tick < seconds) && !stop; ++tick) {
        // Deadlines come from the fixed start, not from the last tick, so slow ticks do not drift.
        // Tick 0 is due 1 s after the start, tick 9 at 10 s.
        const auto due = started + std::chrono::seconds(tick + 1);
        // When the deadline has already passed, the wait is clamped to 0 rather than given a
        // negative time.
        c.pause.pause(int(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now()).count())));
        if (stop) break;
        // Whole seconds past the deadline, truncated. Example: tick 3 is due at 4 s and now is 6.4
        // s, so late is 2, tick jumps to 5 and is taken at once. Ticks 3 and 4 count as missed,
        // and the next deadline is at 7 s.
        long long late = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - due).count();
        // With a limit, the skip never passes the remaining ticks, so the break below ends the run
        // exactly at the limit.
        if (seconds >= 0) late = std::min(late, seconds - tick);
        if (late > 0) {
            tick += late;
            // Held-up seconds count as missed samples only when recording; the plain live view
            // simply skips them.
            if (record) missed.late += late;
            if (seconds >= 0 && tick >= seconds) break;
        }
        const TickResult r = Tick(core);
        TellLinkStatus(c);
        // Without a recording the level comes from LivePoll. A recording takes its reading inside
        // Tick, so no extra poll is made.
        const bool polled = !record && r.linked && LivePoll(core);
        TellLinkStatus(c);
        // The link state is reported on the first tick and then only when it changes, not once a
        // second.
        if (r.linked != wasLinked || !reported) {
            Err(TrimControls(r.linked ? UsbLinkedText() : UsbUnlinkedText()));
            if (!r.linked && c.usb.lastOpenDenied()) Err(MsgNoPermission);
            wasLinked = r.linked;
            reported = true;
        }
        // A recording streams only the readings Tick stored; the plain view streams each
        // successful poll.
        if (record ? r.sampled : polled) stream.sample(st.Live, st.LocalNow);
        // Called on every tick, whether or not a reading came, with the current local time.
        stream.reach(st.LocalNow);
        if (marks) marks->poll(core.clock.now());
        // Only recording ticks that stored no sample go on to the cause counts below.
        if (!record || r.sampled) continue;
        // A missed tick is put down to, in order: no meter, a recording that has stopped (which
        // ends the loop), or otherwise a failed reading.
        if (!r.linked) {
            ++missed.away;
        } else if (!st.Recording) {
            missed.writeFailed = true;  // the recording stopped: nothing more to take
            break;
        } else {
            ++missed.failed;
        }
    }
    stream.finish();
    // Any message shown during the run, such as a link failure, makes the exit status 1.
    int status = c.dialogs.shown() > messagesBefore ? 1 : 0;
    if (record) {
        // The count and file name are taken from the state before CloseRecFile and used after it.
        const uint32_t taken = st.SampleCount;
        const QString path = st.RecFileName;
        // Marks are finished at the run's end time, before the record file is closed.
        if (marks && !marks->finish(core.clock.now())) status = 1;
        CloseRecFile(st);
        // An interruption is named only when a limit was set and not reached.
        if (stop && seconds >= 0 && tick < seconds) missed.interruptedAfter = tick;
        // A shortfall is judged against the requested seconds. Example: --seconds 60 with 57
        // samples prints "57 of 60 samples recorded: " and the causes from why().
        if (seconds >= 0 && taken < seconds) {
            Err(QStringLiteral("pelzo live: %1 of %2 samples recorded: ").arg(taken).arg(seconds) + missed.why());
            status = 1;
        }
        // A file without a single sample is no recording: it is not left behind.
        if (taken == 0 && QFileInfo(path).size() == 0 && QFile::remove(path))
            Err(QStringLiteral("no samples; ") + path + QStringLiteral(" removed"));
        else
            Err(QStringLiteral("%1 samples in %2").arg(taken).arg(path));
    }
    return status;
}

// Prints the rows of FILE, loaded as the desktop open command loads it, under the zone given with
// --tz.
int CmdShow(Context& c, const QStringList& args)
{
    CommandLine line(QStringLiteral("show"), ShowUsage, {ZoneOption()}, {QStringLiteral("FILE")});
    if (const auto done = line.read(args)) return *done;
    // takeZone returns a status only when the zone option cannot be used.
    if (const auto done = line.takeZone()) return *done;
    // A nonzero status from the load has already been reported and ends the command.
    if (const int rc = LoadForCommand(c, c.core, "show", line.arguments()[0])) return rc;
    PrintRows(c.st);
    return 0;
}

namespace {

// One definition of the tool's own line, shared by NeedsGui and Run, so both split the arguments
// the same way. COMMAND is required, and the words after it go to the command unparsed.
CommandLine ToolLine()
{
    return CommandLine(QString(), Usage, {}, {QStringLiteral("COMMAND"), QStringLiteral("...")});
}

using Command = int (*)(Context&, const QStringList&);

Command FindCommand(const QString& name)
{
    // Built once on first use. Each command gets the words after its name.
    static const std::map<QString, Command> commands{
        {QStringLiteral("live"), CmdLive},         {QStringLiteral("show"), CmdShow},
        {QStringLiteral("card"), CmdCard},         {QStringLiteral("settings"), CmdSettings},
        {QStringLiteral("clock-sync"), CmdClockSync}, {QStringLiteral("convert"), CmdConvert},
        {QStringLiteral("stats"), CmdStats},      {QStringLiteral("report"), CmdReport},
        {QStringLiteral("survey"), CmdSurvey},
        {QStringLiteral("station"), CmdStation},
    };
    const auto it = commands.find(name);
    // Gives nullptr for a name not in the table, which Run reports as an unknown command.
    return it == commands.end() ? nullptr : it->second;
}

// The PDF report lays out text with QtGui's fonts; the tool never shows a window. This is known
// before there is an application to take the arguments apart, so they are read here as the
// commands will read them.
bool NeedsGui(int argc, char** argv)
{
    QStringList args;
    // argv[0], the program, is skipped, and the rest are decoded with the local 8-bit encoding as
    // the application would decode them.
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    CommandLine line = ToolLine();
    // A line the tool does not accept needs no GUI; Run reports the error once the core
    // application exists.
    if (!line.accepts(args)) return false;
    const QStringList words = line.arguments();
    // Only "report" with a non-empty --pdf lays out text; every other command runs on
    // QCoreApplication.
    return words[0] == QLatin1String("report") && ReportWritesPdf(words.mid(1));
}

int Run(const QStringList& args)
{
    // Parsed again with the application's own arguments, this time reporting help and errors.
    CommandLine line = ToolLine();
    if (const auto done = line.read(args)) return *done;
    QStringList words = line.arguments();
    const QString name = words.takeFirst();
    const Command command = FindCommand(name);
    // The line's own fail reports an unknown name, with the tool's usage.
    if (!command) return line.fail(QStringLiteral("unknown command ") + name);
    Context c;
    // Commands treat the working directory as the application directory, where live writes its
    // record files.
    c.st.AppDir = QDir::currentPath();
    return command(c, words);
}

}  // namespace

}  // namespace pelzo::cli

int main(int argc, char** argv)
{
    using namespace pelzo::cli;
    const bool needsGui = NeedsGui(argc, argv);
    // Offscreen rendering is forced only when the user has not chosen a platform. It must be set
    // before QGuiApplication is constructed.
    if (needsGui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication derives from QCoreApplication, so one pointer holds whichever kind was
    // needed.
    const std::unique_ptr<QCoreApplication> app =
        needsGui ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    // The translation is installed before any command produces text.
    pelzo::InstallTranslation(*app);
    // mid(1) drops the program name, so Run sees the command first.
    return Run(app->arguments().mid(1));
}
