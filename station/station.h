// The unattended station: records without end into one record file per local day, keeps a
// health log, writes the machine-readable stream, and publishes levels, intervals and events to
// an MQTT broker through a queue on disk that loses nothing while the broker is away.
#pragma once

#include "core/context.h"
#include "station/discovery.h"
#include "station/levels.h"
#include "station/mqtt.h"
#include "station/queue.h"
#include "station/streams.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace pelzo::station {

// The health log: one line per happening, "<local time with offset> <text>", each on disk as
// it is written.
class HealthLog {
public:
    HealthLog() = default;
    ~HealthLog();
    HealthLog(const HealthLog&) = delete;
    HealthLog& operator=(const HealthLog&) = delete;
    bool open(const QString& path);
    // The line written, without its line end; `kept` tells whether it reached the file.
    QString write(const QDateTime& when, const QString& text, bool* kept = nullptr);

private:
    int fd_ = -1;
};

// Why the station may not work in the folder `dir`, or nothing (also when it does not exist yet).
// Like ssh with its own files, it refuses a folder that others can write into (group or other
// write permission, a sticky one such as /tmp included) or that belongs to another user than
// the one running it or root: they could replace the queue or put links in place of its files.
std::optional<QString> FolderRefusal(const QString& dir);

struct StationSetup {
    QString dir;
    // The station's name (the host name unless given); one given with --name also tells the
    // station apart on the broker and in Home Assistant.
    QString name;
    bool nameGiven = false;
    LevelSetup levels;
    std::optional<Format> format;  // the stream on standard output, when asked for
    std::optional<LinkSetup> link;  // the broker, when one is given
};

// Clears what this station left retained on the broker (its discovery, status and newest
// interval), so that Home Assistant forgets it; the reason when that could not be done.
std::optional<QString> RemoveRetained(const LinkSetup& link, const Topics& topics);

class Station {
public:
    using Lines = std::function<void(const QString&)>;
    Station(CommandContext& c, StationSetup setup, Lines out, Lines err);
    ~Station();

    // Makes the folder when missing (0700; an existing one keeps its mode), opens the health log
    // and the queue (a damaged queue is moved aside and made anew) and connects; the reason when
    // the station cannot run.
    std::optional<QString> open();
    // Ticks once a second until `stop` is set; the exit status.
    int run(const volatile std::sig_atomic_t& stop);

    // Messages waiting for the broker's acknowledgement.
    int64_t queued();

private:
    void tick();
    void sampleTaken(const Sample& s, const QDateTime& when);
    void handle(const std::vector<Finished>& done);
    void pump();
    void announce();
    void homeAssistantMessages();
    void health(const QString& text);
    // A line about a fault the station works around: the health log, standard error (the log
    // may be on the full disk) and the broker's status log, at once or when it is back.
    void fault(const QString& text);
    void recover();
    std::optional<QString> openQueue();
    // Makes the queue anew when its file was deleted or replaced under it: every minute, and
    // at once when `now` is set.
    void watchQueue(bool now);
    void record(const QDateTime& when);
    int rotate();
    void lackRoom(int error, const QDateTime& when);

    // No room for the record file: samples are lost until a try, every RoomRetrySeconds, finds
    // room again.
    struct NoRoom {
        QDateTime retryAt;
        int64_t lost = 0;
        QDateTime firstLost, lastLost;
    };

    CommandContext& c_;
    StationSetup setup_;
    QString name_;  // the setup's, or the host name
    Lines out_, err_;
    HealthLog log_;
    LevelStream levels_;
    std::unique_ptr<MessageQueue> queue_;
    std::unique_ptr<MqttLink> link_;
    std::optional<Topics> topics_;
    std::map<int, int64_t> inFlight_;  // message id -> queue id
    int64_t handedUpTo_ = 0;           // the last queue id handed to the client
    std::set<Weighting> measured_;   // the weightings of the samples of this run
    std::set<Weighting> announced_;  // those whose discovery the broker has had since the connect
    bool eventAnnounced_ = false;
    bool legacyCleared_ = false;     // the discovery of earlier versions, once a run
    QByteArray lastLevel_;           // the newest level message, for Home Assistant come back
    QByteArray latestInterval_;      // the newest interval, retained on PREFIX/interval/latest
    bool brokerUp_ = false;
    std::optional<bool> linked_;
    std::optional<QDateTime> lastSample_;
    std::optional<QDate> fileDate_;
    bool newFile_ = false;  // made and not yet named in the health log
    std::optional<NoRoom> noRoom_;
    std::optional<QDateTime> queueChecked_;
    bool queueTroubleTold_ = false;
    QStringList untold_;  // fault lines the broker has not had
    std::optional<std::pair<QDateTime, std::chrono::steady_clock::time_point>> lastTick_;
};

}  // namespace pelzo::station
