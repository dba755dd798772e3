// The station's pieces below the command: broker addresses and credentials, the queue on disk,
// the interval and event records of an endless stream of samples.
#include "core/instant.h"
#include "meter/appusb.h"
#include "station/levels.h"
#include "station/mqtt.h"
#include "station/queue.h"
#include "station/station.h"
#include "tests/station/stationfixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <QElapsedTimer>

#include <cmath>
#include <csignal>
#include <set>

using namespace pelzo;
using namespace pelzo::station;
using namespace pelzo::station::test;

// ---- broker address -------------------------------------------------------------------------

TEST(BrokerUrl, TakesHostPortAndPrefix)
{
    struct Case {
        const char* url;
        bool tls;
        const char* host;
        int port;
        const char* prefix;
    } cases[] = {
        {"mqtt://127.0.0.1:1884/site/a", false, "127.0.0.1", 1884, "site/a"},
        {"mqtt://broker.example/noise", false, "broker.example", 1883, "noise"},
        {"mqtts://broker.example/x/y/z", true, "broker.example", 8883, "x/y/z"},
        {"mqtts://[::1]:9000/p", true, "::1", 9000, "p"},
    };
    // Each case must parse to a BrokerUrl. The streamed message after ASSERT_TRUE is only
    // evaluated when the assertion fails, so std::get<QString> is only reached when r holds the
    // error text.
    for (const Case& c : cases) {
        const auto r = ParseBrokerUrl(QString::fromLatin1(c.url));
        ASSERT_TRUE(std::holds_alternative<BrokerUrl>(r)) << c.url << ": " << std::get<QString>(r).toStdString();
        const BrokerUrl& b = std::get<BrokerUrl>(r);
        EXPECT_EQ(b.tls, c.tls) << c.url;
        EXPECT_EQ(b.host, QString::fromLatin1(c.host)) << c.url;
        EXPECT_EQ(b.port, c.port) << c.url;
        EXPECT_EQ(b.prefix, QString::fromLatin1(c.prefix)) << c.url;
    }
}

// The refused set covers the + and # wildcards (as whole levels or inside one), empty levels
// (doubled, leading or trailing slashes), a missing prefix, user info with or without a password,
// schemes other than mqtt and mqtts, no scheme at all, ports 0 and 70000, and a query part.
TEST(BrokerUrl, RefusesWildcardsEmptyLevelsCredentialsAndOtherSchemes)
{
    for (const char* url : {"mqtt://h/a/+/b", "mqtt://h/#", "mqtt://h/a#", "mqtt://h/a+", "mqtt://h/a//b", "mqtt://h/a/",
                            "mqtt://h//a", "mqtt://h", "mqtt://h/", "mqtt://user:secret@h/a", "mqtt://user@h/a",
                            "http://h/a", "h/a", "mqtt://h:0/a", "mqtt://h:70000/a", "mqtt://h/a?x=1"}) {
        EXPECT_TRUE(std::holds_alternative<QString>(ParseBrokerUrl(QString::fromLatin1(url)))) << url;
    }
    // The refusal of an address with a password does not repeat the password.
    const auto r = ParseBrokerUrl(QStringLiteral("mqtt://user:secret@h/a"));
    // Only the refusal's wording is checked here; that it is a refusal at all is already checked
    // in the loop above.
    EXPECT_FALSE(std::get<QString>(r).contains(QLatin1String("secret")));
}

// The file's two lines give user and password even while both environment variables are set. With
// no file the variables are used. With neither, the result is an empty optional rather than an
// error. A file that does not exist gives an error string.
TEST(Credentials, FromTheFileOrElseTheEnvironment)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pw"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first line ends in CRLF and the second in LF; the expected user "station7" has no
    // trailing carriage return.
    f.write("station7\r\ns3cret\n");
    f.close();
    // Both variables are set before the first read, so that read shows the file wins over the
    // environment.
    qputenv("PELZO_MQTT_USER", "envuser");
    qputenv("PELZO_MQTT_PASSWORD", "envpw");
    auto r = ReadCredentials(file);
    ASSERT_TRUE(std::holds_alternative<std::optional<Credentials>>(r));
    EXPECT_EQ(std::get<0>(r)->user, QStringLiteral("station7"));
    EXPECT_EQ(std::get<0>(r)->password, QStringLiteral("s3cret"));
    r = ReadCredentials(QString());
    EXPECT_EQ(std::get<0>(r)->user, QStringLiteral("envuser"));
    EXPECT_EQ(std::get<0>(r)->password, QStringLiteral("envpw"));
    // Unset here so the read with no file finds nothing; the variables would otherwise stay set
    // for the rest of the process.
    qunsetenv("PELZO_MQTT_USER");
    qunsetenv("PELZO_MQTT_PASSWORD");
    EXPECT_FALSE(std::get<0>(ReadCredentials(QString())).has_value());
    EXPECT_TRUE(std::holds_alternative<QString>(ReadCredentials(dir.filePath(QStringLiteral("missing")))));
}

// ---- the queue ------------------------------------------------------------------------------

TEST(MessageQueue, KeepsOrderAcrossReopeningAndTakesOffOnlyWhatIsRemoved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("q.sqlite"));
    QString error;
    int64_t dropped = 0;
    {
        // This queue lives only inside the block, so it is destroyed before the same path is
        // opened again below.
        auto q = MessageQueue::open(path, error);
        ASSERT_TRUE(q) << error.toStdString();
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(q->push(QueuedKind::Interval, "t/interval", QByteArray::number(i), dropped));
        // after(0, 2) returns the first two messages with an id above 0, those with payloads "0"
        // and "1". Only the first is removed, which leaves four.
        const auto first = q->after(0, 2);
        ASSERT_EQ(first.size(), 2u);
        ASSERT_TRUE(q->remove({first[0].id}));
        // The key and value are stored in the same file and must survive the reopening, like the
        // messages.
        ASSERT_TRUE(q->setValue("k", 42));
    }
    auto q = MessageQueue::open(path, error);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->count(), 4);
    EXPECT_EQ(q->value("k"), 42);
    QByteArrayList payloads;
    int64_t after = 0;
    // Ids must rise strictly in the order after() returns them; after starts at 0, below any id.
    for (const Queued& m : q->after(0, 100)) {
        payloads << m.payload;
        EXPECT_GT(m.id, after);
        after = m.id;
    }
    EXPECT_EQ(payloads, (QByteArrayList{"1", "2", "3", "4"}));
}

TEST(MessageQueue, AFullQueueDropsItsOldestIntervalsBeforeAnyEvent)
{
    QTemporaryDir dir;
    QString error;
    // The third argument limits this queue to 4 messages. Trace: e1, i1, i2 and e2 fill it with
    // nothing dropped. i3 drops the oldest interval i1 (dropped 1). i4 drops i2, so both events
    // survive.
    auto q = MessageQueue::open(dir.filePath(QStringLiteral("q.sqlite")), error, 4);
    ASSERT_TRUE(q);
    int64_t dropped = 0;
    q->push(QueuedKind::Event, "e", "e1", dropped);
    q->push(QueuedKind::Interval, "i", "i1", dropped);
    q->push(QueuedKind::Interval, "i", "i2", dropped);
    q->push(QueuedKind::Event, "e", "e2", dropped);
    EXPECT_EQ(dropped, 0);
    q->push(QueuedKind::Interval, "i", "i3", dropped);
    EXPECT_EQ(dropped, 1);
    q->push(QueuedKind::Interval, "i", "i4", dropped);
    QByteArrayList payloads;
    for (const Queued& m : q->after(0, 100)) payloads << m.payload;
    // The order is by id, so e2, pushed before i3, comes before it.
    EXPECT_EQ(payloads, (QByteArrayList{"e1", "e2", "i3", "i4"}));
}

// ---- intervals and events -------------------------------------------------------------------

namespace {

// A Julian day number for 2026-03-04; StampOf combines it with seconds into the day.
const int64_t Day = QDate(2026, 3, 4).toJulianDay();

// Only level and weighting are set; every other Sample field keeps its default.
Sample Level(double db, Weighting w = Weighting::A)
{
    Sample s;
    s.level = float(db);
    s.weighting = w;
    return s;
}

// Sorts the records a stream has finished by their type. Anything that is not an IntervalRecord is
// read as an EventRecord.
struct Fed {
    std::vector<IntervalRecord> intervals;
    std::vector<EventRecord> events;
    void take(const std::vector<Finished>& done)
    {
        for (const Finished& f : done) {
            if (const auto* i = std::get_if<IntervalRecord>(&f))
                intervals.push_back(*i);
            else
                events.push_back(std::get<EventRecord>(f));
        }
    }
};

}  // namespace

TEST(LevelStream, AnIntervalFinishesWithTheFirstSampleOrTickAfterIt)
{
    // One-minute intervals and no event rule, going by how the other tests here pass the interval
    // length and the EventRule.
    LevelStream s({1, std::nullopt});
    Fed fed;
    std::vector<Finished> done;
    const assess::Stamp t0 = assess::StampOf(Day, 10 * 3600);  // 10:00:00
    // 10:00:58 and :59 at 60 and 70 dB: LAeq from energy is 67.4, not the mean 65.
    s.add(Level(60), t0 + 58, done);
    s.add(Level(70), t0 + 59, done);
    EXPECT_TRUE(done.empty());
    // Reaching 10:00:59 leaves the 10:00 interval open; it ends only once a stamp at or past
    // 10:01:00 arrives.
    s.reach(t0 + 59, done);
    EXPECT_TRUE(done.empty());
    s.reach(t0 + 60, done);  // the meter is away: the clock alone finishes it
    fed.take(done);
    ASSERT_EQ(fed.intervals.size(), 1u);
    EXPECT_EQ(fed.intervals[0].row.start, t0);
    // seconds counts the samples received (2), not the interval's 60-second length.
    EXPECT_EQ(fed.intervals[0].row.seconds, 2u);
    // The energy mean is (10^6 + 10^7) / 2 = 5.5e6, and 10·log10 of that is 67.40 dB.
    EXPECT_NEAR(fed.intervals[0].row.leq, 10 * std::log10((std::pow(10, 6) + std::pow(10, 7)) / 2), 1e-9);
    // The id is the local start time followed by the zone offset, taken from IsoWithOffset from
    // character 19 on, which skips the 19-character "YYYY-MM-DDTHH:MM:SS".
    EXPECT_EQ(fed.intervals[0].id(), QStringLiteral("2026-03-04T10:00:00") + IsoWithOffset(QDateTime(QDate(2026, 3, 4), QTime(10, 0))).mid(19));
    done.clear();
    // A sample at 10:02:05 starts the 10:02 interval. 10:01 had no samples, so no record is
    // expected for it: the count goes from 1 to 2, not 3.
    s.add(Level(50, Weighting::C), t0 + 125, done);
    s.add(Level(50, Weighting::C), t0 + 181, done);  // the next sample in a later interval
    fed.take(done);
    ASSERT_EQ(fed.intervals.size(), 2u);
    EXPECT_EQ(fed.intervals[1].row.start, t0 + 120);
    EXPECT_EQ(fed.intervals[1].weighting, Weighting::C);
    done.clear();
    s.finish(done);  // the interval under way at the end
    fed.take(done);
    ASSERT_EQ(fed.intervals.size(), 3u);
    EXPECT_EQ(fed.intervals[2].row.start, t0 + 180);
}

TEST(LevelStream, AnEventIsWrittenWhenItEndsAndOnlyWhenLongEnough)
{
    // The rule is a level of at least 85 dB held for at least 3 s; no intervals are made.
    LevelStream s({std::nullopt, assess::EventRule{85, 3}});
    Fed fed;
    const assess::Stamp t0 = assess::StampOf(Day, 0);
    // Runs of 2 s (too short), then 4 s, then 3 s still going at the end.
    const double levels[] = {50, 90, 90, 50, 86, 95, 88, 87, 40, 50, 90, 91, 92};
    assess::Stamp t = t0;
    size_t eventsSeen = 0;
    for (const double l : levels) {
        std::vector<Finished> done;
        s.add(Level(l), t++, done);
        fed.take(done);
        // While a loud sample is being added, the event count must not have grown since the
        // previous sample.
        if (l >= 85) EXPECT_EQ(fed.events.size(), eventsSeen) << "no event while a run is under way";
        eventsSeen = fed.events.size();
    }
    ASSERT_EQ(fed.events.size(), 1u);
    EXPECT_EQ(fed.events[0].event.start, t0 + 4);
    EXPECT_EQ(fed.events[0].event.seconds, 4u);
    EXPECT_EQ(fed.events[0].event.lmax, 95);
    std::vector<Finished> done;
    // finish closes the run still going (t0+10 to t0+12, 3 s, long enough) and writes it.
    s.finish(done);
    fed.take(done);
    ASSERT_EQ(fed.events.size(), 2u);
    EXPECT_EQ(fed.events[1].event.start, t0 + 10);
}

TEST(LevelStream, AStreamOfDaysFindsEveryEventInConstantMemory)
{
    // The accumulator behind the events starts over between runs; a run that straddles the
    // moment it would start over is not cut.
    LevelStream s({60, assess::EventRule{80, 2}});
    Fed fed;
    assess::Stamp t = assess::StampOf(Day, 0);
    for (int block = 0; block < 30; ++block) {
        std::vector<Finished> done;
        for (int i = 0; i < 3599; ++i) s.add(Level(50), t++, done);
        for (int i = 0; i < 3; ++i) s.add(Level(85), t++, done);
        fed.take(done);
    }
    std::vector<Finished> done;
    // This quiet sample ends the 30th loud run; without it that event would still be open.
    s.add(Level(50), t++, done);
    fed.take(done);
    ASSERT_EQ(fed.events.size(), 30u);
    for (const EventRecord& e : fed.events) EXPECT_EQ(e.event.seconds, 3u);
    // The last sample is at second 108060, inside hour 30. That finishes hours 0 to 29 and leaves
    // hour 30 open.
    EXPECT_EQ(fed.intervals.size(), 30u);  // hours before the last one
}

TEST(LevelStream, AClockSetBackNeverGivesAnIntervalTwiceOrOverItsLength)
{
    // The computer's clock in Berlin, set back while the stream runs: across midnight, across
    // the end of a quarter hour, and by a second only. Each case runs on for three minutes.
    const std::optional<TimeZone> berlin = TimeZone::Named(QStringLiteral("Europe/Berlin"));
    ASSERT_TRUE(berlin);
    const int64_t midnight = QDateTime(QDate(2026, 12, 14), QTime(0, 0), QTimeZone("Europe/Berlin")).toSecsSinceEpoch();
    struct Case {
        const char* what;
        int minutes;
        int64_t from;  // the first sample, seconds from midnight
        int before;    // samples before the clock is set back
        int back;      // seconds it is set back by
    };
    // In the fourth case, samples run from 23:59:50 to 00:01:29. The clock then goes back to
    // 23:59:29, into a minute whose interval has already been finished.
    const Case cases[] = {
        {"40 s across midnight, 1-minute intervals", 1, -30, 41, 40},
        {"40 s across midnight, 15-minute intervals", 15, -30, 41, 40},
        {"40 s across a quarter hour", 15, 900 - 20, 30, 40},
        {"two minutes, back into the minute before", 1, -10, 100, 120},
        {"one second", 1, -5, 10, 1},
    };
    for (const Case& c : cases) {
        LevelStream s({c.minutes, std::nullopt});
        Fed fed;
        std::vector<Finished> done;
        int64_t clock = midnight + c.from;
        int samples = 0;
        const auto take = [&] {
            // Each stamp carries Berlin's UTC offset at that instant, here +1 h in December.
            s.add(Level(60), Stamp{clock, berlin->offsetAt(clock)}, done);
            ++clock;
            ++samples;
        };
        while (samples < c.before) take();
        // Setting the clock back makes the next samples repeat seconds that were already fed.
        clock -= c.back;
        for (int i = 0; i < 180; ++i) take();
        s.finish(done);
        fed.take(done);
        std::set<QString> ids;
        uint64_t seconds = 0;
        for (const IntervalRecord& r : fed.intervals) {
            EXPECT_TRUE(ids.insert(r.id()).second) << c.what << ": " << r.id().toStdString() << " twice";
            // Repeated seconds must not make an interval count more seconds than its own length.
            EXPECT_LE(r.row.seconds, uint64_t(c.minutes) * 60) << c.what << ": " << r.id().toStdString();
            seconds += r.row.seconds;
        }
        // Every sample, including those at repeated times, must be counted in exactly one
        // interval.
        EXPECT_EQ(seconds, uint64_t(samples)) << c.what << ": samples lost or counted twice";
        for (size_t i = 1; i < fed.intervals.size(); ++i)
            EXPECT_LT(fed.intervals[i - 1].row.start, fed.intervals[i].row.start) << c.what << ": intervals out of order";
    }
}

// ---- discovery ------------------------------------------------------------------------------

TEST(Topics, DiscoveryNamesTheUnitHomeAssistantTakesForEachWeightingAndTheStatusAsAvailability)
{
    // dBA for A, dB for C: Home Assistant takes no other unit for a sound pressure (it refuses
    // dBC).
    const Topics t(QStringLiteral("site/a"));
    // Both topics are the prefix with a fixed last level appended.
    EXPECT_EQ(t.level, "site/a/level");
    EXPECT_EQ(t.status, "site/a/status");
    for (const Weighting w : {Weighting::A, Weighting::C}) {
        // Two discovery messages are expected for each weighting.
        const auto d = WeightingDiscovery(t, w, 1);
        ASSERT_EQ(d.size(), 2u);
        for (const auto& [topic, payload] : d) {
            // The expected id part is the prefix with its slash turned into an underscore, after
            // "pelzo_".
            EXPECT_TRUE(topic.startsWith("homeassistant/sensor/pelzo_site_a_")) << topic.constData();
            EXPECT_TRUE(topic.endsWith("/config"));
            const QJsonObject o = QJsonDocument::fromJson(payload).object();
            EXPECT_EQ(o.value(QStringLiteral("device_class")).toString(), QStringLiteral("sound_pressure"));
            EXPECT_EQ(o.value(QStringLiteral("unit_of_measurement")).toString(),
                      w == Weighting::A ? QStringLiteral("dBA") : QStringLiteral("dB"));
            // The first availability entry must point at the status topic.
            EXPECT_EQ(o.value(QStringLiteral("availability")).toArray().at(0).toObject().value(QStringLiteral("topic")).toString(),
                      QStringLiteral("site/a/status"));
        }
        // The second message's sensor reads from the interval/latest topic under the prefix.
        EXPECT_EQ(QJsonDocument::fromJson(d[1].payload).object().value(QStringLiteral("state_topic")).toString(),
                  QStringLiteral("site/a/interval/latest"));
    }
}

// ---- the health log -------------------------------------------------------------------------

TEST(StationHealth, ClockJumpsOfMoreThanTwoSecondsAreLoggedEitherWay)
{
    // Ticks at about 1, 2, 3 and 4 s: +10 s before the second, back 5 s before the third, a
    // drift of 1.5 s before the fourth (no jump).
    volatile std::sig_atomic_t stop = 0;
    // Each offset is absolute from its moment on, so a jump is the change between offsets. +10 s
    // at 1.5 s, then 10 to 5 (−5 s) at 2.5 s, then 5 to 6.5 (+1.5 s) at 3.5 s. Past 4.3 s the
    // clock sets stop.
    JumpingClock clock({{1500, 10000}, {2500, 5000}, {3500, 6500}}, 4300, stop);
    StationBase base(clock);  // no meter here: the station runs on without one
    auto& core = base.core;
    QTemporaryDir dir;
    StationSetup setup;
    setup.dir = dir.filePath(QStringLiteral("st"));
    Station station(core, setup, [](const QString&) {}, [](const QString&) {});
    // open() returns an error only on failure; an empty optional means the station is ready.
    ASSERT_FALSE(station.open().has_value());
    // run returns once the clock has set stop, and 0 is expected.
    EXPECT_EQ(station.run(stop), 0);
    QFile log(setup.dir + QStringLiteral("/health.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QStringList jumps;
    QStringList all;
    for (const QByteArray& line : log.readAll().split('\n')) {
        // The text after the first space, which drops each line's leading time.
        const QString text = QString::fromUtf8(line).section(QLatin1Char(' '), 1);
        all << text;
        if (text.startsWith(QLatin1String("clock jumped"))) jumps << text;
    }
    // Only the two jumps larger than 2 s appear, with one decimal. The 1.5 s step is not logged.
    EXPECT_EQ(jumps, (QStringList{QStringLiteral("clock jumped by 10.0 s"), QStringLiteral("clock jumped by -5.0 s")}))
        << all.join(QLatin1Char('\n')).toStdString();
    // Expected because the base's USB link has no meter plugged in.
    EXPECT_TRUE(all.contains(QStringLiteral("meter not connected")));
    EXPECT_TRUE(all.contains(QStringLiteral("stop")));
}
