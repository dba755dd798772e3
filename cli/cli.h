// Shared pieces of the command-line tool: the seams without a desk and the core they drive.
#pragma once

#include "assess/assessment.h"
#include "assess/survey.h"
#include "assess/surveyfile.h"
#include "core/mainstate.h"
#include "meter/appusb.h"
#include "monitor/monitor.h"
#include "station/levels.h"
#include "station/streams.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QCommandLineOption>
#include <QStringList>

#include <csignal>
#include <memory>
#include <optional>

namespace pelzo::cli {

// Messages go to standard error; a question takes its first positive answer.
class StderrDialogs final : public Dialogs {
public:
    int message(const Message& m) override;
    std::optional<QString> openFile(const QString&) override { return std::nullopt; }
    std::optional<SaveChoice> saveFile(const QString&) override { return std::nullopt; }
    std::optional<Rgb> pickColor(Rgb) override { return std::nullopt; }
    void withProgress(ProgressKind, const std::function<void()>& work) override { work(); }
    int shown() const { return shown_; }

private:
    int shown_ = 0;
};

// Everything one run of the tool works with.
struct Context {
    Context();
    MainState st;
    StderrDialogs dialogs;
    SystemClock clock;
    SleepPause pause;
    PlainTimer timer;
    Appusb usb;
    CommandContext core;
};

// Tells a link lost since the last look, once; every command that makes requests calls it
// right after them.
void TellLinkStatus(Context& c);

void Out(const QString& line);  // a line to standard output (buffered)
void FlushOut();                // what Out wrote, out now
void Err(const QString& line);  // a line to standard error

// Subcommands; each returns the exit status.
int CmdLive(Context& c, const QStringList& args);
int CmdShow(Context& c, const QStringList& args);
int CmdCard(Context& c, const QStringList& args);
int CmdSettings(Context& c, const QStringList& args);
int CmdClockSync(Context& c, const QStringList& args);
int CmdConvert(Context& c, const QStringList& args);
int CmdStats(Context& c, const QStringList& args);
int CmdReport(Context& c, const QStringList& args);
int CmdSurvey(Context& c, const QStringList& args);

// Loads each file as the open command does and feeds them, in the order of their start, into
// `acc` and `survey`, leaving out the seconds the survey excludes. The exit status: 0, or 2 (told
// why) for a file that cannot be read (none is loaded then) or files that overlap in time, or
// LoadForCommand's.
int AssessFiles(Context& c, const char* command, const QStringList& files, assess::Accumulator& acc,
                assess::Survey& survey);
// Loads the survey at `path` and checks its recordings, saving it when one only grew. The exit
// status (2, told why) when it is damaged, newer or a recording changed; nothing when it is fine.
std::optional<int> OpenSurveyForCommand(const char* command, const QString& path, assess::SurveyDoc& doc);
// The survey's recordings as paths to load.
QStringList SurveyRecordingFiles(const QString& path, const assess::SurveyDoc& doc);

int CmdStation(Context& c, const QStringList& args);

class CommandLine;

// What `live` and `station` write for other programs: the format of the lines, the interval
// records and the event records.
struct StreamSetup {
    station::Format format = station::Format::Tsv;
    station::LevelSetup levels;
    QString station = station::DefaultStationName();  // the name the records carry
};
// --format, --interval, --threshold and --min-seconds.
QList<QCommandLineOption> StreamOptions();
// The exit status when a value does not fit (after saying so).
std::optional<int> ReadStreamSetup(const CommandLine& line, StreamSetup& s);

// The lines of `live` on standard output, each flushed as it is written.
class LiveStream {
public:
    explicit LiveStream(const StreamSetup& s);
    void sample(const Sample& s, const QDateTime& when);  // and what it finished
    void reach(const QDateTime& now);  // an interval the clock has left
    void finish();                     // the interval and the event under way

private:
    void write(const std::vector<station::Finished>& done);
    station::Format format_;
    QString station_;
    station::LevelStream levels_;
};

// Whether `report` with these arguments writes a PDF, which needs QtGui.
bool ReportWritesPdf(const QStringList& args);

// Loads `path` into the views as the open command does, with `core`. The exit status: 0 when
// loaded, 2 (told why) when its kind is none the open command knows, 1 when the load reported an
// error.
int LoadForCommand(Context& c, CommandContext& core, const char* command, const QString& path);

// One line on standard error when the date of the first sample's row (the date of a recording
// from a text or spreadsheet file) cannot be read; LoadForCommand says it after every load.
void WarnUnreadableDate(const MainState& st, const char* command, const QString& path);

// Prints the table rows 1 to SampleCount, the five cells joined by tabs.
void PrintRows(const MainState& st);

// Warns on standard error when the record file name `path` does not read back as `date`, the
// date it was made from (the name holds a few years only). True when it warned.
bool WarnRecordNameDate(const char* command, const QString& path, const QDate& date);

// The moment PELZO_FAKE_NOW names, for tests of the commands that read the computer's clock:
// nothing when it is unset. False, after the message, when it names no moment.
bool ReadFakeNow(const char* command, std::optional<QDateTime>& now);

// Ctrl-C and SIGTERM end a command that runs until it is stopped: once caught, the flag is set.
void CatchStopSignals();
const volatile std::sig_atomic_t& StopRequested();

// For tests: the computer's clock set to a given moment at the start, running on from there.
class ShiftedClock final : public Clock {
public:
    explicit ShiftedClock(QDateTime start) : start_(std::move(start)) { elapsed_.start(); }
    QDateTime now() override { return start_.addMSecs(elapsed_.elapsed()); }

private:
    QDateTime start_;
    QElapsedTimer elapsed_;
};

// A number given on the command line, with '.' whatever the locale; false unless it is a finite
// number.
bool NumberArg(const QString& text, double& out);
// A level, limit, threshold or meter reading given on the command line: a number by NumberArg
// that is a level by the one rule for given levels (IsGivenLevel).
bool LevelArg(const QString& text, double& out);
// An interval length as "15m", "15min", "15" or "1h": its minutes when a survey takes that length.
std::optional<int> IntervalArg(const QString& text);
// The shortest event in seconds: a whole number from 1.
std::optional<int> MinSecondsArg(const QString& text);

}  // namespace pelzo::cli
