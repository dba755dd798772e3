// Record files with known content, named after their start as the recording names them.
#pragma once

#include "files/record.h"
#include "meter/words.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include <cmath>
#include <vector>

namespace pelzo::test {

// A stretch of a recording: `seconds` samples at `level`, weighting C when `c`.
struct Stretch {
    double level;
    int seconds;
    bool c = false;
};

// A stretch of a recording with a clock of its own: `seconds` samples at `level`, one a second
// from `from`; one that starts before the stretch ahead of it ends is a clock set back.
struct ClockRun {
    QTime from;
    int seconds;
    double level = 60;
    bool c = false;
};

// A record file named after `start` whose samples run as `runs` say.
inline QString WriteRecordRuns(const QString& dir, QDateTime start, const std::vector<ClockRun>& runs)
{
    const QDate d = start.date();
    const QTime t0 = start.time();
    const QString path = dir + QLatin1Char('/') +
                         MakeRecordName(d.year(), d.month(), d.day(), t0.hour(), t0.minute(), t0.second()) + RecordExt;
    QByteArray bytes;
    for (const ClockRun& r : runs) {
        for (int i = 0; i < r.seconds; ++i) {
            const QTime t = r.from.addSecs(i);
            const uint32_t reading = uint32_t(std::lround(r.level * 10) - 300) | (r.c ? 1u << 13 : 0u);
            const uint32_t w = ComposeSample(reading, t.hour(), t.minute(), t.second());
            for (int b = 0; b < 4; ++b) bytes.append(char((w >> (8 * b)) & 0xff));
        }
    }
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// A record file whose name codes the start; one sample a second from there.
inline QString WriteRecord(const QString& dir, QDateTime start, const std::vector<Stretch>& parts)
{
    std::vector<ClockRun> runs;
    QTime at = start.time();
    for (const Stretch& p : parts) {
        runs.push_back(ClockRun{at, p.seconds, p.level, p.c});
        at = at.addSecs(p.seconds);
    }
    return WriteRecordRuns(dir, start, runs);
}

}  // namespace pelzo::test
