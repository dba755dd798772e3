#include "assess/feeder.h"


namespace pelzo::assess {

namespace {

constexpr int MaxSetBack = 2 * 3600;  // seconds

}  // namespace

CatchUp StateFeeder::catchUp(const MainState& st, Accumulator& acc)
{
    CatchUp r;
    const Recording& rec = st.Samples;
    if (generation_ != rec.generation() || rec.count() < taken_) {
        acc.clear();
        generation_ = rec.generation();
        taken_ = 0;
        clock_ = {};
        r.restarted = true;
    }
    if (taken_ < rec.count()) r.fed = uint32_t(rec.count() - taken_);
    for (; taken_ < rec.count(); ++taken_) feed(rec[taken_], acc);
    return r;
}

void StateFeeder::feed(const Sample& s, Accumulator& acc) { acc.add(s.level, s.weighting, clock_(s)); }

Stamp SampleClock::operator()(const Sample& s)
{
    if (!dated_) {
        // Without a date the hours still come out right, on the first day of 2000.
        day_ = s.hasDate() ? s.day : QDate(2000, 1, 1).toJulianDay();
        dated_ = true;
    }
    // A sample without a time follows the one before by a second.
    const int second = s.hasTime() ? s.msecs / 1000 : std::min(lastSecond_ + 1, 86399);
    // Past midnight the time of day falls by nearly a day. A step back of two hours or less is
    // the clock set back on the same day (the end of summer time, a correction of a few
    // seconds): the samples keep their date. Only a longer step back starts the next day.
    if (lastSecond_ - second > MaxSetBack) ++day_;
    lastSecond_ = second;
    return place_(LocalSecondsOf(day_, second));
}

std::optional<double> AlarmLevel(const MainState& st, double threshold)
{
    if (!st.Recording || !st.UsbLinked || st.SampleCount == 0 || st.Samples.empty()) return std::nullopt;
    const double level = st.Samples.back().level;
    if (level < threshold) return std::nullopt;
    return level;
}

Accumulator AssessState(const MainState& st, EventRule rule)
{
    Accumulator acc(rule);
    StateFeeder feeder;
    feeder.catchUp(st, acc);
    return acc;
}

}  // namespace pelzo::assess
