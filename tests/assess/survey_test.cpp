// A survey over recordings: clock-aligned intervals, gaps and coverage, periods that start at
// other hours, and the limits per period. The answers are worked out by hand.
#include "assess/report.h"
#include "assess/survey.h"
#include "assess/viewsurvey.h"
#include "core/views.h"
#include "tests/support/strictjson.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using namespace pelzo;
using namespace pelzo::assess;

namespace {

// Every stamp in this file is on 4 March 2026 or counted from its start.
const int64_t Day = QDate(2026, 3, 4).toJulianDay();

// Seconds since midnight, e.g. Hms(10, 7, 30) = 36450.
constexpr int Hms(int h, int m, int s) { return h * 3600 + m * 60 + s; }
// A stamp for a given second of `Day`.
Stamp At(int secondOfDay) { return StampOf(Day, secondOfDay); }

// `count` samples of `level`, one a second from `from`.
void Feed(Survey& s, int from, int count, double level = 60, Weighting w = Weighting::A)
{
    // Samples are fed in time order, all with weighting `w`.
    for (int i = 0; i < count; ++i) s.add(level, w, At(from + i));
}

}  // namespace

// ---- intervals ------------------------------------------------------------------------------

TEST(SurveyIntervals, LinedUpWithTheClockForEveryLength)
{
    // 10:07:30 up to the end of 11:02:29, no second missing.
    const struct {
        // For each interval length: the number of rows, the start and seconds of the first, second
        // and last rows, and whether the second row is complete.
        int minutes;
        size_t rows;
        int firstStart;
        uint64_t firstSeconds;
        int secondStart;
        uint64_t secondSeconds;
        bool secondComplete;
        int lastStart;
        uint64_t lastSeconds;
    } cases[] = {
        {1, 56, Hms(10, 7, 0), 30, Hms(10, 8, 0), 60, true, Hms(11, 2, 0), 30},
        {5, 12, Hms(10, 5, 0), 150, Hms(10, 10, 0), 300, true, Hms(11, 0, 0), 150},
        {10, 7, Hms(10, 0, 0), 150, Hms(10, 10, 0), 600, true, Hms(11, 0, 0), 150},
        {15, 5, Hms(10, 0, 0), 450, Hms(10, 15, 0), 900, true, Hms(11, 0, 0), 150},
        {30, 3, Hms(10, 0, 0), 1350, Hms(10, 30, 0), 1800, true, Hms(11, 0, 0), 150},
        {60, 2, Hms(10, 0, 0), 3150, Hms(11, 0, 0), 150, false, Hms(11, 0, 0), 150},
    };
    // Example for 5 minutes: 10:07:30 falls in the 10:05 row, which gets 150 s up to 10:10. The
    // rows 10:05 to 11:00 make 12, and the 11:00 row gets the 150 s up to 11:02:30. For 60 minutes
    // the second row is also the last.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        // Interval length in minutes, default period starts and no limits.
        Survey s(SurveySetup{c.minutes, {}, {}});
        Feed(s, Hms(10, 7, 30), Hms(0, 55, 0));
        ASSERT_EQ(s.intervalCount(), c.rows);
        const IntervalRow first = s.interval(0), second = s.interval(1), last = s.interval(c.rows - 1);
        EXPECT_EQ(first.start, At(c.firstStart));
        EXPECT_EQ(first.seconds, c.firstSeconds);
        EXPECT_FALSE(first.complete);
        EXPECT_EQ(second.start, At(c.secondStart));
        EXPECT_EQ(second.seconds, c.secondSeconds);
        EXPECT_EQ(second.complete, c.secondComplete);
        EXPECT_EQ(last.start, At(c.lastStart));
        EXPECT_EQ(last.seconds, c.lastSeconds);
        EXPECT_FALSE(last.complete);
        // The row seconds must add up to 3300, so no second is lost or counted twice at a row
        // border.
        uint64_t seconds = 0;
        for (size_t i = 0; i < s.intervalCount(); ++i) seconds += s.interval(i).seconds;
        EXPECT_EQ(seconds, uint64_t(Hms(0, 55, 0)));
    }
}

TEST(SurveyIntervals, CompleteFromNinetyPercentOfTheInterval)
{
    const struct { int minutes, samples; bool complete; } cases[] = {
        {1, 54, true}, {1, 53, false}, {15, 810, true}, {15, 809, false}, {60, 3240, true}, {60, 3239, false},
    };
    for (const auto& c : cases) {
        Survey s(SurveySetup{c.minutes, {}, {}});
        // 03:00:00 lies on a border for each of these lengths, so all samples fall in one row. 90%
        // is 54 of 60, 810 of 900 and 3240 of 3600 s; one sample fewer is incomplete.
        Feed(s, Hms(3, 0, 0), c.samples);
        ASSERT_EQ(s.intervalCount(), 1u);
        EXPECT_EQ(s.interval(0).complete, c.complete) << c.minutes << " min, " << c.samples << " s";
    }
}

TEST(SurveyIntervals, LevelsOfARowAndItsCWeightedSamples)
{
    // Eight seconds at 60 dB, two at 70 dB (C-weighted): Leq = 10 lg((8·10^6 + 2·10^7) / 10).
    Survey s(SurveySetup{1, {}, {}});
    Feed(s, Hms(8, 0, 0), 4, 60);
    Feed(s, Hms(8, 0, 4), 2, 70, Weighting::C);
    Feed(s, Hms(8, 0, 6), 4, 60);
    Feed(s, Hms(8, 1, 0), 1, 40);  // the next minute
    ASSERT_EQ(s.intervalCount(), 2u);
    const IntervalRow r = s.interval(0);
    EXPECT_EQ(r.seconds, 10u);
    // (8·10^6 + 2·10^7) / 10 = 2.8·10^6, and 10 lg of that is 64.4716. The C-weighted seconds
    // enter the Leq like the A-weighted ones; they differ only in countC.
    EXPECT_NEAR(r.leq, 64.4716, 1e-4);
    EXPECT_EQ(r.lmax, 70);
    EXPECT_EQ(r.lmin, 60);
    EXPECT_DOUBLE_EQ(r.l10, 70);  // 9th of 10 from the lowest
    EXPECT_DOUBLE_EQ(r.l90, 60);
    EXPECT_EQ(r.countC, 2u);
    EXPECT_EQ(s.interval(1).countC, 0u);
    EXPECT_EQ(s.interval(1).lmax, 40);
}

TEST(SurveyIntervals, AClockSetBackStartsAnotherRow)
{
    Survey s(SurveySetup{15, {}, {}});
    // 02:50:00–02:50:19 fills the 02:45 row.
    Feed(s, Hms(2, 50, 0), 20);
    Feed(s, Hms(1, 59, 50), 20);  // back by an hour into the previous quarters
    // After the clock goes back, 01:59:50–01:59:59 opens a new 01:45 row and 02:00:00–02:00:09
    // another, the 02:00 row with 10 s. Rows stay in the order they were opened, not sorted by
    // time.
    ASSERT_EQ(s.intervalCount(), 3u);
    EXPECT_EQ(s.interval(0).start, At(Hms(2, 45, 0)));
    EXPECT_EQ(s.interval(1).start, At(Hms(1, 45, 0)));
    EXPECT_EQ(s.interval(2).start, At(Hms(2, 0, 0)));
    EXPECT_EQ(s.interval(2).seconds, 10u);
}

// ---- time, gaps and coverage ----------------------------------------------------------------

TEST(SurveyTime, GapsInsideAndBetweenRecordings)
{
    // A piece is a recording index, its first second and its sample count.
    struct Piece { int recording, from, count; };
    const struct {
        const char* name;
        std::vector<Piece> pieces;
        // Expected span, measured seconds and listed gaps. In the 59 s case seconds 10–68 are
        // missing; in the 60 s case seconds 10–69 are missing and listed as the gap 10 to 70, so
        // 60 s is the shortest gap listed. The short pause of 30 s is not listed, while 230–300
        // (70 s) is.
        uint64_t span, measured;
        std::vector<Gap> listed;
    } cases[] = {
        {"no gap", {{0, 0, 600}}, 600, 600, {}},
        // The tick drops a second now and then: counted, not listed.
        {"dropped seconds", {{0, 0, 300}, {0, 301, 299}, {0, 601, 99}}, 700, 698, {}},
        {"59 s missing is not listed", {{0, 0, 10}, {0, 69, 10}}, 79, 20, {}},
        {"60 s missing is listed", {{0, 0, 10}, {0, 70, 10}}, 80, 20, {{At(10), At(70)}}},
        {"the meter unplugged for an hour",
         {{0, Hms(1, 0, 0), 600}, {0, Hms(2, 10, 0), 600}},
         Hms(1, 20, 0),
         1200,
         {{At(Hms(1, 10, 0)), At(Hms(2, 10, 0))}}},
        {"between two recordings",
         {{0, Hms(22, 0, 0), 3600}, {1, Hms(23, 30, 0), 1800}},
         Hms(2, 0, 0),
         5400,
         {{At(Hms(23, 0, 0)), At(Hms(23, 30, 0))}}},
        {"the next recording starts at the end of the last", {{0, 0, 100}, {1, 100, 100}}, 200, 200, {}},
        {"a short pause between recordings only counts",
         {{0, 0, 100}, {1, 130, 100}, {2, 300, 50}},
         350,
         250,
         {{At(230), At(300)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Survey s;
        int recording = -1;
        for (const Piece& p : c.pieces) {
            // A recording is started only when the index changes; the assignment inside arg also
            // updates `recording`, so they are named r0, r1 and so on.
            if (p.recording != recording) s.startRecording(QStringLiteral("r%1").arg(recording = p.recording));
            Feed(s, p.from, p.count);
        }
        EXPECT_EQ(s.spanSeconds(), c.span);
        EXPECT_EQ(s.measuredSeconds(), c.measured);
        // Coverage is 100 × measured / span, e.g. 698 / 700 gives 99.714…%.
        EXPECT_NEAR(*s.coveragePercent(), 100.0 * double(c.measured) / double(c.span), 1e-9);
        ASSERT_EQ(s.gaps().size(), c.listed.size());
        for (size_t i = 0; i < c.listed.size(); ++i) {
            EXPECT_EQ(s.gaps()[i].start, c.listed[i].start);
            EXPECT_EQ(s.gaps()[i].end, c.listed[i].end);
        }
        EXPECT_FALSE(s.overlap());
    }
}

TEST(SurveyTime, RecordingsKeepTheirOwnStartEndAndCount)
{
    Survey s;
    // Before any sample there is no span, so there is no coverage figure.
    EXPECT_FALSE(s.coveragePercent());
    s.startRecording(QStringLiteral("a"));
    Feed(s, Hms(1, 0, 0), 10);
    // A recording that gets no samples stays in the list, with no start and 0 samples.
    s.startRecording(QStringLiteral("empty"));
    s.startRecording(QStringLiteral("b"));
    Feed(s, Hms(2, 0, 0), 5);
    ASSERT_EQ(s.recordings().size(), 3u);
    EXPECT_EQ(s.recordings()[0].file, QStringLiteral("a"));
    EXPECT_EQ(s.recordings()[0].start, At(Hms(1, 0, 0)));
    // The end is one second after the last sample, 01:00:09.
    EXPECT_EQ(s.recordings()[0].end, At(Hms(1, 0, 10)));
    EXPECT_EQ(s.recordings()[0].samples, 10u);
    EXPECT_FALSE(s.recordings()[1].start);
    EXPECT_EQ(s.recordings()[1].samples, 0u);
    EXPECT_EQ(s.recordings()[2].end, At(Hms(2, 0, 5)));
}

TEST(SurveyTime, OverlappingRecordingsArePairedWithTheOneThatEndsLast)
{
    struct Piece { int from, count; };
    const struct {
        const char* name;
        std::vector<Piece> recordings;  // in the order of their start
        // The expected pair holds the indices of the earlier and later recordings of the overlap
        // found, or nothing. In "the third inside the first" both later recordings overlap the
        // first, yet only (0, 1) is reported. In "side by side" a start exactly at the previous
        // end is no overlap.
        std::optional<std::pair<size_t, size_t>> overlap;
    } cases[] = {
        {"one second over", {{0, 100}, {99, 100}}, std::make_pair(size_t(0), size_t(1))},
        {"the second inside the first", {{0, 1000}, {100, 10}}, std::make_pair(size_t(0), size_t(1))},
        {"the third inside the first", {{0, 1000}, {100, 10}, {500, 10}}, std::make_pair(size_t(0), size_t(1))},
        {"the last two", {{0, 100}, {200, 100}, {250, 10}}, std::make_pair(size_t(1), size_t(2))},
        {"side by side", {{0, 100}, {100, 100}, {300, 10}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Survey s;
        for (const Piece& p : c.recordings) {
            s.startRecording(QStringLiteral("x"));
            Feed(s, p.from, p.count);
        }
        EXPECT_EQ(s.overlap(), c.overlap);
    }
    // A clock set back inside one recording overlaps nothing, and the seconds it goes over
    // again are no new time: the span runs from the first sample to the latest end.
    Survey s;
    s.startRecording(QStringLiteral("x"));
    Feed(s, 100, 10);
    Feed(s, 50, 10);
    Feed(s, 60, 50);
    Feed(s, 170, 10);
    EXPECT_FALSE(s.overlap());
    // The first sample is at 100 and the latest end at 180, so the span is 80. Measured counts
    // 100–109 and 170–179, 20 s in all; the set-back 50–109 adds nothing.
    EXPECT_EQ(s.spanSeconds(), 80u);
    EXPECT_EQ(s.measuredSeconds(), 20u);
    ASSERT_EQ(s.gaps().size(), 1u);
    // 110 to 170 is 60 s, so this gap is listed.
    EXPECT_EQ(s.gaps()[0].start, At(110));
}

TEST(SurveyTime, AClockSetBackIntoAnotherRecordingIsAnOverlap)
{
    // A recording covers its span: from its earliest second to the end of its latest one.
    struct Piece { int from, count; };
    using Recording = std::vector<Piece>;  // its pieces in the order they were recorded
    const struct {
        const char* name;
        std::vector<Recording> recordings;  // in the order of their start
        std::optional<std::pair<size_t, size_t>> overlap;
    } cases[] = {
        {"set back into the first", {{{0, 600}}, {{1200, 60}, {300, 120}}}, std::make_pair(size_t(0), size_t(1))},
        {"set back into the first's last second", {{{0, 600}}, {{1200, 60}, {599, 1}}}, std::make_pair(size_t(0), size_t(1))},
        {"set back to before the first began", {{{100, 600}}, {{1200, 60}, {50, 20}}}, std::make_pair(size_t(0), size_t(1))},
        {"set back into the gap after the first", {{{0, 600}}, {{1200, 60}, {600, 60}}}, std::nullopt},
        {"set back into the second of three", {{{0, 100}}, {{200, 100}}, {{400, 10}, {250, 5}}},
         std::make_pair(size_t(1), size_t(2))},
        {"set back within itself only", {{{0, 100}}, {{200, 100}, {210, 50}, {300, 10}}}, std::nullopt},
        {"the earlier one set back, the later one after it", {{{500, 100}, {0, 10}}, {{700, 10}}}, std::nullopt},
        {"a later one inside the earlier one's set-back span", {{{500, 100}, {0, 10}}, {{300, 10}}},
         std::make_pair(size_t(0), size_t(1))},
        {"set back over the whole of an earlier one", {{{300, 10}}, {{500, 100}, {0, 10}}},
         std::make_pair(size_t(0), size_t(1))},
    };
    // 599 is the first recording's last second, so it overlaps, while 600 starts at its end and
    // does not. A recording set back to 0 spans 0–600, so a later 300–310 overlaps it even though
    // no sample of the earlier recording lies at 300. Likewise a recording spanning 0–600 contains
    // an earlier 300–310.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Survey s;
        for (const Recording& r : c.recordings) {
            s.startRecording(QStringLiteral("x"));
            for (const Piece& p : r) Feed(s, p.from, p.count);
        }
        EXPECT_EQ(s.overlap(), c.overlap);
    }
}

TEST(SurveyTime, TheEndIsTheLatestSecondCoveredWhenTheClockGoesBack)
{
    // One recording whose clock goes back: as before, no overlap and the seconds taken twice are
    // one second of the span; its end and the assessment's are the latest second's end.
    Survey s;
    Accumulator acc;
    s.startRecording(QStringLiteral("x"));
    auto feed = [&](int from, int count) {
        for (int i = 0; i < count; ++i) {
            s.add(60, Weighting::A, At(from + i));
            acc.add(60, Weighting::A, At(from + i));
        }
    };
    // The samples run 10:00:00–10:09:59, then go back to 09:58:00–09:58:59.
    feed(Hms(10, 0, 0), 600);
    feed(Hms(9, 58, 0), 60);
    EXPECT_FALSE(s.overlap());
    // The span is 600 and not 660, and the recording's end stays 10:10:00 instead of 09:59:00.
    EXPECT_EQ(s.spanSeconds(), 600u);
    EXPECT_EQ(s.recordings()[0].end, At(Hms(10, 10, 0)));
    // The accumulator agrees: its start is the first sample fed, and its end is the same latest
    // end.
    EXPECT_EQ(acc.summary().start, At(Hms(10, 0, 0)));
    EXPECT_EQ(acc.summary().end, At(Hms(10, 10, 0)));
}

// ---- periods --------------------------------------------------------------------------------

TEST(SurveyPeriods, StartsLengthsAndTheirPeriodOfAnHour)
{
    const struct {
        PeriodStarts starts;
        bool valid;
        // Example {22, 2, 4}: day 22–02 (4 h), evening 02–04 (2 h), night 04–22 (18 h), wrapping
        // past midnight. 25 and −1 are out of range, {7, 7, 23} gives an evening of no length, and
        // {19, 7, 23} is out of order around the clock.
        int day, evening, night;  // hours
        const char* periodOfHour;  // 24 letters d/e/n
    } cases[] = {
        {{7, 19, 23}, true, 12, 4, 8, "nnnnnnnddddddddddddeeeen"},
        {{6, 18, 22}, true, 12, 4, 8, "nnnnnnddddddddddddeeeenn"},
        {{8, 20, 22}, true, 12, 2, 10, "nnnnnnnnddddddddddddeenn"},
        {{7, 19, 0}, true, 12, 5, 7, "nnnnnnnddddddddddddeeeee"},
        {{22, 2, 4}, true, 4, 2, 18, "ddeennnnnnnnnnnnnnnnnndd"},
        {{25, 1, 2}, false, 0, 0, 0, ""},
        {{7, 7, 23}, false, 0, 0, 0, ""},
        {{19, 7, 23}, false, 0, 0, 0, ""},
        {{-1, 7, 23}, false, 0, 0, 0, ""},
    };
    // Indexed by a period's integer value, so this relies on Day, Evening and Night being 0, 1 and
    // 2.
    const char* letters = "den";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.starts.day << "," << c.starts.evening << "," << c.starts.night);
        EXPECT_EQ(c.starts.valid(), c.valid);
        // For invalid starts only valid() is checked.
        if (!c.valid) continue;
        EXPECT_EQ(c.starts.hours(Period::Day), c.day);
        EXPECT_EQ(c.starts.hours(Period::Evening), c.evening);
        EXPECT_EQ(c.starts.hours(Period::Night), c.night);
        for (int h = 0; h < 24; ++h) EXPECT_EQ(letters[int(c.starts.of(h))], c.periodOfHour[h]) << h;
    }
}

TEST(SurveyPeriods, LdenWeighsEachPeriodByItsHours)
{
    // Turns a level into energy: 10^(l/10).
    auto e = [](double l) { return std::pow(10.0, l / 10); };
    // The default lengths give the very figures of the fixed 12/4/8 rule.
    for (const double l : {35.0, 60.3, 71.25, 99.9}) {
        // The fixed rule: 12 h of day, 4 h of evening at +5 dB and 8 h of night at +10 dB,
        // averaged over 24 h.
        const double fixed = 10 * std::log10((12 * EnergyOfLevel(l) + 4 * EnergyOfLevel(l - 2 + 5) +
                                              8 * EnergyOfLevel(l - 7 + 10)) / 24);
        // Exact equality: the default starts and the three-argument overload must give
        // bit-identical results.
        EXPECT_EQ(Lden(l, l - 2, l - 7, PeriodStarts{}), fixed) << l;
        EXPECT_EQ(Lden(l, l - 2, l - 7), fixed) << l;
    }
    // {8, 20, 22} gives 12 h of day, 2 h of evening (at 65) and 10 h of night (at 70): (12·10^6 +
    // 2·10^6.5 + 10·10^7) / 24 ≈ 4.93·10^6, which is 66.9286 dB.
    EXPECT_NEAR(Lden(60, 60, 60, PeriodStarts{8, 20, 22}),
                10 * std::log10((12 * e(60) + 2 * e(65) + 10 * e(70)) / 24), 1e-9);
    EXPECT_NEAR(Lden(60, 60, 60, PeriodStarts{8, 20, 22}), 66.9286, 1e-4);
    // The same 12/4/8 lengths as the default, moved by an hour, give the same figure for equal
    // levels.
    EXPECT_NEAR(Lden(60, 60, 60, PeriodStarts{6, 18, 22}), 66.3952, 1e-4);
}

TEST(SurveyPeriods, TheAccumulatorsPeriodsFollowTheStarts)
{
    // An hour at 06:30–07:30 and one at 18:30–19:30.
    const struct { PeriodStarts starts; bool day, evening, night; } cases[] = {
        {{7, 19, 23}, true, true, true},
        {{6, 18, 22}, true, true, false},
        {{5, 19, 23}, true, true, false},
        {{8, 18, 23}, false, true, true},
    };
    for (const auto& c : cases) {
        Accumulator acc({}, c.starts);
        for (int i = 0; i < 3600; ++i) acc.add(60, Weighting::A, At(Hms(6, 30, 0) + i));
        for (int i = 0; i < 3600; ++i) acc.add(60, Weighting::A, At(Hms(18, 30, 0) + i));
        acc.clear();  // keeps its periods
        for (int i = 0; i < 3600; ++i) acc.add(60, Weighting::A, At(Hms(6, 30, 0) + i));
        for (int i = 0; i < 3600; ++i) acc.add(60, Weighting::A, At(Hms(18, 30, 0) + i));
        const Summary s = acc.summary();
        EXPECT_EQ(bool(s.lday), c.day) << c.starts.day;
        EXPECT_EQ(bool(s.levening), c.evening) << c.starts.day;
        EXPECT_EQ(bool(s.lnight), c.night) << c.starts.day;
        // Lden appears only when all three periods have samples.
        EXPECT_EQ(bool(s.lden), c.day && c.evening && c.night);
        EXPECT_TRUE(s.ldn);  // 07–22 whatever the periods
    }
}

// ---- limits ---------------------------------------------------------------------------------

TEST(SurveyLimits, EachIntervalJudgedByThePeriodItStartsIn)
{
    // Hourly rows: 05:00 at 50 dB, 06:00 at 50 dB, 18:00 at 50 dB, 22:00 at 44 dB with one
    // second at 61 dB (Leq 10 lg((10·10^4.4 + 10^6.1) / 11) = 51.4).
    auto feed = [](Survey& s) {
        Feed(s, Hms(5, 0, 0), 3600, 50);
        Feed(s, Hms(6, 0, 0), 3600, 50);
        Feed(s, Hms(18, 0, 0), 3600, 50);
        Feed(s, Hms(22, 0, 0), 10, 44);
        Feed(s, Hms(22, 0, 10), 1, 61);
    };
    Limits limits;
    // Leq limits of 55 for day, none for evening and 45 for night; an Lmax limit only for night,
    // at 60.
    limits.leq = {55.0, std::nullopt, 45.0};
    limits.lmax[size_t(Period::Night)] = 60;
    struct Case {
        PeriodStarts starts;
        std::string periods, over;
        PeriodVerdict day, evening, night;
    };
    // With {6, 18, 22}: 05:00 is night and 50 > 45 is over; 06:00 is day and within 55; 18:00 is
    // evening and unjudged; 22:00 is night and over. That 22:00 row has only 11 s and is still
    // judged. A verdict holds the rows in its period, how many are over (none when the period has
    // no limit) and their highest Leq. With {6, 19, 21} no row starts in the evening.
    const Case table[] = {
        // Evening has no limit: its row is not judged.
        {{6, 18, 22}, "nden", "10-1", {1, 0, 50}, {1, std::nullopt, 50}, {2, 2, 51.4}},
        // By default 06:00 is night and over 45; 22:00 is evening, unjudged though 61 dB.
        {{7, 19, 23}, "nnde", "110-", {1, 0, 50}, {1, std::nullopt, 51.4}, {2, 2, 50}},
        // A day to 19:00 takes 18:00, and the night from 19:00 takes 22:00.
        {{6, 19, 21}, "nddn", "1001", {2, 0, 50}, {0, std::nullopt, std::nullopt}, {2, 2, 51.4}},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.periods);
        Survey s(SurveySetup{60, c.starts, limits});
        feed(s);
        ASSERT_EQ(s.intervalCount(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            const IntervalRow r = s.interval(i);
            EXPECT_EQ("den"[int(r.period)], c.periods[i]) << i;
            // '-' means unjudged, '1' over and '0' within.
            EXPECT_EQ(!r.judged() ? '-' : r.over() ? '1' : '0', c.over[i]) << i;
        }
        const PeriodVerdict* want[3] = {&c.day, &c.evening, &c.night};
        for (const Period p : Periods) {
            const PeriodVerdict v = s.verdict(p);
            EXPECT_EQ(v.intervals, want[int(p)]->intervals) << PeriodName(p);
            EXPECT_EQ(v.over, want[int(p)]->over) << PeriodName(p);
            if (want[int(p)]->highest) {
                ASSERT_TRUE(v.highest) << PeriodName(p);
                // 51.4 is a rounded figure, hence the tolerance of 0.05.
                EXPECT_NEAR(*v.highest, *want[int(p)]->highest, 0.05) << PeriodName(p);
            } else {
                EXPECT_FALSE(v.highest) << PeriodName(p);
            }
        }
    }
}

TEST(SurveyLimits, OverMeansAboveTheLimitAndMaxLimitsJudgeLmax)
{
    Limits limits;
    limits.leq[size_t(Period::Day)] = 60;
    limits.lmax[size_t(Period::Day)] = 70;
    // A minute of `level` with one second of `peak` in it. A level equal to its limit as the
    // report shows it (to a tenth of a dB) is within: 59 s at 60 dB and one at 61.9 dB make an
    // LAeq of 60.04 dB, shown as 60.0.
    const struct { double level, peak; bool overLeq, overMax; } cases[] = {
        {59.9, 59.9, false, false}, {60.1, 60.1, true, false}, {40, 70, false, false},
        {40, 70.1, false, true},    {60.5, 70.5, true, true},  {60, 60, false, false},
        {60, 61.9, false, false},   {60, 62.5, true, false},
    };
    // The peak is the first second of a noon minute, and the default starts make noon day. With
    // 60/62.5: (59·10^6 + 10^6.25) / 60 ≈ 1.013·10^6, 60.06 dB, shown as 60.1, so it is over. An
    // Lmax of 70 equals its limit and is within; 70.1 is over.
    for (const auto& c : cases) {
        Survey s(SurveySetup{1, {}, limits});
        Feed(s, Hms(12, 0, 0), 1, c.peak);
        Feed(s, Hms(12, 0, 1), 59, c.level);
        const IntervalRow r = s.interval(0);
        EXPECT_EQ(r.overLeq, c.overLeq) << c.level << "/" << c.peak << ": Leq " << r.leq;
        EXPECT_EQ(r.overMax, c.overMax) << c.level << "/" << c.peak;
        // Each row carries the limits it was judged against.
        EXPECT_EQ(r.limit, 60.0);
        EXPECT_EQ(r.maxLimit, 70.0);
    }
}

TEST(SurveyLimits, WithoutLimitsNothingIsJudged)
{
    Survey s(SurveySetup{15, {}, {}});
    // 23:50–00:09 falls in the 23:45 and 00:00 rows, both night by default.
    Feed(s, Hms(23, 50, 0), 1200, 90);
    EXPECT_FALSE(SurveySetup{}.limits.any());
    for (size_t i = 0; i < s.intervalCount(); ++i) {
        EXPECT_FALSE(s.interval(i).judged());
        EXPECT_FALSE(s.interval(i).over());
    }
    for (const Period p : Periods) EXPECT_FALSE(s.verdict(p).over);
    // Both rows still count in the night verdict even though nothing is judged.
    EXPECT_EQ(s.verdict(Period::Night).intervals, 2u);
}

// ---- the report -----------------------------------------------------------------------------

TEST(SurveyReport, TodaysTextAndJsonStayAsTheyAreWithTheSurveyAfterThem)
{
    Accumulator acc;
    Survey survey(SurveySetup{5, {}, {}});
    survey.startRecording(QStringLiteral("a.pzo"));
    // Every 50th sample is at 90 dB. From i = 300 on, the stamps move by 120 s, so 23:03:00 is the
    // first missing second and sample 300 lands at 23:05:00: the expected gap.
    for (int i = 0; i < 700; ++i) {
        const double level = i % 50 == 0 ? 90 : 55.5;
        const Stamp t = At(Hms(22, 58, 0) + i + (i >= 300 ? 120 : 0));
        acc.add(level, Weighting::A, t);
        survey.add(level, Weighting::A, t);
    }
    const QByteArray json = ReportJson(acc), both = ReportJson(acc, survey);
    ASSERT_TRUE(json.endsWith("}\n"));
    // The JSON without a survey, minus its closing "}\n", must be an exact prefix, with the
    // survey's keys following it.
    EXPECT_TRUE(both.startsWith(json.left(json.size() - 2) + ", \"recordings\": [{\"file\": \"a.pzo\"")) << both.toStdString();
    EXPECT_TRUE(both.contains("\"gaps\": [{\"start\": \"2026-03-04T23:03:00+00:00\", \"end\": \"2026-03-04T23:05:00+00:00\", "
                              "\"seconds\": 120}], \"interval_seconds\": 300, "))
        << both.toStdString();
    // The whole report is one line ending in a newline.
    EXPECT_EQ(both.count('\n'), 1);
    const QString text = ReportText(QStringLiteral("a.pzo"), acc), more = ReportText(QStringLiteral("a.pzo"), acc, survey);
    EXPECT_TRUE(more.startsWith(text));
    EXPECT_GT(more.size(), text.size());
}

TEST(SurveyReport, HostileTextsGiveJsonThatStrictReadersTakeWhole)
{
    // Every text the report's JSON carries from a user: a recording's file, the site, the
    // operator, the instrument and a marker's note; one survey for each hostile text.
    const std::vector<test::HostileText> texts = test::HostileTexts();
    QList<QByteArray> reports;
    for (const test::HostileText& h : texts) {
        Survey survey(SurveySetup{5, {}, {}});
        // A marker from 10:00:02 to 10:00:06 with the hostile note, not excluded; the same text
        // goes into site, operator, instrument and the recording's file name.
        const Mark mark{1, At(Hms(10, 0, 2)), At(Hms(10, 0, 6)), QStringLiteral("traffic"), h.text, false};
        survey.annotate(SurveyNotes{h.text, h.text, h.text, {mark}, {}});
        survey.startRecording(h.text);
        Accumulator acc;
        for (int i = 0; i < 10; ++i) {
            survey.add(60 + i, Weighting::A, At(Hms(10, 0, i)));
            acc.add(60 + i, Weighting::A, At(Hms(10, 0, i)));
        }
        reports << ReportJson(acc, survey);
    }
    // All reports go to the strict reader at once; it must take every one and give back one value
    // per report.
    const test::StrictRead python = test::ReadStrictly(reports);
    ASSERT_TRUE(python.ok()) << python.error.toStdString();
    ASSERT_EQ(python.values.size(), reports.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].what.toStdString());
        QJsonParseError e{};
        const QJsonObject qt = QJsonDocument::fromJson(reports[qsizetype(i)], &e).object();
        EXPECT_EQ(e.error, QJsonParseError::NoError);
        // Both Qt and the strict reader must give `back` in every field that carries the text.
        for (const QJsonObject& j : {qt, python.values[qsizetype(i)].toObject()}) {
            const QJsonObject site = j[QLatin1String("survey")].toObject();
            for (const char* key : {"site", "operator", "instrument"})
                EXPECT_EQ(site[QLatin1String(key)].toString(), texts[i].back) << key;
            EXPECT_EQ(j[QLatin1String("recordings")][0][QLatin1String("file")].toString(), texts[i].back);
            EXPECT_EQ(j[QLatin1String("markers")][0][QLatin1String("note")].toString(), texts[i].back);
        }
    }
}

// ---- the views' recording with added ones ----------------------------------------------------

namespace {

Sample SampleAt(double level, Stamp t)
{
    // The level is narrowed to float and the time is a whole second, as a recorded sample holds
    // it.
    Sample s;
    s.level = float(level);
    s.setDate(DateOf(t));
    s.setTime(QTime::fromMSecsSinceStartOfDay(SecondOfDay(t) * 1000));
    return s;
}

// A level that changes every few seconds, with events over 85 dB.
double LevelAt(int k) { return k % 97 < 10 ? 90 + k % 7 : 50 + k % 23; }

void ExpectSame(const ViewsSurvey& a, const ViewsSurvey& b)
{
    // Compares everything both ways of feeding built: the rows' starts, seconds and Leq, measured
    // seconds, gap count, recording names in order, accumulator samples and events, the envelope's
    // bucket width and count, and the rolling Leq.
    ASSERT_EQ(a.survey().intervalCount(), b.survey().intervalCount());
    for (size_t i = 0; i < a.survey().intervalCount(); ++i) {
        const IntervalRow x = a.survey().interval(i), y = b.survey().interval(i);
        EXPECT_EQ(x.start, y.start) << i;
        EXPECT_EQ(x.seconds, y.seconds) << i;
        EXPECT_NEAR(x.leq, y.leq, 1e-9) << i;
    }
    EXPECT_EQ(a.survey().measuredSeconds(), b.survey().measuredSeconds());
    EXPECT_EQ(a.survey().gaps().size(), b.survey().gaps().size());
    ASSERT_EQ(a.survey().recordings().size(), b.survey().recordings().size());
    for (size_t i = 0; i < a.survey().recordings().size(); ++i)
        EXPECT_EQ(a.survey().recordings()[i].file, b.survey().recordings()[i].file);
    EXPECT_EQ(a.accumulator().samples(), b.accumulator().samples());
    EXPECT_EQ(a.accumulator().eventCount(), b.accumulator().eventCount());
    EXPECT_EQ(a.envelope().seconds, b.envelope().seconds);
    EXPECT_EQ(a.envelope().hi.size(), b.envelope().hi.size());
    EXPECT_EQ(a.rolling().leq(), b.rolling().leq());
}

}  // namespace

TEST(ViewsSurvey, TickByTickMatchesAllAtOnceWhereverTheAddedRecordingLies)
{
    // The views' recording from 10:00 with a five-minute break; the added one an hour before
    // (the views' one is the last: new samples are taken as they come) or after it (each tick
    // feeds all again in the order of their start).
    const Stamp views = At(Hms(10, 0, 0));
    const struct { Stamp addedStart; const char* firstFile; } cases[] = {
        {At(Hms(8, 30, 0)), "added"},
        {At(Hms(12, 0, 0)), "live"},
    };
    for (const auto& c : cases) {
        std::vector<Sample> other;
        // 1800 samples (30 minutes), with levels shifted by 5 so they differ from the live ones.
        for (int k = 0; k < 1800; ++k) other.push_back(SampleAt(LevelAt(k + 5), c.addedStart + k));
        MainState st;
        ViewsSurvey ticked(EventRule{85, 2}, SurveySetup{5, {}, {}});
        // An empty result means no overlap was found and the recording was added.
        ASSERT_FALSE(ticked.add({MakeLoaded(QStringLiteral("added"), other)}, st, QStringLiteral("live")));
        for (int k = 0; k < 1500; ++k) {
            // Live samples run 10:00:00–10:11:39, then after a 300 s break 10:16:40–10:29:59.
            const Stamp t = views + k + (k >= 700 ? 300 : 0);
            AddSampleToViews(st, uint32_t(k + 1), SampleAt(LevelAt(k), t));
            // SampleCount is raised to k + 1 after each sample is in the views, and then catchUp
            // runs on every tick.
            st.SampleCount = uint32_t(k + 1);
            ticked.catchUp(st, QStringLiteral("live"));
        }
        // The same added recording, caught up in one call after all 1500 live samples are in `st`.
        ViewsSurvey once(EventRule{85, 2}, SurveySetup{5, {}, {}});
        ASSERT_FALSE(once.add({MakeLoaded(QStringLiteral("added"), other)}, st, QStringLiteral("live")));
        once.catchUp(st, QStringLiteral("live"));
        SCOPED_TRACE(c.firstFile);
        EXPECT_EQ(ticked.survey().recordings().front().file, QLatin1String(c.firstFile));
        // The 300 s break plus the stretch between the added and live recordings, 09:00–10:00 or
        // 10:30–12:00.
        EXPECT_EQ(ticked.survey().gaps().size(), 2u);
        ExpectSame(ticked, once);
        EXPECT_FALSE(ticked.survey().overlap());
    }
}

TEST(ViewsSurvey, AnOverlapIsRefusedAndNothingIsAdded)
{
    MainState st;
    // The live views cover 10:00:00–10:09:59.
    for (int k = 0; k < 600; ++k) AddSampleToViews(st, uint32_t(k + 1), SampleAt(60, At(Hms(10, 0, 0)) + k));
    st.SampleCount = 600;
    ViewsSurvey vs;
    std::vector<Sample> inside{SampleAt(70, At(Hms(10, 5, 0)))}, after{SampleAt(70, At(Hms(11, 0, 0)))};
    // "inside" at 10:05 overlaps the live recording, so the pair names them both.
    const auto both = vs.add({MakeLoaded(QStringLiteral("after"), after), MakeLoaded(QStringLiteral("inside"), inside)}, st,
                             QStringLiteral("live"));
    ASSERT_TRUE(both);
    EXPECT_EQ(*both, std::make_pair(QStringLiteral("live"), QStringLiteral("inside")));
    // The whole call is refused, so "after" is not added even though it overlaps nothing.
    EXPECT_TRUE(vs.added().empty());
    // On its own, "after" is accepted.
    EXPECT_FALSE(vs.add({MakeLoaded(QStringLiteral("after"), after)}, st, QStringLiteral("live")));
    vs.catchUp(st, QStringLiteral("live"));
    EXPECT_EQ(vs.survey().recordings().size(), 2u);
    // 600 live samples plus the one added.
    EXPECT_EQ(vs.accumulator().samples(), 601u);
}

TEST(TimeEnvelope, MergedBucketsHoldTheHighestAndLowestOfTheirSeconds)
{
    // Ten thousand seconds with a break: the buckets double until they fit.
    TimeEnvelope env;
    std::vector<std::pair<Stamp, double>> fed;
    for (int k = 0; k < 10000; ++k) {
        // Seconds 3000–3499 are left out.
        if (k >= 3000 && k < 3500) continue;
        fed.emplace_back(At(0) + k, LevelAt(k));
        env.add(LevelAt(k), At(0) + k);
    }
    EXPECT_EQ(env.seconds, 8);  // 10000 / 2048 rounded up to a power of two
    ASSERT_LE(env.hi.size(), TimeEnvelope::MaxBuckets);
    for (size_t i = 0; i < env.hi.size(); ++i) {
        double hi = -HUGE_VAL, lo = HUGE_VAL;
        for (const auto& [t, l] : fed)
            if ((t - *env.origin) / env.seconds == int64_t(i)) hi = std::max(hi, l), lo = std::min(lo, l);
        if (hi < lo) {
            EXPECT_TRUE(std::isnan(env.hi[i])) << i;  // nothing measured
            continue;
        }
        // Compared as float, as SampleAt stores levels.
        EXPECT_EQ(env.hi[i], float(hi)) << i;
        EXPECT_EQ(env.lo[i], float(lo)) << i;
    }
}

TEST(RollingLeq, KeepsOnlyTheLastSeconds)
{
    // The window is 60 seconds.
    RollingLeq r(60);
    EXPECT_FALSE(r.leq());
    for (int k = 0; k < 60; ++k) r.add(k < 30 ? 50 : 80, At(0) + k);
    // 30 s at 50 dB and 30 s at 80 dB fill the window: (30·10^5 + 30·10^8) / 60 ≈ 5.0·10^7, about
    // 77.0 dB.
    EXPECT_NEAR(*r.leq(), 10 * std::log10((30e5 + 30e8) / 60), 1e-9);
    r.add(60, At(0) + 200);  // after a break longer than the window: only this one
    EXPECT_EQ(r.count(), 1u);
    EXPECT_NEAR(*r.leq(), 60, 1e-9);
}
