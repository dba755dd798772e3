/*
 * Computes the figures behind the assessment views from the window's samples and from recordings
 * loaded beside them. TimeEnvelope keeps the highest and lowest level per time bucket and doubles
 * the bucket width whenever the span outgrows its bucket count; RollingLeq keeps a sliding window
 * of summed energies. ViewsSurvey feeds all recordings, in order of their start, into the
 * envelope, the survey and the accumulator, and only the views' own samples into the rolling LAeq.
 * catchUp() appends the views' new samples when it can and otherwise rebuilds everything; changed
 * settings and added recordings only mark the figures stale for the next catchUp().
 */
#include "assess/viewsurvey.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelzo::assess {

// ---- level over time ------------------------------------------------------------------------

void TimeEnvelope::add(double level, Stamp t)
{
    // NaN levels are skipped; the first accepted sample fixes the origin, so bucket 0 begins at
    // its second.
    if (std::isnan(level)) return;
    if (!origin) origin = t;
    // A clock set back before the first sample counts in the first bucket.
    const int64_t offset = std::max<int64_t>(0, t - *origin);
    // While the bucket index would reach MaxBuckets, neighbouring pairs merge into buckets of
    // twice the width. E.g. were MaxBuckets 4 with 1 s buckets, offset 9 gives index 9; after one
    // merge 2 s buckets give 4, after another 4 s buckets give 2, which fits.
    while (offset / seconds >= int64_t(MaxBuckets)) {
        const size_t half = (hi.size() + 1) / 2;
        for (size_t k = 0; k < half; ++k) {
            const size_t b = 2 * k + 1;
            // An odd last bucket has no partner and is kept as it is; fmax and fmin ignore a NaN
            // operand, so an empty bucket merged with a filled one keeps the filled one's value.
            const float h = b < hi.size() ? std::fmax(hi[2 * k], hi[b]) : hi[2 * k];
            const float l = b < lo.size() ? std::fmin(lo[2 * k], lo[b]) : lo[2 * k];
            hi[k] = h;
            lo[k] = l;
        }
        hi.resize(half);
        lo.resize(half);
        seconds *= 2;
    }
    const size_t i = size_t(offset / seconds);
    if (i >= hi.size()) {
        // Buckets skipped between the last one and i are filled with NaN, marking stretches
        // without samples.
        hi.resize(i + 1, std::numeric_limits<float>::quiet_NaN());
        lo.resize(i + 1, std::numeric_limits<float>::quiet_NaN());
    }
    const float l = float(level);
    // A bucket still NaN takes the level as its first value.
    hi[i] = std::isnan(hi[i]) ? l : std::max(hi[i], l);
    lo[i] = std::isnan(lo[i]) ? l : std::min(lo[i], l);
}

// ---- rolling LAeq ---------------------------------------------------------------------------

void RollingLeq::add(double level, Stamp t)
{
    const double e = energyOf_(level);
    ring_.emplace_back(t, e);
    sum_ += e;
    bool resum = false;
    // Entries stamped at or before t minus the window are dropped, so the window is (t − seconds,
    // t]; e.g. a 3600 s window at t 5000 drops stamps up to 1400.
    while (!ring_.empty() && ring_.front().first <= t - seconds_) {
        sum_ -= ring_.front().second;
        ring_.pop_front();
        // Repeated subtraction lets rounding error build up in sum_, so after each window's worth
        // of dropped entries the sum is recomputed from the ring.
        if (++dropped_ % uint64_t(seconds_) == 0) resum = true;
    }
    if (resum) {
        sum_ = 0;
        for (const auto& [stamp, energy] : ring_) sum_ += energy;
    }
}

std::optional<double> RollingLeq::leq() const
{
    // A sum pushed slightly below zero by rounding is clamped to zero.
    return EnergySum{ring_.size(), std::max(0.0, sum_)}.leq();
}

// ---- the views' recording with added ones ---------------------------------------------------

LoadedRecording MakeLoaded(const QString& file, std::vector<Sample> samples)
{
    // The start is left empty for a recording without samples, which PlaceOf then puts last.
    LoadedRecording r{file, std::move(samples), std::nullopt};
    if (!r.samples.empty()) r.start = SampleClock{}(r.samples.front());
    return r;
}

namespace {

// How many of `others` (in the order of their start) go before a recording starting at `start`:
// those starting at or before it; a recording without samples goes last.
size_t PlaceOf(const std::vector<LoadedRecording>& others, std::optional<Stamp> start)
{
    if (!start) return others.size();
    // upper_bound places a start after every recording with an equal start; e.g. others starting
    // at 10, 20, 20 and 30 with start 20 gives place 3.
    return size_t(std::upper_bound(others.begin(), others.end(), start,
                                   [](const std::optional<Stamp>& s, const LoadedRecording& r) { return s < r.start; }) -
                  others.begin());
}

std::optional<Stamp> ViewsStart(const MainState& st)
{
    if (st.Samples.empty()) return std::nullopt;
    return SampleClock{}(st.Samples[0]);
}

// Feeds `others` and the views' samples in the order of their start; `views` takes each of
// the views' samples, `each` every sample of the others.
template <class Other, class Views>
void InOrder(const std::vector<LoadedRecording>& others, const MainState& st, const QString& file, Survey& survey,
             Other&& each, Views&& views)
{
    // The views' recording takes its place among the others by its first sample's stamp.
    const size_t at = PlaceOf(others, ViewsStart(st));
    auto feed = [&](const LoadedRecording& r) {
        survey.startRecording(r.file);
        ForEachStamped(r.samples, each);
    };
    for (size_t i = 0; i < at; ++i) feed(others[i]);
    if (!st.Samples.empty()) {
        survey.startRecording(file);
        for (size_t i = 0; i < st.Samples.count(); ++i) views(st.Samples[i]);
    }
    for (size_t i = at; i < others.size(); ++i) feed(others[i]);
}

}  // namespace

// The rolling window is the setup's interval in seconds; e.g. 15 minutes gives 900.
ViewsSurvey::ViewsSurvey(EventRule rule, SurveySetup setup)
    : setup_(setup), acc_(rule, setup.periods), survey_(setup), rolling_(int64_t(setup.intervalMinutes) * 60)
{
}

void ViewsSurvey::setRule(EventRule rule)
{
    // Nothing is recomputed here; stale_ makes the next catchUp() rebuild from all samples.
    acc_.reset(rule);
    stale_ = true;
}

void ViewsSurvey::setSetup(SurveySetup setup)
{
    setup_ = setup;
    stale_ = true;
}

void ViewsSurvey::setNotes(std::optional<SurveyNotes> notes)
{
    notes_ = std::move(notes);
    stale_ = true;
}

void ViewsSurvey::feedViews(const Sample& s)
{
    // The views' clock stamps samples in the order taken, so each sample must reach feedViews once
    // and in order.
    const Stamp t = clock_(s);
    envelope_.add(s.level, t);
    // An excluded second counts in no figure.
    if (!survey_.add(s.level, s.weighting, t)) return;
    acc_.add(s.level, s.weighting, t);
    rolling_.add(s.level, t);
}

void ViewsSurvey::rebuild(const MainState& st, const QString& file)
{
    // Every figure starts empty, keeping the rule, and all recordings are fed again in start
    // order.
    acc_ = Accumulator(acc_.rule(), setup_.periods);
    survey_ = Survey(setup_);
    if (notes_) survey_.annotate(*notes_);
    envelope_ = {};
    rolling_ = RollingLeq(int64_t(setup_.intervalMinutes) * 60);
    generation_ = st.Samples.generation();
    clock_ = {};
    taken_ = 0;
    InOrder(
        others_, st, file, survey_,
        [&](const Sample& s, Stamp t) {
            envelope_.add(s.level, t);
            if (survey_.add(s.level, s.weighting, t)) acc_.add(s.level, s.weighting, t);
        },
        [&](const Sample& s) { feedViews(s); });
    // All of the views' samples now count as taken; viewsLast_ records whether the views come
    // after every other recording, which decides whether new samples can simply be appended.
    taken_ = uint32_t(st.Samples.count());
    viewsLast_ = PlaceOf(others_, ViewsStart(st)) == others_.size();
    stale_ = false;
}

CatchUp ViewsSurvey::catchUp(const MainState& st, const QString& file)
{
    CatchUp r;
    const Recording& rec = st.Samples;
    const bool grew = rec.count() > taken_;
    // The views' first samples find their place among the others; samples added to a
    // recording that others follow change what comes after them.
    if (stale_ || generation_ != rec.generation() || rec.count() < taken_ ||
        (grew && (!viewsLast_ || (taken_ == 0 && !others_.empty())))) {
        // A rebuild reports every views' sample as fed and the figures as restarted; e.g. with
        // others loaded, the views' first samples (taken_ 0) must first find their place, so
        // everything is fed again.
        rebuild(st, file);
        r.restarted = true;
        r.fed = uint32_t(rec.count());
        return r;
    }
    if (!grew) return r;
    r.fed = uint32_t(rec.count() - taken_);
    // The views' first samples open their recording in the survey before they are fed.
    if (taken_ == 0) survey_.startRecording(file);
    for (; taken_ < rec.count(); ++taken_) feedViews(rec[taken_]);
    return r;
}

std::optional<std::pair<QString, QString>> ViewsSurvey::add(std::vector<LoadedRecording> more, const MainState& st,
                                                            const QString& file)
{
    // The trial works on a copy, so a refused addition leaves the loaded recordings as they were.
    std::vector<LoadedRecording> all = others_;
    for (LoadedRecording& r : more) all.push_back(std::move(r));
    OrderByStart(all);
    // The survey alone tells an overlap.
    Survey trial(setup_);
    InOrder(
        all, st, file, trial, [&](const Sample& s, Stamp t) { trial.add(s.level, s.weighting, t); },
        [&, clock = SampleClock{}](const Sample& s) mutable { trial.add(s.level, s.weighting, clock(s)); });
    // On an overlap the two recordings' files are returned and nothing is kept.
    if (const auto both = trial.overlap())
        return std::make_pair(trial.recordings()[both->first].file, trial.recordings()[both->second].file);
    others_ = std::move(all);
    // The figures are rebuilt at the next catchUp().
    stale_ = true;
    return std::nullopt;
}

}  // namespace pelzo::assess
