// The survey a window keeps of the recording in the views together with recordings added from
// files: the accumulator, the survey, the level over time for its chart and a rolling LAeq,T.
// While the views' recording is the last to start (a live recording always is), new samples are
// taken in amortised O(1); anything else feeds every recording again in the order of its start.
#pragma once

#include "assess/assessment.h"
#include "assess/feeder.h"
#include "assess/survey.h"

#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace pelzo::assess {

// The level over time for a chart: buckets of `seconds` from the first sample's second, each
// with its highest and lowest level (NaN in an empty one). When the time outgrows MaxBuckets
// buckets, they double in length and neighbours merge, so each sample costs amortised O(1)
// and a month holds a few thousand buckets.
struct TimeEnvelope {
    static constexpr size_t MaxBuckets = 2048;
    std::optional<Stamp> origin;
    int64_t seconds = 1;
    std::vector<float> hi, lo;
    void add(double level, Stamp t);
};

// LAeq over the samples of the last `seconds` up to the latest one: a ring of their energies,
// O(1) per sample. The sum is made afresh from the ring once per `seconds` samples dropped, so
// rounding never piles up.
class RollingLeq {
public:
    explicit RollingLeq(int64_t seconds = 900) : seconds_(seconds) {}
    void add(double level, Stamp t);
    std::optional<double> leq() const;
    int64_t seconds() const { return seconds_; }
    size_t count() const { return ring_.size(); }

private:
    int64_t seconds_;
    std::deque<std::pair<Stamp, double>> ring_;
    double sum_ = 0;
    uint64_t dropped_ = 0;
    EnergyCache energyOf_;
};

// A recording loaded from a file, with the local time of its first sample.
struct LoadedRecording {
    QString file;
    std::vector<Sample> samples;
    std::optional<Stamp> start;
};
LoadedRecording MakeLoaded(const QString& file, std::vector<Sample> samples);

class ViewsSurvey {
public:
    ViewsSurvey(EventRule rule = {}, SurveySetup setup = {});

    // Takes the views' new samples (`file`: the name they came from).
    CatchUp catchUp(const MainState& st, const QString& file);
    // Adds recordings to judge with the views' one. Refused, with nothing added, when two of them
    // (or one and the views' recording) overlap in time: the names of the first two that do.
    std::optional<std::pair<QString, QString>> add(std::vector<LoadedRecording> more, const MainState& st,
                                                   const QString& file);
    // The next catchUp feeds every sample again under the new rule or setup.
    void setRule(EventRule rule);
    void setSetup(SurveySetup setup);
    // The markers and exclusions of a survey file: an excluded second then counts in no figure
    // (the chart's level still shows it). The next catchUp feeds every sample again.
    void setNotes(std::optional<SurveyNotes> notes);

    const Accumulator& accumulator() const { return acc_; }
    const Survey& survey() const { return survey_; }
    const TimeEnvelope& envelope() const { return envelope_; }
    // Over the views' recording.
    const RollingLeq& rolling() const { return rolling_; }
    const SurveySetup& setup() const { return setup_; }
    const EventRule& rule() const { return acc_.rule(); }
    const std::vector<LoadedRecording>& added() const { return others_; }

private:
    void rebuild(const MainState& st, const QString& file);
    void feedViews(const Sample& s);

    SurveySetup setup_;
    Accumulator acc_;
    Survey survey_;
    TimeEnvelope envelope_;
    RollingLeq rolling_;
    std::vector<LoadedRecording> others_;  // in the order of their start
    std::optional<SurveyNotes> notes_;
    std::optional<uint64_t> generation_;
    uint32_t taken_ = 0;
    SampleClock clock_;
    bool viewsLast_ = true;  // no added recording starts after the views' one
    bool stale_ = true;
};

}  // namespace pelzo::assess
