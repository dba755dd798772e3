/*
 * Computes the status-line statistics of sound levels: an energy average for Leq and SEL, a
 * histogram of levels for the exceeded percentiles, and the text that shows them. LevelStats
 * passes each added level through an EnergyCache into an EnergySum and also into a LevelHistogram.
 * The queries then read only those, never the samples again.
 */
#include "core/stats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pelzo {

// ---- energy ---------------------------------------------------------------------------------

double EnergyOfLevel(double level) { return std::pow(10.0, level / 10.0); }
double LevelOfEnergy(double energy) { return 10.0 * std::log10(energy); }

double EnergyCache::operator()(double level)
{
    // Picks a slot by the nearest tenth, so 63.2 gives 632.5 and goes to slot 632; negative levels
    // and levels past the table are computed directly.
    const double tenths = level * 10.0 + 0.5;
    if (!(tenths >= 0.0 && tenths < double(Tenths))) return EnergyOfLevel(level);
    uint64_t bits = 0;
    // The exact bit pattern is kept, so levels that share a slot, such as 63.2 and 63.24, never
    // reuse each other's energy.
    std::memcpy(&bits, &level, sizeof bits);
    Slot& slot = slots_[size_t(tenths)];
    // Zero energy marks an empty slot; the energy of any level that reaches here is positive.
    if (slot.energy != 0.0 && slot.bits == bits) return slot.energy;
    slot = Slot{bits, EnergyOfLevel(level)};
    return slot.energy;
}

std::optional<double> EnergySum::leq() const
{
    if (n == 0) return std::nullopt;
    return LevelOfEnergy(sum / double(n));
}

// ---- percentile levels ----------------------------------------------------------------------

uint64_t ExceededRank(int percent, uint64_t n)
{
    // This is the rank from the bottom: L10 of 25 samples is the ceil(0.9 × 25) = 23rd smallest.
    // The epsilon keeps a product that should be whole from being rounded up one too high, and the
    // max keeps the rank at least 1.
    const double fraction = double(100 - percent) / 100.0;
    const auto k = uint64_t(std::ceil(fraction * double(n) - 1e-9));
    return std::max<uint64_t>(k, 1);
}

namespace {

// std::lround for the few hundred thousand steps of a histogram, without the library call: to
// the nearest whole number, halves away from zero. x - trunc(x) is exact in a double.
int RoundToKey(double x)
{
    const auto whole = int64_t(x);
    const double rest = x - double(whole);
    return int(whole + (rest >= 0.5 ? 1 : 0) - (rest <= -0.5 ? 1 : 0));
}

}  // namespace

void LevelHistogram::add(double level)
{
    // Infinite levels are pinned to the nearer bound; NaN counts as the lowest, since NaN > 0 is
    // false.
    const double held = std::isfinite(level) ? std::clamp(level, LowestLevelDb, HighestLevelDb)
                                             : (level > 0 ? HighestLevelDb : LowestLevelDb);
    const int key = RoundToKey(held * scale_);
    if (counts_.empty()) {
        lo_ = key;
        counts_.assign(1, 0);
    } else if (key < lo_) {
        // Room below as well as what is needed, so a slow drift down stays amortised O(1).
        const size_t need = size_t(lo_ - key);
        // The histogram grows by at least its own size downward too: with 10 buckets and a key 2
        // below lo_, 10 buckets are prepended and lo_ drops by 10.
        const size_t grow = std::max(need, counts_.size());
        counts_.insert(counts_.begin(), grow, 0);
        lo_ -= int(grow);
    } else if (size_t(key - lo_) >= counts_.size()) {
        const size_t need = size_t(key - lo_) + 1;
        if (need > counts_.capacity()) counts_.reserve(std::max(need, counts_.capacity() * 2));
        counts_.resize(need, 0);
    }
    ++counts_[size_t(key - lo_)];
    ++n_;
}

void LevelHistogram::clear()
{
    counts_.clear();
    n_ = 0;
}

double LevelHistogram::kth(uint64_t k) const
{
    if (n_ == 0) return 0;
    k = std::clamp<uint64_t>(k, 1, n_);
    // From the nearer end: the k-th smallest is the (n - k + 1)-th largest.
    uint64_t seen = 0;
    if (k <= n_ / 2) {
        for (size_t i = 0; i < counts_.size(); ++i) {
            seen += counts_[i];
            if (seen >= k) return double(lo_ + int(i)) / scale_;
        }
    } else {
        const uint64_t fromTop = n_ - k + 1;
        for (size_t i = counts_.size(); i-- > 0;) {
            seen += counts_[i];
            if (seen >= fromTop) return double(lo_ + int(i)) / scale_;
        }
    }
    return double(lo_ + int(counts_.size()) - 1) / scale_;
}

double LevelHistogram::exceeded(int percent) const
{
    if (n_ == 0) return 0;
    return kth(ExceededRank(percent, n_));
}

// ---- the status line ------------------------------------------------------------------------

void LevelStats::add(double level)
{
    // n counts the levels added, so it marks the first level, which sets both extremes.
    if (energy_.n == 0) {
        max_ = min_ = level;
    } else {
        max_ = std::max(max_, level);
        min_ = std::min(min_, level);
    }
    energy_.add(energyOf_(level));
    hist_.add(level);
}

void LevelStats::clear()
{
    energy_ = {};
    // While empty, the extremes read 0, as do leq and sel.
    max_ = min_ = 0;
    hist_.clear();
}

double LevelStats::leq() const { return energy_.leq().value_or(0); }

double LevelStats::sel() const
{
    if (energy_.n == 0) return 0;
    // SEL adds 10·log10(n) to Leq: 3600 samples at Leq 60 give 60 + 35.6 = 95.6 dB.
    return leq() + 10.0 * std::log10(double(energy_.n));
}

QString StatsLine(const LevelStats& s)
{
    if (s.count() == 0) return {};
    // The count is shown as a duration of one second a sample, so 3725 gives 01:02:05.
    const uint64_t secs = s.count();
    return QString::asprintf("Leq %.1f dB   L10 %.1f   L50 %.1f   L90 %.1f   SEL %.1f dB   N %llu (%02llu:%02llu:%02llu)",
                             s.leq(), s.l10(), s.l50(), s.l90(), s.sel(), (unsigned long long)secs,
                             (unsigned long long)(secs / 3600), (unsigned long long)(secs / 60 % 60),
                             (unsigned long long)(secs % 60));
}

}  // namespace pelzo
