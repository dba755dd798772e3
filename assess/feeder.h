// Feeds the samples of the views into an accumulator, taking only the samples that came since
// the last call, so a window can follow a recording tick by tick. A sample's date is the first
// sample's, moved on a day where the time of day falls back by more than two hours.
#pragma once

#include "core/mainstate.h"
#include "assess/assessment.h"

namespace pelzo::assess {

// The time of each sample of one recording, taken in order. Its local wall time is the first
// sample's date (the first day of 2000 without one), moved on a day where the time of day falls
// back by more than two hours; a sample without a time follows the one before by a second. The
// wall time is placed in the zone the files are read in (FileZone()): the hour that repeats at
// the end of summer time is told apart by the step back into it.
class SampleClock {
public:
    SampleClock() : place_(FileZone()) {}
    explicit SampleClock(TimeZone zone) : place_(std::move(zone)) {}
    Stamp operator()(const Sample& s);
    // The next sample is placed as the one after `t` (see WallClockPlacer::continueFrom).
    void continueFrom(Stamp t) { place_.continueFrom(t); }
    // Local times the zone skips (the hour at the start of summer time), kept as written.
    uint64_t skipped() const { return place_.skipped(); }
    std::optional<Stamp> firstSkipped() const { return place_.firstSkipped(); }

private:
    bool dated_ = false;
    int64_t day_ = 0;
    int lastSecond_ = -1;
    WallClockPlacer place_;
};

// Calls `sink(sample, stamp)` for every sample of `rec` in order.
template <class Sink>
void ForEachStamped(const std::vector<Sample>& rec, Sink&& sink)
{
    SampleClock clock;
    for (const Sample& s : rec) sink(s, clock(s));
}

struct CatchUp {
    bool restarted = false;  // the accumulator was cleared and fed from the first row
    uint32_t fed = 0;        // rows taken
    bool changed() const { return restarted || fed > 0; }
};

class StateFeeder {
public:
    // Takes the samples not taken yet; starts over (clearing `acc`) when the views were cleared
    // since.
    CatchUp catchUp(const MainState& st, Accumulator& acc);
    // The next catchUp feeds every sample again (after the accumulator's rule changed).
    void restart() { generation_.reset(); }
    uint32_t taken() const { return taken_; }

private:
    void feed(const Sample& s, Accumulator& acc);
    std::optional<uint64_t> generation_;
    uint32_t taken_ = 0;
    SampleClock clock_;
};

// The current level while recording, when it is at or above `threshold`.
std::optional<double> AlarmLevel(const MainState& st, double threshold);

// Feeds every sample of the views into a fresh accumulator with `rule`.
Accumulator AssessState(const MainState& st, EventRule rule);

}  // namespace pelzo::assess
