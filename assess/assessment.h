// Noise assessment of a recording: exposure (dose, TWA, LEX,8h), levels with their times, an
// hourly table, the day/evening/night indicators and the runs over a threshold. Built one sample
// at a time in amortised O(1), so a live recording keeps it current in the tick.
#pragma once

#include "core/instant.h"
#include "core/sample.h"
#include "core/stats.h"

#include <QDate>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace pelzo::assess {

// ---- formulas -----------------------------------------------------------------------------

struct DoseRule {
    double criterion;  // dB: the level allowed for 8 h
    double exchange;   // dB that halve the allowed time
    double threshold;  // dB: quieter samples do not count
    double twaFactor;  // TWA = twaFactor * lg(D / 100) + criterion
};

inline constexpr DoseRule OshaPel{90, 5, 90, 16.61};
inline constexpr DoseRule OshaHc{90, 5, 80, 16.61};
inline constexpr DoseRule Niosh{85, 3, 80, 10};

// Hours a level may last under the rule: 8 h / 2^((L - criterion) / exchange).
double AllowedHours(double level, const DoseRule& r);
// Dose in percent: its TWA, absent for a dose of 0.
std::optional<double> TwaOfDose(double dosePercent, const DoseRule& r);
// LEX,8h = LAeq + 10 lg(T / 8 h).
double Lex8h(double laeq, double seconds);
// Lden = 10 lg[(12·10^(Ld/10) + 4·10^((Le+5)/10) + 8·10^((Ln+10)/10)) / 24].
double Lden(double ld, double le, double ln);
// US DNL: 15 h of day, 9 h of night with +10 dB.
double Ldn(double ld, double ln);

// ---- day, evening and night -----------------------------------------------------------------

enum class Period { Day, Evening, Night };
inline constexpr Period Periods[3] = {Period::Day, Period::Evening, Period::Night};
// "day", "evening", "night".
const char* PeriodName(Period p);

// The hours the day, the evening and the night start at. Each period runs to the start of the
// next one, around midnight where it has to.
struct PeriodStarts {
    int day = 7, evening = 19, night = 23;
    // Hours 0 … 23, all different, following each other in the order day, evening, night
    // around the clock.
    bool valid() const;
    Period of(int hour) const;
    int hours(Period p) const;  // its length
    bool operator==(const PeriodStarts&) const = default;
};

// Lden with each period weighted by its length in hours:
// 10 lg[(hd·10^(Ld/10) + he·10^((Le+5)/10) + hn·10^((Ln+10)/10)) / 24].
double Lden(double ld, double le, double ln, const PeriodStarts& starts);

// ---- time -----------------------------------------------------------------------------------

// A second of a recording: its instant and its local wall time (core/instant.h).
using pelzo::Stamp;
using pelzo::StampOf;
using pelzo::StampOfMoment;
using pelzo::IsoText;
using pelzo::IsoWithOffset;
using pelzo::DateOf;
using pelzo::HourOf;

// ---- the accumulator ------------------------------------------------------------------------

using pelzo::Weighting;  // A or C, as the sample has it

struct EventRule {
    double threshold = 85;
    int minSeconds = 1;
};

struct Event {
    Stamp start;
    Stamp end;            // end of the last second
    uint64_t firstSample = 0;  // index of its first sample in the recording
    uint64_t seconds = 0;
    double lmax = 0;
    double energy = 0;     // sum of 10^(L/10)
    double leq() const;
    double sel() const;
};

struct HourRow {
    Stamp start;
    uint64_t seconds;
    double leq, lmax, l10, l90;
};

struct DoseFigures {
    std::optional<double> dose;  // percent
    std::optional<double> twa;
};

// What the window, the text, the JSON and the PDF show; absent figures are nullopt.
struct Summary {
    uint64_t samples = 0, countA = 0, countC = 0;
    std::optional<Stamp> start, end;  // the first sample's second; the end of the latest second
    std::optional<double> leq, lmax, lmin, l10, l50, l90, sel;
    std::optional<Stamp> lmaxAt, lminAt;
    std::optional<double> laeq, lex8h;
    DoseFigures oshaPel, oshaHc, niosh;
    std::optional<double> lday, levening, lnight, lden, ldn;
};

// The chart's level envelope: at most about 2 × MaxBuckets buckets of consecutive samples, each
// with its highest and lowest level; neighbours merge when it is full.
struct Envelope {
    static constexpr size_t MaxBuckets = 2048;
    uint64_t perBucket = 1;
    std::vector<float> hi, lo;
    void add(double level, uint64_t index);
};

class Accumulator {
public:
    // The hourly table and the event list keep their first rows up to this many and only count
    // the rest: a recording whose clock jumps at every sample would otherwise make a row of
    // every sample. It is far above a year of hours (8784), and the 16.7 million samples of the
    // largest record file make at most 4660 hours when their clock runs straight on.
    static constexpr size_t MaxRows = 10000;

    explicit Accumulator(EventRule rule = {}, PeriodStarts periods = {});

    void add(double level, Weighting w, Stamp t);
    void clear();
    const EventRule& rule() const { return rule_; }
    const PeriodStarts& periods() const { return periods_; }
    // Starts over with another rule (the samples must be fed again).
    void reset(EventRule rule);

    uint64_t samples() const { return n_; }
    Summary summary() const;
    size_t hourCount() const { return hours_.size(); }
    HourRow hour(size_t i) const;
    // Hour rows after the first MaxRows, counted and not kept.
    uint64_t hoursLeftOut() const { return hoursLeftOut_; }
    // The finished runs, then the one still going on when it is long enough (up to MaxRows).
    size_t eventCount() const;
    const Event& event(size_t i) const;
    // Events after the first MaxRows, counted and not kept.
    uint64_t eventsLeftOut() const;
    const Envelope& envelope() const { return envelope_; }

private:
    struct Hour {
        explicit Hour(Stamp k) : key(k) {}
        Stamp key;  // the start of the local hour
        EnergySum energy;
        double lmax = 0;
        LevelHistogram hist{10};  // tenths of a dB: an hour's row shows one decimal
    };
    void addHour(double level, double e, Stamp t);
    void addEvent(double level, double e, Stamp t);
    void addPeriods(double e, Stamp t);
    void addExposure(double level, double e);

    EventRule rule_;
    PeriodStarts periods_;
    std::array<Period, 24> periodOfHour_{};  // periods_.of(h), looked up once per sample
    uint64_t n_ = 0;
    EnergyCache energyOf_;
    EnergySum all_;
    double lmax_ = 0, lmin_ = 0;
    Stamp lmaxAt_, lminAt_, start_;
    Stamp end_;  // the end of the latest second, wherever a clock set back went
    LevelHistogram hist_{100};  // hundredths of a dB, as the status line counts them
    EnergySum a_;
    uint64_t countC_ = 0;
    double doseSum_[3] = {0, 0, 0};  // sum of 2^((L - criterion) / exchange) per rule
    EnergySum day_, evening_, night_, dnDay_, dnNight_;
    std::vector<Hour> hours_;
    std::optional<Stamp> hourKey_;  // the hour of the last sample, kept as a row or not
    uint64_t hoursLeftOut_ = 0;
    std::vector<Event> events_;
    uint64_t eventsLeftOut_ = 0;
    Event run_;
    bool inRun_ = false;
    Envelope envelope_;
};

}  // namespace pelzo::assess
