// A survey over one or more recordings: how much of its time was measured and where the gaps
// are, the levels in clock-aligned intervals (LAeq,T), and each interval judged against the
// limits of the period it starts in. Fed one sample at a time in amortised O(1), with a mark
// where each recording starts (a sample also looks up, in O(log n), whether its recording now
// meets one of the n before it).
#pragma once

#include "assess/assessment.h"

#include <QString>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace pelzo::assess {

// Interval lengths in minutes that a survey can use.
inline constexpr int IntervalMinutes[] = {1, 5, 10, 15, 30, 60};
bool IsIntervalMinutes(int minutes);

// A level breaks a limit only when it is over it as the report shows it, to a tenth of a dB: a
// level equal to its limit is within.
bool IsOverLimit(double level, double limit);

struct Limits {
    // Index by Period: the limit on an interval's LAeq,T and on its Lmax; absent ones judge
    // nothing.
    std::array<std::optional<double>, 3> leq{}, lmax{};
    bool any() const;
};

struct SurveySetup {
    int intervalMinutes = 15;
    PeriodStarts periods;
    Limits limits;
};

struct Gap {
    Stamp start, end;  // the first second missing, and the end of the last
    uint64_t seconds() const { return uint64_t(end - start); }
};

struct IntervalRow {
    Stamp start;  // the local clock's interval start, at the offset of its samples
    uint64_t seconds = 0;  // measured seconds (samples)
    double leq = 0, lmax = 0, lmin = 0, l10 = 0, l90 = 0;
    uint64_t countC = 0;  // C-weighted samples among them
    bool complete = false;  // measured for at least 90 % of the interval
    Period period = Period::Day;  // the period the interval starts in
    std::optional<double> limit, maxLimit;  // of that period
    bool overLeq = false, overMax = false;
    bool judged() const { return limit || maxLimit; }
    bool over() const { return overLeq || overMax; }
};

struct PeriodVerdict {
    uint64_t intervals = 0;
    std::optional<uint64_t> over;    // absent when the period has no limit
    std::optional<double> highest;  // the highest LAeq,T among its intervals
};

// An ISO 8601 time: "2026-10-25T02:15:00+01:00" is that instant; "2026-03-04T23:15:00", with no
// offset, is a local time in the zone files are read in (the first pass where the hour
// repeats). Nothing for any other text.
std::optional<Stamp> StampFromIso(const QString& text);

// What someone said about a moment or a stretch of the survey. The stretch runs from the start of
// `start` to the start of `end` (a point marks the one second at `start`); an excluded stretch is
// left out of every figure.
struct Mark {
    int id = 0;
    Stamp start;
    std::optional<Stamp> end;
    QString category;  // one of MarkCategories
    QString note;
    bool exclude = false;
    Stamp stop() const { return end.value_or(start + 1); }
    uint64_t seconds() const { return uint64_t(stop() - start); }
};

// The categories as they are stored: stable English keys.
inline constexpr const char* MarkCategories[] = {"traffic", "aircraft",    "rail",  "industry",
                                                 "construction", "music", "voices", "animals",
                                                 "weather", "calibration", "other"};
bool IsMarkCategory(const QString& key);

// The level of a marker's own stretch, excluded seconds included.
struct MarkLevel {
    uint64_t seconds = 0;  // measured seconds in it
    std::optional<double> leq, lmax;
};

// A calibrator check: the meter's reading of the calibrator's tone before or after the
// measurement. Nothing corrects the levels by it.
struct CalibrationCheck {
    double reference = 94.0;
    double measured = 0;
    Stamp when;
    bool after = false;  // made after the measurement (else before it)
    bool live = false;   // read from the meter (else typed in from its display)
};

struct CalibrationVerdict {
    std::optional<double> reference, before, after, drift;  // drift = after - before
    // The drift, or a check's distance from its reference, is more than MaxCalibrationError.
    bool flagged = false;
};
inline constexpr double MaxCalibrationError = 0.5;  // dB
// The latest check of each side, the drift between them and the flag.
CalibrationVerdict JudgeCalibration(const std::vector<CalibrationCheck>& checks);

// What a survey file adds to the figures: who measured where with what, the markers and the
// calibrator checks.
struct SurveyNotes {
    QString site, operatorName, instrument;
    std::vector<Mark> marks;
    std::vector<CalibrationCheck> checks;
};

// Tells, sample by sample in time order, whether a second lies in one of the excluded
// stretches: amortised O(1) with one cursor over the sorted stretches.
class ExclusionFilter {
public:
    explicit ExclusionFilter(const std::vector<Mark>& marks = {});
    bool excluded(Stamp t);

private:
    std::vector<std::pair<Stamp, Stamp>> stretches_;  // sorted, merged, [start, end)
    size_t next_ = 0;
    Stamp last_;
};

// The Leq and Lmax of each marker's stretch, fed sample by sample. The markers' starts and ends
// cut the time into pieces; a sample adds to the one piece that holds it (amortised O(1) while
// the clock runs on), and a marker's figures are those of its pieces, read from a tree of
// sums over them in O(log markers). A clock that goes back finds its piece again; a second
// taken twice counts twice, as it does in the survey's levels.
class MarkLevels {
public:
    explicit MarkLevels(const std::vector<Mark>& marks = {});
    void add(double level, double energy, Stamp t);
    // In the order of the marks given.
    MarkLevel level(size_t i) const;

private:
    struct Sum {
        EnergySum energy;
        double lmax = 0;
        void add(const Sum& o);
    };
    std::optional<size_t> pieceOf(Stamp t);
    void settle();

    std::vector<Stamp> cuts_;                       // every start and end, sorted, each once
    std::vector<std::pair<size_t, size_t>> spans_;  // of each mark: its first piece and the one after its last
    // Piece k of the time runs from cuts_[k] to cuts_[k + 1]; the tree's leaves, from leaves_ on,
    // hold the pieces' sums, each node the sum of its two below.
    size_t leaves_ = 0;
    std::vector<Sum> tree_;
    // The samples of the piece being fed, not yet in the tree.
    std::optional<size_t> piece_;
    Sum open_;
};

struct SurveyRecording {
    QString file;
    std::optional<Stamp> start, end;  // end of the last second
    uint64_t samples = 0;
};

// The order in which recordings make one survey: by the local time of their first sample,
// recordings without samples first, recordings that start together as given. `R` has a
// `std::optional<Stamp> start`.
template <typename R>
void OrderByStart(std::vector<R>& recordings)
{
    std::stable_sort(recordings.begin(), recordings.end(), [](const R& a, const R& b) { return a.start < b.start; });
}

class Survey {
public:
    // Rows beyond this many (a month of one-minute intervals and more) are counted and not
    // kept, as are gaps: a clock that jumps at every sample would otherwise make a row of every
    // sample.
    static constexpr size_t MaxRows = 50000;
    // Gaps this long or longer are listed one by one; shorter ones only count in the coverage.
    static constexpr uint64_t ListedGapSeconds = 60;

    explicit Survey(SurveySetup setup = {}) : setup_(setup) {}
    const SurveySetup& setup() const { return setup_; }

    // The samples after this come from another recording, named `file`.
    void startRecording(const QString& file);
    // False when `t` lies in an excluded stretch: the second then counts as excluded (neither
    // measured nor a gap) and in no figure but its markers' levels; the caller leaves it out of
    // every other figure too.
    bool add(double level, Weighting w, Stamp t);

    // The markers, exclusions and checks of a survey file; given before the samples.
    void annotate(SurveyNotes notes);
    const std::optional<SurveyNotes>& notes() const { return notes_; }
    MarkLevel markLevel(size_t i) const { return markLevels_.level(i); }
    uint64_t excludedSeconds() const { return excluded_; }

    const std::vector<SurveyRecording>& recordings() const { return recordings_; }
    // The first pair of recordings (indices, the earlier fed first) that overlap in time: one
    // holds a second within the span of the other, from its earliest second to the end of its
    // latest. A clock set back inside one recording overlaps nothing of its own.
    std::optional<std::pair<size_t, size_t>> overlap() const { return overlap_; }

    // From the first start to the last end, and the seconds measured in it.
    uint64_t spanSeconds() const;
    uint64_t measuredSeconds() const;
    std::optional<double> coveragePercent() const;
    const std::vector<Gap>& gaps() const { return gaps_; }
    uint64_t gapsLeftOut() const { return gapsLeftOut_; }

    // Local times of the recordings that their time zone does not have (the hour skipped when
    // summer time starts): kept as written, and counted here by whoever placed them.
    void noteSkippedTimes(uint64_t count, std::optional<Stamp> first);
    uint64_t skippedTimes() const { return skipped_; }
    std::optional<Stamp> firstSkippedTime() const { return firstSkipped_; }

    size_t intervalCount() const;
    IntervalRow interval(size_t i) const;
    // The finished rows (all but the one still open), read in place.
    const std::vector<IntervalRow>& closedIntervals() const { return rows_; }
    uint64_t intervalsLeftOut() const { return rowsLeftOut_; }
    PeriodVerdict verdict(Period p) const;

private:
    struct Open {
        Stamp key;  // the interval's start
        EnergySum energy;
        double lmax = 0, lmin = 0;
        uint64_t countC = 0;
        LevelHistogram hist{10};  // tenths of a dB, as the hourly table
    };
    IntervalRow rowOf(const Open& o) const;
    void closeRow();
    void addGap(Stamp from, Stamp to);
    void checkOverlap(size_t current);

    SurveySetup setup_;
    EnergyCache energyOf_;
    std::vector<SurveyRecording> recordings_;
    std::optional<std::pair<size_t, size_t>> overlap_;
    // The spans (earliest second, end of the latest) of the recordings fed before the current
    // one, sorted; apart from each other while no overlap is found.
    struct Span {
        Stamp start, end;
        size_t recording = 0;
    };
    std::vector<Span> spans_;
    std::optional<Stamp> lowest_;  // the current recording's earliest second
    std::optional<Stamp> first_, last_;  // the first sample's second, the last sample's
    Stamp end_;  // the latest end of a second so far
    uint64_t missing_ = 0;
    std::vector<Gap> gaps_;
    uint64_t gapsLeftOut_ = 0;
    std::vector<IntervalRow> rows_;
    uint64_t rowsLeftOut_ = 0;
    std::optional<Open> open_;
    std::optional<SurveyNotes> notes_;
    ExclusionFilter exclusions_;
    MarkLevels markLevels_;
    uint64_t excluded_ = 0;
    uint64_t skipped_ = 0;
    std::optional<Stamp> firstSkipped_;
};

}  // namespace pelzo::assess
