#include "assess/survey.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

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

std::optional<Stamp> StampFromIso(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int h = m.captured(4).toInt(), mi = m.captured(5).toInt(), sec = m.captured(6).toInt();
    if (!d.isValid() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
    return StampOf(d.toJulianDay(), h * 3600 + mi * 60 + sec);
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
    const CalibrationCheck* side[2] = {nullptr, nullptr};  // the latest before, the latest after
    for (const CalibrationCheck& c : checks) {
        const CalibrationCheck*& latest = side[c.after ? 1 : 0];
        if (!latest || c.when >= latest->when) latest = &c;
        if (BeyondCalibrationError(c.measured - c.reference)) v.flagged = true;
    }
    if (side[0]) v.before = side[0]->measured;
    if (side[1]) v.after = side[1]->measured;
    if (side[0] || side[1]) v.reference = (side[0] ? side[0] : side[1])->reference;
    if (v.before && v.after) {
        v.drift = *v.after - *v.before;
        if (BeyondCalibrationError(*v.drift)) v.flagged = true;
    }
    return v;
}

ExclusionFilter::ExclusionFilter(const std::vector<Mark>& marks)
{
    for (const Mark& m : marks)
        if (m.exclude && m.stop() > m.start) stretches_.emplace_back(m.start, m.stop());
    std::sort(stretches_.begin(), stretches_.end());
    std::vector<std::pair<Stamp, Stamp>> merged;
    for (const auto& s : stretches_) {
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

MarkLevels::MarkLevels(const std::vector<Mark>& marks) : sums_(marks.size())
{
    for (const Mark& m : marks) spans_.emplace_back(m.start, m.stop());
    byStart_.resize(marks.size());
    for (size_t i = 0; i < byStart_.size(); ++i) byStart_[i] = i;
    std::stable_sort(byStart_.begin(), byStart_.end(), [&](size_t a, size_t b) { return spans_[a].first < spans_[b].first; });
}

void MarkLevels::rewind(Stamp t)
{
    next_ = size_t(std::upper_bound(byStart_.begin(), byStart_.end(), t,
                                    [&](Stamp v, size_t i) { return v < spans_[i].first; }) -
                   byStart_.begin());
    active_.clear();
    for (size_t k = 0; k < next_; ++k)
        if (spans_[byStart_[k]].second > t) active_.push_back(byStart_[k]);
}

void MarkLevels::add(double level, double energy, Stamp t)
{
    if (spans_.empty()) return;
    if (last_ && t < *last_) rewind(t);  // the clock went back: rare, so a full look is fine
    last_ = t;
    while (next_ < byStart_.size() && spans_[byStart_[next_]].first <= t) active_.push_back(byStart_[next_++]);
    for (size_t k = 0; k < active_.size();) {
        const size_t i = active_[k];
        if (spans_[i].second <= t) {
            active_[k] = active_.back();
            active_.pop_back();
            continue;
        }
        Open& o = sums_[i];
        o.lmax = o.energy.n == 0 ? level : std::max(o.lmax, level);
        o.energy.add(energy);
        ++k;
    }
}

MarkLevel MarkLevels::level(size_t i) const
{
    const Open& o = sums_[i];
    MarkLevel m;
    m.seconds = o.energy.n;
    m.leq = o.energy.leq();
    if (o.energy.n > 0) m.lmax = o.lmax;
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

bool Survey::add(double level, Weighting w, Stamp t)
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

    const double energy = energyOf_(level);
    markLevels_.add(level, energy, t);
    if (exclusions_.excluded(t)) {
        ++excluded_;
        return false;
    }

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
    if (!open_) return true;
    Open& o = *open_;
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

uint64_t Survey::measuredSeconds() const
{
    // A second taken twice (a clock set back) is one second of the span.
    const uint64_t taken = spanSeconds() - missing_;
    return taken - std::min(excluded_, taken);
}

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
