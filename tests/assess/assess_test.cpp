// The noise assessment: formulas against published tables, recordings with known answers loaded
// the way the open command loads them, the tick-by-tick feed and the JSON for scripts.
#include "assess/feeder.h"
#include "core/views.h"
#include "assess/report.h"
#include "files/openfile.h"
#include "files/record.h"
#include "files/text.h"
#include "meter/words.h"
#include "tests/assess/recordfixture.h"
#include "tests/support/testseams.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace pelzo;
using namespace pelzo::assess;
using pelzo::test::Stretch;
using pelzo::test::WriteRecord;

namespace {

// Each test gets its own temporary folder for the record files it writes, and a core fixture whose
// state the open command fills.
class AssessFile : public ::testing::Test {
protected:
    // Opens `path` the way the open command does and assesses what reached the views under `rule`.
    // Any dialog shown counts as a failure, with its texts joined by "|" in the message.
    Accumulator Load(const QString& path, EventRule rule = {})
    {
        fx.st.OpenFileName = path;
        OpenFileIntoViews(fx.core);
        EXPECT_TRUE(fx.dialogs.shown.empty()) << fx.dialogs.texts().join(QLatin1Char('|')).toStdString();
        return AssessState(fx.st, rule);
    }
    QTemporaryDir dir;
    test::CoreFixture fx;
};

// A report that does not parse gives an empty object, so every lookup in it comes back undefined.
QJsonObject Json(const Accumulator& acc) { return QJsonDocument::fromJson(ReportJson(acc)).object(); }

}  // namespace

// ---- formulas -------------------------------------------------------------------------------

TEST(Formulas, AllowedTimeMatchesOshaTableG16a)
{
    // OSHA's 90 dB criterion with a 5 dB exchange rate: each 5 dB halves the 8 hours, so 115 dB
    // allows 8 / 2^5 = 0.25 h.
    const struct { double level, hours; } cases[] = {{80, 32}, {85, 16}, {90, 8}, {95, 4}, {100, 2}, {115, 0.25}};
    for (const auto& c : cases) EXPECT_NEAR(AllowedHours(c.level, OshaPel), c.hours, 1e-9) << c.level;
}

TEST(Formulas, TwaMatchesOshaTableA1)
{
    // A dose of 50 % is 5 dB under the 90 dB criterion, so 85.0. A dose of 0 has no TWA, because
    // its logarithm does not exist.
    const struct { double dose, twa; } cases[] = {{10, 73.4}, {50, 85.0}, {100, 90.0}, {200, 95.0}, {400, 100.0}};
    for (const auto& c : cases) EXPECT_NEAR(*TwaOfDose(c.dose, OshaPel), c.twa, 0.05) << c.dose;
    EXPECT_FALSE(TwaOfDose(0, OshaPel));
}

TEST(Formulas, DayNightAndDenLevels)
{
    // Ldn adds 10 dB at night: (15 h at 70 plus 9 h at 60) over 24 h gives 68.2. Lden adds 5 dB
    // for 4 evening hours and 10 dB for 8 night hours, so a flat 60 gives 66.4.
    EXPECT_NEAR(Ldn(70, 50), 68.2, 0.05);
    EXPECT_NEAR(Lden(60, 60, 60), 66.4, 0.05);
    EXPECT_NEAR(Lex8h(90, 4 * 3600), 87.0, 0.02);  // half the day: 3 dB less
}

TEST(Formulas, NioshEightHoursAt88)
{
    // StampOf takes a day number and a second of the day, so these samples run from 08:00. Under
    // NIOSH's 85 dB and 3 dB exchange, 88 dB for 8 h is twice the allowance.
    Accumulator acc;
    for (int i = 0; i < 8 * 3600; ++i) acc.add(88.0, Weighting::A, StampOf(2460000, 8 * 3600 + i));
    const Summary s = acc.summary();
    EXPECT_NEAR(*s.niosh.dose, 200.0, 0.01);
    EXPECT_NEAR(*s.niosh.twa, 88.0, 0.05);
    EXPECT_NEAR(*s.lex8h, 88.0, 1e-9);
    EXPECT_FALSE(s.oshaPel.twa);  // nothing at or above 90 dB
    EXPECT_EQ(*s.oshaPel.dose, 0.0);
}

// ---- recordings with known answers ----------------------------------------------------------

TEST_F(AssessFile, MixedShiftUnderAllThreeRules)
{
    // 2 h at 80, 4 h at 85, then 2 h at 95. PEL counts only the 95 dB hours, 2 of the 4 allowed,
    // so 50 %. HC adds 2/32 and 4/16, giving 81.25 %. NIOSH gives about 7.9 + 50 + 252 %.
    const QString path = WriteRecord(dir.path(), QDateTime(QDate(2026, 3, 4), QTime(7, 0, 0)),
                                     {{80, 2 * 3600}, {85, 4 * 3600}, {95, 2 * 3600}});
    const Summary s = Load(path).summary();
    EXPECT_EQ(s.samples, 8u * 3600);
    EXPECT_NEAR(*s.laeq, 89.88, 0.01);
    EXPECT_NEAR(*s.lex8h, 89.88, 0.01);  // exactly 8 h
    EXPECT_NEAR(*s.oshaPel.dose, 50.0, 0.01);
    EXPECT_NEAR(*s.oshaPel.twa, 85.0, 0.01);
    EXPECT_NEAR(*s.oshaHc.dose, 81.25, 0.01);
    EXPECT_NEAR(*s.oshaHc.twa, 88.50, 0.01);
    EXPECT_NEAR(*s.niosh.dose, 309.86, 0.01);
    EXPECT_NEAR(*s.niosh.twa, 89.91, 0.01);
    // The end is the end of the last second covered, not the start of the last sample.
    EXPECT_EQ(IsoText(*s.start), QLatin1String("2026-03-04T07:00:00"));
    EXPECT_EQ(IsoText(*s.end), QLatin1String("2026-03-04T15:00:00"));
}

TEST_F(AssessFile, ConstantDayGivesTwentyFourHoursAndAllPeriods)
{
    // One whole day at a constant level, so every hour is full and every period has samples. Lden
    // and Ldn then differ from 60 only by their evening and night penalties.
    const Accumulator acc = Load(WriteRecord(dir.path(), QDateTime(QDate(2026, 3, 4), QTime(0, 0, 0)), {{60, 86400}}));
    ASSERT_EQ(acc.hourCount(), 24u);
    for (size_t i = 0; i < 24; ++i) {
        const HourRow h = acc.hour(i);
        EXPECT_EQ(IsoText(h.start), QStringLiteral("2026-03-04T%1:00:00").arg(i, 2, 10, QLatin1Char('0')));
        EXPECT_EQ(h.seconds, 3600u);
        EXPECT_NEAR(h.leq, 60, 1e-9);
        EXPECT_EQ(h.lmax, 60);
        EXPECT_EQ(h.l10, 60);
        EXPECT_EQ(h.l90, 60);
    }
    const Summary s = acc.summary();
    EXPECT_NEAR(*s.lday, 60, 1e-9);
    EXPECT_NEAR(*s.levening, 60, 1e-9);
    EXPECT_NEAR(*s.lnight, 60, 1e-9);
    EXPECT_NEAR(*s.lden, 66.40, 0.01);
    EXPECT_NEAR(*s.ldn, 66.41, 0.01);
}

TEST_F(AssessFile, AcrossMidnightWithBurstsAndCWeightedSamples)
{
    // 23:00:00 to 01:00:00; a 3 s burst at 90, a 60 s one at 95 after midnight, 10 s at 100 dB C.
    const QString path = WriteRecord(dir.path(), QDateTime(QDate(2026, 3, 4), QTime(23, 0, 0)),
                                     {{70, 100}, {90, 3}, {70, 3597}, {95, 60}, {70, 1240},
                                      {100, 10, true}, {70, 2190}});
    const Accumulator acc = Load(path, EventRule{85, 1});
    const Summary s = acc.summary();
    EXPECT_EQ(s.samples, 7200u);
    EXPECT_EQ(s.countA, 7190u);
    EXPECT_EQ(s.countC, 10u);
    EXPECT_EQ(IsoText(*s.end), QLatin1String("2026-03-05T01:00:00"));
    ASSERT_EQ(acc.hourCount(), 2u);
    EXPECT_EQ(IsoText(acc.hour(1).start), QLatin1String("2026-03-05T00:00:00"));

    // Exposure leaves the C-weighted samples out: the same as the A-weighted ones alone.
    double energy = 0;
    // The A-weighted 70 dB seconds are the 7190 A-weighted samples less the 63 loud ones (3 at 90,
    // 60 at 95).
    for (const auto& [level, n] : std::vector<std::pair<double, int>>{{70, 7190 - 63}, {90, 3}, {95, 60}})
        energy += n * std::pow(10.0, level / 10);
    EXPECT_NEAR(*s.laeq, 10 * std::log10(energy / 7190), 1e-9);
    // LEX,8h scales the energy of the 7190 A-weighted seconds to 28800 s.
    EXPECT_NEAR(*s.lex8h, *s.laeq + 10 * std::log10(7190.0 / 28800), 1e-9);
    // Only the 90 and 95 dB seconds reach NIOSH's 80 dB threshold; each second at L counts
    // 2^((L-85)/3) / 28800 of the dose.
    EXPECT_NEAR(*s.niosh.dose, 100.0 * (3 * std::exp2(5 / 3.0) + 60 * std::exp2(10 / 3.0)) / 28800, 1e-9);

    struct Ev { const char* start; const char* end; uint64_t seconds; double lmax; };
    const Ev all[] = {{"2026-03-04T23:01:40", "2026-03-04T23:01:43", 3, 90},
                      {"2026-03-05T00:01:40", "2026-03-05T00:02:40", 60, 95},
                      {"2026-03-05T00:23:20", "2026-03-05T00:23:30", 10, 100}};
    // Events, unlike exposure, include the C-weighted burst; it is the third event.
    ASSERT_EQ(acc.eventCount(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const Event& e = acc.event(i);
        EXPECT_EQ(IsoText(e.start), QLatin1String(all[i].start));
        EXPECT_EQ(IsoText(e.end), QLatin1String(all[i].end));
        EXPECT_EQ(e.seconds, all[i].seconds);
        EXPECT_EQ(e.lmax, all[i].lmax);
        EXPECT_NEAR(e.leq(), all[i].lmax, 1e-9);
        // A constant event's SEL is its level plus 10 log10 of its length: 95 dB for 60 s gives
        // about 112.8.
        EXPECT_NEAR(e.sel(), all[i].lmax + 10 * std::log10(double(all[i].seconds)), 1e-9);
    }
    // The short burst drops out with a longer minimum; a higher threshold keeps only the loudest.
    EXPECT_EQ(AssessState(fx.st, EventRule{85, 5}).eventCount(), 2u);
    EXPECT_EQ(AssessState(fx.st, EventRule{96, 1}).eventCount(), 1u);
}

TEST_F(AssessFile, WeekLongRecordingDatesEveryHour)
{
    // The time of day goes backwards at every midnight: the last hour is on 2026-03-11.
    const Accumulator acc = Load(WriteRecord(dir.path(), QDateTime(QDate(2026, 3, 4), QTime(12, 0, 0)), {{50, 7 * 86400}}));
    // From 12:00 on 2026-03-04, seven days give 168 hours, the last one starting at 11:00 on the
    // seventh day after.
    ASSERT_EQ(acc.hourCount(), 7u * 24);
    EXPECT_EQ(IsoText(acc.hour(7 * 24 - 1).start), QLatin1String("2026-03-11T11:00:00"));
    EXPECT_EQ(IsoText(*acc.summary().end), QLatin1String("2026-03-11T12:00:00"));
}

TEST_F(AssessFile, TextFileTakesItsDateFromTheFirstRow)
{
    // Rows as this program writes them (short date, long time), then one with an ISO date that
    // must not matter, and a roll-over after midnight.
    auto row = [](int n, const char* level, const char* w, QTime t, const QString& date) {
        // A row is the sample number, level, weighting, long time, date, an empty last field and
        // CRLF; the four strings fill %2 to %5 in order.
        return QStringLiteral("%1\t%2\t%3\t%4\t%5\t\r\n").arg(n).arg(QLatin1String(level), QLatin1String(w), LongTimeText(t), date).toUtf8();
    };
    const QString first = ShortDateText(QDate(2026, 3, 4));
    // The third row's time goes back past midnight, so it lands on 2026-03-05 whatever its own
    // date column says.
    const QByteArray bytes = row(1, "80.5", "A", QTime(23, 59, 58), first) + row(2, "81.0", "C", QTime(23, 59, 59), first) +
                             row(3, "90.25", "A", QTime(0, 0, 0), QStringLiteral("1999-01-01"));
    ASSERT_TRUE(ParseTextFile(fx.core, bytes));
    const Accumulator acc = AssessState(fx.st, {});
    const Summary s = acc.summary();
    EXPECT_EQ(s.samples, 3u);
    EXPECT_EQ(s.countC, 1u);
    EXPECT_EQ(IsoText(*s.lmaxAt), QLatin1String("2026-03-05T00:00:00"));
    EXPECT_EQ(*s.lmax, 90.25);
    ASSERT_EQ(acc.hourCount(), 2u);
    EXPECT_EQ(IsoText(acc.hour(0).start), QLatin1String("2026-03-04T23:00:00"));
}

TEST(DateTexts, ReadInTheCommonForms)
{
    const struct { const char* text; QDate date; } cases[] = {
        {"2026-03-04", {2026, 3, 4}}, {"2026/3/4", {2026, 3, 4}}, {"4.3.2026", {2026, 3, 4}}, {"4.3.26", {2026, 3, 4}},
        {"4 Mar 2026", {2026, 3, 4}}};  // as a desk with English month names writes it
    for (const auto& c : cases) EXPECT_EQ(ParseDateText(QLatin1String(c.text)), c.date) << c.text;
    // The program's own short date text must read back to the same day.
    EXPECT_EQ(ParseDateText(ShortDateText(QDate(2026, 12, 31))), QDate(2026, 12, 31));
    EXPECT_FALSE(ParseDateText(QStringLiteral("yesterday")).isValid());
    EXPECT_EQ(ParseTimeText(QStringLiteral("7:05:09")), QTime(7, 5, 9));
    EXPECT_EQ(ParseTimeText(LongTimeText(QTime(23, 1, 2))), QTime(23, 1, 2));
}

// ---- the accumulator ------------------------------------------------------------------------

TEST(Accumulator, EmptyHasOnlyAbsentFigures)
{
    // Absent figures are JSON null, not zero, and an empty accumulator has no hours.
    const QJsonObject j = Json(Accumulator{});
    EXPECT_EQ(j[QLatin1String("samples")].toInt(), 0);
    EXPECT_TRUE(j[QLatin1String("start")].isNull());
    EXPECT_TRUE(j[QLatin1String("levels")].toObject()[QLatin1String("Leq")].isNull());
    EXPECT_TRUE(j[QLatin1String("exposure")].toObject()[QLatin1String("osha_pel")].toObject()[QLatin1String("dose")].isNull());
    EXPECT_TRUE(j[QLatin1String("periods")].toObject()[QLatin1String("Lden")].isNull());
    EXPECT_TRUE(j[QLatin1String("hours")].toArray().isEmpty());
}

TEST(Accumulator, OnlyCWeightedSamplesLeaveExposureAbsent)
{
    Accumulator acc;
    // Leq covers all samples; exposure and dose use only A-weighted ones, so ten C-weighted
    // samples leave those absent.
    for (int i = 0; i < 10; ++i) acc.add(95, Weighting::C, StampOf(2460000, i));
    const Summary s = acc.summary();
    EXPECT_EQ(s.countC, 10u);
    EXPECT_FALSE(s.laeq);
    EXPECT_FALSE(s.lex8h);
    EXPECT_FALSE(s.niosh.dose);
    EXPECT_NEAR(*s.leq, 95, 1e-9);
}

TEST(Accumulator, LevelsTimesPercentilesAndOpenEvent)
{
    // The threshold is 80 dB with a 3 s minimum; 80 itself counts, so 80, 85, 85 make one event.
    // Sorted, the levels are 60, 60, 71 … 80, 85, 85.
    Accumulator acc(EventRule{80, 3});
    // 10 samples rising 71 … 80, then 2 at 85, ending inside a run of 3 at or above 80.
    const double levels[] = {71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 85, 85, 60, 60};
    int i = 0;
    for (double l : levels) acc.add(l, Weighting::A, StampOf(2460000, 3600 + i++));
    Summary s = acc.summary();
    EXPECT_EQ(*s.lmax, 85);
    EXPECT_EQ(*s.lmaxAt, StampOf(2460000, 3610));  // the first time it was reached
    EXPECT_EQ(*s.lmin, 60);
    EXPECT_EQ(*s.lminAt, StampOf(2460000, 3612));
    EXPECT_EQ(acc.eventCount(), 1u);
    EXPECT_EQ(acc.event(0).seconds, 3u);
    // Nearest rank over 14 samples: L90 is the 2nd smallest, L10 the 13th.
    EXPECT_EQ(*s.l90, 60);
    EXPECT_EQ(*s.l10, 85);

    // The event is counted once it lasts the minimum, even while it is still open. Its end is the
    // end of the newest second, Stamp{2}.
    Accumulator open(EventRule{80, 2});
    open.add(90, Weighting::A, Stamp{0});
    EXPECT_EQ(open.eventCount(), 0u);  // not long enough yet
    open.add(91, Weighting::A, Stamp{1});
    ASSERT_EQ(open.eventCount(), 1u);  // still going on, shown already
    EXPECT_EQ(open.event(0).end, Stamp{2});
}

TEST(Accumulator, PercentilesAndLeqAgreeWithTheStatusLine)
{
    // The same samples through the status line's statistics and the assessment: the window shows
    // both, and they must never tell two L50s apart.
    const std::vector<double> sets[] = {
        {60.0},
        {71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 85, 85, 60, 60},
        {59.85, 42.42, 42.42, 130.05, 30.0, 1e9, -1e9},  // off the 0.1 dB grid and held to the ends
    };
    std::vector<double> wandering;
    // 7919 is odd, so i * 7919 mod 1024 visits every residue. The levels wander over 30.0 … 132.3
    // dB on the 0.1 grid.
    for (int i = 0; i < 5000; ++i) wandering.push_back(double(300 + (i * 7919) % 1024) / 10.0);
    for (const std::vector<double>& levels : {sets[0], sets[1], sets[2], wandering}) {
        LevelStats line;
        Accumulator acc;
        for (size_t i = 0; i < levels.size(); ++i) {
            line.add(levels[i]);
            acc.add(levels[i], Weighting::A, Stamp(i));
        }
        const Summary s = acc.summary();
        EXPECT_EQ(*s.l10, line.l10()) << levels.size();
        EXPECT_EQ(*s.l50, line.l50()) << levels.size();
        EXPECT_EQ(*s.l90, line.l90()) << levels.size();
        EXPECT_EQ(*s.leq, line.leq()) << levels.size();
    }
}

TEST(Accumulator, EnvelopeStaysBoundedAndKeepsExtremes)
{
    Accumulator acc;
    // Levels cycle through 50 … 56 dB, with one 130 dB sample at index 777777 that bucketing must
    // not lose.
    for (int i = 0; i < 1000000; ++i) acc.add(i == 777777 ? 130 : 50 + (i % 7), Weighting::A, Stamp{i});
    const Envelope& e = acc.envelope();
    EXPECT_LE(e.hi.size(), 2 * Envelope::MaxBuckets);
    // The last bucket starts before the millionth sample, so the bucket size was not grown further
    // than the samples need.
    EXPECT_EQ(double(e.hi.size() - 1) * double(e.perBucket) < 1000000, true);
    EXPECT_EQ(*std::max_element(e.hi.begin(), e.hi.end()), 130.0f);
    EXPECT_EQ(*std::min_element(e.lo.begin(), e.lo.end()), 50.0f);
}

// ---- feeding from the views -----------------------------------------------------------------

TEST(Feeder, TickByTickEqualsAllAtOnceAndStartsOverAfterAClear)
{
    MainState st;
    Sample t;
    t.setDate(QDate(2026, 3, 4));
    Accumulator live;
    StateFeeder feeder;
    // Adds sample `n` to the views as a recording would. Every fifth sample is C-weighted, and
    // levels spread over 60.0 … 99.9 dB.
    auto add = [&](uint32_t n, int tenths, QTime time) {
        t.level = float(tenths) / 10.0f;
        t.setTime(time);
        t.weighting = n % 5 == 0 ? Weighting::C : Weighting::A;
        st.SampleCount = n;
        AddSampleToViews(st, n, t);
    };
    for (uint32_t n = 1; n <= 200; ++n) {
        // Times run from 23:58:01 over midnight. Each catch-up feeds just the one new sample, and
        // only the first call restarts.
        add(n, 600 + int(n * 37 % 400), QTime(23, 58, 0).addSecs(int(n)));
        const CatchUp r = feeder.catchUp(st, live);
        EXPECT_EQ(r.fed, 1u);
        EXPECT_EQ(r.restarted, n == 1);
    }
    // Fed one at a time, the live accumulator must give the same report as assessing the whole
    // state at once.
    EXPECT_FALSE(feeder.catchUp(st, live).changed());
    EXPECT_EQ(ReportJson(live), ReportJson(AssessState(st, {})));
    // 200 samples from 23:58:01 end with the one at 00:01:20, whose second ends at 00:01:21 on the
    // next day.
    EXPECT_EQ(IsoText(*live.summary().end), QLatin1String("2026-03-05T00:01:21"));

    ClearViews(st);  // a new recording or another file
    add(1, 700, QTime(8, 0, 0));
    // After a clear, the feeder starts over instead of adding to the earlier samples.
    const CatchUp r = feeder.catchUp(st, live);
    EXPECT_TRUE(r.restarted);
    EXPECT_EQ(live.samples(), 1u);
}

TEST(Alarm, OnlyWhileRecordingAndLinkedAtOrAboveThreshold)
{
    MainState st;
    Sample loud;
    loud.level = 85.0f;
    AddSampleToViews(st, 1, loud);
    st.SampleCount = 1;
    // The newest level of 85 dB sounds the alarm at a threshold of 85 but not at 85.1, and never
    // unless both recording and linked.
    const struct { bool recording, linked; double threshold; bool on; } cases[] = {
        {true, true, 85, true}, {true, true, 85.1, false}, {false, true, 80, false}, {true, false, 80, false}};
    for (const auto& c : cases) {
        st.Recording = c.recording;
        st.UsbLinked = c.linked;
        EXPECT_EQ(AlarmLevel(st, c.threshold).has_value(), c.on) << c.threshold;
    }
}

// ---- output ---------------------------------------------------------------------------------

TEST_F(AssessFile, JsonHasExactlyTheStableKeys)
{
    // 30 s at 70, 5 s at 90.5, then 30 s at 70 C-weighted, from 22:59:00. That spans two hours and
    // holds one event starting at 22:59:30.
    const Accumulator acc = Load(WriteRecord(dir.path(), QDateTime(QDate(2026, 3, 4), QTime(22, 59, 0)),
                                              {{70, 30}, {90.5, 5}, {70, 30, true}}));
    // The default locale is set back right after, so later tests do not see German number
    // formatting.
    QLocale::setDefault(QLocale(QLocale::German));  // a comma locale must not reach the numbers
    const QByteArray raw = ReportJson(acc);
    QLocale::setDefault(QLocale::c());
    QJsonParseError err{};
    const QJsonObject j = QJsonDocument::fromJson(raw, &err).object();
    ASSERT_EQ(err.error, QJsonParseError::NoError) << raw.toStdString();
    auto keys = [](const QJsonObject& o) { return QStringList(o.keys()); };
    auto sorted = [](QStringList l) { l.sort(); return l; };
    // QJsonObject::keys comes back sorted, so exact sets are compared here; member order is
    // checked from the raw text in the next test.
    EXPECT_EQ(keys(j), sorted({"samples", "seconds", "start", "end", "weighting", "levels", "exposure", "hours",
                               "hours_left_out", "periods", "events", "events_left_out", "threshold", "min_seconds"}));
    EXPECT_EQ(j[QLatin1String("hours_left_out")].toInt(-1), 0);
    EXPECT_EQ(j[QLatin1String("events_left_out")].toInt(-1), 0);
    EXPECT_EQ(keys(j[QLatin1String("weighting")].toObject()), sorted({"A", "C"}));
    EXPECT_EQ(keys(j[QLatin1String("levels")].toObject()),
              sorted({"Leq", "Lmax", "Lmax_at", "Lmin", "Lmin_at", "L10", "L50", "L90", "SEL"}));
    const QJsonObject exposure = j[QLatin1String("exposure")].toObject();
    EXPECT_EQ(keys(exposure), sorted({"LAeq", "LEX8h", "osha_pel", "osha_hc", "niosh"}));
    for (const char* rule : {"osha_pel", "osha_hc", "niosh"})
        EXPECT_EQ(keys(exposure[QLatin1String(rule)].toObject()), sorted({"dose", "twa"})) << rule;
    EXPECT_EQ(keys(j[QLatin1String("periods")].toObject()), sorted({"Lday", "Levening", "Lnight", "Lden", "Ldn"}));
    const QJsonArray hours = j[QLatin1String("hours")].toArray();
    ASSERT_EQ(hours.size(), 2);
    EXPECT_EQ(keys(hours[0].toObject()), sorted({"start", "seconds", "Leq", "Lmax", "L10", "L90"}));
    EXPECT_EQ(hours[1].toObject()[QLatin1String("start")].toString(), QLatin1String("2026-03-04T23:00:00+00:00"));
    const QJsonArray events = j[QLatin1String("events")].toArray();
    ASSERT_EQ(events.size(), 1);
    const QJsonObject e = events[0].toObject();
    EXPECT_EQ(keys(e), sorted({"start", "end", "seconds", "Lmax", "Leq", "SEL"}));
    EXPECT_EQ(e[QLatin1String("start")].toString(), QLatin1String("2026-03-04T22:59:30+00:00"));
    EXPECT_EQ(e[QLatin1String("Lmax")].toDouble(), 90.5);
    // The raw text has a space after each colon and drops trailing zeros from levels.
    EXPECT_TRUE(raw.contains("\"Lmax\": 90.5"));
    EXPECT_TRUE(j[QLatin1String("periods")].toObject()[QLatin1String("Lden")].isNull());  // no day or evening sample
    EXPECT_FALSE(j[QLatin1String("periods")].toObject()[QLatin1String("Lnight")].isNull());
    EXPECT_EQ(j[QLatin1String("weighting")].toObject()[QLatin1String("C")].toInt(), 30);
    EXPECT_EQ(j[QLatin1String("threshold")].toDouble(), 85.0);
    EXPECT_EQ(j[QLatin1String("min_seconds")].toInt(), 1);
}

namespace {

// Whether `written` (parsed back from the text) holds every member of `object`, and no other,
// with its value: numbers to the two decimals the text keeps.
void ExpectSameJson(const QJsonValue& object, const QJsonValue& written, const QString& path)
{
    // The two values' types must match. Objects match by key set and then member by member, arrays
    // by size and then by index. Numbers may differ by 0.005, half of the second decimal, and
    // everything else must be equal. `path` names the member in failure messages, such as
    // "report.levels.Leq", or "report.hours0" for an array element.
    ASSERT_EQ(object.type(), written.type()) << path.toStdString();
    if (object.isObject()) {
        const QJsonObject o = object.toObject(), w = written.toObject();
        EXPECT_EQ(o.keys(), w.keys()) << path.toStdString();
        for (const QString& k : o.keys()) ExpectSameJson(o[k], w[k], path + QLatin1Char('.') + k);
    } else if (object.isArray()) {
        const QJsonArray o = object.toArray(), w = written.toArray();
        ASSERT_EQ(o.size(), w.size()) << path.toStdString();
        for (qsizetype i = 0; i < o.size(); ++i) ExpectSameJson(o[i], w[i], path + QString::number(i));
    } else if (object.isDouble()) {
        EXPECT_NEAR(object.toDouble(), written.toDouble(), 0.005) << path.toStdString();
    } else {
        EXPECT_EQ(object, written) << path.toStdString();
    }
}

}  // namespace

TEST_F(AssessFile, JsonTextWritesEveryMemberOfTheObjectInItsOrder)
{
    // Levels of 70.04 and 90.55 lie off the one-decimal grid, so the text must keep two decimals
    // to match the object.
    const Accumulator acc = Load(WriteRecord(dir.path(), QDateTime(QDate(2026, 3, 4), QTime(22, 59, 0)),
                                              {{70.04, 30}, {90.55, 5}, {70, 30, true}}));
    const QByteArray raw = ReportJson(acc);
    ExpectSameJson(ReportJsonObject(acc), QJsonDocument::fromJson(raw).object(), QStringLiteral("report"));
    // Members in the order scripts read them, one line.
    for (const char* order : {"{\"samples\": 65, \"seconds\": 65, \"start\": \"2026-03-04T22:59:00+00:00\", \"end\": ",
                              "\"weighting\": {\"A\": 35, \"C\": 30}, \"levels\": {\"Leq\": ",
                              "\"hours\": [{\"start\": \"2026-03-04T22:00:00+00:00\", \"seconds\": 60, \"Leq\": ",
                              "\"events_left_out\": 0, \"threshold\": 85, \"min_seconds\": 1}\n"})
        EXPECT_TRUE(raw.contains(order)) << order << "\n" << raw.toStdString();
    EXPECT_EQ(raw.count('\n'), 1);
}

TEST_F(AssessFile, TextReportShowsEveryTableInTheProgramsLanguage)
{
    // 20 s at 91.5 dB. Under a German default locale the text must still use the program's own
    // headings and a dot for the decimal point.
    const Accumulator acc = Load(WriteRecord(dir.path(), QDateTime(QDate(2026, 3, 4), QTime(10, 0, 0)), {{91.5, 20}}));
    QLocale::setDefault(QLocale(QLocale::German));
    const QString text = ReportText(QStringLiteral("QC4K0000.pzo"), acc);
    QLocale::setDefault(QLocale::c());
    for (const char* part : {"记录", "声级（全部样本）", "暴露（仅 A 计权样本）", "剂量与 TWA", "每小时", "时段", "事件",
                             "2026-03-04 10:00:00", "91.5", "LEX,8h", "峰值"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
    EXPECT_FALSE(text.contains(QLatin1String("91,5")));
}

// ---- hostile figures ------------------------------------------------------------------------

namespace {

// The JSON as text a script reads: printable ASCII only, and it parses.
QJsonObject ParsedJson(const Accumulator& acc)
{
    const QByteArray raw = ReportJson(acc);
    // Every byte must be printable ASCII or a newline. A parse error shows the first 400 bytes.
    for (const char ch : raw) EXPECT_TRUE((ch >= 0x20 && ch < 0x7f) || ch == '\n') << int(uint8_t(ch));
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(raw, &err);
    EXPECT_EQ(err.error, QJsonParseError::NoError) << raw.left(400).toStdString();
    return doc.object();
}

}  // namespace

TEST(Json, EveryFigureIsAJsonNumberOrNull)
{
    constexpr double Inf = std::numeric_limits<double>::infinity();
    // A threshold comes back as the number it was (to two decimals), however large.
    const double thresholds[] = {61.65, -0.001, 1e15, 1e60, 1e61, 1e70, -1e70, 1e300, std::numeric_limits<double>::max()};
    for (const double t : thresholds) {
        const QJsonValue v = ParsedJson(Accumulator(EventRule{t, 1}))[QLatin1String("threshold")];
        ASSERT_TRUE(v.isDouble()) << t;
        // The tolerance grows with size, so 1e300 may be off by up to 1e285 and still count as the
        // same number.
        EXPECT_NEAR(v.toDouble(), t, std::max(0.005, std::abs(t) * 1e-15)) << t;
    }
    // JSON has no number for infinities or NaN, so such a threshold must be written as null.
    for (const double t : {Inf, -Inf, std::nan("")})
        EXPECT_TRUE(ParsedJson(Accumulator(EventRule{t, 1}))[QLatin1String("threshold")].isNull()) << t;

    // Levels a typing slip makes: the dose of 1000 dB is about 1e63 %, the energy of 1e38 dB
    // is beyond a double (absent), as is any figure made from it; so is the Leq of no energy.
    const struct { double level; const char* group; const char* key; bool present; } cases[] = {
        {1000, "levels", "Leq", true},    {1000, "exposure", "LEX8h", true},
        {1e38, "levels", "Leq", false},   {1e38, "levels", "Lmax", true},
        {-1e30, "levels", "Leq", false},  {-1e30, "levels", "Lmin", true},
        {Inf, "levels", "SEL", false},
    };
    for (const auto& c : cases) {
        Accumulator acc;
        // Three seconds from 01:00 on the same day number.
        for (int i = 0; i < 3; ++i) acc.add(c.level, Weighting::A, StampOf(2460000, 3600 + i));
        const QJsonObject j = ParsedJson(acc);
        EXPECT_EQ(j[QLatin1String(c.group)].toObject()[QLatin1String(c.key)].isDouble(), c.present) << c.level << c.key;
        if (c.level == 1000) {
            const QJsonObject niosh = j[QLatin1String("exposure")].toObject()[QLatin1String("niosh")].toObject();
            EXPECT_GT(niosh[QLatin1String("dose")].toDouble(), 1e61);
        }
    }
}

TEST(IsoText, YearsBeyondFourDigitsKeepEveryDigit)
{
    // Past 9999, years take a "+" sign and keep all five digits. QDate has no year 0, so QDate(-1,
    // …) is written as 0000 and QDate(-2, …) as -00001. TimeText differs from IsoText only by a
    // space in place of "T".
    auto at = [](QDate d, int second) { return StampOf(d.toJulianDay(), second); };
    const struct { Stamp t; const char* iso; const char* shown; } cases[] = {
        {at(QDate(2026, 3, 4), 0), "2026-03-04T00:00:00", "2026-03-04 00:00:00"},
        {at(QDate(9999, 12, 31), 86399), "9999-12-31T23:59:59", "9999-12-31 23:59:59"},
        {at(QDate(9999, 12, 31), 86399) + 1, "+10000-01-01T00:00:00", "+10000-01-01 00:00:00"},
        {at(QDate(24978, 7, 28), 36001), "+24978-07-28T10:00:01", "+24978-07-28 10:00:01"},
        {at(QDate(1, 1, 1), 0), "0001-01-01T00:00:00", "0001-01-01 00:00:00"},
        {at(QDate(-1, 12, 31), 0), "0000-12-31T00:00:00", "0000-12-31 00:00:00"},  // 1 BC is year 0
        {at(QDate(-2, 1, 1), 0), "-00001-01-01T00:00:00", "-00001-01-01 00:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsoText(c.t), QLatin1String(c.iso));
        EXPECT_EQ(TimeText(c.t), QLatin1String(c.shown));
    }
}

TEST_F(AssessFile, TextFileCrossingIntoTheYear10000)
{
    auto row = [](int n, QTime t) {
        return QStringLiteral("%1\t80.0\tA\t%2\t%3\t\r\n").arg(n).arg(LongTimeText(t), ShortDateText(QDate(9999, 12, 31))).toUtf8();
    };
    // Both rows are dated 9999-12-31; the second time going back to midnight moves it into the
    // year 10000.
    ASSERT_TRUE(ParseTextFile(fx.core, row(1, QTime(23, 59, 59)) + row(2, QTime(0, 0, 0))));
    const Accumulator acc = AssessState(fx.st, {});
    ASSERT_EQ(acc.hourCount(), 2u);
    EXPECT_EQ(IsoText(acc.hour(0).start), QLatin1String("9999-12-31T23:00:00"));
    EXPECT_EQ(IsoText(acc.hour(1).start), QLatin1String("+10000-01-01T00:00:00"));
    EXPECT_EQ(ParsedJson(acc)[QLatin1String("end")].toString(), QLatin1String("+10000-01-01T00:00:01+00:00"));
}

TEST(Feeder, OnlyAStepBackOfMoreThanTwoHoursStartsTheNextDay)
{
    // A step back of at most 2 h stays on the same day, and one of more starts the next day.
    // 03:00:00 to 00:59:59 is 2 h and 1 s back.
    const struct { QTime before, after; int days; } cases[] = {
        {QTime(2, 59, 59), QTime(2, 0, 0), 0},     // the end of summer time
        {QTime(10, 0, 0), QTime(9, 59, 59), 0},    // a clock correction of one second
        {QTime(3, 0, 0), QTime(1, 0, 0), 0},       // two hours back: still the same day
        {QTime(3, 0, 0), QTime(0, 59, 59), 1},     // a moment more: the next day
        {QTime(23, 59, 59), QTime(0, 0, 0), 1},    // midnight
        {QTime(12, 0, 0), QTime(12, 0, 1), 0},
    };
    for (const auto& c : cases) {
        MainState st;
        Sample t;
        t.setDate(QDate(2026, 10, 25));
        t.level = 70.0f;
        // Two samples, then one a second after the second: it keeps the second one's date.
        const QTime times[] = {c.before, c.after, c.after.addSecs(1)};
        for (uint32_t n = 1; n <= 3; ++n) {
            t.setTime(times[n - 1]);
            st.SampleCount = n;
            AddSampleToViews(st, n, t);
        }
        const Accumulator acc = AssessState(st, {});
        // The end is the end of the latest second covered: the first sample's, or the last one's
        // on the day it was placed on.
        const QDateTime first(QDate(2026, 10, 25), c.before), last(QDate(2026, 10, 25).addDays(c.days), c.after);
        // The later of the first sample's end (before + 1 s) and the third sample's end (after + 2
        // s). For 02:59:59 then 02:00:00 that is 03:00:00. At midnight it is 00:00:02 on the next
        // day.
        const QDateTime end = std::max(first.addSecs(1), last.addSecs(2));
        EXPECT_EQ(IsoText(*acc.summary().end), end.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")))
            << c.before.toString().toStdString() << " -> " << c.after.toString().toStdString();
    }
}

TEST(Accumulator, TablesKeepTheirFirstRowsAndCountTheRest)
{
    // A clock that jumps at every sample, loud and quiet in turn: a row and an event per sample.
    const uint64_t extra = 7;
    // Samples are 7200 s apart, so each opens its own hour. Every other one is at 90 dB, so each
    // loud sample is its own event: MaxRows + 7 events in all.
    const uint64_t n = 2 * (Accumulator::MaxRows + extra);
    Accumulator acc(EventRule{85, 1});
    for (uint64_t i = 0; i < n; ++i) acc.add(i % 2 ? 50 : 90, Weighting::A, Stamp{int64_t(i) * 7200});
    EXPECT_EQ(acc.samples(), n);
    EXPECT_EQ(acc.hourCount(), Accumulator::MaxRows);
    EXPECT_EQ(acc.hoursLeftOut(), n - Accumulator::MaxRows);
    EXPECT_EQ(acc.eventCount(), Accumulator::MaxRows);
    EXPECT_EQ(acc.eventsLeftOut(), extra);
    EXPECT_EQ(acc.hour(Accumulator::MaxRows - 1).start, Stamp{int64_t(Accumulator::MaxRows - 1) * 7200});
    // Rows past the limit are counted as left out rather than merged into the last kept row, so
    // that row keeps its single second.
    EXPECT_EQ(acc.hour(Accumulator::MaxRows - 1).seconds, 1u);  // later samples do not pile into it
    // Half the samples at 90 dB (energy 1e9) and half at 50 (1e5) give about 87.0 dB, including
    // those whose rows were left out.
    EXPECT_NEAR(*acc.summary().leq, 10 * std::log10((1e9 + 1e5) / 2), 1e-9);  // every sample counts

    // The run still going on is counted too.
    acc.add(90, Weighting::A, Stamp{int64_t(n) * 7200});
    EXPECT_EQ(acc.eventCount(), Accumulator::MaxRows);
    EXPECT_EQ(acc.eventsLeftOut(), extra + 1);

    const QJsonObject j = ParsedJson(acc);
    EXPECT_EQ(j[QLatin1String("hours")].toArray().size(), qsizetype(Accumulator::MaxRows));
    EXPECT_EQ(j[QLatin1String("hours_left_out")].toInteger(), qint64(n + 1 - Accumulator::MaxRows));
    EXPECT_EQ(j[QLatin1String("events")].toArray().size(), qsizetype(Accumulator::MaxRows));
    EXPECT_EQ(j[QLatin1String("events_left_out")].toInteger(), qint64(extra + 1));
    const QString text = ReportText(QStringLiteral("x.pzo"), acc);
    EXPECT_TRUE(text.contains(LeftOutText(n + 1 - Accumulator::MaxRows)));
    EXPECT_TRUE(text.contains(LeftOutText(extra + 1)));
    // With nothing left out, the text report shows no note.
    EXPECT_TRUE(LeftOutText(0).isEmpty());
}
