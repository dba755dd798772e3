#include "assess/survey.h"

#include <algorithm>

namespace pelzo::assess {

namespace {

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0); }

}  // namespace

bool IsIntervalMinutes(int minutes)
{
    return std::find(std::begin(IntervalMinutes), std::end(IntervalMinutes), minutes) != std::end(IntervalMinutes);
}

bool Limits::any() const
{
    for (size_t i = 0; i < 3; ++i)
        if (leq[i] || lmax[i]) return true;
    return false;
}

void Survey::startRecording(const QString& file)
{
    recordings_.push_back(SurveyRecording{file, std::nullopt, std::nullopt, 0});
    newRecording_ = true;
}

void Survey::addGap(Stamp from, Stamp to)
{
    const Gap g{from, to};
    missing_ += g.seconds();
    if (g.seconds() < ListedGapSeconds) return;
    if (gaps_.size() < MaxRows) {
        gaps_.push_back(g);
    } else {
        ++gapsLeftOut_;
    }
}

void Survey::add(double level, Weighting w, Stamp t)
{
    if (recordings_.empty()) startRecording(QString());
    const size_t current = recordings_.size() - 1;
    SurveyRecording& rec = recordings_.back();

    // Time: every second from the first start to the last end is measured or missing. A sample
    // past the latest end so far leaves the seconds between them missing, inside a recording and
    // between two; a new recording that starts before the latest end overlaps the one that ends
    // there.
    if (!first_) {
        first_ = t;
        end_ = t + 1;
        latestEnd_ = current;
    } else if (t > end_) {
        addGap(end_, t);
    } else if (newRecording_ && t < end_ && !overlap_) {
        overlap_ = std::make_pair(latestEnd_, current);
    }
    newRecording_ = false;
    if (t + 1 > end_) {
        end_ = t + 1;
        latestEnd_ = current;
    }
    last_ = t;
    if (!rec.start) rec.start = t;
    rec.end = std::max(rec.end.value_or(t + 1), t + 1);
    ++rec.samples;

    // The interval row, lined up with the clock.
    const int64_t key = FloorDiv(t, int64_t(setup_.intervalMinutes) * 60);
    if (!open_ || open_->key != key) {
        closeRow();
        if (rows_.size() < MaxRows) {
            if (!open_) open_.emplace(Open{});
            open_->key = key;
            open_->energy = {};
            open_->countC = 0;
            open_->hist.clear();
        } else {
            ++rowsLeftOut_;
            open_.reset();
        }
    }
    if (!open_) return;
    Open& o = *open_;
    if (o.energy.n == 0) {
        o.lmax = o.lmin = level;
    } else {
        o.lmax = std::max(o.lmax, level);
        o.lmin = std::min(o.lmin, level);
    }
    o.energy.add(energyOf_(level));
    o.hist.add(level);
    if (w == Weighting::C) ++o.countC;
}

void Survey::closeRow()
{
    if (!open_ || open_->energy.n == 0) return;
    rows_.push_back(rowOf(*open_));
    open_->energy = {};
}

IntervalRow Survey::rowOf(const Open& o) const
{
    IntervalRow r;
    const int64_t length = int64_t(setup_.intervalMinutes) * 60;
    r.start = o.key * length;
    r.seconds = o.energy.n;
    r.leq = *o.energy.leq();
    r.lmax = o.lmax;
    r.lmin = o.lmin;
    r.l10 = o.hist.exceeded(10);
    r.l90 = o.hist.exceeded(90);
    r.countC = o.countC;
    r.complete = r.seconds * 10 >= uint64_t(length) * 9;
    r.period = setup_.periods.of(HourOf(r.start));
    const auto p = size_t(r.period);
    r.limit = setup_.limits.leq[p];
    r.maxLimit = setup_.limits.lmax[p];
    r.overLeq = r.limit && r.leq > *r.limit;
    r.overMax = r.maxLimit && r.lmax > *r.maxLimit;
    return r;
}

size_t Survey::intervalCount() const { return rows_.size() + (open_ && open_->energy.n > 0 ? 1 : 0); }

IntervalRow Survey::interval(size_t i) const { return i < rows_.size() ? rows_[i] : rowOf(*open_); }

uint64_t Survey::spanSeconds() const { return first_ ? uint64_t(end_ - *first_) : 0; }

std::optional<double> Survey::coveragePercent() const
{
    const uint64_t span = spanSeconds();
    if (span == 0) return std::nullopt;
    return 100.0 * double(measuredSeconds()) / double(span);
}

PeriodVerdict Survey::verdict(Period p) const
{
    PeriodVerdict v;
    const bool limited = setup_.limits.leq[size_t(p)] || setup_.limits.lmax[size_t(p)];
    if (limited) v.over = 0;
    for (size_t i = 0; i < intervalCount(); ++i) {
        const IntervalRow r = interval(i);
        if (r.period != p) continue;
        ++v.intervals;
        v.highest = std::max(v.highest.value_or(r.leq), r.leq);
        if (limited && r.over()) ++*v.over;
    }
    return v;
}

}  // namespace pelzo::assess
