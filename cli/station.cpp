// The stream options of `pelzo live` and the `pelzo station` command.
#include "cli/cli.h"
#include "cli/commandline.h"

#include "assess/survey.h"
#include "station/station.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QSysInfo>

#include <cmath>

namespace pelzo::cli {

namespace {

const char* const StationUsage =
    "usage: pelzo station --dir DIR [--mqtt URL] [--interval 1m] [--threshold DB --min-seconds S]\n"
    "                     [--format tsv|jsonl|influx] [--name NAME] [--password-file FILE] [--ca FILE]\n"
    "       pelzo station --remove-discovery --mqtt URL [--name NAME] [--password-file FILE] [--ca FILE]\n"
    "\n"
    "Runs until stopped (SIGTERM or Ctrl-C) as an unattended station: reads the meter once a\n"
    "second and records every sample into DIR, one record file per local day (the sample of\n"
    "00:00:00 opens the new day's file; a restart always opens a new file). DIR is made when\n"
    "missing (0700) and an existing one keeps its mode; a DIR that others can write into, or\n"
    "that belongs to another user, is refused. Everything in it is the user's alone (0600).\n"
    "\n"
    "  --dir DIR            the station's folder: record files, health.log, queue.sqlite\n"
    "  --interval T         one record per clock-aligned interval: 1m, 5m, 10m, 15m, 30m or 60m (1h)\n"
    "                       (LAeq,T from energy, Lmax, Lmin, measured seconds)\n"
    "  --threshold DB       one record per event: a run of samples at or above DB ...\n"
    "  --min-seconds S      ... lasting at least S seconds (default 1)\n"
    "  --format F           also write the samples and records to standard output as tsv,\n"
    "                       jsonl or influx (InfluxDB line protocol)\n"
    "  --name NAME          the station's name (default: the host name); given, it also tells the\n"
    "                       station apart on the broker and in Home Assistant\n"
    "  --mqtt URL           publish to the broker mqtt://host[:port]/prefix or mqtts://...:\n"
    "                         PREFIX/level     each sample (QoS 0)\n"
    "                         PREFIX/interval  each interval (QoS 1, id: its start), also those\n"
    "                                          sent again after an outage\n"
    "                         PREFIX/interval/latest  the newest interval, retained\n"
    "                         PREFIX/event     each event (QoS 1, id: its start)\n"
    "                         PREFIX/event/latest  each event as it ends (not those of an outage)\n"
    "                         PREFIX/status    online/offline, retained; offline is the last will\n"
    "                         PREFIX/status/log  the lines of the health log\n"
    "                       and Home Assistant discovery (homeassistant/sensor/... and\n"
    "                       homeassistant/event/...), retained, sent again when Home Assistant\n"
    "                       says online on homeassistant/status. The prefix is a topic: no\n"
    "                       control characters, no + or #, no leading $, no empty level.\n"
    "  --remove-discovery   take this station's retained discovery, status and newest interval\n"
    "                       off the broker (Home Assistant forgets its entities), then end\n"
    "                       Intervals and events wait in DIR/queue.sqlite until the broker has\n"
    "                       acknowledged them; a full queue (50000) drops its oldest intervals.\n"
    "  --ca FILE            for mqtts: the certificate authority (default: the system's)\n"
    "  --password-file FILE the broker's user name on the first line, the password on the second;\n"
    "                       without it PELZO_MQTT_USER and PELZO_MQTT_PASSWORD are used\n"
    "\n"
    "The health log DIR/health.log names the start and stop, the meter unplugged and plugged\n"
    "again with the gap it left, clock jumps of more than 2 s, the broker's connection and a\n"
    "full queue. A damaged queue is moved aside (queue.sqlite.damaged-TIME) and made anew, as is\n"
    "a queue deleted while the station runs (with what it still held); a full folder stops the\n"
    "recording until there is room again, tried every 30 s, and the samples lost are counted.\n"
    "These lines also go to standard error and to PREFIX/status/log.\n"
    "\n"
    "For tests only: PELZO_FAKE_NOW=YYYY-MM-DDTHH:MM:SS starts the computer's clock at that moment.\n";

}  // namespace

// These options are shared by `pelzo live` and `pelzo station`, and ReadStreamSetup reads them
// into a StreamSetup.
QList<QCommandLineOption> StreamOptions()
{
    return {Valued(QStringLiteral("format"), QStringLiteral("F")), Valued(QStringLiteral("interval"), QStringLiteral("T")),
            Valued(QStringLiteral("threshold"), QStringLiteral("DB")),
            Valued(QStringLiteral("min-seconds"), QStringLiteral("S"))};
}

// Returns an exit status at the first option that does not fit, or nullopt when all fit. Fields of
// `s` whose option was not given keep their values.
std::optional<int> ReadStreamSetup(const CommandLine& line, StreamSetup& s)
{
    const QString format = QStringLiteral("format"), interval = QStringLiteral("interval"),
                  threshold = QStringLiteral("threshold"), minSeconds = QStringLiteral("min-seconds");
    if (line.isSet(format)) {
        const auto f = station::FormatNamed(line.value(format));
        if (!f) return line.badValue(format);
        s.format = *f;
    }
    if (line.isSet(interval)) {
        // IntervalArg decides which interval texts are accepted and gives the length in minutes.
        const auto minutes = IntervalArg(line.value(interval));
        if (!minutes) return line.badValue(interval);
        s.levels.intervalMinutes = *minutes;
    }
    // --min-seconds without --threshold is refused before any value is looked at.
    if (line.isSet(minSeconds) && !line.isSet(threshold)) return line.fail(QStringLiteral("--min-seconds needs --threshold"));
    if (line.isSet(threshold)) {
        assess::EventRule rule;
        double v = 0;
        if (!LevelArg(line.value(threshold), v)) return line.badValue(threshold);
        rule.threshold = v;
        // Without --min-seconds, the rule keeps the default minSeconds of EventRule.
        if (line.isSet(minSeconds)) {
            const auto seconds = MinSecondsArg(line.value(minSeconds));
            if (!seconds) return line.badValue(minSeconds);
            rule.minSeconds = *seconds;
        }
        // Events are recorded only when a threshold was given; otherwise levels.events is left as
        // it was.
        s.levels.events = rule;
    }
    return std::nullopt;
}

// Copies the format, the station and the level rules, so the stream keeps its own state for
// accumulating levels.
LiveStream::LiveStream(const StreamSetup& s) : format_(s.format), station_(s.station), levels_(s.levels) {}

// Each finished item is either an interval record or something taken as an event record, and each
// becomes one line in the chosen format.
void LiveStream::write(const std::vector<station::Finished>& done)
{
    for (const station::Finished& f : done) {
        if (const auto* i = std::get_if<station::IntervalRecord>(&f))
            Out(station::IntervalLine(format_, *i, station_));
        else
            Out(station::EventLine(format_, std::get<station::EventRecord>(f), station_));
    }
    // Flushed once after all the lines of this batch, and also when the batch is empty.
    FlushOut();
}

void LiveStream::sample(const Sample& s, const QDateTime& when)
{
    // The sample's line is written before the levels take it in, so it always comes ahead of any
    // record that this sample completes.
    Out(station::SampleLine(format_, s, when, station_));
    std::vector<station::Finished> done;
    // Adding the sample can close intervals or events; those finished records are gathered in
    // `done`.
    levels_.add(s, StampOfMoment(when), done);
    write(done);  // a reader at the other end of a pipe sees each second as it comes
}

// Moves the levels up to `now` without a sample, so an interval whose end has passed is written
// even when no sample arrives. Writing and flushing happen only when something finished.
void LiveStream::reach(const QDateTime& now)
{
    std::vector<station::Finished> done;
    levels_.reach(StampOfMoment(now), done);
    if (!done.empty()) write(done);
}

// Closes whatever interval or event is still open, for use at the end of the stream.
void LiveStream::finish()
{
    std::vector<station::Finished> done;
    levels_.finish(done);
    write(done);
}

int CmdStation(Context& c, const QStringList& args)
{
    // The stream options come first; the station's own options are appended to them.
    QList<QCommandLineOption> options = StreamOptions();
    options << Valued(QStringLiteral("dir"), QStringLiteral("DIR")) << Valued(QStringLiteral("mqtt"), QStringLiteral("URL"))
            << Valued(QStringLiteral("ca"), QStringLiteral("FILE"))
            << Valued(QStringLiteral("password-file"), QStringLiteral("FILE"))
            << Valued(QStringLiteral("name"), QStringLiteral("NAME")) << Flag(QStringLiteral("remove-discovery"))
            // Named only to be refused with the reason: a password on the command line is seen
            // by every user of the computer.
            << Valued(QStringLiteral("password"), QStringLiteral("P")) << Valued(QStringLiteral("user"), QStringLiteral("U"));
    CommandLine line(QStringLiteral("station"), StationUsage, options, {});
    // Errors are reported on a single line.
    line.errorsInOneLine();
    if (const auto done = line.read(args)) return *done;
    // Either option is refused as soon as it is given, whatever its value.
    if (line.isSet(QStringLiteral("password")) || line.isSet(QStringLiteral("user")))
        return line.fail(QStringLiteral("the broker's user name and password are taken from --password-file or from "
                                        "PELZO_MQTT_USER and PELZO_MQTT_PASSWORD, never from the command line"));
    StreamSetup streams;
    // The interval, event and format options are read and checked here, before any of the
    // station's own options.
    if (const auto rc = ReadStreamSetup(line, streams)) return *rc;
    station::StationSetup setup;
    // Whether the name was given is kept apart from the name itself, because the host name only
    // fills in when no name was given.
    setup.nameGiven = line.isSet(QStringLiteral("name"));
    setup.name = setup.nameGiven ? line.value(QStringLiteral("name")) : QSysInfo::machineHostName();
    // A given name that is empty or only spaces, such as "  ", is reported as a bad value before
    // StationNameRefusal is asked.
    if (setup.nameGiven && setup.name.trimmed().isEmpty()) return line.badValue(QStringLiteral("name"));
    if (setup.nameGiven)
        if (const auto why = station::StationNameRefusal(setup.name)) return line.fail(*why);
    const bool remove = line.isSet(QStringLiteral("remove-discovery"));
    // --remove-discovery needs a broker but no folder, so the --dir check below is skipped for it.
    if (remove && !line.isSet(QStringLiteral("mqtt"))) return line.fail(QStringLiteral("--remove-discovery needs --mqtt URL"));
    setup.dir = line.value(QStringLiteral("dir"));
    if (setup.dir.isEmpty() && !remove) return line.fail(QStringLiteral("--dir DIR is needed"));
    setup.levels = streams.levels;
    // The format is copied only when --format was given; otherwise the setup keeps its own
    // default.
    if (line.isSet(QStringLiteral("format"))) setup.format = streams.format;
    const bool mqtt = line.isSet(QStringLiteral("mqtt"));
    // Options that only apply to a broker are refused when there is no --mqtt.
    if (!mqtt && (line.isSet(QStringLiteral("ca")) || line.isSet(QStringLiteral("password-file"))))
        return line.fail(QStringLiteral("--ca and --password-file need --mqtt"));
    if (mqtt) {
        // The result holds either a refusal text or the parsed BrokerUrl, and the refusal text is
        // reported as given.
        const auto url = station::ParseBrokerUrl(line.value(QStringLiteral("mqtt")));
        if (const auto* why = std::get_if<QString>(&url)) return line.fail(*why);
        station::LinkSetup link;
        link.url = std::get<station::BrokerUrl>(url);
        // A --ca file is accepted only for a TLS (mqtts) address.
        if (line.isSet(QStringLiteral("ca")) && !link.url.tls) return line.fail(QStringLiteral("--ca needs an mqtts:// address"));
        link.caFile = line.value(QStringLiteral("ca"));
        // When --password-file is absent, its value is an empty path. ReadCredentials can then
        // give either an error text or optional credentials that may be empty.
        const auto credentials = station::ReadCredentials(line.value(QStringLiteral("password-file")));
        if (const auto* why = std::get_if<QString>(&credentials)) return line.fail(*why);
        link.credentials = std::get<std::optional<station::Credentials>>(credentials);
        setup.link = link;
    }
    // setup.link is always filled here, because --remove-discovery was already refused without
    // --mqtt.
    if (remove) {
        // The station name enters the topics only when it was given, matching how a running
        // station with the same options builds them.
        const station::Topics topics(setup.link->url.prefix, setup.nameGiven ? std::optional<QString>(setup.name) : std::nullopt);
        station::LinkSetup link = *setup.link;
        // Beside a running station, never in its place.
        link.clientId = topics.clientId + QStringLiteral("-remove");
        if (const auto why = station::RemoveRetained(link, topics)) {
            Err(QStringLiteral("pelzo station: ") + *why);
            return 1;
        }
        return 0;
    }
    std::optional<QDateTime> fakeNow;
    // A PELZO_FAKE_NOW value that does not fit ends the command with status 2.
    if (!ReadFakeNow("station", fakeNow)) return 2;
    std::optional<ShiftedClock> started;
    if (fakeNow) started.emplace(*fakeNow);
    // With a fake moment, the command context uses `started` as its clock. `started` lives in this
    // scope, so it outlives `core` and the station that uses it.
    CommandContext core{c.st, c.usb, c.dialogs, started ? static_cast<Clock&>(*started) : c.clock, c.timer, c.pause};

    // A folder others can write into is refused before anything is made or opened in it.
    if (const auto why = station::FolderRefusal(setup.dir)) {
        // A refused folder gives status 2, like a command-line error, rather than the 1 of a
        // failed run.
        Err(QStringLiteral("pelzo station: ") + *why);
        return 2;
    }
    // Lines for standard output are flushed one by one so that a reader of a pipe sees each as it
    // comes; the other lines go to standard error.
    station::Station st(
        core, setup,
        [](const QString& l) {
            Out(l);
            FlushOut();
        },
        [](const QString& l) { Err(l); });
    // Opening the station comes before the stop signals are caught, so a station that fails to
    // open ends with status 1 and installs no handler.
    if (const auto why = st.open()) {
        Err(QStringLiteral("pelzo station: ") + *why);
        return 1;
    }
    CatchStopSignals();
    // The exit status is whatever run returns once stopped.
    return st.run(StopRequested());
}

}  // namespace pelzo::cli
