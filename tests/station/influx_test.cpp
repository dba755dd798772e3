// What the streams write for other programs: the line protocol's escaping rules by table, the
// JSON records read back strictly with hostile station names, and the lines of `pelzo live` and
// `pelzo station` written into a real InfluxDB (Debian's influxd, on loopback) and read back.
#include "core/instant.h"
#include "core/jsonline.h"
#include "station/levels.h"
#include "station/lineprotocol.h"
#include "station/streams.h"
#include "tests/support/process.h"
#include "tests/support/strictjson.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <vector>

using namespace pelzo;
using namespace pelzo::station;

namespace {

// ---- the line protocol, rule by rule

struct EscapeCase {
    // where picks the rule set: measurement, tag or field key, or string field value.
    LineElement where;
    const char* in;
    const char* out;  // nullptr: the protocol cannot carry it
};

TEST(LineProtocol, EscapesEachElementByItsOwnRules)
{
    // The table encodes these rules. Measurements escape space and comma but leave '=' plain. Keys
    // and tags also escape '='. String fields escape only '"' and '\'. A backslash that ends an
    // element, or that comes before a character the element escapes, cannot be carried, and
    // neither can a line break, so those give no value.
    const EscapeCase cases[] = {
        {LineElement::Measurement, "sound level", "sound\\ level"},
        {LineElement::Measurement, "a,b", "a\\,b"},
        {LineElement::Measurement, "k=v", "k=v"},      // an equals sign is plain in a measurement
        {LineElement::Measurement, "say \"x\"", "say\\ \"x\""},
        {LineElement::Key, "a b", "a\\ b"},
        {LineElement::Key, "a,b", "a\\,b"},
        {LineElement::Key, "k=v", "k\\=v"},
        {LineElement::Key, "say \"hi\"", "say\\ \"hi\""},  // quotes are plain in keys and tags
        {LineElement::Key, "back\\slash", "back\\slash"},  // a backslash before a plain character stays
        {LineElement::Key, "two\\\\in a row", "two\\\\in\\ a\\ row"},
        {LineElement::Key, "tab\there", "tab\there"},
        {LineElement::Key, "L\xc3\xa4rm \xe9\xa8\x92\xe9\x9f\xb3", "L\xc3\xa4rm\\ \xe9\xa8\x92\xe9\x9f\xb3"},
        {LineElement::Key, "ends in\\", nullptr},      // read as an escaped space or comma after it
        {LineElement::Key, "ends in\\\\", nullptr},
        {LineElement::Key, "before\\ space", nullptr},
        {LineElement::Key, "before\\,comma", nullptr},
        {LineElement::Key, "before\\=equals", nullptr},
        {LineElement::Key, "line\nbreak", nullptr},
        {LineElement::Key, "carriage\rreturn", nullptr},
        {LineElement::Measurement, "ends\\", nullptr},
        {LineElement::Measurement, "k\\=v", "k\\=v"},  // '=' is not escaped in a measurement
        {LineElement::String, "say \"hi\"", "say \\\"hi\\\""},
        {LineElement::String, "back\\slash", "back\\\\slash"},
        {LineElement::String, "ends in\\", "ends in\\\\"},
        {LineElement::String, "a, b=c", "a, b=c"},
        {LineElement::String, "line\nbreak", nullptr},
    };
    // A nullptr in the table expects nullopt. The dereference of got in the failure message runs
    // only when the EXPECT fails, which is when got has a value.
    for (const EscapeCase& c : cases) {
        const auto got = LineEscape(c.where, QString::fromUtf8(c.in));
        if (c.out)
            EXPECT_EQ(got, std::optional<QByteArray>(c.out)) << c.in;
        else
            EXPECT_FALSE(got.has_value()) << c.in << " gave " << got->constData();
    }
}

TEST(LineProtocol, SortsTagsLeavesOutEmptyOnesAndWhatIsNoNumber)
{
    // NaN and both infinities must be left out of a point, as the cases below show.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        QString line;
        const char* want;
    };
    // The first case shows tags sorted by key (minutes, station, weighting) while fields keep
    // their call order (leq, seconds, lmax). It also shows the third argument of number as the
    // decimals, so 55.04 becomes 55.0 and 60 becomes 60.0. Integers take the suffix i, and the
    // nanosecond time follows the fields after a space. A point with no field left, an uncarriable
    // tag or an empty measurement gives an empty line.
    const Case cases[] = {
        {"tags by key, fields as given, integers with i",
         LinePoint(QStringLiteral("m"))
             .tag(QStringLiteral("weighting"), QStringLiteral("A"))
             .tag(QStringLiteral("station"), QStringLiteral("s 1"))
             .tag(QStringLiteral("minutes"), QStringLiteral("15"))
             .number(QStringLiteral("leq"), 55.04, 1)
             .integer(QStringLiteral("seconds"), 900)
             .number(QStringLiteral("lmax"), 60, 1)
             .nanoseconds(1772618400000000000)
             .line(),
         "m,minutes=15,station=s\\ 1,weighting=A leq=55.0,seconds=900i,lmax=60.0 1772618400000000000"},
        {"an empty tag is left out",
         LinePoint(QStringLiteral("m")).tag(QStringLiteral("station"), QString()).integer(QStringLiteral("n"), -3).line(),
         "m n=-3i"},
        {"a non-finite number is left out",
         LinePoint(QStringLiteral("m"))
             .number(QStringLiteral("nan"), nan, 1)
             .number(QStringLiteral("inf"), inf, 1)
             .number(QStringLiteral("minus inf"), -inf, 1)
             .number(QStringLiteral("ok"), 1.25, 2)
             .line(),
         "m ok=1.25"},
        {"a line without fields is not written",
         LinePoint(QStringLiteral("m")).tag(QStringLiteral("t"), QStringLiteral("v")).number(QStringLiteral("f"), nan, 1).line(),
         ""},
        {"a string field", LinePoint(QStringLiteral("m")).text(QStringLiteral("note"), QStringLiteral("a \"b\" \\c")).line(),
         "m note=\"a \\\"b\\\" \\\\c\""},
        {"a tag the protocol cannot carry: the point is not written",
         LinePoint(QStringLiteral("m")).tag(QStringLiteral("station"), QStringLiteral("x\\")).integer(QStringLiteral("n"), 1).line(),
         ""},
        {"an empty measurement", LinePoint(QString()).integer(QStringLiteral("n"), 1).line(), ""},
    };
    // Each built line is compared with the expected text, and the case's description is printed on
    // failure.
    for (const Case& c : cases) EXPECT_EQ(c.line, QString::fromUtf8(c.want)) << c.what;
}

// ---- the JSON records, read back strictly

// Names a user could give, and a few that arrive from broken input.
QStringList HostileNames()
{
    // The names cover quote, backslash, control characters, bytes that are not valid UTF-8, a lone
    // surrogate, a low surrogate before a high one, a valid surrogate pair, markup-like text,
    // non-ASCII letters and the characters the line protocol escapes.
    return {QStringLiteral("say \"hi\""),
            QStringLiteral("back\\slash"),
            QStringLiteral("ctl\x01\x1f\x7f\ttab"),
            QString::fromUtf8("bad \xff\xfe utf-8"),
            QStringLiteral("lone ") + QChar(0xD800) + QStringLiteral(" surrogate"),
            QStringLiteral("low first ") + QChar(0xDC00) + QChar(0xD800),
            QString::fromUtf8("pair \xf0\x9f\x94\x8a"),
            QStringLiteral("</script>{\"x\":1}"),
            QString::fromUtf8("L\xc3\xa4rm \xe9\xa8\x92\xe9\x9f\xb3"),
            QStringLiteral("a b,c=d")};
}

struct Records {
    Sample sample;
    // when is the sample's local time, two seconds before the interval's start minute ends.
    QDateTime when = QDateTime(QDate(2026, 3, 4), QTime(10, 0, 58));
    IntervalRecord interval;
    EventRecord event;
    Records()
    {
        sample.level = 55.5;
        sample.range = 2;
        sample.speed = Speed::Fast;
        // The interval starts at 10:00 local (10 * 3600 seconds into the day), lasts 60 seconds
        // and has leq 57.44, which the JSON prints with one decimal as 57.4.
        interval.row.start = assess::StampOf(QDate(2026, 3, 4).toJulianDay(), 10 * 3600);
        interval.row.seconds = 60;
        interval.row.leq = 57.44;
        interval.row.lmax = 60;
        interval.row.lmin = 50;
        interval.minutes = 1;
        // The event runs 5 to 8 seconds into the interval, so its three seconds agree with seconds
        // = 3.
        event.event.start = interval.row.start + 5;
        event.event.end = interval.row.start + 8;
        event.event.seconds = 3;
        event.event.lmax = 92;
        event.event.energy = 3 * std::pow(10.0, 9.0);
    }
    // The lines come in a fixed order: sample, interval, event. The tests below index them as 0, 1
    // and 2.
    QStringList lines(Format f, const QString& station) const
    {
        return {SampleLine(f, sample, when, station), IntervalLine(f, interval, station), EventLine(f, event, station)};
    }
};

QJsonObject ParsedStrictly(const QString& line)
{
    // A parse error or a non-object is recorded as a non-fatal failure, and the result is then an
    // empty object, so the key checks fail visibly.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << ": " << line.toStdString();
    EXPECT_TRUE(doc.isObject()) << line.toStdString();
    return doc.object();
}

TEST(StreamJson, HostileStationNamesGiveValidJsonAndComeBackWhole)
{
    const Records r;
    for (const QString& name : HostileNames()) {
        for (const QString& line : r.lines(Format::Jsonl, name)) {
            // A raw newline inside a record would split it into two lines for a line-by-line
            // reader, so escaped text must never contain one.
            EXPECT_FALSE(line.contains(QLatin1Char('\n'))) << line.toStdString();
            const QJsonObject o = ParsedStrictly(line);
            // A lone surrogate is no character: it comes back as the replacement character.
            QString want = name;
            // A lone surrogate, and each half of the reversed pair, comes back as U+FFFD, because
            // neither is a character on its own. The other names must come back exactly as given.
            want.replace(QChar(0xD800), QChar(0xFFFD)).replace(QChar(0xDC00), QChar(0xFFFD));
            EXPECT_EQ(o.value(QStringLiteral("station")).toString(), want) << line.toStdString();
        }
    }
}

TEST(StreamJson, KeepsItsKeysInOrderLevelsWithATenthAndIntegersWhole)
{
    const Records r;
    const QStringList lines = r.lines(Format::Jsonl, QStringLiteral("s1"));
    // The whole level record is compared as text, so key order and number form are fixed: type,
    // station, time, level, weighting, speed, range. Weighting comes out as A although Records
    // sets none.
    EXPECT_EQ(lines[0], QStringLiteral("{\"type\":\"level\",\"station\":\"s1\",\"time\":\"") + IsoWithOffset(r.when) +
                            QStringLiteral("\",\"level\":55.5,\"weighting\":\"A\",\"speed\":\"FAST\",\"range\":2}"));
    // The levels print with one decimal (57.44 as 57.4, 60 as 60.0), while minutes and seconds are
    // whole integers.
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\"minutes\":1,\"seconds\":60,\"leq\":57.4,\"lmax\":60.0,\"lmin\":50.0,"))) << lines[1].toStdString();
    // The event record carries a threshold of 85.0 although Records sets none, placed between
    // seconds and leq.
    EXPECT_TRUE(lines[2].contains(QStringLiteral("\"seconds\":3,\"threshold\":85.0,\"leq\":"))) << lines[2].toStdString();
    // Without a name there is no "station" key.
    EXPECT_FALSE(SampleLine(Format::Jsonl, r.sample, r.when, QString()).contains(QStringLiteral("station")));
}

TEST(StreamJson, ANonFiniteLevelIsNullInJsonAndLeftOutOfTheLine)
{
    Records r;
    // Infinity and NaN must become JSON null rather than the non-standard tokens, which strict
    // parsers reject.
    r.interval.row.lmin = std::numeric_limits<double>::infinity();
    r.interval.row.leq = std::numeric_limits<double>::quiet_NaN();
    const QJsonObject o = ParsedStrictly(IntervalLine(Format::Jsonl, r.interval, QStringLiteral("s")));
    EXPECT_TRUE(o.value(QStringLiteral("leq")).isNull());
    EXPECT_TRUE(o.value(QStringLiteral("lmin")).isNull());
    EXPECT_EQ(o.value(QStringLiteral("lmax")).toDouble(), 60.0);
    const QString line = IntervalLine(Format::Influx, r.interval, QStringLiteral("s"));
    // In the line protocol the same non-finite fields are simply left out. The leading space in
    // the lmax check shows lmax becomes the first field after the tag set.
    EXPECT_FALSE(line.contains(QStringLiteral("leq="))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("lmin="))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(" lmax=60.0,seconds=60i "))) << line.toStdString();
}

TEST(StreamJson, JsonStringEscapesByTheLibrary)
{
    EXPECT_EQ(JsonString(QStringLiteral("a\"b\\c\n\x01")), QByteArray("\"a\\\"b\\\\c\\n\\u0001\""));
    // Keys are escaped like values. number with 2 decimals writes 1/3 as 0.33, and an empty
    // JsonLine writes {}.
    EXPECT_EQ(JsonLine().text(u"k\"", QStringLiteral("v")).integer(u"n", -2).number(u"x", 1.0 / 3, 2).bytes(),
              QByteArray("{\"k\\\"\":\"v\",\"n\":-2,\"x\":0.33}"));
    EXPECT_EQ(JsonLine().bytes(), QByteArray("{}"));
}

TEST(StreamJson, EveryRecordOfAHostileStationIsStrictJsonForPython)
{
    // The hostile texts as the station's name, where the line protocol can carry them (a name
    // that cannot be carried is refused before any stream starts).
    const Records r;
    QList<QByteArray> lines;
    QStringList names;
    // Each hostile text comes with back, the value expected to be read back. Texts that
    // StationNameRefusal rejects are skipped, because such a name is refused before any stream
    // starts.
    for (const test::HostileText& h : test::HostileTexts()) {
        if (StationNameRefusal(h.text)) continue;
        for (const QString& line : r.lines(Format::Jsonl, h.text)) {
            lines << line.toUtf8();
            names << h.back;
        }
    }
    // More than 60 lines, with three per accepted name, guards against the filter quietly dropping
    // most of the texts.
    ASSERT_GT(lines.size(), 60);
    // ReadStrictly parses every line in one pass. values[i] lines up with lines[i] and names[i].
    const test::StrictRead python = test::ReadStrictly(lines);
    ASSERT_TRUE(python.ok()) << python.error.toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(python.values[i][QLatin1String("station")].toString(), names[i]) << lines[i].toStdString();
}

// ---- the same records in a real InfluxDB

struct HttpReply {
    // status stays 0 whenever the socket, connect or reply parsing fails, so a failed request
    // never looks like a real HTTP status.
    int status = 0;
    QByteArray body;
};

// One request over HTTP/1.0 to 127.0.0.1:port (the reply comes whole, never chunked).
HttpReply Http(int port, const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
               const QByteArray& type = "text/plain")
{
    HttpReply reply;
    // Every request opens its own connection, because HTTP/1.0 without keep-alive closes after one
    // reply.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return reply;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return reply;
    }
    QByteArray request = method + ' ' + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: " + type +
                         "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    // send may write only part of the request, so the loop continues from the sent offset.
    // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE.
    for (qsizetype sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += n;
    }
    QByteArray all;
    char buf[65536];
    // The reply is read until the server closes the connection, which under HTTP/1.0 marks its
    // end, so no Content-Length is needed.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) all.append(buf, n);
    ::close(fd);
    const qsizetype headEnd = all.indexOf("\r\n\r\n");
    if (!all.startsWith("HTTP/") || headEnd < 0) return reply;
    // The status is the three characters after the first space, so "HTTP/1.0 204 No Content" gives
    // 204.
    reply.status = all.mid(all.indexOf(' ') + 1, 3).toInt();
    // The body is everything after the blank line that ends the headers.
    reply.body = all.mid(headEnd + 4);
    return reply;
}

// A free port on loopback (taken for a moment and given back).
const char* const Influxd = "/usr/bin/influxd";

// Debian's InfluxDB with its own folders, on loopback only, with one database "pelzo".
class InfluxServer {
public:
    InfluxServer()
    {
        // Two ports are taken: one for the HTTP API and one for the server's own bind-address.
        httpPort_ = pelzo::test::ServerPort();
        const int rpcPort = pelzo::test::ServerPort();
        const QString d = dir_.path();
        QFile config(d + QStringLiteral("/influxdb.conf"));
        // If the config cannot be written, up_ stays false, and each test's SetUp fails with the
        // log.
        if (!config.open(QIODevice::WriteOnly)) return;
        // QString::arg fills the lowest marker first, so rpcPort goes to %1, httpPort_ to %2 and
        // the directory to %3. Meta, data and WAL all live under the temporary directory, and
        // reporting, monitoring storage, subscribers and continuous queries are off.
        config.write(QStringLiteral("reporting-disabled = true\n"
                                    "bind-address = \"127.0.0.1:%1\"\n"
                                    "[meta]\n  dir = \"%3/meta\"\n"
                                    "[data]\n  dir = \"%3/data\"\n  wal-dir = \"%3/wal\"\n  query-log-enabled = false\n"
                                    "[http]\n  bind-address = \"127.0.0.1:%2\"\n  log-enabled = false\n"
                                    "[monitor]\n  store-enabled = false\n"
                                    "[subscriber]\n  enabled = false\n"
                                    "[continuous_queries]\n  enabled = false\n")
                         .arg(rpcPort)
                         .arg(httpPort_)
                         .arg(d)
                         .toUtf8());
        config.close();
        server_.setProgram(QString::fromLatin1(Influxd));
        server_.setArguments({QStringLiteral("-config"), config.fileName()});
        // stdout and stderr go to one file, which log() returns when startup fails.
        server_.setStandardOutputFile(d + QStringLiteral("/influxd.log"));
        server_.setStandardErrorFile(d + QStringLiteral("/influxd.log"));
        server_.start();
        if (!server_.waitForStarted()) return;
        // The ping is polled up to 200 times, 100 ms apart, for about 20 seconds, and only while
        // the process still runs. A 204 from /ping means it serves; up_ is then set only if CREATE
        // DATABASE answers 200.
        for (int i = 0; i < 200 && server_.state() == QProcess::Running; ++i) {
            if (Http(httpPort_, "GET", "/ping").status == 204) {
                up_ = query("CREATE DATABASE pelzo").status == 200;
                return;
            }
            QThread::msleep(100);
        }
    }
    // The server is given ten seconds to stop on terminate before it is killed.
    ~InfluxServer()
    {
        if (server_.state() == QProcess::NotRunning) return;
        server_.terminate();
        if (!server_.waitForFinished(10000)) {
            server_.kill();
            server_.waitForFinished();
        }
    }
    bool up() const { return up_; }
    QString log() const
    {
        QFile f(dir_.path() + QStringLiteral("/influxd.log"));
        // Only the last 2000 bytes of the log are returned, enough to show why the server did not
        // come up.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().right(2000)) : QString();
    }
    // One line protocol point per request, with a trailing newline, into the pelzo database.
    HttpReply write(const QString& line) { return Http(httpPort_, "POST", "/write?db=pelzo", line.toUtf8() + '\n'); }
    HttpReply query(const QString& q)
    {
        // The query is sent as a form body, so q is percent-encoded, which keeps quotes and spaces
        // in InfluxQL intact.
        return Http(httpPort_, "POST", "/query?db=pelzo", "q=" + QUrl::toPercentEncoding(q),
                    "application/x-www-form-urlencoded");
    }
    // The series of `measurement` grouped by station: station -> rows (column -> value).
    std::map<QString, QList<QJsonObject>> byStation(const QString& measurement)
    {
        std::map<QString, QList<QJsonObject>> out;
        // GROUP BY station splits the result into one series per station tag value. Each series
        // carries its tags, its column names and rows of values.
        const HttpReply r = query(QStringLiteral("SELECT * FROM \"%1\" GROUP BY \"station\"").arg(measurement));
        EXPECT_EQ(r.status, 200) << r.body.constData();
        const QJsonArray series = QJsonDocument::fromJson(r.body)
                                      .object()[QStringLiteral("results")][0][QStringLiteral("series")]
                                      .toArray();
        for (const QJsonValue& s : series) {
            const QJsonArray columns = s[QStringLiteral("columns")].toArray();
            // Points without a station tag are grouped under the empty string.
            QList<QJsonObject>& rows = out[s[QStringLiteral("tags")][QStringLiteral("station")].toString()];
            for (const QJsonValue& v : s[QStringLiteral("values")].toArray()) {
                QJsonObject row;
                // Columns and values are matched by position. The time column is included, which
                // the repeated-hour test reads.
                for (int i = 0; i < columns.size(); ++i) row[columns[i].toString()] = v.toArray()[i];
                rows << row;
            }
        }
        return out;
    }
    // field -> its type ("float", "integer") in `measurement`.
    std::map<QString, QString> fieldTypes(const QString& measurement)
    {
        std::map<QString, QString> out;
        const HttpReply r = query(QStringLiteral("SHOW FIELD KEYS FROM \"%1\"").arg(measurement));
        const QJsonArray values = QJsonDocument::fromJson(r.body)
                                      .object()[QStringLiteral("results")][0][QStringLiteral("series")][0]
                                               [QStringLiteral("values")]
                                      .toArray();
        // Each row of SHOW FIELD KEYS is [field key, field type], for example ["seconds",
        // "integer"].
        for (const QJsonValue& v : values) out[v[0].toString()] = v[1].toString();
        return out;
    }

private:
    QTemporaryDir dir_;
    QProcess server_;
    int httpPort_ = 0;
    bool up_ = false;
};

class InfluxDb : public ::testing::Test {
protected:
    // One server serves every test of the suite. Without the binary, server stays null and each
    // test skips in SetUp.
    static void SetUpTestSuite()
    {
        if (!QFile::exists(QString::fromLatin1(Influxd))) return;
        server = new InfluxServer;
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        if (!server) GTEST_SKIP() << "no " << Influxd << " (Debian's influxdb)";
        ASSERT_TRUE(server->up()) << server->log().toStdString();
        ASSERT_TRUE(work.isValid());
        QFile levels(work.filePath(QStringLiteral("levels")));
        ASSERT_TRUE(levels.open(QIODevice::WriteOnly));
        // The virtual meter reads these four levels, one per second: 50, 60, 90 and 91.
        levels.write("50.0\n60.0\n90.0\n91.0\n");
    }
    // Every line into the database, one request each: each must be taken whole (204).
    void writeAll(const QStringList& lines)
    {
        // Each line gets its own request, so a rejected line is reported together with its text
        // and the server's answer.
        for (const QString& line : lines) {
            const HttpReply r = server->write(line);
            EXPECT_EQ(r.status, 204) << line.toStdString() << ": " << r.body.constData();
        }
    }
    QProcessEnvironment env() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // Four samples from 10:00:58: an interval finished on the way, one at the end, one event.
        e.insert(QStringLiteral("PELZO_FAKE_NOW"), QStringLiteral("2026-03-04T10:00:57"));
        return e;
    }
    // The lines of `pelzo live --format influx` with the virtual meter.
    QStringList live(const QString& name)
    {
        // pelzo live runs under the virtual meter for four seconds with 1-minute intervals and
        // threshold 85, in the work directory with the fixed clock, given up to 60 seconds.
        const auto run = test::RunProcess(QStringLiteral(VMETER_BIN),
                                          {QStringLiteral("--levels"), work.filePath(QStringLiteral("levels")), QStringLiteral("--"),
                                           QStringLiteral(PELZO_CLI), QStringLiteral("live"), QStringLiteral("--seconds"),
                                           QStringLiteral("4"), QStringLiteral("--format"), QStringLiteral("influx"),
                                           QStringLiteral("--interval"), QStringLiteral("1m"), QStringLiteral("--threshold"),
                                           QStringLiteral("85"), QStringLiteral("--name"), name},
                                          work.path(), env(), 60000);
        EXPECT_EQ(run.status, 0) << run.errText().toStdString();
        return run.outText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    static inline InfluxServer* server = nullptr;
    QTemporaryDir work;
};

// What one run wrote: four levels, two intervals, one event.
void ExpectOneRun(InfluxServer& db, const QString& station)
{
    // The four levels of one station come back in time order, with the station tag as the only
    // key.
    auto levels = db.byStation(QStringLiteral("sound_level"))[station];
    ASSERT_EQ(levels.size(), 4) << station.toStdString();
    QList<double> got;
    for (const QJsonObject& row : levels) got << row[QStringLiteral("level")].toDouble();
    EXPECT_EQ(got, (QList<double>{50.0, 60.0, 90.0, 91.0})) << station.toStdString();
    const auto intervals = db.byStation(QStringLiteral("sound_interval"))[station];
    ASSERT_EQ(intervals.size(), 2) << station.toStdString();
    // The first interval holds two seconds, at 50 and 60, so its lmax is 60. The second averages
    // 90 and 91 to a leq of 90.5 at one decimal.
    EXPECT_EQ(intervals[0][QStringLiteral("seconds")].toInt(), 2);
    EXPECT_EQ(intervals[0][QStringLiteral("lmax")].toDouble(), 60.0);
    // minutes is a tag, and tags are strings in InfluxDB, so it comes back as "1", not 1.
    EXPECT_EQ(intervals[0][QStringLiteral("minutes")].toString(), QStringLiteral("1"));
    EXPECT_EQ(intervals[1][QStringLiteral("leq")].toDouble(), 90.5);
    const auto events = db.byStation(QStringLiteral("sound_event"))[station];
    ASSERT_EQ(events.size(), 1) << station.toStdString();
    // The event covers the two seconds at 90 and 91, above the threshold of 85.
    EXPECT_EQ(events[0][QStringLiteral("seconds")].toInt(), 2);
    EXPECT_EQ(events[0][QStringLiteral("threshold")].toDouble(), 85.0);
}

TEST_F(InfluxDb, TwoStationsAndHostileNamesFromPelzoLiveStayApartAndComeBackWhole)
{
    // Both runs start at the same moment: only the station tells their points apart.
    const QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a b,c=d\"e\\f"),
                            QString::fromUtf8("L\xc3\xa4rm\t\xe9\xa8\x92 \\\\x")};
    for (const QString& name : names) {
        const QStringList lines = live(name);
        // Seven lines are expected: four levels, two intervals and one event.
        ASSERT_EQ(lines.size(), 7) << lines.join(QLatin1Char('\n')).toStdString();
        writeAll(lines);
    }
    for (const QString& name : names) ExpectOneRun(*server, name);
    // One series per distinct station tag means no two names were escaped into the same tag value.
    EXPECT_EQ(server->byStation(QStringLiteral("sound_level")).size(), size_t(names.size()));
    // Integers stay integers, levels are floats.
    const std::map<QString, QString> interval = server->fieldTypes(QStringLiteral("sound_interval")),
                                     event = server->fieldTypes(QStringLiteral("sound_event"));
    // seconds is an integer because it is written with the i suffix, and the levels are floats.
    // minutes is missing here because it is a tag, not a field.
    EXPECT_EQ(interval, (std::map<QString, QString>{{QStringLiteral("leq"), QStringLiteral("float")},
                                                    {QStringLiteral("lmax"), QStringLiteral("float")},
                                                    {QStringLiteral("lmin"), QStringLiteral("float")},
                                                    {QStringLiteral("seconds"), QStringLiteral("integer")}}));
    EXPECT_EQ(event, (std::map<QString, QString>{{QStringLiteral("leq"), QStringLiteral("float")},
                                                 {QStringLiteral("lmax"), QStringLiteral("float")},
                                                 {QStringLiteral("sel"), QStringLiteral("float")},
                                                 {QStringLiteral("seconds"), QStringLiteral("integer")},
                                                 {QStringLiteral("threshold"), QStringLiteral("float")}}));
}

TEST_F(InfluxDb, TheStationsStreamNamesItsHostByDefault)
{
    QProcess station;
    station.setProcessEnvironment(env());
    station.setWorkingDirectory(work.path());
    station.start(QStringLiteral(VMETER_BIN),
                  {QStringLiteral("--levels"), work.filePath(QStringLiteral("levels")), QStringLiteral("--"),
                   QStringLiteral(PELZO_CLI), QStringLiteral("station"), QStringLiteral("--dir"), work.filePath(QStringLiteral("st")),
                   QStringLiteral("--format"), QStringLiteral("influx"), QStringLiteral("--interval"), QStringLiteral("1m"),
                   QStringLiteral("--threshold"), QStringLiteral("85")});
    ASSERT_TRUE(station.waitForStarted());
    // Four ticks, then a clean stop, which writes the interval and the event under way.
    QString out;
    // stdout is read until four level lines have arrived, or until about 30 seconds pass or the
    // station exits.
    for (int i = 0; i < 300 && out.count(QStringLiteral("sound_level,")) < 4 && station.state() == QProcess::Running; ++i) {
        station.waitForReadyRead(100);
        out += QString::fromUtf8(station.readAllStandardOutput());
    }
    // terminate asks for a clean stop, after which the station writes the interval and the event
    // still open.
    station.terminate();
    ASSERT_TRUE(station.waitForFinished(30000));
    out += QString::fromUtf8(station.readAllStandardOutput());
    EXPECT_EQ(station.exitCode(), 0) << station.readAllStandardError().constData();
    QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Ticks after the fourth carry the last level again; the test keeps the first four.
    QStringList kept;
    int levels = 0;
    // Non-level lines are always kept, and level lines only up to the fourth, so the database gets
    // exactly four levels.
    for (const QString& l : lines)
        if (!l.startsWith(QLatin1String("sound_level,")) || ++levels <= 4) kept << l;
    // At least six lines are expected: four levels plus the interval and event written on stop.
    ASSERT_GE(kept.size(), 6) << out.toStdString();
    const QString host = QSysInfo::machineHostName();
    // With no --name, every line must still carry a station tag, whose value must be the machine's
    // host name, as checked below.
    for (const QString& l : kept) EXPECT_TRUE(l.contains(QStringLiteral(",station="))) << l.toStdString();
    writeAll(kept);
    const auto got = server->byStation(QStringLiteral("sound_level"));
    ASSERT_TRUE(got.count(host)) << "no points of " << host.toStdString();
    EXPECT_EQ(got.at(host).size(), 4);
    EXPECT_GE(server->byStation(QStringLiteral("sound_interval"))[host].size(), 1);
}

// The intervals of a stream fed by the computer's clock through both passes of the hour that
// repeats at the end of summer time; each minute of real time has its own level.
std::vector<IntervalRecord> IntervalsThroughTheRepeatedHour(const TimeZone& zone, int64_t fromUtc, int minutes)
{
    // The second member of the stream's settings is left empty. The 7200 one-second samples start
    // at fromUtc, each stamped with its UTC second and the zone's offset at that second.
    LevelStream stream({minutes, std::nullopt});
    std::vector<Finished> done;
    for (int64_t i = 0; i < 7200; ++i) {
        Sample s;
        // i / 60 is integer division, so the level rises 0.5 per minute of real time: second 125
        // is minute 2, which gives 41.0.
        s.level = float(40 + 0.5 * double(i / 60));
        s.speed = Speed::Fast;
        stream.add(s, Stamp{fromUtc + i, zone.offsetAt(fromUtc + i)}, done);
    }
    // finish closes the last interval, which the samples alone would not end.
    stream.finish(done);
    std::vector<IntervalRecord> out;
    // std::get throws if a finished record is not an interval, so anything else the stream
    // produced would end the test.
    for (const Finished& f : done) out.push_back(std::get<IntervalRecord>(f));
    return out;
}

TEST_F(InfluxDb, TheIntervalsOfTheRepeatedHourAreAllKept)
{
    struct Case {
        const char* zone;
        QDateTime repeatedHourStarts;  // its first pass
        int minutes;
        const char* station;
        const char* summer;
        const char* winter;
    };
    // Each repeatedHourStarts is the UTC instant where the zone's repeated hour begins its first
    // pass. The 7200 seconds cover two hours of real time, both passes of that hour.
    const Case cases[] = {
        {"Europe/Berlin", QDateTime(QDate(2026, 10, 25), QTime(0, 0), Qt::UTC), 1, "berlin-1", "+02:00", "+01:00"},
        {"Europe/Berlin", QDateTime(QDate(2026, 10, 25), QTime(0, 0), Qt::UTC), 15, "berlin-15", "+02:00", "+01:00"},
        {"America/New_York", QDateTime(QDate(2026, 11, 1), QTime(5, 0), Qt::UTC), 1, "newyork-1", "-04:00", "-05:00"},
        {"America/New_York", QDateTime(QDate(2026, 11, 1), QTime(5, 0), Qt::UTC), 60, "newyork-60", "-04:00", "-05:00"},
    };
    for (const Case& c : cases) {
        const std::optional<TimeZone> zone = TimeZone::Named(QString::fromLatin1(c.zone));
        ASSERT_TRUE(zone) << c.zone;
        const int64_t from = c.repeatedHourStarts.toSecsSinceEpoch();
        const std::vector<IntervalRecord> intervals = IntervalsThroughTheRepeatedHour(*zone, from, c.minutes);
        // 120 minutes of samples give 120 / minutes intervals: 120, 8, 120 and 2 for the four
        // cases.
        ASSERT_EQ(intervals.size(), size_t(120 / c.minutes)) << c.station;
        // Each local start comes twice, first at the summer offset, then at the winter one.
        const size_t half = intervals.size() / 2;
        QStringList lines;
        for (size_t i = 0; i < intervals.size(); ++i) {
            const QString id = intervals[i].id();
            // The first half of the intervals carry the summer offset in their id, and the second
            // half the winter offset.
            EXPECT_TRUE(id.endsWith(QLatin1String(i < half ? c.summer : c.winter))) << c.station << " " << id.toStdString();
            // The first 19 characters of an id are the local date and time. Interval i in the
            // second pass repeats the local start of interval i % half, so only the offset tells
            // them apart. With 60 minutes, half is 1 and both intervals share one local start.
            EXPECT_EQ(id.left(19), intervals[i % half].id().left(19)) << c.station;
            // No interval is shortened or merged by the repeat: each covers exactly minutes * 60
            // seconds.
            EXPECT_EQ(intervals[i].row.seconds, uint64_t(c.minutes) * 60) << c.station << " " << id.toStdString();
            lines << IntervalLine(Format::Influx, intervals[i], QString::fromLatin1(c.station));
        }
        writeAll(lines);
        // Read back: one point per interval at its instant, none overwritten by the other pass.
        const QList<QJsonObject> rows = server->byStation(QStringLiteral("sound_interval"))[QString::fromLatin1(c.station)];
        // InfluxDB keeps one point per measurement, tag set and timestamp. Getting every interval
        // back shows the two passes were written at distinct UTC instants.
        ASSERT_EQ(rows.size(), qsizetype(intervals.size())) << c.station << " " << server->log().toStdString();
        for (size_t i = 0; i < intervals.size(); ++i) {
            const QJsonObject& row = rows[qsizetype(i)];
            const QDateTime start = QDateTime::fromSecsSinceEpoch(intervals[i].row.start.utc, Qt::UTC);
            // The point's time must be the interval's UTC start, not its local start.
            EXPECT_EQ(row[QStringLiteral("time")].toString(), start.toString(Qt::ISODate)) << c.station;
            EXPECT_EQ(row[QStringLiteral("seconds")].toInt(), c.minutes * 60) << c.station;
            EXPECT_EQ(row[QStringLiteral("minutes")].toString(), QString::number(c.minutes)) << c.station;
            // The levels of its own minutes: the last one is its Lmax.
            EXPECT_EQ(row[QStringLiteral("lmax")].toDouble(), 40 + 0.5 * double((i + 1) * size_t(c.minutes) - 1))
                << c.station << " " << intervals[i].id().toStdString();
        }
    }
}

TEST(LiveName, RefusesANameTheStreamsCannotCarry)
{
    // An empty name, a trailing backslash, a backslash before a space and a line break are each
    // refused by the command.
    for (const QString& name : {QString(), QStringLiteral("ends in\\"), QStringLiteral("before\\ space"),
                                QStringLiteral("two\nlines")}) {
        const auto run = test::RunProcess(QStringLiteral(PELZO_CLI), {QStringLiteral("live"), QStringLiteral("--name"), name});
        // Each refusal exits with 2, names the station's name and --help in the error text, and
        // writes nothing to stdout.
        EXPECT_EQ(run.status, 2) << name.toStdString();
        EXPECT_TRUE(run.errText().contains(QStringLiteral("station's name"))) << run.errText().toStdString();
        EXPECT_TRUE(run.errText().contains(QStringLiteral("--help"))) << run.errText().toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

}  // namespace
