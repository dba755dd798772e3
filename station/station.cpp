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

assess::Stamp StampOfLocal(const QDateTime& t) { return assess::StampOf(t.date().toJulianDay(), t.time().msecsSinceStartOfDay() / 1000); }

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

// The time of the last sample of the newest record file in `dir`.
std::optional<QDateTime> LastSampleIn(const QString& dir)
{
    const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*") + RecordExt}, QDir::Files, QDir::Time);
    if (files.isEmpty()) return std::nullopt;
    const QString path = files.front().absoluteFilePath();
    const auto date = RecordNameDate(path);
    const auto words = ReadRecordFile(path);
    if (!date || !words || words->empty()) return std::nullopt;
    assess::SampleClock clock;
    assess::Stamp t = 0;
    for (const uint32_t w : *words) t = clock(SampleOfStored(w, *date));
    return LocalOf(t);
}

const char* const HandedKey = "intervals_until";  // the end of the last interval queued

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

QString HealthLog::write(const QDateTime& when, const QString& text)
{
    const QString line = IsoWithOffset(when) + QLatin1Char(' ') + text;
    const QByteArray bytes = line.toUtf8() + '\n';
    if (fd_ >= 0) {
        // One write per line: with O_APPEND a line is never torn by another writer or a kill.
        const ssize_t n = ::write(fd_, bytes.constData(), size_t(bytes.size()));
        (void)n;
    }
    return line;
}

// ---- topics -------------------------------------------------------------------------------

Topics::Topics(const QString& p) : prefix(p)
{
    const QByteArray base = p.toUtf8();
    level = base + "/level";
    interval = base + "/interval";
    event = base + "/event";
    status = base + "/status";
    log = base + "/status/log";
    node = QStringLiteral("pelzo_");
    for (const QChar ch : p) node += ch.isLetterOrNumber() && ch.unicode() < 128 ? ch : QLatin1Char('_');
}

std::vector<std::pair<QByteArray, QByteArray>> Topics::discovery(Weighting w, int intervalMinutes) const
{
    const QString unit = w == Weighting::C ? QStringLiteral("dBC") : QStringLiteral("dBA");
    const QJsonObject device{{QStringLiteral("identifiers"), QJsonArray{node}},
                             {QStringLiteral("name"), QStringLiteral("Pelzo station ") + prefix},
                             {QStringLiteral("manufacturer"), QStringLiteral("Pelzo")},
                             {QStringLiteral("model"), QStringLiteral("Sound level meter")}};
    const auto sensor = [&](const QString& id, const QString& name, const QByteArray& state, const QString& value) {
        QJsonObject o{{QStringLiteral("name"), name},
                      {QStringLiteral("unique_id"), node + QLatin1Char('_') + id},
                      {QStringLiteral("object_id"), node + QLatin1Char('_') + id},
                      {QStringLiteral("state_topic"), QString::fromUtf8(state)},
                      {QStringLiteral("value_template"), QStringLiteral("{{ value_json.%1 }}").arg(value)},
                      {QStringLiteral("unit_of_measurement"), unit},
                      {QStringLiteral("device_class"), QStringLiteral("sound_pressure")},
                      {QStringLiteral("state_class"), QStringLiteral("measurement")},
                      {QStringLiteral("availability_topic"), QString::fromUtf8(status)},
                      {QStringLiteral("payload_available"), QStringLiteral("online")},
                      {QStringLiteral("payload_not_available"), QStringLiteral("offline")},
                      {QStringLiteral("device"), device}};
        const QByteArray topic = "homeassistant/sensor/" + node.toUtf8() + '/' + id.toUtf8() + "/config";
        return std::make_pair(topic, QJsonDocument(o).toJson(QJsonDocument::Compact));
    };
    std::vector<std::pair<QByteArray, QByteArray>> out{sensor(QStringLiteral("level"), QStringLiteral("Sound level"), level, QStringLiteral("level"))};
    if (intervalMinutes > 0)
        out.push_back(sensor(QStringLiteral("interval"), QStringLiteral("Sound level LAeq %1 min").arg(intervalMinutes),
                             interval, QStringLiteral("leq")));
    return out;
}

// ---- the station --------------------------------------------------------------------------

Station::Station(CommandContext& c, StationSetup setup, Lines out, Lines err)
    : c_(c), setup_(std::move(setup)), out_(std::move(out)), err_(std::move(err)), levels_(setup_.levels)
{
}

Station::~Station() = default;

int64_t Station::queued() { return queue_ ? queue_->count() : 0; }

void Station::health(const QString& text)
{
    const QString line = log_.write(c_.clock.now(), text);
    if (link_ && brokerUp_) link_->publish(topics_->log, line.toUtf8(), 0, false);
}

std::optional<QString> Station::open()
{
    // Everything the station writes is the user's alone.
    ::umask(077);
    QDir dir(setup_.dir);
    if (!dir.exists() && !QDir().mkpath(setup_.dir)) return QStringLiteral("cannot make the folder ") + setup_.dir;
    ::chmod(QFile::encodeName(setup_.dir).constData(), 0700);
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
        QString error;
        queue_ = MessageQueue::open(dir.filePath(QStringLiteral("queue.sqlite")), error);
        if (!queue_) return QStringLiteral("cannot open the queue: ") + error;
        topics_.emplace(setup_.link->url.prefix);
        setup_.link->willTopic = topics_->status;
        setup_.link->willPayload = "offline";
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

void Station::recover()
{
    // The interval under way when the last run was killed: its samples are in the newest record
    // file, and they are taken up again from the end of the last interval queued.
    if (!queue_ || !setup_.levels.intervalMinutes) return;
    const auto until = queue_->value(HandedKey);
    if (!until) return;
    const QFileInfoList files =
        QDir(setup_.dir).entryInfoList({QStringLiteral("*") + RecordExt}, QDir::Files, QDir::Time);
    if (files.isEmpty()) return;
    const QString path = files.front().absoluteFilePath();
    const auto date = RecordNameDate(path);
    const auto words = ReadRecordFile(path);
    if (!date || !words) return;
    assess::SampleClock clock;
    std::vector<Finished> done;
    const assess::Stamp now = StampOfLocal(c_.clock.now());
    for (const uint32_t w : *words) {
        const Sample s = SampleOfStored(w, *date);
        const assess::Stamp t = clock(s);
        if (t >= *until && t <= now) levels_.add(s, t, done);
    }
    handle(done);
}

bool Station::rotate()
{
    MainState& st = c_.st;
    if (st.RecFile && fileDate_ == st.LocalNow.date()) return true;
    // A new file for a new day; the name is made from the clock texts of this tick, the same
    // moment the sample carries.
    if (!CreateRecFile(st, c_.dialogs)) {
        fileDate_.reset();
        return false;
    }
    fileDate_ = st.LocalNow.date();
    health(QStringLiteral("recording to ") + QFileInfo(st.RecFileName).fileName());
    return true;
}

void Station::sampleTaken(const Sample& s, const QDateTime& when)
{
    MainState& st = c_.st;
    if (rotate() && !AppendSample(st)) {
        health(QStringLiteral("record file write failed: ") + QFileInfo(st.RecFileName).fileName());
        CloseRecFile(st);
    }
    lastSample_ = when;
    weighting_ = s.weighting;
    haveSample_ = true;
    if (setup_.format) out_(SampleLine(*setup_.format, s, when));
    if (link_ && brokerUp_) link_->publish(topics_->level, SampleLine(Format::Jsonl, s, when).toUtf8(), 0, false);
    std::vector<Finished> done;
    levels_.add(s, StampOfLocal(when), done);
    handle(done);
}

void Station::handle(const std::vector<Finished>& done)
{
    for (const Finished& f : done) {
        if (const auto* i = std::get_if<IntervalRecord>(&f)) {
            if (setup_.format) out_(IntervalLine(*setup_.format, *i));
            if (!queue_) continue;
            int64_t dropped = 0;
            if (!queue_->push(QueuedKind::Interval, topics_->interval, IntervalLine(Format::Jsonl, *i).toUtf8(), dropped))
                health(QStringLiteral("queue write failed: interval ") + i->id() + QStringLiteral(" not kept"));
            const assess::Stamp end = i->row.start + int64_t(i->minutes) * 60;
            queue_->setValue(HandedKey, std::min(end, lastSample_ ? StampOfLocal(*lastSample_) + 1 : end));
            if (dropped) health(QStringLiteral("queue full: dropped the %1 oldest messages").arg(dropped));
        } else {
            const auto& e = std::get<EventRecord>(f);
            if (setup_.format) out_(EventLine(*setup_.format, e));
            if (!queue_) continue;
            int64_t dropped = 0;
            if (!queue_->push(QueuedKind::Event, topics_->event, EventLine(Format::Jsonl, e).toUtf8(), dropped))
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
            announced_.reset();
            // Whatever was not acknowledged before the loss goes again, in order, from the
            // oldest; a receiver drops what it has by the message's id.
            inFlight_.clear();
            handedUpTo_ = 0;
        }
    }
    if (brokerUp_ && haveSample_ && announced_ != weighting_) {
        for (const auto& [topic, payload] : topics_->discovery(weighting_, setup_.levels.intervalMinutes.value_or(0)))
            link_->publish(topic, payload, 1, true);
        announced_ = weighting_;
    }
    std::vector<int64_t> acked;
    for (const int mid : link_->takeAcks()) {
        const auto it = inFlight_.find(mid);
        if (it == inFlight_.end()) continue;
        acked.push_back(it->second);
        inFlight_.erase(it);
    }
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
    std::vector<Finished> done;
    levels_.reach(StampOfLocal(now), done);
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
    levels_.finish(done);
    handle(done);
    CloseRecFile(c_.st);
    // What was queued last goes out while the broker is there, for a moment.
    if (link_) {
        const auto deadline = SteadyClock::now() + std::chrono::seconds(3);
        while (brokerUp_ && queue_->count() > 0 && SteadyClock::now() < deadline) {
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
