// Stations told apart and announced to Home Assistant: topic prefixes checked as MQTT defines
// topics, nodes and client ids one-to-one with the prefix, and the retained discovery read back
// from a real broker as Home Assistant reads it.
#include "station/discovery.h"
#include "station/mqtt.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <set>
#include <thread>

using namespace pelzo;
using namespace pelzo::station;

// ---- topic prefixes ---------------------------------------------------------------------------

TEST(TopicPrefix, RefusedAsMqttDefinesTopicsInOneLineThatShowsThePrefixAsTyped)
{
    // Each row pairs an address with a fragment its refusal must contain, or with an empty
    // fragment when it must be accepted. The prefix is the path after the host and is
    // percent-decoded before it is checked, so %24SYS is refused like $SYS. The reason still shows
    // the prefix as typed, for example site%00x.
    struct Case {
        const char* address;
        const char* why;  // empty: taken
    } cases[] = {
        {"mqtt://h/site%00x", "NUL or other control characters: site%00x"},
        {"mqtt://h/x%0Ay", "NUL or other control characters: x%0Ay"},
        {"mqtt://h/x%1By", "control characters"},
        {"mqtt://h/x%7Fy", "control characters"},
        {"mqtt://h/x%C2%85y", "control characters"},  // U+0085, a C1 control
        {"mqtt://h/$SYS/x", "may not start with $"},
        {"mqtt://h/%24SYS/x", "may not start with $"},
        {"mqtt://h/a/%2B/b", "+ or #"},
        {"mqtt://h/a/%23", "+ or #"},
        {"mqtt://h/a//b", "empty level"},
        {"mqtt://h/noise/site-1", ""},
        {"mqtt://h/noise/site_1", ""},
        {"mqtt://h/x/$y", ""},  // only a leading $ is the broker's
        {"mqtt://h/l%C3%A4rm/b%C3%BCro", ""},
    };
    // A failed EXPECT evaluates its streamed message only on failure. So std::get<QString>(r) in
    // the accept branch runs only when r holds a QString, and it then prints the reason
    // ParseBrokerUrl gave.
    for (const Case& c : cases) {
        const auto r = ParseBrokerUrl(QString::fromUtf8(c.address));
        if (!*c.why) {
            EXPECT_TRUE(std::holds_alternative<BrokerUrl>(r)) << c.address << ": " << std::get<QString>(r).toStdString();
            continue;
        }
        // This is an ASSERT rather than an EXPECT because the std::get<QString> that follows would
        // throw on an accepted address; the test stops at the first address that was wrongly
        // taken.
        ASSERT_TRUE(std::holds_alternative<QString>(r)) << c.address;
        const QString why = std::get<QString>(r);
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.why))) << c.address << ": " << why.toStdString();
        // Every character of the reason must be at or above 0x20. A control character in the
        // prefix therefore has to appear in its percent form, so the message stays on one line and
        // prints nothing raw to a terminal.
        for (const QChar ch : why) EXPECT_GE(ch.unicode(), 0x20) << c.address << ": the reason holds a control character";
    }
}

TEST(TopicPrefix, AtMost65535BytesOfUtf8WithTheLongestLevelBelowIt)
{
    // sizeof counts the literal's NUL, hence the minus one, which makes longest 16. The full topic
    // is the prefix plus this suffix, so the prefix may use at most 65535 - 16 = 65519 bytes.
    const int longest = int(sizeof("/interval/latest") - 1);
    // fits is exactly 65519 ASCII bytes, the largest prefix that must be accepted; appending one
    // more 'a' must be refused.
    const QString fits = QString(65535 - longest, QLatin1Char('a'));
    EXPECT_FALSE(PrefixRefusal(fits).has_value());
    EXPECT_TRUE(PrefixRefusal(fits + QLatin1Char('a')).has_value());
    // Counted in bytes: each 'ä' is two.
    const QString wide = QString((65535 - longest) / 2 + 1, QChar(0xe4));
    // wide is 65519 / 2 + 1 = 32760 characters, each two bytes in UTF-8, which gives 65520 bytes,
    // one over the limit. Its QString length is only 32760, so a check that counted characters
    // would let it through.
    ASSERT_TRUE(PrefixRefusal(wide).has_value());
    EXPECT_TRUE(PrefixRefusal(wide)->contains(QStringLiteral("too long")));
}

TEST(TopicPrefix, TheCommandRefusesItInOneLineWithThePointerToHelp)
{
    // Each address runs through the built command with a fresh temporary directory. The --dir path
    // is a child of that directory that does not yet exist, so its absence afterwards can be
    // checked.
    for (const char* address : {"mqtt://127.0.0.1/site%00x", "mqtt://127.0.0.1/$SYS/x", "mqtt://127.0.0.1/x%0Ay"}) {
        QTemporaryDir dir;
        const test::ProcessRun r = test::RunProcess(QStringLiteral(PELZO_CLI),
                                                    {QStringLiteral("station"), QStringLiteral("--dir"), dir.filePath(QStringLiteral("st")),
                                                     QStringLiteral("--mqtt"), QString::fromUtf8(address)});
        EXPECT_EQ(r.status, 2) << address;
        // Exactly one newline on stderr means the whole refusal is a single line. This holds even
        // for the %0A address, whose decoded prefix would otherwise split the message.
        EXPECT_EQ(r.err.count('\n'), 1) << address << ": " << r.err.constData();
        EXPECT_TRUE(r.errText().startsWith(QStringLiteral("pelzo station: the topic prefix "))) << r.err.constData();
        EXPECT_TRUE(r.errText().endsWith(QStringLiteral("; see 'pelzo station --help'\n"))) << r.err.constData();
        // The refusal must come before the station creates its directory; a half-made station
        // folder would be left behind otherwise.
        EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("st"))).exists()) << address << ": nothing made for a refused address";
    }
}

// ---- stations told apart ----------------------------------------------------------------------

TEST(Topics, NodeAndClientIdAreOneToOneWithPrefixAndNameAndStable)
{
    // A station is a prefix and an optional name. Two rows share the prefix a/b and differ only by
    // name, so the name must also change both ids.
    struct Station {
        const char* prefix;
        std::optional<QString> name;
    };
    // The list holds prefixes that differ only by '-', '_', a space, letter case or a '/', plus
    // the one-level prefixes a-b, a_b and a b. A mapping that only replaced punctuation would give
    // several of them the same id.
    const std::vector<Station> stations = {
        {"noise/site-1", {}}, {"noise/site_1", {}}, {"noise/site 1", {}}, {"noise/Site-1", {}}, {"a/b", {}},
        {"a-b", {}},          {"a_b", {}},          {"a/b", QStringLiteral("north")},  {"a/b", QStringLiteral("south")},
        {"_x_", {}},          {"$", {}},            {"a", QStringLiteral("b")},          {"a b", {}},
    };
    // What Home Assistant takes as the object part of an entity id, and MQTT as a client id.
    const QRegularExpression entityPart(QStringLiteral("^[a-z0-9]+(_[a-z0-9]+)*$"));
    // Client ids are held to lowercase alphanumeric runs joined by single hyphens, the same shape
    // as the entity part but with '-' in place of '_'.
    const QRegularExpression clientPart(QStringLiteral("^[a-z0-9]+(-[a-z0-9]+)*$"));
    // Each map keeps the index of the first station that produced an id. emplace fails on a
    // repeat, and the failure message then names both prefixes.
    std::map<QString, size_t> nodes, clients;
    for (size_t i = 0; i < stations.size(); ++i) {
        const Topics t(QString::fromUtf8(stations[i].prefix), stations[i].name);
        // The second Topics is built from the same input on its own, so an id that depended on a
        // counter or other per-run state would differ between the two.
        const Topics again(QString::fromUtf8(stations[i].prefix), stations[i].name);
        EXPECT_EQ(t.node, again.node) << "the same from one run to the next";
        EXPECT_TRUE(entityPart.match(t.node).hasMatch()) << t.node.toStdString();
        EXPECT_TRUE(clientPart.match(t.clientId).hasMatch()) << t.clientId.toStdString();
        EXPECT_TRUE(nodes.emplace(t.node, i).second) << stations[i].prefix << " shares " << t.node.toStdString() << " with "
                                                     << stations[nodes[t.node]].prefix;
        EXPECT_TRUE(clients.emplace(t.clientId, i).second) << stations[i].prefix << " shares " << t.clientId.toStdString();
    }
    // The readable start of the node is "pelzo_" followed by the prefix with '/' and '-' turned
    // into '_'. The trailing '_' shows that more follows, and that part is what keeps noise/site-1
    // and noise/site_1 apart.
    EXPECT_TRUE(Topics(QStringLiteral("noise/site-1")).node.startsWith(QStringLiteral("pelzo_noise_site_1_")));
}

TEST(Topics, EachWeightingHasEntitiesOfItsOwnWithTheUnitHomeAssistantTakes)
{
    // The Topics for prefix site/a name its state topics by appending to the prefix: /level and
    // /interval/latest.
    const Topics t(QStringLiteral("site/a"));
    EXPECT_EQ(t.level, "site/a/level");
    EXPECT_EQ(t.intervalLatest, "site/a/interval/latest");
    struct Case {
        Weighting w;
        const char* unit;
        const char* suffix;
    } cases[] = {{Weighting::A, "dBA", "_a"}, {Weighting::C, "dB", "_c"}};
    for (const Case& c : cases) {
        // The third argument is the interval length in minutes. The 15 here gives the expire_after
        // of 15 * 60 + 60 = 960 checked below.
        const auto d = WeightingDiscovery(t, c.w, 15);
        // Two retained messages come back, the level entity first and then the interval entity,
        // which is why d[1] is read as the interval below.
        ASSERT_EQ(d.size(), 2u);
        for (const Retained& r : d) {
            const QJsonObject o = QJsonDocument::fromJson(r.payload).object();
            // Each config topic sits under homeassistant/sensor/<node>/, so the node groups a
            // station's entities into one device.
            EXPECT_TRUE(r.topic.startsWith("homeassistant/sensor/" + t.node.toUtf8() + '/')) << r.topic.constData();
            // The weighting is carried in the unique_id suffix, _a or _c, so an A and a C entity
            // of one station never share an id.
            EXPECT_TRUE(o.value(QStringLiteral("unique_id")).toString().endsWith(QLatin1String(c.suffix)));
            // A-weighting gives the unit dBA and C-weighting the plain dB.
            EXPECT_EQ(o.value(QStringLiteral("unit_of_measurement")).toString(), QLatin1String(c.unit));
        }
        // The interval entities read only the newest interval, and keep it one interval and a
        // minute.
        const QJsonObject interval = QJsonDocument::fromJson(d[1].payload).object();
        EXPECT_EQ(interval.value(QStringLiteral("state_topic")).toString(), QStringLiteral("site/a/interval/latest"));
        EXPECT_EQ(interval.value(QStringLiteral("expire_after")).toInt(), 15 * 60 + 60);
    }
    // With zero minutes there are no intervals, so only the level entity is announced.
    EXPECT_EQ(WeightingDiscovery(t, Weighting::A, 0).size(), 1u);  // no intervals, no interval entity
}

// ---- on a real broker -------------------------------------------------------------------------

namespace {

// Looks only in /usr/sbin and /usr/bin, not on PATH, and is true when the program is found in
// either folder.
bool Have(const char* program)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(program), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")}).isEmpty();
}

// The file is closed when f goes out of scope, so it is complete before any process is started
// with it. The ASSERT returns from this helper only, and the caller goes on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A mosquitto of its own on a loopback port, and its retained messages read back.
class Broker : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test skips unless the broker and both client tools are present, because every step
        // below runs one of them.
        if (!Have("mosquitto") || !Have("mosquitto_sub") || !Have("mosquitto_pub")) GTEST_SKIP() << "no mosquitto";
        port = pelzo::test::ServerPort();
        // The broker listens only on loopback at the chosen port, allows anonymous clients and
        // keeps no persistence, so retained messages last only as long as this broker runs. The
        // "user root" line is added only when the effective uid is 0.
        WriteFile(dir.filePath(QStringLiteral("mq.conf")),
                  QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\n%2")
                      .arg(port)
                      .arg(::geteuid() == 0 ? QStringLiteral("user root\n") : QString())
                      .toUtf8());
        broker.setProcessChannelMode(QProcess::MergedChannels);
        broker.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), dir.filePath(QStringLiteral("mq.conf"))});
        ASSERT_TRUE(broker.waitForStarted());
        // Readiness is polled by publishing up to 50 times, 100 ms apart, which is about five
        // seconds. The first publish whose mosquitto_pub exits with 0 returns from SetUp.
        for (int i = 0; i < 50; ++i) {
            if (publish("ping", "x", false)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // A fatal failure in SetUp makes gtest skip the test body, and TearDown still stops the
        // broker.
        FAIL() << "the broker did not start";
    }
    // Stations are stopped first, each given up to ten seconds, while the broker still runs; only
    // then is the broker killed.
    void TearDown() override
    {
        for (auto& s : stations) {
            s->terminate();
            s->waitForFinished(10000);
        }
        broker.kill();
        broker.waitForFinished();
    }
    QString url(const QString& prefix) const { return QStringLiteral("mqtt://127.0.0.1:%1/").arg(port) + prefix; }
    // Returns true only when mosquitto_pub exits with 0. The retain flag adds -r, which makes the
    // broker keep the message for later subscribers.
    bool publish(const char* topic, const char* payload, bool retain)
    {
        QStringList args{QStringLiteral("-p"), QString::number(port), QStringLiteral("-t"), QString::fromUtf8(topic),
                         QStringLiteral("-m"), QString::fromUtf8(payload)};
        if (retain) args << QStringLiteral("-r");
        return QProcess::execute(QStringLiteral("mosquitto_pub"), args) == 0;
    }
    // The retained messages under `filter`: topic -> payload.
    std::map<QByteArray, QByteArray> retained(const char* filter)
    {
        // --retained-only prints only retained messages, -v puts the topic before each payload,
        // and -W 2 ends the run after two seconds. Each call therefore takes about two seconds.
        const test::ProcessRun r = test::RunProcess(
            QStringLiteral("mosquitto_sub"), {QStringLiteral("-p"), QString::number(port), QStringLiteral("-t"), QString::fromUtf8(filter),
                                              QStringLiteral("--retained-only"), QStringLiteral("-v"), QStringLiteral("-W"), QStringLiteral("2")});
        std::map<QByteArray, QByteArray> out;
        // Each line is split at its first space into topic and payload, which assumes topics
        // without spaces. Lines without a space are dropped, and a repeated topic keeps the later
        // payload.
        for (const QByteArray& line : r.out.split('\n')) {
            const int space = line.indexOf(' ');
            if (space > 0) out[line.left(space)] = line.mid(space + 1);
        }
        return out;
    }
    // A station with the virtual meter: C-weighted when `c`, with intervals and events.
    QProcess& station(const QString& prefix, bool c, const QStringList& more = {})
    {
        // Every call rewrites the same levels file with 90, 90 and 50, so all stations of a test
        // read identical levels.
        const QString levels = dir.filePath(QStringLiteral("levels"));
        WriteFile(levels, "90.0\n90.0\n50.0\n");
        // The processes are held through unique_ptr so that the QProcess reference returned below
        // stays valid when the vector grows.
        stations.push_back(std::make_unique<QProcess>());
        QProcess& p = *stations.back();
        p.setProcessChannelMode(QProcess::MergedChannels);
        // The virtual meter runs the station under it. Each station gets its own directory, st<N>,
        // where N is the count after the push: the first station uses st1 and the second st2,
        // which the health log paths below rely on.
        p.start(QStringLiteral(VMETER_BIN),
                QStringList{QStringLiteral("--setup"), c ? QStringLiteral("8") : QStringLiteral("0"), QStringLiteral("--levels"), levels,
                            QStringLiteral("--"), QStringLiteral(PELZO_CLI), QStringLiteral("station"), QStringLiteral("--dir"),
                            dir.filePath(QStringLiteral("st%1").arg(stations.size())), QStringLiteral("--mqtt"), url(prefix),
                            QStringLiteral("--interval"), QStringLiteral("1m"), QStringLiteral("--threshold"), QStringLiteral("85")} +
                    more);
        EXPECT_TRUE(p.waitForStarted());
        return p;
    }
    // Waits until the retained messages under `filter` are `n` at least.
    std::map<QByteArray, QByteArray> awaitRetained(const char* filter, size_t n)
    {
        // There is no sleep, because each retained() call already waits about two seconds. After
        // 20 seconds the loop returns whatever it saw last, even if that is fewer than n, so
        // callers check the size.
        QElapsedTimer t;
        t.start();
        std::map<QByteArray, QByteArray> got;
        while (t.elapsed() < 20000 && (got = retained(filter)).size() < n) {
        }
        return got;
    }
    QTemporaryDir dir;
    int port = 0;
    QProcess broker;
    std::vector<std::unique_ptr<QProcess>> stations;
};

QJsonObject Parsed(const QByteArray& payload)
{
    // A parse error is recorded as a non-fatal failure together with the payload, and an empty
    // object is returned, so the checks that follow fail on missing keys instead of crashing.
    QJsonParseError e{};
    const QJsonDocument d = QJsonDocument::fromJson(payload, &e);
    EXPECT_EQ(e.error, QJsonParseError::NoError) << payload.constData();
    return d.object();
}

// Home Assistant's rules for one discovery message of a station under `prefix`.
void CheckAsHomeAssistant(const QByteArray& topic, const QJsonObject& o, const QString& prefix)
{
    const QString where = QString::fromUtf8(topic);
    // Discovery topics have the form homeassistant/<component>/<node>/<entity>/config, so section
    // 1 is the component, sensor or event.
    const QString component = where.section(QLatin1Char('/'), 1, 1);
    const QString uniqueId = o.value(QStringLiteral("unique_id")).toString();
    EXPECT_FALSE(o.contains(QStringLiteral("object_id"))) << where.toStdString();
    // The entity id must be given as default_entity_id, never object_id, and must equal
    // component.unique_id, for example sensor.<unique_id>.
    EXPECT_EQ(o.value(QStringLiteral("default_entity_id")).toString(), component + QLatin1Char('.') + uniqueId) << where.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z0-9]+(_[a-z0-9]+)*$")).match(uniqueId).hasMatch()) << uniqueId.toStdString();
    const QJsonObject origin = o.value(QStringLiteral("origin")).toObject();
    EXPECT_EQ(origin.value(QStringLiteral("name")).toString(), QStringLiteral("pelzo")) << where.toStdString();
    EXPECT_FALSE(origin.value(QStringLiteral("sw_version")).toString().isEmpty()) << where.toStdString();
    const QJsonArray availability = o.value(QStringLiteral("availability")).toArray();
    ASSERT_FALSE(availability.isEmpty()) << where.toStdString();
    // The first availability entry must point at the station's own <prefix>/status, so each device
    // follows only its own station's state.
    EXPECT_EQ(availability[0].toObject().value(QStringLiteral("topic")).toString(), prefix + QStringLiteral("/status"));
    if (component == QLatin1String("sensor")) {
        EXPECT_EQ(o.value(QStringLiteral("device_class")).toString(), QStringLiteral("sound_pressure"));
        const QString unit = o.value(QStringLiteral("unit_of_measurement")).toString();
        EXPECT_TRUE(unit == QLatin1String("dB") || unit == QLatin1String("dBA")) << where.toStdString() << ": " << unit.toStdString();
        const int expiry = o.value(QStringLiteral("expire_after")).toInt();
        // Level sensors must expire within two to ten seconds. Interval sensors expire after 120
        // seconds, because the stations run with --interval 1m: 60 s plus a minute.
        if (uniqueId.contains(QLatin1String("_level_"))) {
            EXPECT_EQ(o.value(QStringLiteral("state_topic")).toString(), prefix + QStringLiteral("/level"));
            EXPECT_GE(expiry, 2);
            EXPECT_LE(expiry, 10);
        } else {
            EXPECT_EQ(o.value(QStringLiteral("state_topic")).toString(), prefix + QStringLiteral("/interval/latest"));
            EXPECT_EQ(expiry, 120);  // one minute's interval and a minute
        }
    } else {
        // Any component other than sensor must be event, with a non-empty list of event types fed
        // from <prefix>/event/latest.
        EXPECT_EQ(component, QStringLiteral("event"));
        EXPECT_EQ(o.value(QStringLiteral("state_topic")).toString(), prefix + QStringLiteral("/event/latest"));
        EXPECT_FALSE(o.value(QStringLiteral("event_types")).toArray().isEmpty());
    }
}

}  // namespace

TEST_F(Broker, AnAAndACStationWithPrefixesThatReadAlikeAreAnnouncedApartAsHomeAssistantTakesThem)
{
    // -1 is A-weighted, _1 C-weighted; both run at once on one broker.
    station(QStringLiteral("noise/site-1"), false);
    // The two prefixes differ only in '-' versus '_' and both stations run on one broker at the
    // same time, so any id that ignored the difference would collide.
    station(QStringLiteral("noise/site_1"), true);
    // Six retained configs are expected: three per station, being level, interval and event.
    const auto all = awaitRetained("homeassistant/#", 6);
    std::map<QString, std::map<QString, QJsonObject>> byNode;  // node -> entity -> config
    // Topic section 2 is the node and section 3 is the entity, which gives node -> entity ->
    // parsed config.
    for (const auto& [topic, payload] : all) byNode[QString::fromUtf8(topic).section(QLatin1Char('/'), 2, 2)]
                                                   [QString::fromUtf8(topic).section(QLatin1Char('/'), 3, 3)] = Parsed(payload);
    const Topics a(QStringLiteral("noise/site-1")), c(QStringLiteral("noise/site_1"));
    ASSERT_NE(a.node, c.node);
    // Exactly two nodes means no entity of one station landed under the other's node.
    ASSERT_EQ(byNode.size(), 2u) << "two stations, two nodes";
    // Each has the entities of its own weighting only, and the event entity.
    std::vector<QString> entitiesA, entitiesC;
    // A std::map iterates its keys in sorted order, so the expected lists are alphabetical: event,
    // interval_a, level_a.
    for (const auto& [entity, o] : byNode[a.node]) entitiesA.push_back(entity);
    for (const auto& [entity, o] : byNode[c.node]) entitiesC.push_back(entity);
    EXPECT_EQ(entitiesA, (std::vector<QString>{QStringLiteral("event"), QStringLiteral("interval_a"), QStringLiteral("level_a")}));
    EXPECT_EQ(entitiesC, (std::vector<QString>{QStringLiteral("event"), QStringLiteral("interval_c"), QStringLiteral("level_c")}));
    EXPECT_EQ(byNode[a.node][QStringLiteral("level_a")].value(QStringLiteral("unit_of_measurement")).toString(), QStringLiteral("dBA"));
    EXPECT_EQ(byNode[c.node][QStringLiteral("level_c")].value(QStringLiteral("unit_of_measurement")).toString(), QStringLiteral("dB"));
    std::set<QString> uniqueIds;
    for (const auto& [topic, payload] : all) {
        const QJsonObject o = Parsed(payload);
        // Each config is matched to its station by whether its topic contains the A station's
        // node.
        const bool ofA = topic.contains(a.node.toUtf8());
        CheckAsHomeAssistant(topic, o, ofA ? QStringLiteral("noise/site-1") : QStringLiteral("noise/site_1"));
        // unique_id must also be distinct across both stations, not only within one.
        EXPECT_TRUE(uniqueIds.insert(o.value(QStringLiteral("unique_id")).toString()).second) << topic.constData();
    }
    // Neither threw the other off the broker: each connected once.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (auto& s : stations) {
        s->terminate();
        ASSERT_TRUE(s->waitForFinished(10000));
        EXPECT_EQ(s->exitCode(), 0);
    }
    // st1 is the A station and st2 the C station, in the order station() was called.
    for (int i = 1; i <= 2; ++i) {
        QFile log(dir.filePath(QStringLiteral("st%1/health.log").arg(i)));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        // Under MQTT a second connection with the same client id takes over the first. One "broker
        // connected" and no "connection lost" per station shows their client ids differ.
        EXPECT_EQ(text.count("broker connected"), 1) << text.constData();
        EXPECT_EQ(text.count("broker connection lost"), 0) << text.constData();
    }
}

TEST_F(Broker, HomeAssistantComingOnlineGetsTheDiscoveryAgain)
{
    QProcess& st = station(QStringLiteral("ha/st"), false);
    const Topics t(QStringLiteral("ha/st"));
    // At least the station's three discovery messages must be retained before the test starts
    // listening.
    ASSERT_GE(awaitRetained("homeassistant/#", 3).size(), 3u);
    // A listener that is there before Home Assistant says online: what comes after is sent anew.
    QProcess listener;
    // The listener subscribes to sensor discovery and to the "mark" topic. On subscribing it also
    // receives the retained configs, which must not count as a resend.
    listener.start(QStringLiteral("mosquitto_sub"), {QStringLiteral("-p"), QString::number(port), QStringLiteral("-v"), QStringLiteral("-t"),
                                                     QStringLiteral("homeassistant/sensor/#"), QStringLiteral("-t"), QStringLiteral("mark")});
    ASSERT_TRUE(listener.waitForStarted());
    QByteArray seen;
    QElapsedTimer timer;
    timer.start();
    // Publishing "mark" until it comes back proves the listener's subscription is live. Clearing
    // seen afterwards drops the retained configs delivered on subscribe, so only a real resend can
    // match.
    while (!seen.contains("mark here") && timer.elapsed() < 10000) {
        publish("mark", "here", false);
        listener.waitForReadyRead(200);
        seen += listener.readAllStandardOutput();
    }
    ASSERT_TRUE(seen.contains("mark here"));
    seen.clear();
    // The online message is published without retain, so only a station that is connected and
    // listening at that moment can react to it.
    publish("homeassistant/status", "online", false);
    // With -v the listener prints the topic, a space and the payload, so the match needs the level
    // config topic followed by the opening brace of a JSON payload.
    const QByteArray level = "homeassistant/sensor/" + t.node.toUtf8() + "/level_a/config {";
    timer.restart();
    while (!seen.contains(level) && timer.elapsed() < 10000) {
        listener.waitForReadyRead(200);
        seen += listener.readAllStandardOutput();
    }
    listener.kill();
    listener.waitForFinished();
    EXPECT_TRUE(seen.contains(level)) << seen.constData();
    st.terminate();
    ASSERT_TRUE(st.waitForFinished(10000));
    QFile log(dir.filePath(QStringLiteral("st1/health.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The station must also log the resend in its health log, which is read only after it has
    // stopped.
    EXPECT_TRUE(log.readAll().contains("Home Assistant online: discovery sent again"));
}

TEST_F(Broker, RemoveDiscoveryClearsThisStationsRetainedMessagesAndNoOthers)
{
    station(QStringLiteral("noise/site-1"), false);
    station(QStringLiteral("noise/site_1"), true);
    // The test waits for both stations' three configs each, then stops both stations so neither
    // republishes after the removal.
    ASSERT_GE(awaitRetained("homeassistant/#", 6).size(), 6u);
    for (auto& s : stations) {
        s->terminate();
        ASSERT_TRUE(s->waitForFinished(10000));
    }
    // What an earlier version left retained for this prefix goes too.
    publish("homeassistant/sensor/pelzo_noise_site_1/level/config", "{\"unit_of_measurement\":\"dBC\"}", true);
    publish("noise/site-1/interval/latest", "{}", true);
    const Topics gone(QStringLiteral("noise/site-1")), kept(QStringLiteral("noise/site_1"));
    // The removal runs with only the broker address, with no --dir and no meter, and must exit
    // with 0.
    const test::ProcessRun r = test::RunProcess(QStringLiteral(PELZO_CLI), {QStringLiteral("station"), QStringLiteral("--remove-discovery"),
                                                                           QStringLiteral("--mqtt"), url(QStringLiteral("noise/site-1"))});
    EXPECT_EQ(r.status, 0) << r.err.constData();
    // "#" reads back every retained topic on the broker, so anything left behind for the removed
    // prefix would show up.
    const auto left = retained("#");
    for (const auto& [topic, payload] : left) {
        EXPECT_FALSE(topic.contains(gone.node.toUtf8())) << topic.constData();
        // Nothing retained may remain under the removed prefix, including the planted interval
        // message.
        EXPECT_FALSE(topic.startsWith("noise/site-1/")) << topic.constData();
        EXPECT_NE(topic, "homeassistant/sensor/pelzo_noise_site_1/level/config");
    }
    size_t others = 0;
    for (const auto& [topic, payload] : left) others += topic.contains(kept.node.toUtf8()) ? 1 : 0;
    // The kept station's three discovery configs must all remain, even though its prefix differs
    // from the removed one only by '_' in place of '-'.
    EXPECT_EQ(others, 3u) << "the other station's entities stay";
    // The kept station's retained status topic must also survive the removal.
    EXPECT_TRUE(left.count("noise/site_1/status")) << "the other station's status stays";
}
