/*
 * Accumulator::add takes each sample's level, weighting and stamp and updates every running figure
 * in one pass: the overall energy, the extremes and histogram, the envelope, the A-weighted
 * exposure and dose sums, the hourly rows, the period sums and the current run over the event
 * threshold. summary() turns those sums into figures through the free formulas (TwaOfDose, Lex8h,
 * Lden, Ldn). PeriodStarts maps the hours of the day onto day, evening and night, and the
 * constructor caches that map per hour. Hour rows and events stop growing at MaxRows and are only
 * counted beyond it.
 */
#include "assess/assessment.h"

#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelzo::assess {

namespace {

constexpr double EightHours = 8 * 3600.0;
constexpr const DoseRule* Rules[3] = {&OshaPel, &OshaHc, &Niosh};

}  // namespace

// Example: with criterion 90 and exchange 5, a level of 95 gives 8 / 2 = 4 h.
double AllowedHours(double level, const DoseRule& r) { return 8.0 / std::exp2((level - r.criterion) / r.exchange); }

std::optional<double> TwaOfDose(double dosePercent, const DoseRule& r)
{
    // The negated test also rejects NaN, zero and negative doses.
    if (!(dosePercent > 0)) return std::nullopt;
    // Example: OshaPel at a dose of 200% gives 16.61 · lg 2 + 90 ≈ 95.0.
    return r.twaFactor * std::log10(dosePercent / 100.0) + r.criterion;
}

// Example: 4 h of LAeq 88 gives 88 + 10 lg 0.5 ≈ 85.0.
double Lex8h(double laeq, double seconds) { return laeq + 10.0 * std::log10(seconds / EightHours); }

double Lden(double ld, double le, double ln) { return Lden(ld, le, ln, PeriodStarts{}); }

double Lden(double ld, double le, double ln, const PeriodStarts& starts)
{
    const double hd = starts.hours(Period::Day), he = starts.hours(Period::Evening), hn = starts.hours(Period::Night);
    // The default starts 7, 19 and 23 give 12, 4 and 8 hours, the weights of the plain Lden.
    return LevelOfEnergy((hd * EnergyOfLevel(ld) + he * EnergyOfLevel(le + 5) + hn * EnergyOfLevel(ln + 10)) / 24);
}

// ---- day, evening and night -----------------------------------------------------------------

const char* PeriodName(Period p)
{
    switch (p) {
    case Period::Day: return "day";
    case Period::Evening: return "evening";
    case Period::Night: break;
    }
    return "night";
}

namespace {

// Wraps the difference into 0 … 23: from 23 to 7 gives ((-16) % 24 + 24) % 24 = 8.
int HoursFrom(int from, int to) { return ((to - from) % 24 + 24) % 24; }

}  // namespace

bool PeriodStarts::valid() const
{
    for (const int h : {day, evening, night})
        if (h < 0 || h > 23) return false;
    if (day == evening || evening == night || night == day) return false;
    // In order around the clock the three lengths make one day; out of order, two.
    return HoursFrom(day, evening) + HoursFrom(evening, night) + HoursFrom(night, day) == 24;
}

int PeriodStarts::hours(Period p) const
{
    switch (p) {
    case Period::Day: return HoursFrom(day, evening);
    case Period::Evening: return HoursFrom(evening, night);
    case Period::Night: break;
    }
    return HoursFrom(night, day);
}

Period PeriodStarts::of(int hour) const
{
    // Counts the hours from each start. With the defaults, hour 2 is 19 h after day (not under 12)
    // and 7 h after evening (not under 4), so it falls in the night.
    if (HoursFrom(day, hour) < hours(Period::Day)) return Period::Day;
    if (HoursFrom(evening, hour) < hours(Period::Evening)) return Period::Evening;
    return Period::Night;
}

// Uses fixed weights of 15 and 9 h, matching the 7–22 split in addPeriods rather than
// PeriodStarts.
double Ldn(double ld, double ln) { return LevelOfEnergy((15 * EnergyOfLevel(ld) + 9 * EnergyOfLevel(ln + 10)) / 24); }

// ---- envelope -------------------------------------------------------------------------------

void Envelope::add(double level, uint64_t index)
{
    const auto v = float(level);
    // A bucket starts at each index that is a multiple of perBucket.
    if (index % perBucket == 0) {
        if (hi.size() == 2 * MaxBuckets) {
            // Full: pairs merge and each bucket holds twice as many samples from now on.
            for (size_t i = 0; i < MaxBuckets; ++i) {
                // Bucket i takes the extremes of old buckets 2i and 2i + 1, halving the count to
                // MaxBuckets.
                hi[i] = std::max(hi[2 * i], hi[2 * i + 1]);
                lo[i] = std::min(lo[2 * i], lo[2 * i + 1]);
            }
            hi.resize(MaxBuckets);
            lo.resize(MaxBuckets);
            perBucket *= 2;
        }
        if (index % perBucket == 0) {
            hi.push_back(v);
            lo.push_back(v);
            return;
        }
    }
    // Later samples of a bucket widen its extremes. The first call needs index 0 so that a bucket
    // exists.
    hi.back() = std::max(hi.back(), v);
    lo.back() = std::min(lo.back(), v);
}

// ---- events ---------------------------------------------------------------------------------

double Event::leq() const { return EnergySum{seconds, energy}.leq().value_or(std::numeric_limits<double>::quiet_NaN()); }
// SEL is the total energy as a level. leq() also divides by the seconds and is NaN for an event
// without any.
double Event::sel() const { return LevelOfEnergy(energy); }

// ---- accumulator ----------------------------------------------------------------------------

Accumulator::Accumulator(EventRule rule, PeriodStarts periods) : rule_(rule), periods_(periods)
{
    for (int h = 0; h < 24; ++h) periodOfHour_[size_t(h)] = periods_.of(h);
}

void Accumulator::add(double level, Weighting w, Stamp t)
{
    const double e = energyOf_(level);
    // The first sample sets both extremes. After that, a level can move at most one of them.
    if (n_ == 0) {
        lmax_ = lmin_ = level;
        lmaxAt_ = lminAt_ = start_ = t;
        end_ = t + 1;
    } else if (level > lmax_) {
        lmax_ = level, lmaxAt_ = t;
    } else if (level < lmin_) {
        lmin_ = level, lminAt_ = t;
    }
    // The envelope index is zero-based: n_ is read before the increment.
    envelope_.add(level, n_);
    ++n_;
    // Taking the maximum keeps the end from moving back when the clock is set back.
    end_ = std::max(end_, t + 1);
    all_.add(e);
    hist_.add(level);
    // Only A-weighted samples feed LAeq and the doses. C-weighted samples are only counted.
    if (w == Weighting::A) {
        addExposure(level, e);
    } else {
        ++countC_;
    }
    addHour(level, e, t);
    addPeriods(e, t);
    addEvent(level, e, t);
}

void Accumulator::addExposure(double level, double e)
{
    a_.add(e);
    for (size_t i = 0; i < 3; ++i) {
        const DoseRule& r = *Rules[i];
        // Each second adds its share of the allowed 8 h. Example: NIOSH at 88 dB adds 2 per
        // second, so 4 h make 28800 and a dose of 100%.
        if (level >= r.threshold) doseSum_[i] += std::exp2((level - r.criterion) / r.exchange);
    }
}

void Accumulator::addHour(double level, double e, Stamp t)
{
    // The local hour, at its offset: the hour that repeats when summer time ends is two rows.
    const Stamp key = FloorLocal(t, 3600);
    // Any change of key opens a new row, even a return to an earlier hour.
    if (hourKey_ != key) {
        hourKey_ = key;
        if (hours_.size() < MaxRows) {
            hours_.push_back(Hour{key});
        } else {
            ++hoursLeftOut_;
        }
    }
    // Once a row has been left out, the table is full, so every later sample is dropped from the
    // table.
    if (hoursLeftOut_ > 0) return;  // the sample's row is left out
    Hour& h = hours_.back();
    // The first sample of a row sets its maximum.
    h.lmax = h.energy.n == 0 ? level : std::max(h.lmax, level);
    h.energy.add(e);
    h.hist.add(level);
}

void Accumulator::addPeriods(double e, Stamp t)
{
    const int h = HourOf(t);
    switch (periodOfHour_[size_t(h)]) {
    case Period::Day: day_.add(e); break;
    case Period::Evening: evening_.add(e); break;
    case Period::Night: night_.add(e); break;
    }
    if (h >= 7 && h < 22) {
        dnDay_.add(e);
    } else {
        dnNight_.add(e);
    }
}

void Accumulator::addEvent(double level, double e, Stamp t)
{
    if (level < rule_.threshold) {
        // A run ends at the first quieter sample and is kept only if it lasted at least
        // max(minSeconds, 1) seconds.
        if (inRun_ && run_.seconds >= uint64_t(std::max(rule_.minSeconds, 1))) {
            if (events_.size() < MaxRows) {
                events_.push_back(run_);
            } else {
                ++eventsLeftOut_;
            }
        }
        inRun_ = false;
        return;
    }
    if (!inRun_) {
        // firstSample is n_ - 1 because add has already counted this sample.
        run_ = Event{t, t, n_ - 1, 0, level, 0};
        inRun_ = true;
    }
    // Each sample counts as one second.
    ++run_.seconds;
    run_.end = t + 1;
    run_.lmax = std::max(run_.lmax, level);
    run_.energy += e;
}

void Accumulator::clear() { reset(rule_); }

// Keeps the periods but drops every sum, so the samples must be fed again.
void Accumulator::reset(EventRule rule) { *this = Accumulator(rule, periods_); }

size_t Accumulator::eventCount() const
{
    const bool open = inRun_ && run_.seconds >= uint64_t(std::max(rule_.minSeconds, 1));
    // An open run that is already long enough counts as one more row when there is room for it.
    return events_.size() + (open && events_.size() < MaxRows ? 1 : 0);
}

uint64_t Accumulator::eventsLeftOut() const
{
    const bool open = inRun_ && run_.seconds >= uint64_t(std::max(rule_.minSeconds, 1));
    return eventsLeftOut_ + (open && events_.size() >= MaxRows ? 1 : 0);
}

// The index one past the finished runs returns the open run.
const Event& Accumulator::event(size_t i) const { return i < events_.size() ? events_[i] : run_; }

HourRow Accumulator::hour(size_t i) const
{
    const Hour& h = hours_[i];
    // A row is only created for a sample that is then added to it, so its leq is always present.
    return HourRow{h.key, h.energy.n, *h.energy.leq(), h.lmax, h.hist.exceeded(10), h.hist.exceeded(90)};
}

Summary Accumulator::summary() const
{
    Summary s;
    s.samples = n_;
    s.countA = a_.n;
    s.countC = countC_;
    if (n_ > 0) {
        s.start = start_;
        s.end = end_;
        s.leq = all_.leq();
        s.lmax = lmax_, s.lmaxAt = lmaxAt_;
        s.lmin = lmin_, s.lminAt = lminAt_;
        s.l10 = hist_.exceeded(10);
        s.l50 = hist_.exceeded(50);
        s.l90 = hist_.exceeded(90);
        s.sel = LevelOfEnergy(all_.sum);
    }
    s.laeq = a_.leq();
    if (s.laeq) {
        s.lex8h = Lex8h(*s.laeq, double(a_.n));
        DoseFigures* out[3] = {&s.oshaPel, &s.oshaHc, &s.niosh};
        for (size_t i = 0; i < 3; ++i) {
            // The per-second sums over the 28800 s of 8 h, in percent.
            const double dose = 100.0 * doseSum_[i] / EightHours;
            out[i]->dose = dose;
            out[i]->twa = TwaOfDose(dose, *Rules[i]);
        }
    }
    s.lday = day_.leq();
    s.levening = evening_.leq();
    s.lnight = night_.leq();
    // Lden needs all three periods to have samples.
    if (s.lday && s.levening && s.lnight) s.lden = Lden(*s.lday, *s.levening, *s.lnight, periods_);
    const auto dnDay = dnDay_.leq(), dnNight = dnNight_.leq();
    if (dnDay && dnNight) s.ldn = Ldn(*dnDay, *dnNight);
    return s;
}

}  // namespace pelzo::assess
