// Days on which summer time starts or ends, recorded by a meter whose clock follows the local
// time: the hourly table, the coverage and the clock-aligned intervals count real seconds.
#include "assess/assessment.h"
#include "assess/feeder.h"
#include "assess/survey.h"

#include <gtest/gtest.h>

#include <set>

namespace pelzo::assess {
namespace {

struct Day {
    const char* zone;
    QDate date;
    int fallsBackAt = -1;  // the local hour the clock falls back to at the end of summer time
    int skips = -1;        // the local hour the clock skips at its start
    int hours;             // of the day
    const char* repeatedFirst = "";  // the hourly rows of the hour that repeats
    const char* repeatedSecond = "";
};

// The samples of the day as the meter's clock writes them: every second of local wall time,
// the hour that repeats twice, the skipped one not at all.
std::vector<Sample> DayOfSamples(const Day& d)
{
    std::vector<Sample> out;
    auto add = [&](int second) {
        Sample s;
        s.level = float(50 + second % 7);
        s.setDate(d.date);
        s.setTime(QTime::fromMSecsSinceStartOfDay(second * 1000));
        out.push_back(s);
    };
    for (int sec = 0; sec < 86400; ++sec) {
        if (d.skips >= 0 && sec / 3600 == d.skips) continue;
        add(sec);
        if (d.fallsBackAt >= 0 && sec == (d.fallsBackAt + 1) * 3600 - 1)
            for (int again = d.fallsBackAt * 3600; again < (d.fallsBackAt + 1) * 3600; ++again) add(again);
    }
    return out;
}

TEST(ZoneDays, EveryHourIsARowAndEverySecondCountsOnce)
{
    const Day days[] = {
        {"Europe/Berlin", QDate(2026, 10, 25), 2, -1, 25, "2026-10-25T02:00:00+02:00", "2026-10-25T02:00:00+01:00"},
        {"Europe/Berlin", QDate(2026, 3, 29), -1, 2, 23},
        {"America/New_York", QDate(2026, 11, 1), 1, -1, 25, "2026-11-01T01:00:00-04:00", "2026-11-01T01:00:00-05:00"},
        {"America/New_York", QDate(2026, 3, 8), -1, 2, 23},
    };
    for (const Day& d : days) {
        SCOPED_TRACE(std::string(d.zone) + " " + d.date.toString(Qt::ISODate).toStdString());
        const auto zone = TimeZone::Named(QString::fromLatin1(d.zone));
        ASSERT_TRUE(zone);
        SurveySetup setup;
        setup.intervalMinutes = 15;
        Accumulator acc;
        Survey survey(setup);
        SampleClock clock(*zone);
        const std::vector<Sample> samples = DayOfSamples(d);
        for (const Sample& s : samples) {
            const Stamp t = clock(s);
            survey.add(s.level, s.weighting, t);
            acc.add(s.level, s.weighting, t);
        }
        EXPECT_EQ(clock.skipped(), 0u);
        EXPECT_EQ(samples.size(), size_t(d.hours) * 3600);

        // One row per hour of the day, each of 3600 s, each its own instant.
        ASSERT_EQ(acc.hourCount(), size_t(d.hours));
        std::set<QString> starts;
        for (size_t i = 0; i < acc.hourCount(); ++i) {
            EXPECT_EQ(acc.hour(i).seconds, 3600u) << i;
            starts.insert(IsoWithOffset(acc.hour(i).start));
            if (i > 0) EXPECT_EQ(acc.hour(i).start - acc.hour(i - 1).start, 3600) << i;
        }
        EXPECT_EQ(starts.size(), size_t(d.hours));
        if (d.fallsBackAt >= 0) {
            EXPECT_EQ(IsoWithOffset(acc.hour(size_t(d.fallsBackAt)).start), QLatin1String(d.repeatedFirst));
            EXPECT_EQ(IsoWithOffset(acc.hour(size_t(d.fallsBackAt) + 1).start), QLatin1String(d.repeatedSecond));
        }

        // The day's real length, all of it measured.
        EXPECT_EQ(survey.spanSeconds(), uint64_t(d.hours) * 3600);
        EXPECT_EQ(survey.measuredSeconds(), uint64_t(d.hours) * 3600);
        EXPECT_TRUE(survey.gaps().empty());
        EXPECT_FALSE(survey.overlap());
        const auto summary = acc.summary();
        ASSERT_TRUE(summary.start && summary.end);
        EXPECT_EQ(*summary.end - *summary.start, int64_t(d.hours) * 3600);

        // Four whole quarters an hour, none holding more than 900 s, each once.
        ASSERT_EQ(survey.intervalCount(), size_t(d.hours) * 4);
        std::set<QString> ids;
        for (size_t i = 0; i < survey.intervalCount(); ++i) {
            EXPECT_EQ(survey.interval(i).seconds, 900u) << i;
            EXPECT_TRUE(survey.interval(i).complete) << i;
            ids.insert(IsoWithOffset(survey.interval(i).start));
        }
        EXPECT_EQ(ids.size(), survey.intervalCount());
    }
}

}  // namespace
}  // namespace pelzo::assess
