// The samples in the views and where they came from: the live meter or a file. The table, the
// chart's series, the running maximum and minimum, the status statistics and the assessment all
// read the samples from here.
#pragma once

#include "core/sample.h"
#include "core/stats.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace pelzo {

class Recording {
public:
    enum class Origin : uint8_t { None, Meter, RecordFile, TextFile, Spreadsheet };

    // Drops the samples and starts over for `origin`; `generation()` grows, so a reader that
    // follows the samples one by one knows to start again.
    void clear(Origin origin = Origin::None, const QString& path = {});
    void reserve(size_t n);
    // A sample shown in table row `row` (rows count from 1).
    void add(const Sample& s, uint32_t row);

    size_t count() const { return samples_.size(); }
    bool empty() const { return samples_.empty(); }
    const Sample& operator[](size_t i) const { return samples_[i]; }
    const Sample& back() const { return samples_.back(); }
    const std::vector<Sample>& samples() const { return samples_; }
    // The table row of sample `i`.
    uint32_t rowOf(size_t i) const { return rows_.empty() ? uint32_t(i + 1) : rows_[i]; }
    // The sample shown in table row `row`, or none.
    const Sample* sampleAtRow(uint32_t row) const;

    // The highest and lowest level up to and including sample `i`, and over all samples.
    float maxUpTo(size_t i) const { return max_.upTo(i); }
    float minUpTo(size_t i) const { return min_.upTo(i); }
    float max() const { return max_.last(); }
    float min() const { return min_.last(); }

    // The running extreme kept by the samples where it changes: a meter's levels take at most
    // 1024 values, so a month of samples keeps a few hundred entries, not one a sample.
    class Running {
    public:
        void clear() { at_.clear(), value_.clear(); }
        // Sample `i` with level `v`; `higher` says which way the extreme runs.
        void add(size_t i, float v, bool higher)
        {
            if (value_.empty() || (higher ? v > value_.back() : v < value_.back())) {
                at_.push_back(i);
                value_.push_back(v);
            }
        }
        float upTo(size_t i) const;
        float last() const { return value_.empty() ? 0.0f : value_.back(); }
        // Calls f(k, extreme up to k) for k in [from, to), in order.
        template <typename F>
        void each(size_t from, size_t to, F&& f) const
        {
            if (from >= to) return;
            size_t c = changeAt(from);
            for (size_t k = from; k < to; ++k) {
                while (c + 1 < at_.size() && at_[c + 1] <= k) ++c;
                f(k, value_[c]);
            }
        }

        // The corners of the extreme's line for the changes at samples [from, to): f(k, extreme
        // up to k) at each sample k where the extreme changes, preceded by the sample just before
        // it (the end of the flat stretch that leads up to the change) unless that is a change
        // too. The line through all corners, on to the last sample, is the line through every
        // sample: only the corners need drawing.
        template <typename F>
        void corners(size_t from, size_t to, F&& f) const
        {
            for (size_t c = firstChangeFrom(from); c < at_.size() && at_[c] < to; ++c) {
                const size_t k = at_[c];
                if (c > 0 && at_[c - 1] + 1 < k) f(k - 1, value_[c - 1]);
                f(k, value_[c]);
            }
        }
        // The sample of the latest change; 0 when there is none.
        size_t lastChange() const { return at_.empty() ? 0 : at_.back(); }

    private:
        size_t changeAt(size_t i) const;  // index of the last change at or before sample i
        size_t firstChangeFrom(size_t i) const;  // index of the first change at or after sample i
        std::vector<size_t> at_;
        std::vector<float> value_;
    };
    const Running& runningMax() const { return max_; }
    const Running& runningMin() const { return min_; }

    // The statistics of all samples, brought up to date when asked: a load that only shows or
    // converts its rows pays nothing for them, and a tick adds the one new sample.
    const LevelStats& stats() const;
    uint64_t generation() const { return generation_; }
    Origin origin() const { return origin_; }
    const QString& path() const { return path_; }

private:
    std::vector<Sample> samples_;
    Running max_, min_;
    std::vector<uint32_t> rows_;  // empty while every sample k sits in row k + 1
    mutable LevelStats stats_;
    mutable size_t counted_ = 0;  // samples in stats_
    uint64_t generation_ = 0;
    Origin origin_ = Origin::None;
    QString path_;
};

// One line of the level chart over a recording: point k sits at x = k.
class Series {
public:
    enum class Line : uint8_t { Level, RunningMax, RunningMin };
    Series(const Recording& recording, Line line) : rec_(recording), line_(line) {}

    size_t count() const { return rec_.count(); }
    bool empty() const { return rec_.empty(); }
    double operator[](size_t k) const
    {
        switch (line_) {
        case Line::RunningMax: return rec_.maxUpTo(k);
        case Line::RunningMin: return rec_.minUpTo(k);
        case Line::Level: break;
        }
        return rec_[k].level;
    }
    double back() const { return (*this)[count() - 1]; }
    // Calls f(k, point k) for k in [from, to), in order: the cheap way through many points.
    template <typename F>
    void each(size_t from, size_t to, F&& f) const
    {
        switch (line_) {
        case Line::RunningMax: rec_.runningMax().each(from, to, f); return;
        case Line::RunningMin: rec_.runningMin().each(from, to, f); return;
        case Line::Level: break;
        }
        for (size_t k = from; k < to; ++k) f(k, double(rec_[k].level));
    }
    // The points as a list.
    std::vector<double> values() const
    {
        std::vector<double> v(count());
        each(0, v.size(), [&](size_t k, double y) { v[k] = y; });
        return v;
    }
    // The running lines change at a few samples only: they can be drawn from their corners.
    const Recording::Running* running() const
    {
        switch (line_) {
        case Line::RunningMax: return &rec_.runningMax();
        case Line::RunningMin: return &rec_.runningMin();
        case Line::Level: break;
        }
        return nullptr;
    }
    // Grows on every clear of the recording.
    uint64_t generation() const { return rec_.generation(); }

private:
    const Recording& rec_;
    Line line_;
};

}  // namespace pelzo
