// Surveys as a person annotates them: exclusions left out of every figure, the markers' own
// levels, the calibrator checks' flag, and the survey file (kept unknown keys, damaged and newer
// files, recordings that grew or changed). The answers are worked out by hand.
#include "assess/surveyfile.h"
#include "assess/surveyreport.h"
#include "tests/support/strictjson.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>

using namespace pelzo;
using namespace pelzo::assess;

namespace {

// Every stamp in these tests falls on this one fixed day, unless a case adds whole days to it for
// times past midnight.
const int64_t Day = QDate(2026, 3, 4).toJulianDay();
// Turns a clock time into seconds since midnight. For example, Hms(10, 2, 0) = 36000 + 120 =
// 36120.
constexpr int Hms(int h, int m, int s) { return h * 3600 + m * 60 + s; }
// Places a second of the day on the fixed day, so tests can be written in clock seconds.
Stamp At(int secondOfDay) { return StampOf(Day, secondOfDay); }

// Builds a marker that covers from `from` up to `to` and leaves `to` itself out; the filter test
// shows 110 is no longer excluded by Stretch(1, 100, 110). The note is empty and the category
// defaults to weather.
Mark Stretch(int id, int from, int to, bool exclude, QString category = QStringLiteral("weather"))
{
    return Mark{id, At(from), At(to), std::move(category), QString(), exclude};
}

// The model: 10:00:00 to 10:09:59 at 60 dB but 10:02:00 to 10:02:59 at 90 dB (wind on the
// microphone), nothing from 10:10:00 to 10:10:59, then 10:11:00 to 10:11:59 at 60 dB.
struct Fed {
    // Under this rule the 90 dB minute forms the single event the tests expect; the 60 dB seconds
    // form none.
    Accumulator acc{EventRule{85, 1}};
    // The first interval of the model holds 300 seconds (10:00:00 to 10:04:59) when nothing is
    // excluded, which is what the tables expect.
    Survey survey{SurveySetup{5, {}, {}}};
};

void FeedModel(Fed& f)
{
    // Each sample goes to the survey first, and only a sample the survey takes (add returns true)
    // reaches the accumulator. That is how exclusions keep the accumulator's Leq, Lmax and event
    // count clean.
    auto feed = [&](int from, int count, double level) {
        for (int i = 0; i < count; ++i)
            if (f.survey.add(level, Weighting::A, At(from + i))) f.acc.add(level, Weighting::A, At(from + i));
    };
    // The four runs give 120 + 60 + 420 + 60 = 660 samples over a span of 720 seconds. The skipped
    // minute 10:10 is the one gap.
    feed(Hms(10, 0, 0), 120, 60);
    feed(Hms(10, 2, 0), 60, 90);
    feed(Hms(10, 3, 0), 420, 60);
    feed(Hms(10, 11, 0), 60, 60);
}

}  // namespace

// Each case feeds the same model under different markers and checks that every figure moves
// together: Leq, Lmax, sample count, events, coverage and the first interval.
TEST(SurveyExclusions, EveryFigureLeavesTheExcludedSecondsOut)
{
    // 600 seconds at 60 dB add 1e6 each and 60 seconds at 90 dB add 1e9 each. The energy mean over
    // the 660 measured seconds is about 80.4 dB.
    const double loud = 10 * std::log10((600 * 1e6 + 60 * 1e9) / 660);  // 80.4 dB
    const struct {
        const char* name;
        std::vector<Mark> marks;
        double leq, lmax, l10;
        uint64_t measured, excluded;
        size_t events;
        uint64_t firstInterval;
        bool firstComplete;
    } cases[] = {
        {"without", {}, loud, 90, 90, 660, 0, 1, 300, true},
        // A point marker that does not exclude changes nothing.
        {"a marker only", {Stretch(1, Hms(10, 2, 0), Hms(10, 3, 0), false)}, loud, 90, 90, 660, 0, 1, 300, true},
        {"the wind excluded", {Stretch(1, Hms(10, 2, 0), Hms(10, 3, 0), true)}, 60, 60, 60, 600, 60, 0, 240, false},
        // Two overlapping exclusions count each second once; one over the gap excludes nothing
        // there, as nothing was recorded.
        {"overlapping and over the gap",
         {Stretch(1, Hms(10, 2, 0), Hms(10, 2, 40), true), Stretch(2, Hms(10, 2, 30), Hms(10, 3, 0), true),
          Stretch(3, Hms(10, 10, 0), Hms(10, 11, 0), true)},
         60, 60, 60, 600, 60, 0, 240, false},
    };
    // A fresh Fed per case, so no samples or marks leak from one case into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fed f;
        // Markers must be set before feeding, because add decides at each sample whether it is
        // excluded.
        f.survey.annotate(SurveyNotes{{}, {}, {}, c.marks, {}});
        FeedModel(f);
        const Summary s = f.acc.summary();
        EXPECT_NEAR(*s.leq, c.leq, 1e-9);
        EXPECT_EQ(*s.lmax, c.lmax);
        EXPECT_EQ(s.samples, c.measured);
        EXPECT_EQ(f.acc.eventCount(), c.events);
        // Excluded time is neither measured nor a gap.
        EXPECT_EQ(f.survey.spanSeconds(), 720u);
        EXPECT_EQ(f.survey.measuredSeconds(), c.measured);
        EXPECT_EQ(f.survey.excludedSeconds(), c.excluded);
        // The one gap is the unrecorded minute 10:10. An exclusion laid over it (case 4) neither
        // widens nor removes it.
        ASSERT_EQ(f.survey.gaps().size(), 1u);
        EXPECT_EQ(f.survey.gaps()[0].seconds(), 60u);
        // Coverage is measured over span. For example, 660/720 gives 91.67 % without exclusions,
        // and 600/720 gives 83.33 % with the wind out.
        EXPECT_NEAR(*f.survey.coveragePercent(), 100.0 * double(c.measured) / 720, 1e-9);
        // With the wind minute excluded, the first interval keeps 300 − 60 = 240 seconds and is no
        // longer complete.
        const IntervalRow first = f.survey.interval(0);
        EXPECT_EQ(first.seconds, c.firstInterval);
        EXPECT_EQ(first.complete, c.firstComplete);
        EXPECT_EQ(first.l10, c.l10);  // a fifth of its seconds loud without the exclusion
    }
}

// The filter must answer correctly even when stamps arrive out of order, so it cannot just walk
// forward through the marks.
TEST(SurveyExclusions, FilterFollowsAClockThatGoesBack)
{
    // Mark 3 does not exclude, so 155 lies in no exclusion even though it is inside a marker.
    // Marks 1 and 2 cover 100–109 and 200 only.
    ExclusionFilter filter({Stretch(1, 100, 110, true), Stretch(2, 200, 201, true), Stretch(3, 150, 160, false)});
    const struct {
        int t;
        bool excluded;
    } steps[] = {{99, false}, {100, true}, {109, true}, {110, false}, {155, false}, {200, true}, {201, false},
                 {105, true},  // set back
                 {111, false}, {200, true}};
    // After 201 the clock drops back to 105 and must again be seen as excluded, then 111 as not,
    // and 200 again as excluded.
    for (const auto& s : steps) EXPECT_EQ(filter.excluded(At(s.t)), s.excluded) << s.t;
}

// Each marker's level comes from the samples inside its own stretch, including excluded ones, and
// is independent of the survey's figures.
TEST(SurveyMarkers, EachHasTheLevelOfItsOwnStretch)
{
    // The stretch 10:01:00–10:02:59 has 60 quiet and 60 loud seconds: (6e7 + 6e10) / 120 =
    // 5.005e8, about 87.0 dB. The diary test prints this same value.
    const double half = 10 * std::log10((60 * 1e6 + 60 * 1e9) / 120);  // 60 s at 60 dB, 60 s at 90 dB
    const struct {
        const char* name;
        Mark mark;
        uint64_t seconds;
        std::optional<double> leq, lmax;
    } cases[] = {
        {"a point: that second", Mark{1, At(Hms(10, 2, 30)), std::nullopt, QStringLiteral("other"), {}, false}, 1, 90, 90},
        {"half loud", Stretch(2, Hms(10, 1, 0), Hms(10, 3, 0), false), 120, half, 90},
        // An excluded stretch still has its own level.
        {"excluded", Stretch(3, Hms(10, 2, 0), Hms(10, 3, 0), true), 60, 90, 90},
        {"over the gap", Stretch(4, Hms(10, 9, 0), Hms(10, 12, 0), false), 120, 60, 60},
        {"in the gap", Stretch(5, Hms(10, 10, 0), Hms(10, 10, 30), false), 0, std::nullopt, std::nullopt},
    };
    // markLevel(i) is looked up by the index in the order the marks were given to annotate, so the
    // cases are pushed in table order.
    std::vector<Mark> marks;
    for (const auto& c : cases) marks.push_back(c.mark);
    Fed f;
    f.survey.annotate(SurveyNotes{{}, {}, {}, marks, {}});
    FeedModel(f);
    // Case "over the gap" spans 180 seconds but only 120 were recorded. Case "in the gap" has no
    // samples, so both levels are empty rather than zero.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const MarkLevel l = f.survey.markLevel(i);
        EXPECT_EQ(l.seconds, cases[i].seconds);
        ASSERT_EQ(l.leq.has_value(), cases[i].leq.has_value());
        if (l.leq) EXPECT_NEAR(*l.leq, *cases[i].leq, 1e-9);
        EXPECT_EQ(l.lmax, cases[i].lmax);
    }
}

// Checks every marker against a brute-force recount of its own samples, with overlapping, nested,
// touching, duplicated and out-of-range marks.
TEST(SurveyMarkers, LevelsMatchEachMarkersOwnSamplesHowEverTheMarkersLie)
{
    // Levels that change every second, fed with a clock that goes back once; each marker's
    // figures are then worked out here from its own samples alone.
    struct Fed {
        // Here Fed is just one fed sample: its stamp and level.
        Stamp t;
        double level;
    };
    std::vector<Fed> samples;
    // Levels vary each second in a fixed pattern between 40 and about 76.4 dB, so every stretch
    // gets a distinct Leq.
    for (int i = 0; i < 400; ++i) samples.push_back({At(1000 + i), 40 + (i * 37 % 53) * 0.7});
    // The clock jumps back, so seconds 1200–1249 are fed a second time. A mark over them counts
    // both samples. For example, point(2, 1225) gets 2 seconds while point(3, 1399) gets 1.
    for (int i = 0; i < 50; ++i) samples.push_back({At(1200 + i), 95 - i * 0.3});  // set back 200 s
    // Nothing is fed for 1400–1499, so point(4, 1400) and Stretch(7, 1400, 1500) find no samples.
    for (int i = 0; i < 100; ++i) samples.push_back({At(1500 + i), 50.0 + (i % 7)});  // after a gap
    auto point = [](int id, int t) { return Mark{id, At(t), std::nullopt, QStringLiteral("other"), {}, false}; };
    const struct {
        const char* name;
        std::vector<Mark> marks;
    } cases[] = {
        {"nested", {Stretch(1, 1000, 1400, false), Stretch(2, 1100, 1300, false), Stretch(3, 1150, 1160, false)}},
        {"overlapping", {Stretch(1, 1050, 1250, false), Stretch(2, 1200, 1350, false), Stretch(3, 1240, 1500, false)}},
        {"excluded among them",
         {Stretch(1, 1000, 1600, false), Stretch(2, 1100, 1200, true), Stretch(3, 1150, 1260, true),
          Stretch(4, 1190, 1210, false)}},
        {"touching", {Stretch(1, 1000, 1100, false), Stretch(2, 1100, 1200, true), Stretch(3, 1200, 1300, false)}},
        {"points and an empty stretch",
         {point(1, 1000), point(2, 1225), point(3, 1399), point(4, 1400), point(5, 1225),
          Stretch(6, 1300, 1300, false), Stretch(7, 1400, 1500, false)}},
        {"the same stretch twice, and beyond every sample",
         {Stretch(1, 1210, 1240, false), Stretch(2, 1210, 1240, true), Stretch(3, 500, 5000, false),
          Stretch(4, 1600, 1700, false), Stretch(5, 100, 900, false)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Survey s;
        s.annotate(SurveyNotes{{}, {}, {}, c.marks, {}});
        uint64_t excluded = 0;
        for (const Fed& f : samples) {
            bool inExcluded = false;
            // A sample is excluded when any excluding mark covers it, start included and stop left
            // out. That mirrors what the survey must do on its own.
            for (const Mark& m : c.marks) inExcluded = inExcluded || (m.exclude && f.t >= m.start && f.t < m.stop());
            excluded += inExcluded ? 1 : 0;
            // add must refuse exactly the excluded samples and take all others, including samples
            // fed twice after the clock went back.
            EXPECT_EQ(s.add(f.level, Weighting::A, f.t), !inExcluded);
        }
        // The expected count is per sample fed, so a second fed twice inside an exclusion counts
        // twice.
        EXPECT_EQ(s.excludedSeconds(), excluded);
        for (size_t i = 0; i < c.marks.size(); ++i) {
            const Mark& m = c.marks[i];
            SCOPED_TRACE(m.id);
            uint64_t n = 0;
            double energy = 0;
            std::optional<double> lmax;
            // The reference sums over all samples in the mark, whether excluded or not, as marker
            // levels ignore exclusions.
            for (const Fed& f : samples) {
                if (f.t < m.start || f.t >= m.stop()) continue;
                ++n;
                energy += std::pow(10.0, f.level / 10);
                lmax = std::max(lmax.value_or(f.level), f.level);
            }
            const MarkLevel l = s.markLevel(i);
            EXPECT_EQ(l.seconds, n);
            // Leq is present only when the mark holds at least one sample. Stretch(6, 1300, 1300)
            // and Stretch(5, 100, 900) hold none.
            ASSERT_EQ(l.leq.has_value(), n > 0);
            if (l.leq) EXPECT_NEAR(*l.leq, 10 * std::log10(energy / double(n)), 1e-9);
            EXPECT_EQ(l.lmax, lmax);
        }
    }
}

// Drift is the latest after-check's measured level minus the latest before-check's. Drift beyond
// ±0.5 dB flags, and so does any single check more than 0.5 dB off its own reference.
TEST(SurveyCalibration, FlaggedBeyondHalfADecibel)
{
    // The `after` argument picks the side of the survey the check belongs to; the reference
    // defaults to a 94 dB calibrator.
    auto check = [](double measured, bool after, int when, double reference = 94.0) {
        return CalibrationCheck{reference, measured, At(when), after, false};
    };
    const struct {
        const char* name;
        std::vector<CalibrationCheck> checks;
        std::optional<double> drift;
        bool flagged;
    } cases[] = {
        {"none", {}, std::nullopt, false},
        {"drift 0.5", {check(93.8, false, 1), check(94.3, true, 9)}, 0.5, false},
        {"drift 0.6", {check(93.8, false, 1), check(94.4, true, 9)}, 0.6, true},
        {"drift -0.5", {check(94.3, false, 1), check(93.8, true, 9)}, -0.5, false},
        {"drift -0.6", {check(94.3, false, 1), check(93.7, true, 9)}, -0.6, true},
        {"before 0.5 off", {check(94.5, false, 1)}, std::nullopt, false},
        {"before 0.51 off", {check(94.51, false, 1)}, std::nullopt, true},
        {"after off its own reference", {check(114.0, false, 1, 114.0), check(113.4, true, 9, 114.0)}, -0.6, true},
        // The latest check of a side counts for the drift; an earlier one far off still flags.
        {"a repeated check", {check(93.0, false, 1), check(94.0, false, 5), check(94.2, true, 9)}, 0.2, true},
    };
    // In "a repeated check" the drift uses 94.0 at time 5, not 93.0 at time 1, giving 94.2 − 94.0
    // = 0.2. Yet 93.0 is 1.0 dB off its reference and flags the verdict.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CalibrationVerdict v = JudgeCalibration(c.checks);
        ASSERT_EQ(v.drift.has_value(), c.drift.has_value());
        if (v.drift) EXPECT_NEAR(*v.drift, *c.drift, 1e-9);
        EXPECT_EQ(v.flagged, c.flagged);
    }
}

// ---- the file -------------------------------------------------------------------------------

namespace {

// Gives an empty array when the file cannot be opened, so a missing file shows up as a failed
// comparison.
QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT in a void helper returns only from the helper, so the calling test goes on after a failed
// open.
void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

}  // namespace

// Loads a file with unknown keys at every level, checks the known fields, saves it, and expects
// the unknown keys back unchanged.
TEST(SurveyFile, SavesWhatItReadsAndKeepsUnknownKeys)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.pzs"));
    // The keys later, r, m, c and s are not part of the format. They sit at the top, in a
    // recording, a marker, a calibration check and the settings, and must all survive the save.
    Write(path, R"({"format": "pelzo-survey", "version": 1, "site": "Hof 3, \"Nord\"", "operator": "Ana",
        "instrument": "X", "later": {"a": [1, 2]},
        "recordings": [{"path": "a.pzo", "size": 4, "sha256": "0000000000000000000000000000000000000000000000000000000000000000", "r": 1}],
        "markers": [{"id": 2, "start": "2026-03-04T23:15:00", "end": "2026-03-04T23:20:00", "category": "music",
                     "note": "Nachbar", "exclude": true, "m": "x"},
                    {"id": 1, "start": "2026-03-04T22:00:00", "category": "traffic"}],
        "calibration": [{"reference": 94, "measured": 93.9, "when": "2026-03-04T21:59:00", "side": "before",
                         "source": "typed", "c": true}],
        "settings": {"threshold": 80, "interval_minutes": 5, "periods": [6, 18, 22],
                     "limits": {"night": 45, "dusk": 40}, "s": null}})");
    SurveyDoc doc;
    ASSERT_TRUE(LoadSurvey(path, doc).ok());
    EXPECT_EQ(doc.site, QStringLiteral("Hof 3, \"Nord\""));
    ASSERT_EQ(doc.marks.size(), 2u);
    // Marker 2 runs from 23:15:00 to 23:20:00, so its stop minus start is 300 seconds.
    EXPECT_EQ(doc.marks[0].stop() - doc.marks[0].start, 300);
    // marks keeps the file's order with id 2 first, while marksInOrder puts id 1, the earlier
    // 22:00 marker, first.
    EXPECT_EQ(doc.marksInOrder()[0].id, 1);
    // The highest id in the file is 2, so the next new marker gets 3.
    EXPECT_EQ(doc.nextMarkId(), 3);
    EXPECT_EQ(doc.settings.periods, (PeriodStarts{6, 18, 22}));
    EXPECT_EQ(doc.settings.limits.leq[size_t(Period::Night)], 45.0);

    ASSERT_TRUE(SaveSurvey(path, doc));
    const QByteArray saved = Read(path);
    // The saved text begins with format and then version, indented by two spaces, whatever order
    // the read file had.
    EXPECT_TRUE(saved.startsWith("{\n  \"format\": \"pelzo-survey\",\n  \"version\": 1,\n")) << saved.constData();
    const QJsonObject o = QJsonDocument::fromJson(saved).object();
    EXPECT_EQ(o[QLatin1String("later")].toObject()[QLatin1String("a")].toArray().size(), 2);
    EXPECT_EQ(o[QLatin1String("recordings")][0][QLatin1String("r")].toInt(), 1);
    EXPECT_EQ(o[QLatin1String("markers")][0][QLatin1String("m")].toString(), QLatin1String("x"));
    EXPECT_TRUE(o[QLatin1String("calibration")][0][QLatin1String("c")].toBool());
    // A key whose value is null is still written back.
    EXPECT_TRUE(o[QLatin1String("settings")].toObject().contains(QLatin1String("s")));
    EXPECT_EQ(o[QLatin1String("settings")][QLatin1String("limits")][QLatin1String("dusk")].toInt(), 40);
    // What it wrote reads back as the same survey, byte for byte.
    SurveyDoc again;
    ASSERT_TRUE(LoadSurvey(path, again).ok());
    // Saving the reloaded document gives the same bytes as the file, so a load–save cycle is
    // stable.
    EXPECT_EQ(SurveyBytes(again), saved);
}

TEST(SurveyFile, HostileTextsAreSavedAsStrictJsonAndReadBackWhole)
{
    // A survey for each hostile text, in every text the file holds: the site, operator and
    // instrument, a recording's path, a marker's note, and unknown members kept from a newer
    // version (their keys and values) at the top, in a marker and in the settings.
    QTemporaryDir dir;
    // Each entry holds the text written, the text expected back after a round trip (back) and a
    // label (what).
    const std::vector<pelzo::test::HostileText> texts = pelzo::test::HostileTexts();
    QList<QByteArray> saved;
    for (size_t i = 0; i < texts.size(); ++i) {
        const QString& text = texts[i].text;
        SurveyDoc doc;
        doc.site = doc.operatorName = doc.instrument = text;
        // The text goes into a recording's path as well as into the site, operator and instrument.
        doc.recordings.push_back({QStringLiteral("rec ") + text, 4, QByteArray(64, '0'), {}});
        StoredMark m;
        m.id = 1;
        m.start = StampOf(Day, 3600);
        m.category = QStringLiteral("other");
        m.note = text;
        // The text forms both a key and a value of the kept members, so keys are tested as
        // strictly as values.
        m.extra.insert(QStringLiteral("m ") + text, text);
        doc.marks.push_back(m);
        doc.settings.extra.insert(QStringLiteral("s ") + text, QJsonArray{text});
        doc.extra.insert(QStringLiteral("later ") + text, QJsonObject{{text, text}});
        const QString path = dir.filePath(QStringLiteral("%1.pzs").arg(i));
        ASSERT_TRUE(SaveSurvey(path, doc));
        saved << Read(path);
    }
    // All saved files are read at once by the strict reader from the test support; every one must
    // parse.
    const pelzo::test::StrictRead python = pelzo::test::ReadStrictly(saved);
    ASSERT_TRUE(python.ok()) << python.error.toStdString();
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].what.toStdString());
        // Comparisons use `back`, not `text`, because the expected read-back form comes from the
        // test support.
        const QString& back = texts[i].back;
        const QJsonObject j = python.values[qsizetype(i)].toObject();
        EXPECT_EQ(j[QLatin1String("site")].toString(), back);
        EXPECT_EQ(j[QLatin1String("markers")][0][QLatin1String("note")].toString(), back);
        EXPECT_EQ(j[QStringLiteral("later ") + back].toObject()[back].toString(), back);
        // Qt reads it back as the same survey, and writes it again byte for byte.
        SurveyDoc doc;
        ASSERT_TRUE(LoadSurvey(dir.filePath(QStringLiteral("%1.pzs").arg(i)), doc).ok());
        EXPECT_EQ(doc.site, back);
        EXPECT_EQ(doc.instrument, back);
        EXPECT_EQ(doc.recordings.at(0).path, QStringLiteral("rec ") + back);
        EXPECT_EQ(doc.marks.at(0).note, back);
        EXPECT_EQ(doc.marks.at(0).extra[QStringLiteral("m ") + back].toString(), back);
        EXPECT_EQ(doc.settings.extra[QStringLiteral("s ") + back].toArray(), QJsonArray{back});
        // Saving the reloaded document must reproduce the first save exactly.
        EXPECT_EQ(SurveyBytes(doc), saved[qsizetype(i)]);
    }
}

// Each damaged or foreign file must give the right load state and a message naming the path and
// the place or field at fault.
TEST(SurveyFile, DamagedOrNewerSaysWhereAndWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.pzs"));
    const struct {
        QByteArray bytes;
        SurveyLoad load;
        const char* says;
    } cases[] = {
        {"{\"format\": \"pelzo-survey\",\n \"version\": 1,\n \"site\": \"x\" \"y\"}", SurveyLoad::Damaged, "line 3, column 14"},
        {"{\"format\": \"pelzo-survey\",\n \"version\": 1,\n \"site\": \"Größe\" ,,}", SurveyLoad::Damaged, "line 3, column 19"},
        {"{\"format\": \"pelzo-survey\", \"version\": 1, \"markers\": [{\"id\": 1, \"start\": \"4.3.2026\", \"category\": \"music\"}]}",
         SurveyLoad::Damaged, "markers[0].start is not a time"},
        {"{\"format\": \"pelzo-survey\", \"version\": 1, \"markers\": [{\"id\": 1, \"start\": \"2026-03-04T10:00:00\", \"category\": \"wind\"}]}",
         SurveyLoad::Damaged, "markers[0].category is not a known category"},
        {"{\"format\": \"pelzo-survey\", \"version\": 1, \"settings\": {\"limits\": {\"night\": \"45\"}}}", SurveyLoad::Damaged,
         "settings.limits.night is not a number"},
        {"{\"format\": \"pelzo-survey\", \"version\": 1, \"settings\": {\"limits\": {\"day_max\": 1e308}}}", SurveyLoad::Damaged,
         "settings.limits.day_max is not a level from -100 to 300 dB"},
        {"{\"format\": \"pelzo-survey\", \"version\": 1, \"settings\": {\"threshold\": -273}}", SurveyLoad::Damaged,
         "settings.threshold is not a level from -100 to 300 dB"},
        {"{\"format\": \"pelzo-survey\", \"version\": 1, \"calibration\": [{\"reference\": 0, \"measured\": 94, "
         "\"when\": \"2026-03-04T10:00:00\", \"side\": \"before\", \"source\": \"typed\"}]}",
         SurveyLoad::Damaged, "calibration[0].reference is not a calibrator's level from 70 to 140 dB"},
        {"{\"format\": \"pelzo-survey\", \"version\": 1, \"calibration\": [{\"reference\": 94, \"measured\": 1e300, "
         "\"when\": \"2026-03-04T10:00:00\", \"side\": \"before\", \"source\": \"typed\"}]}",
         SurveyLoad::Damaged, "calibration[0].measured is not a level from -100 to 300 dB"},
        {"{\"format\": \"pelzo-survey\", \"version\": 2, \"new\": []}", SurveyLoad::Newer, "version 2, newer"},
        {"{\"format\": \"other\", \"version\": 1}", SurveyLoad::NotSurvey, "no survey file"},
        {"[1]", SurveyLoad::NotSurvey, "no survey file"},
        {"", SurveyLoad::Damaged, "line 1, column 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.constData());
        Write(path, c.bytes);
        SurveyDoc doc;
        const SurveyStatus st = LoadSurvey(path, doc);
        EXPECT_EQ(st.load, c.load);
        // The message is built from the path and the status, so it must contain the path given
        // here.
        const QString text = SurveyStatusText(path, st);
        EXPECT_TRUE(text.contains(path)) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.says))) << text.toStdString();
    }
}

// A recording may grow after it was entered and still be taken, but any other difference to its
// bytes is refused.
TEST(SurveyFile, ARecordingThatGrewIsTakenOneThatChangedIsRefused)
{
    QTemporaryDir dir;
    const QString survey = dir.filePath(QStringLiteral("s.pzs"));
    // The recording sits in a subfolder so the stored path can be checked as relative to the
    // survey's folder.
    const QString rec = dir.filePath(QStringLiteral("sub/a.pzo"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));
    const struct {
        const char* name;
        QByteArray first, now;  // empty `now`: removed
        RecordingState state;
    } cases[] = {
        {"same", "abcd", "abcd", RecordingState::Same},
        {"grown", "abcd", "abcdefgh", RecordingState::Grown},
        {"grown from nothing", "", "abcd", RecordingState::Grown},
        {"changed, same size", "abcd", "abce", RecordingState::Changed},
        {"changed and grown", "abcd", "xbcdefgh", RecordingState::Changed},
        {"shorter", "abcdefgh", "abcd", RecordingState::Changed},
        {"missing", "abcd", QByteArray(), RecordingState::Missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no file, so a leftover from the previous case cannot affect it.
        QFile::remove(rec);
        Write(rec, c.first);
        // RecordingEntry records the recording's path, size and hash as they are now.
        std::optional<StoredRecording> entry = RecordingEntry(survey, rec);
        ASSERT_TRUE(entry);
        // The path is stored relative to the survey's folder.
        EXPECT_EQ(entry->path, QLatin1String("sub/a.pzo"));
        QFile::remove(rec);
        // An empty `now` leaves the file removed, which is the missing case. "grown from nothing"
        // writes a real empty file first.
        if (!c.now.isEmpty()) Write(rec, c.now);
        const StoredRecording before = *entry;
        // A longer file whose start differs, as xbcdefgh after abcd, counts as changed rather than
        // grown; so does a shorter one.
        EXPECT_EQ(CheckRecording(survey, *entry), c.state);
        // Only a grown recording has its entry updated to the new size and the hash of the whole
        // file now. Every other state leaves the stored hash as it was.
        if (c.state == RecordingState::Grown) {
            EXPECT_EQ(entry->size, c.now.size());
            EXPECT_EQ(entry->sha256, RecordingEntry(survey, rec)->sha256);
        } else {
            EXPECT_EQ(entry->sha256, before.sha256);
        }
    }
}

// A point marker lasts one second. A note with quotes and a comma is wrapped and its quotes
// doubled. The night marker has no samples, so its level fields stay empty.
TEST(SurveyDiary, CsvQuotesWhatItMustInTimeOrder)
{
    Fed f;
    Mark point{7, At(Hms(10, 2, 30)), std::nullopt, QStringLiteral("voices"), QStringLiteral("Er sagt: \"laut\", dann"), false};
    Mark night{3, At(Hms(23, 59, 0)), StampOf(Day + 1, 60), QStringLiteral("music"), QStringLiteral("Nachbar"), true};
    f.survey.annotate(SurveyNotes{{}, {}, {}, {point, Stretch(1, Hms(10, 1, 0), Hms(10, 3, 0), false), night}, {}});
    FeedModel(f);
    // The stretch's LAeq is the 87.0 dB worked out for "half loud". The night marker's end falls
    // on the next day, so the date is written with it.
    EXPECT_EQ(DiaryCsv(f.survey),
              QByteArray("date,start,end,duration,category,note,LAeq,LAmax,excluded\r\n"
                         "2026-03-04,10:02:30,10:02:31,00:00:01,voices,\"Er sagt: \"\"laut\"\", dann\",90.0,90.0,no\r\n"
                         "2026-03-04,10:01:00,10:03:00,00:02:00,weather,,87.0,90.0,no\r\n"
                         "2026-03-04,23:59:00,2026-03-05 00:01:00,00:02:00,music,Nachbar,,,yes\r\n"));
}

// Text fields that begin with =, +, -, @, a tab or a carriage return get a leading apostrophe.
// Quoting for commas, quotes or a carriage return is then applied on top.
TEST(SurveyDiary, TextASpreadsheetWouldRunBeginsWithAQuote)
{
    // Notes and categories as a user or another program may have typed them; the levels are
    // the program's own numbers and stay numbers.
    const struct {
        QString text;
        QByteArray field;
    } cases[] = {
        {QStringLiteral("=HYPERLINK(\"http://x.example\",\"y\")"), "\"'=HYPERLINK(\"\"http://x.example\"\",\"\"y\"\")\""},
        {QStringLiteral("+cmd|' /C calc'!A0"), "'+cmd|' /C calc'!A0"},
        {QStringLiteral("-2+3"), "'-2+3"},
        {QStringLiteral("@SUM(1)"), "'@SUM(1)"},
        {QStringLiteral("\t=1+1"), "'\t=1+1"},
        {QStringLiteral("\r=1+1"), "\"'\r=1+1\""},
        {QStringLiteral("a=1, b-2"), "\"a=1, b-2\""},
        {QStringLiteral("'quoted"), "'quoted"},
        {QString(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Fed f;
        f.survey.annotate(SurveyNotes{{}, {}, {}, {Mark{1, At(Hms(10, 2, 30)), std::nullopt, QStringLiteral("voices"), c.text, false}}, {}});
        FeedModel(f);
        EXPECT_EQ(DiaryCsv(f.survey), "date,start,end,duration,category,note,LAeq,LAmax,excluded\r\n"
                                      "2026-03-04,10:02:30,10:02:31,00:00:01,voices," + c.field + ",90.0,90.0,no\r\n");
    }
    // A category the file holds is text as well.
    Fed f;
    // A category read from a file goes through the same guard, so "-x" is written as '-x.
    f.survey.annotate(SurveyNotes{{}, {}, {}, {Mark{1, At(Hms(10, 2, 30)), std::nullopt, QStringLiteral("-x"), QString(), false}}, {}});
    FeedModel(f);
    EXPECT_TRUE(DiaryCsv(f.survey).contains(",'-x,,")) << DiaryCsv(f.survey).constData();
}

// The end is written as a time alone when it falls on the start's date, and as date and time when
// it falls after it.
TEST(SurveyDiary, EndIsATimeOnTheStartDateAndADateAndTimeAfterIt)
{
    const struct {
        const char* name;
        Stamp start;
        std::optional<Stamp> end;
        const char* field;
    } cases[] = {
        {"point", At(Hms(22, 1, 0)), std::nullopt, "22:01:01"},
        {"within the day", At(Hms(22, 1, 0)), At(Hms(23, 59, 59)), "23:59:59"},
        {"up to midnight", At(Hms(23, 0, 0)), StampOf(Day + 1, 0), "2026-03-05 00:00:00"},
        {"point in the last second", At(Hms(23, 59, 59)), std::nullopt, "2026-03-05 00:00:00"},
        {"over midnight", At(Hms(23, 0, 0)), StampOf(Day + 1, 60), "2026-03-05 00:01:00"},
        {"over days", At(Hms(23, 0, 0)), StampOf(Day + 2, 0), "2026-03-06 00:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Survey s;
        s.annotate(SurveyNotes{{}, {}, {}, {Mark{1, c.start, c.end, QStringLiteral("music"), QString(), false}}, {}});
        // Row 1 is the single marker after the header. Category and note contain no commas, so
        // field 2 is the end.
        const QList<QByteArray> row = DiaryCsv(s).split('\n').value(1).split(',');
        ASSERT_GT(row.size(), 2);
        EXPECT_EQ(row[2], QByteArray(c.field));
    }
}

// Marker ids may take any int value. The next id must stay inside that range, and ids outside it
// are refused on load.
TEST(SurveyFile, MarkerIdsTakeTheWholeRangeOfInt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.pzs"));
    const auto withIds = [](const QByteArray& ids) {
        QByteArray markers;
        for (const QByteArray& id : ids.split(' '))
            markers += QByteArray(markers.isEmpty() ? "" : ",") + "{\"id\": " + id + ", \"start\": \"2026-03-04T10:00:00\", \"category\": \"music\"}";
        return QByteArray("{\"format\": \"pelzo-survey\", \"version\": 1, \"markers\": [") + markers + "]}";
    };
    const struct {
        QByteArray ids;
        // The next id is 1 when the only id is 2147483647 and 3 for ids 1, 2147483647 and 2, so an
        // id at the top of the range does not push the next id past it.
        int next;  // 0: refused
        const char* says;
    } cases[] = {
        {"2147483647", 1, ""},
        {"1 2147483647 2", 3, ""},
        {"-2147483648 5", 6, ""},
        {"2147483648", 0, "markers[0].id is not a whole number from -2147483648 to 2147483647"},
        {"-2147483649", 0, "markers[0].id is not a whole number from -2147483648 to 2147483647"},
        {"1e12", 0, "markers[0].id is not a whole number from"},
        {"1.5", 0, "markers[0].id is not a whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ids.constData());
        Write(path, withIds(c.ids));
        SurveyDoc doc;
        const SurveyStatus st = LoadSurvey(path, doc);
        if (c.next == 0) {
            EXPECT_EQ(st.load, SurveyLoad::Damaged);
            EXPECT_TRUE(SurveyStatusText(path, st).contains(QLatin1String(c.says))) << SurveyStatusText(path, st).toStdString();
            continue;
        }
        ASSERT_TRUE(st.ok()) << SurveyStatusText(path, st).toStdString();
        EXPECT_EQ(doc.nextMarkId(), c.next);
        // What it saves reads back with the same ids.
        ASSERT_TRUE(SaveSurvey(path, doc));
        SurveyDoc again;
        ASSERT_TRUE(LoadSurvey(path, again).ok());
        // The id written back must survive a second load, including the range ends.
        EXPECT_EQ(again.marks.back().id, doc.marks.back().id);
    }
}

// Only the final extension decides, in any letter case; a bare ".pzs" counts.
TEST(SurveyFile, KnownByItsExtensionInAnyCase)
{
    const struct {
        const char* path;
        bool survey;
    } cases[] = {
        {"s.pzs", true}, {"S.PZS", true}, {"/a/b.Pzs", true}, {".pzs", true},
        {"s.pzo", false}, {"s.pzs.txt", false}, {"pzs", false}, {"s.pzſ", false}, {"", false},
    };
    // fromUtf8 keeps the non-ASCII path intact.
    for (const auto& c : cases) EXPECT_EQ(IsSurveyPath(QString::fromUtf8(c.path)), c.survey) << c.path;
}
