// One command's command line, read with QCommandLineParser so that every command answers --help
// and wrong arguments alike.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <optional>

namespace pelzo::cli {

QCommandLineOption Flag(const QString& name);
QCommandLineOption Valued(const QString& name, const QString& valueName);
// --tz ZONE: the time zone the files' local times are read in.
QCommandLineOption ZoneOption();

// Each object reads one command line.
class CommandLine {
public:
    // `command`: the words after "pelzo" that name it ("live", "card get"; empty for pelzo itself).
    // `usage`: the --help text. `arguments`: names of the positional arguments, "[NAME]" when it may
    // be left out; a last "..." takes every word from the first positional argument on unread, for a
    // command that hands them on; a last "[NAME]..." takes any number of further arguments.
    CommandLine(QString command, const char* usage, const QList<QCommandLineOption>& options,
                QStringList arguments);

    // Reads `args`, the words after the command. Returns the exit status when the command ends here:
    // 0 after printing the usage for -h or --help, 2 after saying what is wrong. Nothing when the
    // command is to run.
    std::optional<int> read(const QStringList& args);
    // Reads `args` without printing anything; true when the command is to run.
    bool accepts(const QStringList& args);

    bool isSet(const QString& option) const { return parser_.isSet(option); }
    QString value(const QString& option) const { return parser_.value(option); }
    // Every value of an option that may be given more than once, in the order given.
    QStringList values(const QString& option) const { return parser_.values(option); }
    QStringList arguments() const { return parser_.positionalArguments(); }

    // Errors in one line, with the pointer to --help at its end (the survey's commands, report
    // and survey, answer every error so).
    CommandLine& errorsInOneLine()
    {
        oneLine_ = true;
        return *this;
    }

    // Says what is wrong with the command line and where help is; returns 2.
    int fail(const QString& message) const;
    // fail() for an option whose value does not fit.
    int badValue(const QString& option) const;
    // Takes --tz as the zone files are read in; fail() for a zone the system does not know.
    std::optional<int> takeZone() const;

private:
    enum class Outcome { Run, Help, Bare, Wrong };
    Outcome parse(const QStringList& args);

    QString command_;
    const char* usage_;
    QStringList arguments_;
    QCommandLineParser parser_;
    QString wrong_;  // what parse() found wrong
    bool oneLine_ = false;
    bool zone_ = false;  // takes --tz, and --help says so after the usage
};

}  // namespace pelzo::cli
