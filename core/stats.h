// Acoustic statistics of levels, one home for the status line and the assessment: the energy
// sum behind every average, level counts for the percentile levels, and the status line's
// figures over all samples in the views (energy average, percentile levels, sound exposure
// level). A new sample costs amortised O(1); a percentile costs one walk over the level steps
// the samples actually took.
#pragma once

#include "core/texts.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace pelzo {

// ---- energy ---------------------------------------------------------------------------------

// 10^(L/10): the energy of a level, relative to the reference.
double EnergyOfLevel(double level);
// 10 lg(energy): the level of an energy.
double LevelOfEnergy(double energy);

// EnergyOfLevel with a cache by the level's tenth of a dB: a meter's levels come in steps of
// 0.1 dB over a few hundred values, so each step has a slot of its own and a recording that
// wanders over the whole scale never evicts one step by another. A slot holds the level's bits,
// so the cache gives the very value of the power, whatever the level's exact value.
class EnergyCache {
public:
    double operator()(double level);

private:
    struct Slot {
        uint64_t bits = 0;
        double energy = 0;  // 0 while the slot is empty: no level has zero energy
    };
    static constexpr int Tenths = 2048;  // 0.0 … 204.7 dB
    std::vector<Slot> slots_ = std::vector<Slot>(Tenths);
};

// Samples and their summed energy: the energy average over any set of samples.
struct EnergySum {
    uint64_t n = 0;
    double sum = 0;  // sum of 10^(L/10)
    void add(double energy) { ++n, sum += energy; }
    // 10 lg(sum / n); absent without samples.
    std::optional<double> leq() const;
};

// ---- percentile levels ----------------------------------------------------------------------

// The rank (1-based, from the lowest) of the level exceeded by `percent` % of `n` samples:
// nearest rank, ceil((100 - percent) % of n), at least 1.
uint64_t ExceededRank(int percent, uint64_t n);

// Counts of levels in fixed steps (`stepsPerDb` per dB: 100 for hundredths, 10 for tenths)
// over the span the levels actually took, so a histogram of an hour of ordinary levels stays a
// few hundred counts. It grows at either end in amortised O(1). Levels are held to
// LowestLevelDb … HighestLevelDb (NaN to the lowest).
class LevelHistogram {
public:
    explicit LevelHistogram(int stepsPerDb = 100) : scale_(stepsPerDb) {}
    void add(double level);
    void clear();
    uint64_t count() const { return n_; }
    // The k-th smallest level (1-based, held to 1 … count), as a multiple of one step; 0 when
    // empty.
    double kth(uint64_t k) const;
    // The level exceeded by `percent` % of the counts, by ExceededRank; 0 when empty.
    double exceeded(int percent) const;

private:
    int scale_;
    int lo_ = 0;  // key of counts_[0]
    std::vector<uint32_t> counts_;
    uint64_t n_ = 0;
};

// ---- the status line ------------------------------------------------------------------------

class LevelStats {
public:
    void add(double level);
    void clear();

    uint64_t count() const { return energy_.n; }
    double leq() const;  // 10 log10(mean(10^(L/10)))
    double sel() const;  // Leq + 10 log10(N), one sample per second
    // The level exceeded by `percent` % of the samples, in steps of 0.01 dB.
    double exceeded(int percent) const { return hist_.exceeded(percent); }
    double l10() const { return exceeded(10); }
    double l50() const { return exceeded(50); }
    double l90() const { return exceeded(90); }
    double max() const { return max_; }
    double min() const { return min_; }
    double durationSeconds() const { return double(count()); }

private:
    EnergyCache energyOf_;
    EnergySum energy_;
    double max_ = 0, min_ = 0;
    LevelHistogram hist_{100};
};

// One line for the window's status strip: "Leq 62.3 dB  L10 … SEL … N 3600 (01:00:00)"; empty
// without samples.
QString StatsLine(const LevelStats& s);

}  // namespace pelzo
