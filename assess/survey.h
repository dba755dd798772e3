// A survey over one or more recordings: how much of its time was measured and where the gaps
// are, the levels in clock-aligned intervals (LAeq,T), and each interval judged against the
// limits of the period it starts in. Fed one sample at a time in amortised O(1), with a mark
// where each recording starts.
#pragma once

#include "assess/assessment.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace pelzo::assess {

// Interval lengths in minutes that a survey can use.
inline constexpr int IntervalMinutes[] = {1, 5, 10, 15, 30, 60};
bool IsIntervalMinutes(int minutes);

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
    Stamp start = 0, end = 0;  // the first second missing, and the end of the last
    uint64_t seconds() const { return uint64_t(end - start); }
};

struct IntervalRow {
    Stamp start = 0;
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

struct SurveyRecording {
    QString file;
    std::optional<Stamp> start, end;  // end of the last second
    uint64_t samples = 0;
};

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
    void add(double level, Weighting w, Stamp t);

    const std::vector<SurveyRecording>& recordings() const { return recordings_; }
    // The first pair of recordings (indices) that overlap in time, recordings being started in
    // the order of their start.
    std::optional<std::pair<size_t, size_t>> overlap() const { return overlap_; }

    // From the first start to the last end, and the seconds measured in it.
    uint64_t spanSeconds() const;
    uint64_t measuredSeconds() const { return spanSeconds() - missing_; }
    std::optional<double> coveragePercent() const;
    const std::vector<Gap>& gaps() const { return gaps_; }
    uint64_t gapsLeftOut() const { return gapsLeftOut_; }

    size_t intervalCount() const;
    IntervalRow interval(size_t i) const;
    // The finished rows (all but the one still open), read in place.
    const std::vector<IntervalRow>& closedIntervals() const { return rows_; }
    uint64_t intervalsLeftOut() const { return rowsLeftOut_; }
    PeriodVerdict verdict(Period p) const;

private:
    struct Open {
        int64_t key = 0;
        EnergySum energy;
        double lmax = 0, lmin = 0;
        uint64_t countC = 0;
        LevelHistogram hist{10};  // tenths of a dB, as the hourly table
    };
    IntervalRow rowOf(const Open& o) const;
    void closeRow();
    void addGap(Stamp from, Stamp to);

    SurveySetup setup_;
    EnergyCache energyOf_;
    std::vector<SurveyRecording> recordings_;
    std::optional<std::pair<size_t, size_t>> overlap_;
    size_t latestEnd_ = 0;  // the recording that ends last so far
    std::optional<Stamp> first_, last_;  // the first sample's second, the last sample's
    Stamp end_ = 0;  // the latest end of a second so far
    uint64_t missing_ = 0;
    std::vector<Gap> gaps_;
    uint64_t gapsLeftOut_ = 0;
    bool newRecording_ = false;
    std::vector<IntervalRow> rows_;
    uint64_t rowsLeftOut_ = 0;
    std::optional<Open> open_;
};

}  // namespace pelzo::assess
