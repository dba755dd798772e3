/*
 * Tracks a survey sample by sample: the span from its first second to its last, the missing
 * seconds and the listed gaps, the recordings and the first pair that overlap, and one row per
 * clock-aligned interval. annotate builds an ExclusionFilter and a MarkLevels from the marks,
 * replacing both with fresh cursors and empty sums. Each add then feeds the sample to MarkLevels,
 * excluded or not, and asks the filter whether to keep it out of the rows. Both helpers keep a
 * cursor that assumes time mostly runs forward, and fall back to a binary search when it jumps.
 * Rows close when the interval key changes; the row still open is built only when it is read.
 */
#include "assess/survey.h"


#include <algorithm>
#include <cmath>

namespace pelzo::assess {

bool IsIntervalMinutes(int minutes)
{
    return std::find(std::begin(IntervalMinutes), std::end(IntervalMinutes), minutes) != std::end(IntervalMinutes);
}

// Rounds the level to tenths before comparing: 55.04 reads as 55.0 and stays within a limit of 55,
// while 55.06 reads as 55.1 and is over. The 1e-9 keeps a rounded value equal to the limit, but
// off by floating-point error, from counting as over.
bool IsOverLimit(double level, double limit) { return double(std::llround(level * 10)) / 10 > limit + 1e-9; }

bool Limits::any() const
{
    // Indices 0 to 2 follow Period, as in the header's arrays.
    for (size_t i = 0; i < 3; ++i)
        if (leq[i] || lmax[i]) return true;
    return false;
}

std::optional<Stamp> StampFromIso(const QString& text)
{
    const std::optional<IsoTime> iso = ParseIso(text);
    if (!iso) return std::nullopt;
    // With an explicit offset the instant is the local seconds minus that offset, kept together
    // with the offset.
    if (iso->offset) return Stamp{iso->localSeconds - *iso->offset, *iso->offset};
    // Without an offset the file zone places the local time, and only the first of place's results
    // is kept.
    return FileZone().place(iso->localSeconds).first;
}

bool IsMarkCategory(const QString& key)
{
    return std::any_of(std::begin(MarkCategories), std::end(MarkCategories),
                       [&](const char* c) { return key == QLatin1String(c); });
}

namespace {

// More than the allowed error once both are read to hundredths of a dB: 0.5 is within it
// however the subtraction rounds.
bool BeyondCalibrationError(double d) { return std::llround(std::abs(d) * 100) > std::llround(MaxCalibrationError * 100); }

}  // namespace

CalibrationVerdict JudgeCalibration(const std::vector<CalibrationCheck>& checks)
{
    CalibrationVerdict v;
    // On equal times the check later in the vector wins, because the comparison is >=.
    const CalibrationCheck* side[2] = {nullptr, nullptr};  // the latest before, the latest after
    for (const CalibrationCheck& c : checks) {
        const CalibrationCheck*& latest = side[c.after ? 1 : 0];
        if (!latest || c.when >= latest->when) latest = &c;
        // Each check is flagged on its own distance from its reference, not only the latest ones.
        if (BeyondCalibrationError(c.measured - c.reference)) v.flagged = true;
    }
    if (side[0]) v.before = side[0]->measured;
    if (side[1]) v.after = side[1]->measured;
    // The reference comes from the latest before-check when there is one, else from the latest
    // after-check.
    if (side[0] || side[1]) v.reference = (side[0] ? side[0] : side[1])->reference;
    // Drift needs both sides: for example, before 94.1 and after 93.5 give -0.6, and 60 > 50
    // hundredths flags it.
    if (v.before && v.after) {
        v.drift = *v.after - *v.before;
        if (BeyondCalibrationError(*v.drift)) v.flagged = true;
    }
    return v;
}

ExclusionFilter::ExclusionFilter(const std::vector<Mark>& marks)
{
    // Only excluding marks of positive length count; a point mark covers its one second through
    // stop().
    for (const Mark& m : marks)
        if (m.exclude && m.stop() > m.start) stretches_.emplace_back(m.start, m.stop());
    std::sort(stretches_.begin(), stretches_.end());
    std::vector<std::pair<Stamp, Stamp>> merged;
    for (const auto& s : stretches_) {
        // Touching stretches merge as well as overlapping ones: [10,20) and [20,30) become
        // [10,30).
        if (!merged.empty() && s.first <= merged.back().second) {
            merged.back().second = std::max(merged.back().second, s.second);
        } else {
            merged.push_back(s);
        }
    }
    stretches_ = std::move(merged);
}

bool ExclusionFilter::excluded(Stamp t)
{
    if (stretches_.empty()) return false;
    // upper_bound finds the first stretch ending after t, the same place the forward scan would
    // reach from the start.
    if (t < last_) {
        // The clock went back: look the stretch up again.
        next_ = size_t(std::upper_bound(stretches_.begin(), stretches_.end(), t,
                                        [](Stamp v, const std::pair<Stamp, Stamp>& s) { return v < s.second; }) -
                       stretches_.begin());
    }
    last_ = t;
    while (next_ < stretches_.size() && stretches_[next_].second <= t) ++next_;
    return next_ < stretches_.size() && stretches_[next_].first <= t;
}

void MarkLevels::Sum::add(const Sum& o)
{
    // An empty sum adds nothing, so its zero lmax never lowers or replaces a real one.
    if (o.energy.n == 0) return;
    lmax = energy.n == 0 ? o.lmax : std::max(lmax, o.lmax);
    energy.n += o.energy.n;
    energy.sum += o.energy.sum;
}

MarkLevels::MarkLevels(const std::vector<Mark>& marks)
{
    cuts_.reserve(2 * marks.size());
    for (const Mark& m : marks) {
        cuts_.push_back(m.start);
        cuts_.push_back(m.stop());
    }
    std::sort(cuts_.begin(), cuts_.end());
    // Equal starts and ends share one cut, so the pieces between cuts always have positive length.
    cuts_.erase(std::unique(cuts_.begin(), cuts_.end()), cuts_.end());
    auto cutAt = [&](Stamp t) { return size_t(std::lower_bound(cuts_.begin(), cuts_.end(), t) - cuts_.begin()); };
    spans_.reserve(marks.size());
    // A mark covers the pieces from its start's cut up to, but not including, its stop's cut; a
    // mark whose end lies before its start gets an empty span.
    for (const Mark& m : marks) spans_.emplace_back(cutAt(m.start), cutAt(m.stop()));
    // With no marks there are no pieces, and tree_ stays empty, so add returns at once.
    if (cuts_.size() < 2) return;
    leaves_ = 1;
    while (leaves_ < cuts_.size() - 1) leaves_ *= 2;
    tree_.resize(2 * leaves_);
}

std::optional<size_t> MarkLevels::pieceOf(Stamp t)
{
    // Seconds before the first cut or from the last cut on lie in no mark.
    if (t < cuts_.front() || t >= cuts_.back()) return std::nullopt;
    // The clock runs on: the same piece or one of the next few. Else it jumped: look it up.
    size_t k = piece_.value_or(0);
    // While cuts_[k] <= t < cuts_.back(), k + 1 is still a valid cut. A t behind the current piece
    // stops the loop at once and takes the binary search.
    for (int step = 0; step < 4 && cuts_[k] <= t; ++step, ++k)
        if (t < cuts_[k + 1]) return k;
    return size_t(std::upper_bound(cuts_.begin(), cuts_.end(), t) - cuts_.begin()) - 1;
}

void MarkLevels::settle()
{
    if (!piece_) return;
    // Adds the open sum to its leaf and every node above it; node 1 is the root, and halving it
    // gives 0, which ends the loop.
    for (size_t node = leaves_ + *piece_; node > 0; node /= 2) tree_[node].add(open_);
    open_ = {};
    piece_.reset();
}

void MarkLevels::add(double level, double energy, Stamp t)
{
    if (tree_.empty()) return;
    const std::optional<size_t> k = pieceOf(t);
    if (!k) return;
    // Samples gather in open_ until one falls in another piece; only then is the tree updated.
    if (k != piece_) {
        settle();
        piece_ = k;
    }
    open_.lmax = open_.energy.n == 0 ? level : std::max(open_.lmax, level);
    open_.energy.add(energy);
}

MarkLevel MarkLevels::level(size_t i) const
{
    const auto [first, after] = spans_[i];
    Sum sum;
    if (first < after) {
        // A bottom-up query over the leaves [first, after). With 4 leaves and pieces 1 to 2, l = 5
        // and r = 7 take tree_[5] and tree_[6], then meet at 3.
        for (size_t l = first + leaves_, r = after + leaves_; l < r; l /= 2, r /= 2) {
            if (l & 1) sum.add(tree_[l++]);
            if (r & 1) sum.add(tree_[--r]);
        }
        // The piece still being fed is not yet in the tree, so its sum is added here when it lies
        // in the mark.
        if (piece_ && *piece_ >= first && *piece_ < after) sum.add(open_);
    }
    MarkLevel m;
    m.seconds = sum.energy.n;
    m.leq = sum.energy.leq();
    // lmax stays absent for a mark with no samples, rather than showing the sum's zero.
    if (sum.energy.n > 0) m.lmax = sum.lmax;
    return m;
}

void Survey::annotate(SurveyNotes notes)
{
    exclusions_ = ExclusionFilter(notes.marks);
    markLevels_ = MarkLevels(notes.marks);
    notes_ = std::move(notes);
}

void Survey::startRecording(const QString& file)
{
    // A recording with no samples, or any recording once an overlap is known, adds no span.
    if (!recordings_.empty() && lowest_ && !overlap_) {
        // The recording fed so far is whole: its span joins the others'.
        const Span done{*lowest_, *recordings_.back().end, recordings_.size() - 1};
        // Inserted in start order; a span starting with an earlier one goes after it.
        spans_.insert(std::upper_bound(spans_.begin(), spans_.end(), done,
                                       [](const Span& a, const Span& b) { return a.start < b.start; }),
                      done);
    }
    lowest_.reset();
    recordings_.push_back(SurveyRecording{file, std::nullopt, std::nullopt, 0});
}

void Survey::checkOverlap(size_t current)
{
    // The spans before are apart and sorted, so their ends are sorted too: the first that ends
    // after the current span's start is the only one that can reach into it.
    const Stamp from = *lowest_, to = *recordings_[current].end;
    // The first span that ends after the current earliest second.
    const auto it = std::partition_point(spans_.begin(), spans_.end(), [&](const Span& s) { return s.end <= from; });
    if (it != spans_.end() && it->start < to) overlap_ = std::make_pair(it->recording, current);
}

void Survey::addGap(Stamp from, Stamp to)
{
    const Gap g{from, to};
    // Every gap counts toward the missing seconds; only those of ListedGapSeconds or more are
    // listed, and only up to MaxRows of them.
    missing_ += g.seconds();
    if (g.seconds() < ListedGapSeconds) return;
    if (gaps_.size() < MaxRows) {
        gaps_.push_back(g);
    } else {
        ++gapsLeftOut_;
    }
}

bool Survey::add(double level, Weighting w, Stamp t)
{
    // Samples fed before any startRecording go to a recording with an empty name.
    if (recordings_.empty()) startRecording(QString());
    const size_t current = recordings_.size() - 1;
    SurveyRecording& rec = recordings_.back();

    // Time: every second from the first start to the last end is measured or missing. A sample
    // past the latest end so far leaves the seconds between them missing, inside a recording and
    // between two. A recording whose span meets another's overlaps it.
    if (!first_) {
        first_ = t;
        end_ = t + 1;
    } else if (t > end_) {
        // The seconds from the latest end up to t are missing: with end_ = 100 and t = 105,
        // seconds 100 to 104 make a 5-second gap. A t behind end_ makes no gap.
        addGap(end_, t);
    }
    end_ = std::max(end_, t + 1);
    last_ = t;
    if (!rec.start) rec.start = t;
    rec.end = std::max(rec.end.value_or(t + 1), t + 1);
    ++rec.samples;
    // The current recording's span grew, either earlier or at its end; only then can it newly
    // reach another recording.
    const bool wider = !lowest_ || t < *lowest_ || t + 1 == *rec.end;
    lowest_ = std::min(lowest_.value_or(t), t);
    if (wider && !overlap_ && !spans_.empty()) checkOverlap(current);

    const double energy = energyOf_(level);
    // Fed before the exclusion test, so excluded seconds still count in their markers' levels.
    markLevels_.add(level, energy, t);
    if (exclusions_.excluded(t)) {
        ++excluded_;
        return false;
    }

    // The interval row, lined up with the clock.
    const Stamp key = FloorLocal(t, int64_t(setup_.intervalMinutes) * 60);
    if (!open_ || open_->key != key) {
        closeRow();
        if (rows_.size() < MaxRows) {
            // The Open is kept and cleared rather than rebuilt.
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
    if (!open_) return true;
    Open& o = *open_;
    // The first sample of a row sets both extremes.
    if (o.energy.n == 0) {
        o.lmax = o.lmin = level;
    } else {
        o.lmax = std::max(o.lmax, level);
        o.lmin = std::min(o.lmin, level);
    }
    o.energy.add(energy);
    o.hist.add(level);
    if (w == Weighting::C) ++o.countC;
    return true;
}

void Survey::closeRow()
{
    if (!open_ || open_->energy.n == 0) return;
    rows_.push_back(rowOf(*open_));
    // Emptying the energy keeps the same Open from being closed into a second row.
    open_->energy = {};
}

IntervalRow Survey::rowOf(const Open& o) const
{
    IntervalRow r;
    const int64_t length = int64_t(setup_.intervalMinutes) * 60;
    r.start = o.key;
    r.seconds = o.energy.n;
    r.leq = *o.energy.leq();
    r.lmax = o.lmax;
    r.lmin = o.lmin;
    r.l10 = o.hist.exceeded(10);
    r.l90 = o.hist.exceeded(90);
    r.countC = o.countC;
    // 90 % of the interval: a 15-minute interval of 900 s is complete from 810 measured seconds.
    r.complete = r.seconds * 10 >= uint64_t(length) * 9;
    // The period and its limits follow the hour in which the interval starts.
    r.period = setup_.periods.of(HourOf(r.start));
    const auto p = size_t(r.period);
    r.limit = setup_.limits.leq[p];
    r.maxLimit = setup_.limits.lmax[p];
    r.overLeq = r.limit && IsOverLimit(r.leq, *r.limit);
    r.overMax = r.maxLimit && IsOverLimit(r.lmax, *r.maxLimit);
    return r;
}

// The open row counts only once it has a sample.
size_t Survey::intervalCount() const { return rows_.size() + (open_ && open_->energy.n > 0 ? 1 : 0); }

// i must be below intervalCount(); an i past the closed rows builds the open row, which then has
// samples.
IntervalRow Survey::interval(size_t i) const { return i < rows_.size() ? rows_[i] : rowOf(*open_); }

void Survey::noteSkippedTimes(uint64_t count, std::optional<Stamp> first)
{
    if (count == 0) return;
    skipped_ += count;
    // Keeps the earliest skipped time reported over all calls.
    if (first && (!firstSkipped_ || *first < *firstSkipped_)) firstSkipped_ = first;
}

uint64_t Survey::spanSeconds() const { return first_ ? uint64_t(end_ - *first_) : 0; }

uint64_t Survey::measuredSeconds() const
{
    // A second taken twice (a clock set back) is one second of the span.
    const uint64_t taken = spanSeconds() - missing_;
    // excluded_ counts samples, so a second excluded twice can exceed the seconds taken; the clamp
    // stops at 0 instead of wrapping. Span 100, missing 10, excluded 95 gives 0.
    return taken - std::min(excluded_, taken);
}

std::optional<double> Survey::coveragePercent() const
{
    const uint64_t span = spanSeconds();
    // No sample yet means no coverage.
    if (span == 0) return std::nullopt;
    return 100.0 * double(measuredSeconds()) / double(span);
}

PeriodVerdict Survey::verdict(Period p) const
{
    PeriodVerdict v;
    const bool limited = setup_.limits.leq[size_t(p)] || setup_.limits.lmax[size_t(p)];
    // over starts at zero only when the period has a limit, so a period without one reports it
    // absent.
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
