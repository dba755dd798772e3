// The unattended station: records without end into one record file per local day, keeps a
// health log, writes the machine-readable stream, and publishes levels, intervals and events to
// an MQTT broker through a queue on disk that loses nothing while the broker is away.
#pragma once

#include "core/context.h"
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
    // The line written, without its line end.
    QString write(const QDateTime& when, const QString& text);

private:
    int fd_ = -1;
};

struct StationSetup {
    QString dir;
    LevelSetup levels;
    std::optional<Format> format;  // the stream on standard output, when asked for
    std::optional<LinkSetup> link;  // the broker, when one is given
};

// The topics under a prefix, and the Home Assistant discovery messages for a station.
struct Topics {
    explicit Topics(const QString& prefix);
    QByteArray level, interval, event, status, log;
    QString prefix, node;
    // (topic, retained payload) for the level sensor and the interval LAeq sensor.
    std::vector<std::pair<QByteArray, QByteArray>> discovery(Weighting w, int intervalMinutes) const;
};

class Station {
public:
    using Lines = std::function<void(const QString&)>;
    Station(CommandContext& c, StationSetup setup, Lines out, Lines err);
    ~Station();

    // Makes the folder (0700), opens the health log and the queue and connects; the reason
    // when the station cannot run.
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
    void health(const QString& text);
    void recover();
    bool rotate();

    CommandContext& c_;
    StationSetup setup_;
    Lines out_, err_;
    HealthLog log_;
    LevelStream levels_;
    std::unique_ptr<MessageQueue> queue_;
    std::unique_ptr<MqttLink> link_;
    std::optional<Topics> topics_;
    std::map<int, int64_t> inFlight_;  // message id -> queue id
    int64_t handedUpTo_ = 0;           // the last queue id handed to the client
    std::optional<Weighting> announced_;  // the unit of the discovery published
    Weighting weighting_ = Weighting::A;  // of the last sample
    bool haveSample_ = false;
    bool brokerUp_ = false;
    std::optional<bool> linked_;
    std::optional<QDateTime> lastSample_;
    std::optional<QDate> fileDate_;
    std::optional<std::pair<QDateTime, std::chrono::steady_clock::time_point>> lastTick_;
};

}  // namespace pelzo::station
