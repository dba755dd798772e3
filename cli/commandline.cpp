/*
 * Wraps QCommandLineParser for each command. The constructor registers -h/--help, the command's
 * options and a list of positional names, where a leading '[' or "..." marks the optional ones.
 * parse sorts a line into run, help, bare or wrong. read turns that outcome into nothing (go on)
 * or an exit status, and fail prints the error and returns 2. takeZone applies --tz to the file
 * time zone.
 */
#include "cli/commandline.h"

#include "cli/cli.h"
#include "core/instant.h"

#include <cstdio>
#include <utility>

namespace pelzo::cli {

namespace {

// As the last argument name, it takes any number of further words and is itself optional.
constexpr QLatin1String Rest("...");

const char* const ZoneHelp =
    "  --tz ZONE        the time zone the files' local times are read in, an IANA name such as\n"
    "                   Europe/Berlin (default: the system's, or TZ). A record file keeps local\n"
    "                   times only: in the hour that repeats when summer time ends, the step back\n"
    "                   of an hour starts its second pass; a time the zone skips is kept as\n"
    "                   written and counted\n";

bool Optional(const QString& argument) { return argument.startsWith(QLatin1Char('[')) || argument == Rest; }

// Counts required names only up to the first optional one: {"NAME","[DEST]"} gives 1, and
// {"SUBCOMMAND","..."} also gives 1.
qsizetype RequiredCount(const QStringList& arguments)
{
    qsizetype n = 0;
    while (n < arguments.size() && !Optional(arguments[n])) ++n;
    return n;
}

// QCommandLineParser names an unknown option without its dashes; the message gives them back.
QString ParseError(const QCommandLineParser& p)
{
    const QStringList unknown = p.unknownOptionNames();
    if (unknown.isEmpty()) return p.errorText();  // a missing or unexpected value, named as typed
    const QString& name = unknown.first();
    // For example, an unknown "x" is shown as "-x" and "foo" as "--foo".
    return QStringLiteral("unknown option ") + QLatin1String(name.size() == 1 ? "-" : "--") + name;
}

}  // namespace

QCommandLineOption Flag(const QString& name) { return QCommandLineOption(name); }

QCommandLineOption Valued(const QString& name, const QString& valueName)
{
    return QCommandLineOption(name, QString(), valueName);
}

CommandLine::CommandLine(QString command, const char* usage, const QList<QCommandLineOption>& options,
                         QStringList arguments)
    : command_(std::move(command)), usage_(usage), arguments_(std::move(arguments))
{
    // The usage texts are written by hand; the parser's own help text is never shown.
    parser_.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    parser_.addOptions(options);
    for (const QCommandLineOption& o : options)
        if (o.names().contains(QStringLiteral("tz"))) zone_ = true;
    // Every option after the first positional word then counts as a positional, so a two-stage
    // command passes the subcommand's options on untouched.
    if (arguments_.endsWith(Rest))
        parser_.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
}

CommandLine::Outcome CommandLine::parse(const QStringList& args)
{
    // The parser skips its first entry as the program name, so one is put in front.
    const bool parsed = parser_.parse(QStringList{QStringLiteral("pelzo")} + args);
    // Help wins over anything else on the line.
    if (parser_.isSet(QStringLiteral("help"))) return Outcome::Help;
    // Help is checked before this, even on a line that failed to parse.
    if (!parsed) {
        wrong_ = ParseError(parser_);
        return Outcome::Wrong;
    }
    const QStringList given = parser_.positionalArguments();
    const qsizetype required = RequiredCount(arguments_);
    if (given.size() < required) {
        // A line with no words at all gets the full usage on standard error instead of a "missing"
        // note.
        if (args.isEmpty()) return Outcome::Bare;
        // For example, {"NAME","[DEST]"} with no positional given but some option present gives
        // "missing NAME".
        wrong_ = QStringLiteral("missing ") + arguments_.mid(given.size(), required - given.size()).join(QLatin1Char(' '));
        return Outcome::Wrong;
    }
    // A last "[NAME]..." takes any number of further arguments.
    const bool repeats = !arguments_.isEmpty() && arguments_.back().endsWith(Rest);
    if (!repeats && given.size() > arguments_.size()) {
        // For example, "rm A B" names B, the first word past the list.
        wrong_ = QStringLiteral("unexpected argument ") + given[arguments_.size()];
        return Outcome::Wrong;
    }
    return Outcome::Run;
}

std::optional<int> CommandLine::read(const QStringList& args)
{
    switch (parse(args)) {
    case Outcome::Run: return std::nullopt;
    case Outcome::Help:
        std::fputs(usage_, stdout);
        if (zone_) std::fputs(ZoneHelp, stdout);
        return 0;
    case Outcome::Bare:
        // Nothing at all where arguments are needed: the whole usage, as a reminder.
        std::fputs(usage_, stderr);
        if (zone_) std::fputs(ZoneHelp, stderr);
        return 2;
    case Outcome::Wrong: return fail(wrong_);
    }
    // Reached only by an outcome outside the four above.
    return 2;
}

// Parses without printing anything or returning an exit status.
bool CommandLine::accepts(const QStringList& args) { return parse(args) == Outcome::Run; }

int CommandLine::fail(const QString& message) const
{
    const QString who = command_.isEmpty() ? QStringLiteral("pelzo") : QStringLiteral("pelzo ") + command_;
    // The one-line form puts the error and the --help hint in a single Err line. Both forms return
    // 2.
    if (oneLine_) {
        Err(who + QStringLiteral(": ") + message + QStringLiteral("; see '") + who + QStringLiteral(" --help'"));
        return 2;
    }
    Err(who + QStringLiteral(": ") + message);
    Err(QStringLiteral("Run '") + who + QStringLiteral(" --help' for usage."));
    return 2;
}

int CommandLine::badValue(const QString& option) const
{
    return fail(QStringLiteral("bad value for --%1: %2").arg(option, value(option)));
}

QCommandLineOption ZoneOption() { return Valued(QStringLiteral("tz"), QStringLiteral("ZONE")); }

std::optional<int> CommandLine::takeZone() const
{
    const QString tz = QStringLiteral("tz");
    if (!isSet(tz)) return std::nullopt;
    // An unknown zone name fails with exit status 2. A known one sets the zone for reading all
    // later files, and nothing is returned so the caller goes on.
    const auto zone = TimeZone::Named(value(tz));
    if (!zone) return fail(QStringLiteral("unknown time zone for --tz: %1 (a name such as Europe/Berlin)").arg(value(tz)));
    SetFileZone(*zone);
    return std::nullopt;
}

}  // namespace pelzo::cli
