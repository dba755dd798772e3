// Instants, local wall times and zones: the changes of summer time in two zones on both sides of
// the Atlantic, placed, aligned and written as the rest of the program relies on.
#include "core/instant.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelzo {
namespace {

// A zone that cannot be found is reported as a failure and replaced by UTC, so the loop goes on
// with the other cases.
TimeZone Zone(const char* name)
{
    const auto z = TimeZone::Named(QString::fromLatin1(name));
    if (!z) ADD_FAILURE() << "no zone " << name;
    return z ? *z : *TimeZone::Named(QStringLiteral("UTC"));
}

// Parses an ISO time without offset and returns its local wall seconds; on a parse failure it
// reports and returns 0.
int64_t Local(const char* iso)
{
    const auto t = ParseIso(QString::fromLatin1(iso));
    if (!t) ADD_FAILURE() << "not ISO: " << iso;
    return t ? t->localSeconds : 0;
}

constexpr int32_t H = 3600;

TEST(TimeZone, PlacesLocalTimesAroundBothChangesOfSummerTime)
{
    using Fit = TimeZone::Fit;
    struct Case {
        const char* zone;
        const char* local;
        Fit fit;
        int32_t first, second;  // offsets of the first and the second pass (the same when one)
    } cases[] = {
        {"Europe/Berlin", "2026-07-01T12:00:00", Fit::One, 2 * H, 2 * H},
        {"Europe/Berlin", "2026-01-15T02:30:00", Fit::One, 1 * H, 1 * H},
        {"Europe/Berlin", "2026-03-29T01:59:59", Fit::One, 1 * H, 1 * H},
        {"Europe/Berlin", "2026-03-29T02:00:00", Fit::Skipped, 1 * H, 1 * H},
        {"Europe/Berlin", "2026-03-29T02:59:59", Fit::Skipped, 1 * H, 1 * H},
        {"Europe/Berlin", "2026-03-29T03:00:00", Fit::One, 2 * H, 2 * H},
        {"Europe/Berlin", "2026-10-25T01:59:59", Fit::One, 2 * H, 2 * H},
        {"Europe/Berlin", "2026-10-25T02:00:00", Fit::Repeated, 2 * H, 1 * H},
        {"Europe/Berlin", "2026-10-25T02:59:59", Fit::Repeated, 2 * H, 1 * H},
        {"Europe/Berlin", "2026-10-25T03:00:00", Fit::One, 1 * H, 1 * H},
        {"America/New_York", "2026-03-08T01:59:59", Fit::One, -5 * H, -5 * H},
        {"America/New_York", "2026-03-08T02:30:00", Fit::Skipped, -5 * H, -5 * H},
        {"America/New_York", "2026-03-08T03:00:00", Fit::One, -4 * H, -4 * H},
        {"America/New_York", "2026-11-01T00:59:59", Fit::One, -4 * H, -4 * H},
        {"America/New_York", "2026-11-01T01:30:00", Fit::Repeated, -4 * H, -5 * H},
        {"America/New_York", "2026-11-01T02:00:00", Fit::One, -5 * H, -5 * H},
        {"Asia/Kolkata", "2026-10-25T02:30:00", Fit::One, 5 * H + 1800, 5 * H + 1800},
        {"UTC", "2026-10-25T02:30:00", Fit::One, 0, 0},
    };
    for (const Case& c : cases) {
        const TimeZone z = Zone(c.zone);
        const int64_t local = Local(c.local);
        // The placement gives the fit and one stamp per pass; for One and Skipped only `first` is
        // checked.
        const TimeZone::Placement p = z.place(local);
        SCOPED_TRACE(std::string(c.zone) + " " + c.local);
        EXPECT_EQ(p.fit, c.fit);
        EXPECT_EQ(p.first.offset, c.first);
        // The local wall time is kept as written, whichever the fit.
        EXPECT_EQ(p.first.localSeconds(), local);
        if (c.fit == Fit::Repeated) {
            EXPECT_EQ(p.second.offset, c.second);
            EXPECT_EQ(p.second.localSeconds(), local);
            // In Berlin, for example, 02:00 is first placed at +2 h and then at +1 h, so the
            // second instant is 7200 - 3600 = 3600 s later.
            EXPECT_EQ(p.second - p.first, c.first - c.second);  // the second pass is an hour later
        }
        // In these cases repeats() holds for the first pass exactly when the fit is Repeated.
        EXPECT_EQ(z.repeats(p.first), c.fit == Fit::Repeated);
    }
}

// The offsets a placer gives to a run of local wall times one second apart, as a meter's clock
// writes them, from `from` on for `seconds`.
std::vector<Stamp> PlaceRun(WallClockPlacer& place, const std::vector<int64_t>& locals)
{
    // The placer keeps state from one call to the next, so the wall times go in one at a time and
    // in order.
    std::vector<Stamp> out;
    for (const int64_t l : locals) out.push_back(place(l));
    return out;
}

TEST(WallClockPlacer, TheStepBackOfAnHourStartsTheSecondPassAndNothingElseDoes)
{
    struct Case {
        const char* zone;
        const char* what;
        std::vector<int64_t> locals;
        std::vector<int32_t> offsets;
    };
    // b is 02:59:58 in the first pass; b + 2 - H is 02:00:00 again after the clock has fallen
    // back, a step of 1 - 3600 = -3599 s from b + 1.
    const int64_t b = Local("2026-10-25T02:59:58");  // Berlin, first pass
    const int64_t n = Local("2026-11-01T01:59:58");  // New York, first pass
    const Case cases[] = {
        {"Europe/Berlin", "the clock falls back at 03:00 summer time", {b, b + 1, b + 2 - H, b + 3 - H}, {2 * H, 2 * H, H, H}},
        {"Europe/Berlin", "a correction of 10 s stays in the first pass", {b, b + 1, b - 9, b - 8}, {2 * H, 2 * H, 2 * H, 2 * H}},
        {"Europe/Berlin", "a recording that starts in the hour takes its first pass", {b - 1800, b - 1799}, {2 * H, 2 * H}},
        {"Europe/Berlin", "the second pass runs on past its end", {b + 2 - H, b + 3 - H, b + 2, b + 3}, {2 * H, 2 * H, H, H}},
        {"America/New_York", "the clock falls back at 02:00 daylight time", {n, n + 1, n + 2 - H}, {-4 * H, -4 * H, -5 * H}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + ": " + c.what);
        // Each case gets a fresh placer, because its state carries over from call to call.
        WallClockPlacer place(Zone(c.zone));
        const std::vector<Stamp> got = PlaceRun(place, c.locals);
        ASSERT_EQ(got.size(), c.offsets.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].offset, c.offsets[i]) << i;
            EXPECT_EQ(got[i].localSeconds(), c.locals[i]) << i;
        }
        // None of these wall times lies in an hour the zone skips.
        EXPECT_EQ(place.skipped(), 0u);
    }
    // Across the change the instants run on second by second.
    WallClockPlacer place(Zone("Europe/Berlin"));
    const std::vector<Stamp> run = PlaceRun(place, {b, b + 1, b + 2 - H, b + 3 - H});
    // From b + 1 at +2 h to b + 2 - H at +1 h, the instants differ by (b + 2 - H - H) - (b + 1 -
    // 2H) = 1 s.
    for (size_t i = 1; i < run.size(); ++i) EXPECT_EQ(run[i] - run[i - 1], 1) << i;
}

TEST(WallClockPlacer, KeepsATimeTheZoneSkipsAsWrittenAndCountsIt)
{
    // A meter whose clock was not put forward goes on through the hour that does not exist.
    WallClockPlacer place(Zone("Europe/Berlin"));
    // The run starts at 01:59:58, so i = 2 and i = 3 give 02:00:00 and 02:00:01, which do not
    // exist in Berlin; that makes a count of 2.
    const int64_t start = Local("2026-03-29T01:59:58");
    std::vector<int64_t> locals;
    for (int i = 0; i < 4; ++i) locals.push_back(start + i);
    const std::vector<Stamp> got = PlaceRun(place, locals);
    EXPECT_EQ(place.skipped(), 2u);
    ASSERT_TRUE(place.firstSkipped());
    // The first skipped time is kept as written, with the offset in force before the change.
    EXPECT_EQ(IsoWithOffset(*place.firstSkipped()), QLatin1String("2026-03-29T02:00:00+01:00"));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].localSeconds(), locals[i]) << i;
        if (i > 0) EXPECT_EQ(got[i] - got[i - 1], 1) << i;  // no hour lost between them
    }
}

TEST(FloorLocal, AlignsOnTheLocalClockAtTheStampsOffset)
{
    const TimeZone berlin = Zone("Europe/Berlin");
    // 02:14:59 lies in the repeated hour, so p has two passes, one at +2 h and one at +1 h.
    const TimeZone::Placement p = berlin.place(Local("2026-10-25T02:14:59"));
    struct Case {
        Stamp t;
        int64_t seconds;
        const char* start;
    } cases[] = {
        {p.first, 900, "2026-10-25T02:00:00+02:00"},
        {p.second, 900, "2026-10-25T02:00:00+01:00"},
        {p.second, 3600, "2026-10-25T02:00:00+01:00"},
        {p.first, 86400, "2026-10-25T00:00:00+02:00"},
        {Zone("Asia/Kolkata").place(Local("2026-10-25T02:44:00")).first, 3600, "2026-10-25T02:00:00+05:30"},
        {Zone("America/St_Johns").place(Local("2026-07-01T10:20:00")).first, 900, "2026-07-01T10:15:00-02:30"},
    };
    // The floor is taken on the wall clock at the stamp's own offset: Kolkata's 02:44 at +05:30
    // goes to 02:00 on the hour, St John's 10:20 at -02:30 goes to 10:15 on the quarter, and a day
    // goes back to local midnight.
    for (const Case& c : cases) EXPECT_EQ(IsoWithOffset(FloorLocal(c.t, c.seconds)), QLatin1String(c.start)) << c.start;
    // The two passes of the repeated hour are different intervals.
    EXPECT_NE(FloorLocal(p.first, 900), FloorLocal(p.second, 900));
}

TEST(IsoTime, ReadsAndWritesOffsetsAndRefusesWhatIsNoTime)
{
    struct Case {
        const char* text;
        bool ok;
        std::optional<int32_t> offset;
        // Also null when parsing fails, where nothing is written.
        const char* written;  // IsoWithOffset of the instant, when it has an offset
    } cases[] = {
        {"2026-10-25T02:15:00+02:00", true, 2 * H, "2026-10-25T02:15:00+02:00"},
        {"2026-10-25T02:15:00+01:00", true, H, "2026-10-25T02:15:00+01:00"},
        {"2026-11-01T01:30:00-05:00", true, -5 * H, "2026-11-01T01:30:00-05:00"},
        {"2026-10-25T02:15:00+05:30", true, 5 * H + 1800, "2026-10-25T02:15:00+05:30"},
        {"2026-10-25T02:15:00Z", true, 0, "2026-10-25T02:15:00+00:00"},
        {"2026-10-25T02:15:00", true, std::nullopt, nullptr},
        {"2028-02-29T00:00:00", true, std::nullopt, nullptr},
        {"2026-02-29T00:00:00", false, std::nullopt, nullptr},
        {"2026-10-25T24:00:00", false, std::nullopt, nullptr},
        {"2026-10-25T02:15:00+2:00", false, std::nullopt, nullptr},
        {"2026-10-25T02:15:00+24:00", false, std::nullopt, nullptr},
        {"2026-10-25 02:15:00", false, std::nullopt, nullptr},
        {"", false, std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto t = ParseIso(QString::fromLatin1(c.text));
        // An assertion here stops the test at the first text whose acceptance is wrong.
        ASSERT_EQ(bool(t), c.ok);
        if (!t) continue;
        EXPECT_EQ(t->offset, c.offset);
        // The instant is the local seconds minus the offset: 02:15 at +02:00 is 00:15 UTC, written
        // back with the same offset; "Z" comes back as +00:00.
        if (c.written) EXPECT_EQ(IsoWithOffset(Stamp{t->localSeconds - *t->offset, *t->offset}), QLatin1String(c.written));
    }
}

TEST(Stamp, MomentsOfTheComputersClockKeepTheirInstantAndOffset)
{
    // A moment at offset -4 h, as the computer's clock could give it.
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1793500000, Qt::OffsetFromUTC, -4 * H);
    const Stamp s = StampOfMoment(t);
    EXPECT_EQ(s.utc, 1793500000);
    EXPECT_EQ(s.offset, -4 * H);
    EXPECT_EQ(DateTimeOf(s), t);
    // QDateTime's == compares only the instant, so the offset is checked on its own.
    EXPECT_EQ(DateTimeOf(s).offsetFromUtc(), -4 * H);
}

}  // namespace
}  // namespace pelzo
