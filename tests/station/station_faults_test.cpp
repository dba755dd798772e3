// The station around faults of its own folder: a damaged queue, a queue deleted while it runs,
// folders others can write into. Real SQLite files, the real `pelzo station` and a real broker
// on loopback where the user meets them.
#include "meter/appusb.h"
#include "station/queue.h"
#include "station/station.h"
#include "tests/station/stationfixture.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <thread>

using namespace pelzo;
using namespace pelzo::station;
using namespace pelzo::station::test;

namespace {

const QString AsideStamp = QStringLiteral("20260601T120000");  // JumpingClock's start as a file name

// Creates or truncates the file before writing. An ASSERT inside a void helper returns only from
// the helper, so the calling test goes on but is marked failed.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Gives an empty array when the file cannot be opened, so a missing file never equals expected
// content such as "main" or "other".
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A damaged queue as a user meets it: its first 140 bytes overwritten.
void Overwrite140(const QString& path)
{
    // Opening ReadWrite without Truncate keeps the rest of the file and replaces only its start,
    // which holds the SQLite header. That is why the station later reports "file is not a
    // database".
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write(QByteArray(140, 'x'));
}

// A queue holding `n` intervals "0", "1", ... and the value k = 42, closed.
void FillQueue(const QString& path, int n)
{
    // Payloads are the decimal numbers of the loop index on topic "st/interval". The dropped count
    // is ignored. The queue goes out of scope at the end of the helper.
    QString error;
    auto q = MessageQueue::open(path, error);
    ASSERT_TRUE(q) << error.toStdString();
    int64_t dropped = 0;
    for (int i = 0; i < n; ++i) ASSERT_TRUE(q->push(QueuedKind::Interval, "st/interval", QByteArray::number(i), dropped));
    ASSERT_TRUE(q->setValue("k", 42));
}

QByteArrayList Payloads(MessageQueue& q)
{
    // Reads at most 1000 messages after id 0, which covers the three- and five-message queues
    // built here.
    QByteArrayList out;
    for (const Queued& m : q.after(0, 1000)) out << m.payload;
    return out;
}

bool Present(const QString& path)
{
    // Uses lstat, so a symlink counts as present without being followed. A folder counts as
    // present just as a file does.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

void Exec(const QString& path, const char* sql)
{
    // Builds a plain SQLite database that MessageQueue never made. A failed open stops the helper.
    // A failed statement is reported with SQLite's message, and the handle is still closed.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

}  // namespace

// ---- damaged queues -----------------------------------------------------------------------

TEST(QueueDamage, ADamagedFileIsToldApartFromOneThatCannotBeReached)
{
    // opens says whether MessageQueue::open should give a queue. damaged is checked only when it
    // does not, and it separates a file to move aside from one that merely cannot be reached.
    struct Case {
        const char* name;
        std::function<void(const QString& path)> make;
        bool opens;
        bool damaged;
    } cases[] = {
        {"first 140 bytes overwritten", [](const QString& p) { FillQueue(p, 3); Overwrite140(p); }, false, true},
        {"a text file", [](const QString& p) { WriteFile(p, QByteArray("not a queue\n").repeated(400)); }, false, true},
        {"tables of another shape",
         [](const QString& p) { Exec(p, "CREATE TABLE message (id INTEGER PRIMARY KEY, body TEXT)"); }, false, true},
        {"a journal without its file", [](const QString& p) { WriteFile(p + QStringLiteral("-wal"), QByteArray(4096, 'w')); },
         false, true},
        {"an empty file", [](const QString& p) { WriteFile(p, {}); }, true, false},
        {"no file", [](const QString&) {}, true, false},
        {"a folder in its place", [](const QString& p) { QDir().mkpath(p); }, false, false},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder, so "-wal" or other files from one case cannot leak into
        // the next.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("queue.sqlite"));
        c.make(path);
        QueueOpenError error;
        auto q = MessageQueue::open(path, error);
        EXPECT_EQ(bool(q), c.opens) << c.name;
        // Per the table: an empty file and no file both open as a new queue, while a folder in the
        // file's place fails without being called damaged.
        if (!q) EXPECT_EQ(error.damaged, c.damaged) << c.name << ": " << error.text.toStdString();
    }
}

TEST(QueueDamage, AQueueLockedByAnotherProcessIsNotDamaged)
{
    // A queue another process holds (a second station, a look with sqlite3) must never be
    // moved aside.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("queue.sqlite"));
    FillQueue(path, 1);
    // The helper takes an exclusive lock inside a write transaction and prints "held" only once
    // the lock is taken. It then sleeps, so the lock lasts while the station tries to open the
    // queue.
    QProcess holder;
    holder.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sqlite3, sys, time\n"
                                 "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                 "c.execute('PRAGMA locking_mode=EXCLUSIVE')\n"
                                 "c.execute('BEGIN EXCLUSIVE')\n"
                                 "c.execute('DELETE FROM state')\n"
                                 "print('held', flush=True)\n"
                                 "time.sleep(30)\n"),
                  path});
    if (!holder.waitForStarted(5000)) GTEST_SKIP() << "no python3";
    // Waiting for the "held" line makes sure the open below runs against a queue that is already
    // locked, not one that is still free.
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().constData();
    QueueOpenError error;
    EXPECT_FALSE(MessageQueue::open(path, error));
    EXPECT_FALSE(error.damaged) << error.text.toStdString();
    // Kills the holder rather than waiting out its 30 second sleep. Its uncommitted DELETE is then
    // never applied.
    holder.kill();
    holder.waitForFinished();
}

// Runs twice with the same stamp: the first move takes the plain name, and the second finds it
// taken and adds "-2". The files hold plain text, not SQLite, so the move is checked on file names
// only and the content is never opened.
TEST(QueueDamage, MovedAsideWithItsJournalUnderAFreeName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("queue.sqlite"));
    for (const QString& moved : {QStringLiteral("queue.sqlite.damaged-") + AsideStamp, QStringLiteral("queue.sqlite.damaged-") + AsideStamp + QStringLiteral("-2")}) {
        WriteFile(path, "main");
        WriteFile(path + QStringLiteral("-wal"), "wal");
        WriteFile(path + QStringLiteral("-shm"), "shm");
        QString error;
        const auto name = MoveQueueAside(path, QStringLiteral("damaged"), AsideStamp, error);
        ASSERT_TRUE(name) << error.toStdString();
        EXPECT_EQ(*name, moved);
        // The journal goes with its file; the index of the journal is gone; nothing is left at
        // the path for a new queue to take up.
        EXPECT_EQ(ReadFile(dir.filePath(moved)), "main");
        EXPECT_EQ(ReadFile(dir.filePath(moved + QStringLiteral("-wal"))), "wal");
        // The index file is not carried along: no "-shm" appears under the moved name.
        EXPECT_FALSE(Present(dir.filePath(moved + QStringLiteral("-shm"))));
        // After each move, none of the four names the queue can use is left at the path.
        for (const char* s : {"", "-wal", "-shm", "-journal"}) EXPECT_FALSE(Present(path + QLatin1String(s))) << s;
    }
    // Both moved copies, the plain one and the "-2" one, are counted.
    EXPECT_EQ(DamagedQueuesBeside(path), 2);
}

TEST(StationQueue, ADamagedQueueIsMovedAsideAtEveryStartAndMadeAnew)
{
    QTemporaryDir dir;
    const QString stDir = dir.filePath(QStringLiteral("st"));
    ASSERT_TRUE(QDir().mkpath(stDir));
    ::chmod(QFile::encodeName(stDir).constData(), 0700);
    // The folder was set to 0700 above so that it passes the folder checks; the StationFolder
    // tests below show group- or other-writable folders being refused.
    const QString path = stDir + QStringLiteral("/queue.sqlite");
    for (int start = 1; start <= 2; ++start) {
        FillQueue(path, 3);
        Overwrite140(path);
        const QByteArray damaged = ReadFile(path);
        volatile std::sig_atomic_t stop = 0;
        JumpingClock clock({}, 60000, stop);
        StationBase base(clock);
        auto& core = base.core;
        StationSetup setup;
        setup.dir = stDir;
        LinkSetup link;
        link.url = std::get<BrokerUrl>(ParseBrokerUrl(QStringLiteral("mqtt://127.0.0.1:1/st")));  // nobody there
        link.clientId = QStringLiteral("pelzo-st");
        setup.link = link;
        QStringList errors;
        // The second callback collects error lines. The test expects each health line to reach it
        // with the "pelzo station: " prefix.
        Station station(core, setup, [](const QString&) {}, [&](const QString& l) { errors << l; });
        // An empty optional means the station opened. A damaged queue must not stop it from
        // opening.
        const auto why = station.open();
        ASSERT_FALSE(why.has_value()) << why->toStdString();
        // On the second start the first damaged copy is still beside the queue, so the new name
        // gets "-2". The count in the line equals the start number, 1 then 2.
        const QString moved = QStringLiteral("queue.sqlite.damaged-") + AsideStamp + (start == 2 ? QStringLiteral("-2") : QString());
        const QString line = QStringLiteral("queue damaged (file is not a database): moved aside to %1, a new queue made; "
                                            "damaged queues kept: %2")
                                 .arg(moved)
                                 .arg(start);
        // The health log keeps lines across starts, so after start n it holds exactly n "queue
        // damaged" lines.
        EXPECT_EQ(Matching(HealthLines(stDir), QStringLiteral("queue damaged")).size(), size_t(start));
        EXPECT_TRUE(HealthLines(stDir).contains(line)) << HealthLines(stDir).join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("pelzo station: ") + line)) << errors.join(QLatin1Char('\n')).toStdString();
        // The moved copy is byte for byte the damaged file, so nothing is altered before the move.
        EXPECT_EQ(ReadFile(stDir + QLatin1Char('/') + moved), damaged);
        // The new queue starts empty: messages in the damaged file are not carried over.
        EXPECT_EQ(station.queued(), 0);
    }
    QString error;
    // Once both starts are done, the queue left at the path opens as a normal queue.
    EXPECT_TRUE(MessageQueue::open(path, error)) << error.toStdString();
}

// ---- a queue deleted while the station runs ------------------------------------------------

TEST(StationQueue, AQueueDeletedOrReplacedWhileTheStationRunsIsMadeAnewWithWhatItHeld)
{
    // act runs on another thread while the station runs. line is the health line expected
    // afterwards.
    struct Case {
        const char* name;
        std::function<void(const QString& path)> act;
        const char* line;
        const char* aside;  // what was put in its place, moved aside to
    } cases[] = {
        {"the file", [](const QString& p) { ::unlink(QFile::encodeName(p).constData()); },
         "queue.sqlite was deleted while in use: made anew, carrying over the 3 messages still queued", nullptr},
        {"the file and its journal",
         [](const QString& p) {
             // Removes each of the three names. A name that is not there just makes unlink fail,
             // which is ignored.
             for (const char* s : {"", "-wal", "-shm"}) ::unlink(QFile::encodeName(p + QLatin1String(s)).constData());
         },
         "queue.sqlite was deleted while in use: made anew, carrying over the 3 messages still queued", nullptr},
        {"replaced by another file",
         [](const QString& p) {
             // Writes "other" to a sibling file and renames it over the path. rename swaps the
             // name in one step, so the path never goes missing, yet it now names a different file
             // from the one the station holds open.
             QFile f(p + QStringLiteral(".other"));
             if (f.open(QIODevice::WriteOnly)) f.write("other");
             f.close();
             ::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(p).constData());
         },
         "queue.sqlite was replaced while in use: made anew, carrying over the 3 messages still queued; what was in its "
         "place moved aside to queue.sqlite.replaced-20260601T120103",
         "queue.sqlite.replaced-20260601T120103"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString stDir = dir.filePath(QStringLiteral("st"));
        ASSERT_TRUE(QDir().mkpath(stDir));
        const QString path = stDir + QStringLiteral("/queue.sqlite");
        FillQueue(path, 3);
        // Ticks at about 1, 2 s: the file goes between them, and the clock moves a minute on
        // before the second, when the queue's file is looked at again.
        volatile std::sig_atomic_t stop = 0;
        JumpingClock clock({{1600, 61000}}, 2500, stop);
        StationBase base(clock);
        auto& core = base.core;
        StationSetup setup;
        setup.dir = stDir;
        LinkSetup link;
        link.url = std::get<BrokerUrl>(ParseBrokerUrl(QStringLiteral("mqtt://127.0.0.1:1/st")));
        link.clientId = QStringLiteral("pelzo-st");
        setup.link = link;
        Station station(core, setup, [](const QString&) {}, [](const QString&) {});
        ASSERT_FALSE(station.open().has_value());
        // Sleeps 1300 ms, which places the change between the ticks at about 1 and 2 s.
        std::thread user([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1300));
            c.act(path);
        });
        // The test never writes stop itself; it is handed only to the clock and to run, so the run
        // ends by way of the clock.
        EXPECT_EQ(station.run(stop), 0);
        user.join();
        const QStringList lines = HealthLines(stDir);
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.line))) << c.name << ":\n" << lines.join(QLatin1Char('\n')).toStdString();
        // The change is reported exactly once, not on every later look at the file.
        EXPECT_EQ(Matching(lines, QStringLiteral("queue.sqlite was")).size(), 1u) << c.name;
        if (c.aside) EXPECT_EQ(ReadFile(stDir + QLatin1Char('/') + QLatin1String(c.aside)), "other") << c.name;
        EXPECT_FALSE(Present(path + QStringLiteral(".new"))) << c.name;
        // The next start finds them.
        QString error;
        // A fresh open stands in for the next start. It must find the three messages and the value
        // carried into the remade file.
        auto q = MessageQueue::open(path, error);
        ASSERT_TRUE(q) << c.name << ": " << error.toStdString();
        EXPECT_EQ(Payloads(*q), (QByteArrayList{"0", "1", "2"})) << c.name;
        EXPECT_EQ(q->value("k"), 42) << c.name;
    }
}

// With acked = 2, three messages remain to compare. With acked = 5 nothing remains, yet the new
// push must still get an id past 5.
TEST(QueueRemake, CarriesOverMessagesValuesAndTheNextId)
{
    // Ids go on from the highest ever given: the station hands over by id, and a message with
    // a smaller one than those already handed over would never go out.
    for (const int acked : {2, 5}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("q.sqlite"));
        QString error;
        auto q = MessageQueue::open(path, error);
        ASSERT_TRUE(q);
        int64_t dropped = 0;
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(q->push(QueuedKind::Event, "e", QByteArray::number(i), dropped));
        std::vector<int64_t> ids;
        // after(0, acked) yields the first acked messages, whose ids are then removed as handed
        // over.
        for (const Queued& m : q->after(0, acked)) ids.push_back(m.id);
        ASSERT_TRUE(q->remove(ids));
        ASSERT_TRUE(q->setValue("k", 7));
        const auto before = q->after(0, 100);
        ::unlink(QFile::encodeName(path).constData());
        // Unlinking the path while the queue is open must show up as the queue no longer being at
        // its path.
        EXPECT_FALSE(q->stillAtPath());
        QString aside;
        // The test expects RemakeQueue to take over q and leave it empty. aside stays empty
        // because nothing was put in the file's place.
        auto fresh = RemakeQueue(q, AsideStamp, error, aside);
        ASSERT_TRUE(fresh) << error.toStdString();
        EXPECT_FALSE(q);
        EXPECT_TRUE(aside.isEmpty());
        EXPECT_TRUE(fresh->stillAtPath());
        const auto after = fresh->after(0, 100);
        ASSERT_EQ(after.size(), before.size()) << acked;
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].id, before[i].id);
            EXPECT_EQ(after[i].payload, before[i].payload);
            EXPECT_EQ(after[i].kind, QueuedKind::Event);
        }
        EXPECT_EQ(fresh->value("k"), 7);
        ASSERT_TRUE(fresh->push(QueuedKind::Interval, "i", "next", dropped));
        // after(5, 10) lists ids above 5. If ids restarted at 1 after the remake, the new message
        // would get an id of 5 or less and the list would be empty.
        EXPECT_EQ(fresh->after(5, 10).size(), 1u) << "the next id is past 5, acked " << acked;
    }
}

// ---- the station's folder -----------------------------------------------------------------

namespace {

// refused is expected to match both FolderRefusal and Station::open for that folder.
struct FolderCase {
    const char* name;
    mode_t mode;
    uid_t owner;  // 0: the one running the test
    bool refused;
};

// Real folders of several modes; `run` gets each made one.
void ForEachFolder(const std::function<void(const FolderCase&, const QString&)>& run)
{
    // Folders readable by others (0755, 0750) are accepted. Any group or other write bit, the
    // setgid shared 02775, the sticky 01777, and a folder owned by another user are refused.
    const FolderCase cases[] = {
        {"own", 0700, 0, false},
        {"readable by all", 0755, 0, false},
        {"readable by the group", 0750, 0, false},
        {"writable by the group", 0770, 0, true},
        {"writable by the group only", 0720, 0, true},
        {"shared with the group (setgid)", 02775, 0, true},
        {"writable by others", 0757, 0, true},
        {"sticky and writable by all, as /tmp", 01777, 0, true},
        {"another user's", 0700, 4321, true},
    };
    for (const FolderCase& c : cases) {
        if (c.owner && ::geteuid() != 0) continue;  // only root gives a folder away
        QTemporaryDir top;
        const QString dir = top.filePath(QStringLiteral("st"));
        // mkdir's mode is cut down by the umask, while chmod sets the mode exactly, including
        // setgid and sticky bits.
        ASSERT_EQ(::mkdir(QFile::encodeName(dir).constData(), 0700), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), c.mode), 0);
        // Gives the folder to uid 4321 and keeps its group (uid_t(-1) leaves it unchanged).
        if (c.owner) ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), c.owner, uid_t(-1)), 0);
        run(c, dir);
    }
}

mode_t ModeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type. A
    // failed stat leaves the struct zeroed, so the result is 0.
    return st.st_mode & 07777;
}

}  // namespace

TEST(StationFolder, OthersMayNotWriteIntoItAndItsModeIsLeftAlone)
{
    // For every mode the station must leave the folder's mode as it found it, whether it refuses
    // the folder or not. It must write health.log only into a folder it accepts.
    ForEachFolder([](const FolderCase& c, const QString& dir) {
        const auto refusal = FolderRefusal(dir);
        EXPECT_EQ(refusal.has_value(), c.refused) << c.name;
        volatile std::sig_atomic_t stop = 0;
        JumpingClock clock({}, 60000, stop);
        StationBase base(clock);
        auto& core = base.core;
        StationSetup setup;
        setup.dir = dir;
        Station station(core, setup, [](const QString&) {}, [](const QString&) {});
        EXPECT_EQ(station.open().has_value(), c.refused) << c.name;
        EXPECT_EQ(ModeOf(dir), c.mode) << c.name;
        EXPECT_EQ(Present(dir + QStringLiteral("/health.log")), !c.refused) << c.name;
    });
}

TEST(StationFolder, AMissingFolderIsMadeForTheUserAlone)
{
    // The parent is set to 0755 so the test can see that making "a/st" does not change the modes
    // of folders above it.
    QTemporaryDir top;
    ::chmod(QFile::encodeName(top.path()).constData(), 0755);
    const QString dir = top.filePath(QStringLiteral("a/st"));
    volatile std::sig_atomic_t stop = 0;
    JumpingClock clock({}, 60000, stop);
    StationBase base(clock);
    auto& core = base.core;
    StationSetup setup;
    setup.dir = dir;
    Station station(core, setup, [](const QString&) {}, [](const QString&) {});
    ASSERT_FALSE(station.open().has_value());
    EXPECT_EQ(ModeOf(dir), mode_t(0700));
    EXPECT_EQ(ModeOf(top.path()), mode_t(0755));
    // The health log must be readable and writable by the owner alone.
    EXPECT_EQ(ModeOf(dir + QStringLiteral("/health.log")), mode_t(0600));
}

TEST(StationCommand, RefusesASharedFolderWithOneLineAndStatus2)
{
    // Runs the real command only on folders it must refuse. Each run must exit with status 2,
    // write exactly one newline-ended line naming the folder, and leave the folder's mode and
    // emptiness unchanged.
    ForEachFolder([](const FolderCase& c, const QString& dir) {
        if (!c.refused) return;
        QProcess p;
        p.start(QStringLiteral(PELZO_CLI), {QStringLiteral("station"), QStringLiteral("--dir"), dir});
        ASSERT_TRUE(p.waitForFinished(10000)) << c.name;
        EXPECT_EQ(p.exitCode(), 2) << c.name;
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << c.name << ": " << err.toStdString();
        EXPECT_TRUE(err.startsWith(QStringLiteral("pelzo station: the folder ") + dir)) << err.toStdString();
        EXPECT_EQ(ModeOf(dir), c.mode) << c.name;
        EXPECT_TRUE(QDir(dir).isEmpty()) << c.name;
    });
}

// ---- the status log on a real broker --------------------------------------------------------

namespace {

// Polls in 200 ms steps, adding the process's standard output to seen, until what appears or ms
// passes. meanwhile runs before each wait. seen carries over between calls, so text seen by an
// earlier call still counts.
bool WaitFor(QProcess& p, QByteArray& seen, const QByteArray& what, int ms, const std::function<void()>& meanwhile = {})
{
    QElapsedTimer t;
    t.start();
    while (!seen.contains(what) && t.elapsed() < ms) {
        if (meanwhile) meanwhile();
        p.waitForReadyRead(200);
        seen += p.readAllStandardOutput();
    }
    return seen.contains(what);
}

}  // namespace

TEST(StationCommand, ADamagedQueueIsToldOnTheStatusLogAndTheStationRuns)
{
    // findExecutable looks only in the two listed folders. Without a broker there, the test is
    // skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")})
            .isEmpty())
        GTEST_SKIP() << "no mosquitto";
    QTemporaryDir dir;
    const int port = pelzo::test::ServerPort();
    // The broker listens on loopback only, allows anonymous clients and keeps nothing between
    // runs. When the test runs as root, the config names root as the user, so the broker does not
    // switch to another user.
    WriteFile(dir.filePath(QStringLiteral("mq.conf")),
              QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\n%2")
                  .arg(port)
                  .arg(::geteuid() == 0 ? QStringLiteral("user root\n") : QString())
                  .toUtf8());
    QProcess broker;
    // Merged channels put the broker's log into one stream, which the test never reads.
    broker.setProcessChannelMode(QProcess::MergedChannels);
    broker.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), dir.filePath(QStringLiteral("mq.conf"))});
    ASSERT_TRUE(broker.waitForStarted());
    const QString stDir = dir.filePath(QStringLiteral("st"));
    QDir().mkpath(stDir);
    const QString queue = stDir + QStringLiteral("/queue.sqlite");
    FillQueue(queue, 3);
    Overwrite140(queue);
    // The judge listens first: a mark of its own, published until it comes back, says it does.
    QProcess judge;
    // With -v each message prints as the topic, a space, then the payload, so "st/mark here" is
    // the mark published below.
    judge.start(QStringLiteral("mosquitto_sub"),
                {QStringLiteral("-p"), QString::number(port), QStringLiteral("-v"), QStringLiteral("-t"), QStringLiteral("st/#")});
    ASSERT_TRUE(judge.waitForStarted());
    QByteArray seen;
    // Republishes the mark every round until it comes back, which proves the subscription is live
    // before the station starts. The broker keeps nothing for late subscribers, so a status line
    // sent earlier would be lost.
    ASSERT_TRUE(WaitFor(judge, seen, "st/mark here", 10000, [port] {
        QProcess::execute(QStringLiteral("mosquitto_pub"),
                          {QStringLiteral("-p"), QString::number(port), QStringLiteral("-t"), QStringLiteral("st/mark"),
                           QStringLiteral("-m"), QStringLiteral("here")});
    }));
    QProcess station;
    // The station gets the same broker and the "st" prefix that the judge listens to.
    station.start(QStringLiteral(PELZO_CLI), {QStringLiteral("station"), QStringLiteral("--dir"), stDir, QStringLiteral("--mqtt"),
                                              QStringLiteral("mqtt://127.0.0.1:%1/st").arg(port)});
    ASSERT_TRUE(station.waitForStarted());
    // Only the start of the line is matched, because the moved name carries a stamp from the real
    // clock.
    const bool told = WaitFor(judge, seen, "queue damaged (file is not a database): moved aside to queue.sqlite.damaged-", 15000);
    // On Unix terminate sends SIGTERM. The station is then expected to finish with exit code 0.
    station.terminate();
    ASSERT_TRUE(station.waitForFinished(10000));
    judge.kill();
    judge.waitForFinished();
    broker.kill();
    broker.waitForFinished();
    EXPECT_TRUE(told) << seen.constData();
    // The health line arrived on topic "st/status/log"; the space is the one -v puts after the
    // topic.
    EXPECT_TRUE(seen.contains("st/status/log ")) << seen.constData();
    EXPECT_EQ(station.exitCode(), 0);
    EXPECT_TRUE(station.readAllStandardError().contains("pelzo station: queue damaged (file is not a database)"));
    // Exactly one damaged copy is left beside the queue, from this single start.
    EXPECT_EQ(DamagedQueuesBeside(queue), 1);
}
