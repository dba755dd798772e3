// What the station tests run a station with: dialogs that say nothing, a clock that can be set
// forward and back at given moments and stops the station, the health log read back.
#pragma once

#include "core/mainstate.h"
#include "core/seams.h"
#include "meter/appusb.h"
#include "station/station.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <csignal>
#include <vector>

namespace pelzo::station::test {

class StderrLessDialogs final : public Dialogs {
public:
    int message(const Message&) override { return Ok; }
    std::optional<QString> openFile(const QString&) override { return std::nullopt; }
    std::optional<SaveChoice> saveFile(const QString&) override { return std::nullopt; }
    std::optional<Rgb> pickColor(Rgb) override { return std::nullopt; }
    void withProgress(ProgressKind, const std::function<void()>& work) override { work(); }
};

// The computer's clock running with the elapsed time, set forward and back at given moments of
// the run; past the last moment it stops the station.
class JumpingClock final : public Clock {
public:
    struct Step {
        int afterMs;
        int offsetMs;  // from the elapsed time on
    };
    JumpingClock(std::vector<Step> steps, int stopAfterMs, volatile std::sig_atomic_t& stop)
        : steps_(std::move(steps)), stopAfterMs_(stopAfterMs), stop_(stop)
    {
        elapsed_.start();
    }
    QDateTime now() override
    {
        const qint64 e = elapsed_.elapsed();
        if (e >= stopAfterMs_) stop_ = 1;
        int offset = 0;
        for (const Step& s : steps_)
            if (e >= s.afterMs) offset = s.offsetMs;
        return start_.addMSecs(e + offset);
    }
    static QDateTime start() { return QDateTime(QDate(2026, 6, 1), QTime(12, 0)); }

private:
    QDateTime start_ = start();
    std::vector<Step> steps_;
    int stopAfterMs_;
    volatile std::sig_atomic_t& stop_;
    QElapsedTimer elapsed_;
};

// What a station under test runs on: its state, the USB link (no meter unless the test plugs
// one in), quiet dialogs, real pauses and timers, and the given clock.
struct StationBase {
    explicit StationBase(Clock& clock) : core{st, usb, dialogs, clock, timer, pause} {}
    MainState st;
    StderrLessDialogs dialogs;
    SleepPause pause;
    PlainTimer timer;
    Appusb usb{pause};
    CommandContext core;
};

// The texts of the health log's lines, without their times.
inline QStringList HealthLines(const QString& dir)
{
    QFile log(dir + QStringLiteral("/health.log"));
    QStringList all;
    if (!log.open(QIODevice::ReadOnly)) return all;
    for (const QByteArray& line : log.readAll().split('\n'))
        if (!line.isEmpty()) all << QString::fromUtf8(line).section(QLatin1Char(' '), 1);
    return all;
}

inline QStringList Matching(const QStringList& lines, const QString& start)
{
    QStringList out;
    for (const QString& l : lines)
        if (l.startsWith(start)) out << l;
    return out;
}

}  // namespace pelzo::station::test
