#include "station/station.h"

#include "assess/feeder.h"
#include "files/record.h"
#include "meter/appusb.h"
#include "meter/words.h"
#include "monitor/monitor.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace pelzo::station {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Messages handed to the client and not yet acknowledged, at most.
constexpr int Window = 500;
// A clock that moves more than this away from the elapsed time between two ticks jumped.
constexpr qint64 JumpMs = 2000;

QString Seconds(qint64 s) { return QString::number(s) + (s == 1 ? QStringLiteral(" second") : QStringLiteral(" seconds")); }

// The last line of a text file (its last 4 KiB), empty when there is none.
QString LastLineOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral(" stop");  // no log: nothing ran before
    if (f.size() > 4096) f.seek(f.size() - 4096);
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    return lines.isEmpty() ? QString() : QString::fromUtf8(lines.back());
}

// The clock of a record file this station wrote, of `samples` samples. Its local wall times hold
// no sign of the pass of the hour that repeats at the end of summer time they start in (a file
// begun after a restart in the second pass reads like one of the first). The station writes a
// sample a second until the file's last change, so the file began about a second per sample
// before that: its first sample takes the pass nearest to then.
assess::SampleClock ClockOfOwnFile(const QFileInfo& file, size_t samples)
{
    assess::SampleClock clock;
    const int64_t before = file.lastModified().toSecsSinceEpoch() - int64_t(samples);
    clock.continueFrom(assess::Stamp{before, FileZone().offsetAt(before)});
    return clock;
}

// The time of the last sample of the newest record file in `dir`.
std::optional<QDateTime> LastSampleIn(const QString& dir)
{
    const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*") + RecordExt}, QDir::Files, QDir::Time);
    if (files.isEmpty()) return std::nullopt;
    const QString path = files.front().absoluteFilePath();
    const auto date = RecordNameDate(path);
    const auto words = ReadRecordFile(path);
    if (!date || !words || words->empty()) return std::nullopt;
    assess::SampleClock clock = ClockOfOwnFile(files.front(), words->size());
    assess::Stamp t;
    for (const uint32_t w : *words) t = clock(SampleOfStored(w, *date));
    return DateTimeOf(t);
}

// The end of the last interval queued, or the start of the one under way at a clean stop, as an
// instant (seconds since 1970 UTC). Earlier versions kept a local count under another name.
const char* const HandedKey = "intervals_until_utc";
const char* const QueueName = "queue.sqlite";
// A folder without room is tried again after this long.
constexpr qint64 RoomRetrySeconds = 30;
// The queue's file is looked at this often, to find it deleted or replaced.
constexpr qint64 QueueCheckSeconds = 60;
// Fault lines kept for a broker that is away, at most.
constexpr int UntoldLimit = 100;

bool IsNoRoom(int error) { return error == ENOSPC || error == EDQUOT; }

QString ErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A moment as part of a file name: sorts as it happened.
QString FileStamp(const QDateTime& t) { return t.toString(QStringLiteral("yyyyMMdd'T'HHmmss")); }

QString Samples(int64_t n) { return QString::number(n) + (n == 1 ? QStringLiteral(" sample") : QStringLiteral(" samples")); }

}  // namespace

// ---- health log ---------------------------------------------------------------------------

HealthLog::~HealthLog()
{
    if (fd_ >= 0) ::close(fd_);
}

bool HealthLog::open(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    fd_ = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    return fd_ >= 0;
}

QString HealthLog::write(const QDateTime& when, const QString& text, bool* kept)
{
    const QString line = IsoWithOffset(when) + QLatin1Char(' ') + text;
    const QByteArray bytes = line.toUtf8() + '\n';
    bool done = false;
    if (fd_ >= 0) {
        // One write per line: with O_APPEND a line is never torn by another writer or a kill.
        const ssize_t n = ::write(fd_, bytes.constData(), size_t(bytes.size()));
        done = n == ssize_t(bytes.size());
    }
    if (kept) *kept = done;
    return line;
}

// ---- the folder ---------------------------------------------------------------------------

std::optional<QString> FolderRefusal(const QString& dir)
{
    struct stat st {};
    if (::stat(QFile::encodeName(dir).constData(), &st) != 0) return std::nullopt;  // made when missing
    if (!S_ISDIR(st.st_mode)) return dir + QStringLiteral(" is not a folder");
    const QString mode = QStringLiteral("%1").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("the folder %1 can be written by others (mode %2); the station works only in a folder of "
                              "its own: give --dir a folder of yours (it is made when missing) or take the others' "
                              "write permission away (chmod go-w)")
            .arg(dir, mode);
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return QStringLiteral("the folder %1 belongs to another user (uid %2); the station works only in a folder of "
                              "its own: give --dir a folder of yours (it is made when missing)")
            .arg(dir)
            .arg(st.st_uid);
    return std::nullopt;
}

// ---- retained messages --------------------------------------------------------------------

std::optional<QString> RemoveRetained(const LinkSetup& setup, const Topics& topics)
{
    MqttLink link(setup);
    if (const auto why = link.start()) return why;
    const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
    while (!link.connected() && SteadyClock::now() < deadline) {
        link.waitUntil(std::min(deadline, SteadyClock::now() + std::chrono::milliseconds(100)));
        link.takeConnectionChanges();
    }
    if (!link.connected()) {
        const std::vector<QString> why = link.takeRefusals();
        link.close({}, {}, std::chrono::milliseconds(0));
        return QStringLiteral("the broker could not be reached") + (why.empty() ? QString() : QStringLiteral(": ") + why.back());
    }
    // An empty retained message takes the retained one away.
    std::set<int> waiting;
    for (const QByteArray& topic : RetainedTopics(topics))
        if (const auto mid = link.publish(topic, QByteArray(), 1, true)) waiting.insert(*mid);
    while (!waiting.empty() && link.connected() && SteadyClock::now() < deadline + std::chrono::seconds(10)) {
        link.waitUntil(SteadyClock::now() + std::chrono::milliseconds(100));
        for (const int mid : link.takeAcks()) waiting.erase(mid);
    }
    link.close({}, {}, std::chrono::milliseconds(0));
    if (!waiting.empty()) return QStringLiteral("the broker did not acknowledge every removal");
    return std::nullopt;
}

// ---- the station --------------------------------------------------------------------------

Station::Station(CommandContext& c, StationSetup setup, Lines out, Lines err)
    : c_(c),
      setup_(std::move(setup)),
      name_(setup_.name.isEmpty() ? DefaultStationName() : setup_.name),
      out_(std::move(out)),
      err_(std::move(err)),
      levels_(setup_.levels)
{
}

Station::~Station() = default;

int64_t Station::queued() { return queue_ ? queue_->count() : 0; }

void Station::health(const QString& text)
{
    bool kept = false;
    const QString line = log_.write(c_.clock.now(), text, &kept);
    if (!kept) err_(QStringLiteral("pelzo station: ") + text);
    if (link_ && brokerUp_) link_->publish(topics_->log, line.toUtf8(), 0, false);
}

void Station::fault(const QString& text)
{
    bool kept = false;
    const QString line = log_.write(c_.clock.now(), text, &kept);
    err_(QStringLiteral("pelzo station: ") + text);
    if (link_ && brokerUp_) {
        link_->publish(topics_->log, line.toUtf8(), 1, false);
    } else if (setup_.link) {
        if (untold_.size() >= UntoldLimit) untold_.removeFirst();
        untold_ << line;
    }
}

std::optional<QString> Station::open()
{
    // Everything the station writes is the user's alone; a folder it makes too (0700).
    ::umask(077);
    if (const auto why = FolderRefusal(setup_.dir)) return *why;
    if (setup_.nameGiven)
        if (const auto why = StationNameRefusal(setup_.name)) return *why;
    QDir dir(setup_.dir);
    if (!dir.exists() && !QDir().mkpath(setup_.dir)) return QStringLiteral("cannot make the folder ") + setup_.dir;
    c_.st.AppDir = dir.absolutePath();
    const QString logPath = dir.filePath(QStringLiteral("health.log"));
    const bool stoppedCleanly = LastLineOf(logPath).endsWith(QLatin1String(" stop"));
    if (!log_.open(logPath)) return QStringLiteral("cannot write the health log in ") + setup_.dir;
    health(QStringLiteral("start (process %1)").arg(::getpid()));
    if (!stoppedCleanly) {
        const auto last = LastSampleIn(setup_.dir);
        health(last ? QStringLiteral("the last run ended without a stop; its last sample was taken at ") + IsoWithOffset(*last)
                    : QStringLiteral("the last run ended without a stop"));
    }
    if (setup_.link) {
        topics_.emplace(setup_.link->url.prefix, setup_.nameGiven ? std::optional<QString>(setup_.name) : std::nullopt);
        if (const auto why = openQueue()) return *why;
        setup_.link->willTopic = topics_->status;
        setup_.link->willPayload = "offline";
        setup_.link->clientId = topics_->clientId;
        setup_.link->subscriptions = {HomeAssistantStatus};
        const BrokerUrl& u = setup_.link->url;
        health(QStringLiteral("broker %1://%2:%3/%4, %5 queued")
                   .arg(u.tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), u.host)
                   .arg(u.port)
                   .arg(u.prefix)
                   .arg(queue_->count()));
        link_ = std::make_unique<MqttLink>(*setup_.link);
        if (const auto why = link_->start()) return *why;
    }
    recover();
    return std::nullopt;
}

std::optional<QString> Station::openQueue()
{
    const QString path = QDir(setup_.dir).filePath(QLatin1String(QueueName));
    QueueOpenError first;
    queue_ = MessageQueue::open(path, first);
    if (queue_) return std::nullopt;
    if (!first.damaged) return QStringLiteral("cannot open the queue: ") + first.text;
    // A damaged queue would stop the station at every start: it is kept aside for whoever wants
    // to look into it, and the station goes on with a new one.
    QString error;
    const auto moved = MoveQueueAside(path, QStringLiteral("damaged"), FileStamp(c_.clock.now()), error);
    if (!moved) return QStringLiteral("cannot open the queue: %1; cannot move it aside: %2").arg(first.text, error);
    QueueOpenError again;
    queue_ = MessageQueue::open(path, again);
    if (!queue_) return QStringLiteral("cannot open the queue: ") + again.text;
    fault(QStringLiteral("queue damaged (%1): moved aside to %2, a new queue made; damaged queues kept: %3")
              .arg(first.text, *moved)
              .arg(DamagedQueuesBeside(path)));
    return std::nullopt;
}

void Station::watchQueue(bool now)
{
    if (!setup_.link) return;
    const QDateTime t = c_.clock.now();
    if (!now && queueChecked_ && std::abs(queueChecked_->secsTo(t)) < QueueCheckSeconds) return;
    queueChecked_ = t;
    const QString path = QDir(setup_.dir).filePath(QLatin1String(QueueName));
    if (!queue_) {
        // Lost in an earlier attempt to make it anew: tried again.
        QueueOpenError e;
        queue_ = MessageQueue::open(path, e);
        if (queue_) {
            fault(QStringLiteral("queue made anew"));
            queueTroubleTold_ = false;
            inFlight_.clear();
            handedUpTo_ = 0;
        }
        return;
    }
    if (queue_->stillAtPath()) return;
    const bool replaced = QFileInfo::exists(path);
    const QString what = QStringLiteral("%1 was %2 while in use").arg(QLatin1String(QueueName),
                                                                     replaced ? QStringLiteral("replaced") : QStringLiteral("deleted"));
    QString error, aside;
    auto fresh = RemakeQueue(queue_, FileStamp(t), error, aside);
    if (fresh) {
        queue_ = std::move(fresh);
        queueTroubleTold_ = false;
        const int64_t n = queue_->count();
        fault(what + QStringLiteral(": made anew, carrying over the %1 still queued").arg(n == 1 ? QStringLiteral("1 message") : QStringLiteral("%1 messages").arg(n)) +
              (aside.isEmpty() ? QString() : QStringLiteral("; what was in its place moved aside to ") + aside));
        return;
    }
    if (!queue_) {
        // The open queue is closed and no new one could be opened: what is handed over is not
        // known to the new one.
        inFlight_.clear();
        handedUpTo_ = 0;
    }
    if (queueTroubleTold_) return;
    queueTroubleTold_ = true;
    fault(what + QStringLiteral("; cannot make it anew: ") + error +
          (queue_ ? QStringLiteral("; the queue goes on in the deleted file, tried again each minute")
                  : QStringLiteral("; intervals and events are not kept until it can be made, tried again each minute")));
}

void Station::recover()
{
    // The interval under way when the last run was killed or stopped: its samples are in the
    // record files written since the end of the last interval queued (a run killed and the run
    // after it may each hold a part), and they are taken up again from there, oldest file first.
    if (!queue_ || !setup_.levels.intervalMinutes) return;
    const auto untilUtc = queue_->value(HandedKey);
    if (!untilUtc) return;
    const assess::Stamp until{*untilUtc, 0};
    const QFileInfoList files = QDir(setup_.dir).entryInfoList({QStringLiteral("*") + RecordExt}, QDir::Files,
                                                                QDir::Time | QDir::Reversed);
    std::vector<Finished> done;
    const assess::Stamp now = StampOfMoment(c_.clock.now());
    for (const QFileInfo& file : files) {
        // A file last written a day before that holds nothing of it (a day leaves room for a
        // clock that was set since).
        if (file.lastModified().toSecsSinceEpoch() < until.utc - 86400) continue;
        const QString path = file.absoluteFilePath();
        const auto date = RecordNameDate(path);
        const auto words = ReadRecordFile(path);
        if (!date || !words) continue;
        assess::SampleClock clock = ClockOfOwnFile(file, words->size());
        for (const uint32_t w : *words) {
            const Sample s = SampleOfStored(w, *date);
            const assess::Stamp t = clock(s);
            if (t >= until && t <= now) levels_.addToInterval(s, t, done);
        }
    }
    handle(done);
}

int Station::rotate()
{
    MainState& st = c_.st;
    if (st.RecFile && fileDate_ == st.LocalNow.date()) return 0;
    // A new file for a new day; the name is made from the clock texts of this tick, the same
    // moment the sample carries.
    CloseRecFile(st);
    st.SampleCount = 0;
    fileDate_.reset();
    NewRecord made = CreateRecordExclusive(st.AppDir, MakeRecordName(st));
    if (!made.file) {
        const int error = made.error ? made.error : EEXIST;
        if (!IsNoRoom(error))
            c_.dialogs.message(PlainMessage(MsgRecCreateFailed() + st.AppDir + QLatin1Char('/') + MakeRecordName(st) +
                                            RecordExt + QStringLiteral("\n") +
                                            (error == EEXIST ? UiText::tr("没有可用的文件名") : ErrorText(error))));
        return error;
    }
    st.RecFile = std::move(made.file);
    st.RecFileName = made.path;
    fileDate_ = st.LocalNow.date();
    newFile_ = true;
    return 0;
}

void Station::lackRoom(int error, const QDateTime& when)
{
    MainState& st = c_.st;
    // A file made for this sample and left empty goes: a file a second would pile up otherwise.
    if (st.RecFile && st.SampleCount == 0) {
        CloseRecFile(st);
        ::unlink(QFile::encodeName(st.RecFileName).constData());
    }
    CloseRecFile(st);
    fileDate_.reset();
    if (!noRoom_) {
        noRoom_ = NoRoom{};
        noRoom_->firstLost = when;
        fault(QStringLiteral("no room in %1: %2; samples are lost until there is, tried again every %3")
                  .arg(setup_.dir, ErrorText(error), Seconds(RoomRetrySeconds)));
    }
    noRoom_->lost += 1;
    noRoom_->lastLost = when;
    noRoom_->retryAt = c_.clock.now().addSecs(RoomRetrySeconds);
}

void Station::record(const QDateTime& when)
{
    MainState& st = c_.st;
    if (noRoom_) {
        const QDateTime now = c_.clock.now();
        // The clock set back a long way does not put the next try off.
        if (now < noRoom_->retryAt && noRoom_->retryAt.secsTo(now) > -RoomRetrySeconds - 1) {
            noRoom_->lost += 1;
            noRoom_->lastLost = when;
            return;
        }
    }
    if (const int error = rotate()) {
        if (IsNoRoom(error)) lackRoom(error, when);
        return;
    }
    if (!AppendSample(st)) {
        const int error = errno;
        if (IsNoRoom(error)) {
            lackRoom(error, when);
            return;
        }
        health(QStringLiteral("record file write failed: ") + QFileInfo(st.RecFileName).fileName());
        CloseRecFile(st);
        return;
    }
    if (newFile_) {
        health(QStringLiteral("recording to ") + QFileInfo(st.RecFileName).fileName());
        newFile_ = false;
    }
    if (noRoom_) {
        fault(QStringLiteral("room again in %1: %2 lost from %3 to %4")
                  .arg(setup_.dir, Samples(noRoom_->lost), IsoWithOffset(noRoom_->firstLost), IsoWithOffset(noRoom_->lastLost)));
        noRoom_.reset();
    }
}

void Station::sampleTaken(const Sample& s, const QDateTime& when)
{
    record(when);
    lastSample_ = when;
    measured_.insert(s.weighting);
    if (setup_.format) out_(SampleLine(*setup_.format, s, when, name_));
    if (link_) {
        lastLevel_ = SampleLine(Format::Jsonl, s, when, name_).toUtf8();
        // Its entity first, so that Home Assistant takes the level.
        if (brokerUp_) {
            announce();
            link_->publish(topics_->level, lastLevel_, 0, false);
        }
    }
    std::vector<Finished> done;
    levels_.add(s, StampOfMoment(when), done);
    handle(done);
}

void Station::handle(const std::vector<Finished>& done)
{
    for (const Finished& f : done) {
        if (const auto* i = std::get_if<IntervalRecord>(&f)) {
            if (setup_.format) out_(IntervalLine(*setup_.format, *i, name_));
            if (!setup_.link) continue;
            // Home Assistant's entities read the newest one alone, at the moment it is finished;
            // the queue takes every one to the interval topic, also those of an outage.
            latestInterval_ = IntervalLine(Format::Jsonl, *i, name_).toUtf8();
            if (link_ && brokerUp_) link_->publish(topics_->intervalLatest, latestInterval_, 1, true);
            watchQueue(true);  // never into a deleted file
            int64_t dropped = 0;
            if (!queue_ || !queue_->push(QueuedKind::Interval, topics_->interval, IntervalLine(Format::Jsonl, *i, name_).toUtf8(), dropped)) {
                health(QStringLiteral("queue write failed: interval ") + i->id() + QStringLiteral(" not kept"));
                if (!queue_) continue;
            }
            const assess::Stamp end = i->row.start + int64_t(i->minutes) * 60;
            queue_->setValue(HandedKey, std::min(end, lastSample_ ? StampOfMoment(*lastSample_) + 1 : end).utc);
            if (dropped) health(QStringLiteral("queue full: dropped the %1 oldest messages").arg(dropped));
        } else {
            const auto& e = std::get<EventRecord>(f);
            if (setup_.format) out_(EventLine(*setup_.format, e, name_));
            if (!setup_.link) continue;
            // Only an event just finished fires Home Assistant's event entity.
            if (link_ && brokerUp_) link_->publish(topics_->eventLatest, EventLine(Format::Jsonl, e, name_).toUtf8(), 1, false);
            watchQueue(true);
            int64_t dropped = 0;
            if (!queue_ || !queue_->push(QueuedKind::Event, topics_->event, EventLine(Format::Jsonl, e, name_).toUtf8(), dropped))
                health(QStringLiteral("queue write failed: event ") + e.id() + QStringLiteral(" not kept"));
            if (dropped) health(QStringLiteral("queue full: dropped the %1 oldest messages").arg(dropped));
        }
    }
}

void Station::pump()
{
    if (!link_) return;
    for (const QString& why : link_->takeRefusals()) health(QStringLiteral("broker ") + why);
    for (const bool up : link_->takeConnectionChanges()) {
        brokerUp_ = up;
        health(up ? QStringLiteral("broker connected") : QStringLiteral("broker connection lost"));
        if (up) {
            link_->publish(topics_->status, "online", 1, true);
            for (const QString& line : untold_) link_->publish(topics_->log, line.toUtf8(), 1, false);
            untold_.clear();
            announced_.clear();
            eventAnnounced_ = false;
            if (!latestInterval_.isEmpty()) link_->publish(topics_->intervalLatest, latestInterval_, 1, true);
            // Whatever was not acknowledged before the loss goes again, in order, from the
            // oldest; a receiver drops what it has by the message's id.
            inFlight_.clear();
            handedUpTo_ = 0;
        }
    }
    homeAssistantMessages();
    if (brokerUp_) announce();
    std::vector<int64_t> acked;
    for (const int mid : link_->takeAcks()) {
        const auto it = inFlight_.find(mid);
        if (it == inFlight_.end()) continue;
        acked.push_back(it->second);
        inFlight_.erase(it);
    }
    if (!queue_) return;
    if (!acked.empty()) queue_->remove(acked);
    // Handed over in order: the client sends them in that order and, after a loss, again.
    if (!brokerUp_) return;
    while (int(inFlight_.size()) < Window) {
        const std::vector<Queued> next = queue_->after(handedUpTo_, Window - int(inFlight_.size()));
        if (next.empty()) break;
        for (const Queued& q : next) {
            const auto mid = link_->publish(q.topic, q.payload, 1, false);
            if (!mid) return;
            inFlight_[*mid] = q.id;
            handedUpTo_ = q.id;
        }
    }
}

void Station::announce()
{
    if (!legacyCleared_) {
        // Earlier versions named a station by a node that two prefixes could share, and with a
        // unit Home Assistant refuses for C: their entities are taken away.
        for (const QByteArray& topic : LegacyDiscoveryTopics(*topics_)) link_->publish(topic, QByteArray(), 1, true);
        legacyCleared_ = true;
    }
    for (const Weighting w : measured_) {
        if (announced_.count(w)) continue;
        for (const Retained& r : WeightingDiscovery(*topics_, w, setup_.levels.intervalMinutes.value_or(0)))
            link_->publish(r.topic, r.payload, 1, true);
        announced_.insert(w);
    }
    if (setup_.levels.events && !measured_.empty() && !eventAnnounced_) {
        const Retained r = EventDiscovery(*topics_);
        link_->publish(r.topic, r.payload, 1, true);
        eventAnnounced_ = true;
    }
}

void Station::homeAssistantMessages()
{
    for (const MqttMessage& m : link_->takeMessages()) {
        if (m.topic != HomeAssistantStatus || m.payload != "online" || !brokerUp_) continue;
        // Home Assistant started again: it has the retained discovery and states, but is sent
        // them again, as it asks, with the newest level.
        health(QStringLiteral("Home Assistant online: discovery sent again"));
        announced_.clear();
        eventAnnounced_ = false;
        announce();
        link_->publish(topics_->status, "online", 1, true);
        if (!latestInterval_.isEmpty()) link_->publish(topics_->intervalLatest, latestInterval_, 1, true);
        // The newest level only while it is still the meter's (the next comes within a second).
        if (!lastLevel_.isEmpty() && lastSample_ && std::abs(lastSample_->secsTo(c_.clock.now())) <= 2)
            link_->publish(topics_->level, lastLevel_, 0, false);
    }
}

void Station::tick()
{
    MainState& st = c_.st;
    const TickResult r = Tick(c_);
    const QDateTime now = st.LocalNow;
    const auto steady = SteadyClock::now();
    if (lastTick_) {
        const qint64 elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(steady - lastTick_->second).count();
        const qint64 moved = lastTick_->first.msecsTo(now);
        if (std::abs(moved - elapsed) > JumpMs)
            health(QStringLiteral("clock jumped by %1 s").arg(QString::number(double(moved - elapsed) / 1000.0, 'f', 1)));
    }
    lastTick_.emplace(now, steady);
    if (linked_ != r.linked) {
        if (!r.linked) {
            health(linked_ ? QStringLiteral("meter unplugged") : QStringLiteral("meter not connected"));
        } else if (linked_) {
            const qint64 gap = lastSample_ ? lastSample_->secsTo(now) - 1 : 0;
            health(lastSample_ ? QStringLiteral("meter plugged; gap of %1 from %2 to %3")
                                     .arg(Seconds(gap), IsoWithOffset(lastSample_->addSecs(1)), IsoWithOffset(now))
                               : QStringLiteral("meter plugged"));
        } else {
            health(QStringLiteral("meter connected"));
        }
        linked_ = r.linked;
    }
    if (r.linked && LivePoll(c_)) sampleTaken(st.Live, now);
    watchQueue(false);
    std::vector<Finished> done;
    levels_.reach(StampOfMoment(now), done);
    handle(done);
}

int Station::run(const volatile std::sig_atomic_t& stop)
{
    auto next = SteadyClock::now() + std::chrono::seconds(1);
    while (!stop) {
        pump();
        const auto now = SteadyClock::now();
        if (now >= next) {
            tick();
            next += std::chrono::seconds(1);
            if (SteadyClock::now() > next) next = SteadyClock::now() + std::chrono::seconds(1);
            continue;
        }
        // Woken by the broker's acknowledgements to hand over more, and in short steps to see a
        // signal.
        const auto until = std::min(next, now + std::chrono::milliseconds(100));
        if (link_)
            link_->waitUntil(until);
        else
            std::this_thread::sleep_until(until);
    }
    std::vector<Finished> done;
    if (queue_ && setup_.levels.intervalMinutes) {
        // The interval under way is not handed over cut short: the next start takes it up again
        // from the record file and hands it over once, whole.
        if (const auto open = levels_.openInterval()) queue_->setValue(HandedKey, open->utc);
        levels_.finishEvents(done);
    } else {
        levels_.finish(done);
    }
    handle(done);
    CloseRecFile(c_.st);
    // What was queued last goes out while the broker is there, for a moment.
    if (link_) {
        const auto deadline = SteadyClock::now() + std::chrono::seconds(3);
        while (brokerUp_ && queued() > 0 && SteadyClock::now() < deadline) {
            pump();
            link_->waitUntil(std::min(deadline, SteadyClock::now() + std::chrono::milliseconds(100)));
        }
        pump();
    }
    health(QStringLiteral("stop"));
    if (link_) link_->close(topics_->status, "offline", std::chrono::seconds(2));
    return 0;
}

}  // namespace pelzo::station
