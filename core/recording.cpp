#include "core/recording.h"

#include <algorithm>

namespace pelzo {

void Recording::clear(Origin origin, const QString& path)
{
    // The room goes too: a month's samples are not kept for a recording of a minute.
    std::vector<Sample>().swap(samples_);
    max_.clear();
    min_.clear();
    std::vector<uint32_t>().swap(rows_);
    stats_.clear();
    counted_ = 0;
    ++generation_;
    origin_ = origin;
    path_ = path;
}

const Sample* Recording::sampleAtRow(uint32_t row) const
{
    if (row == 0) return nullptr;
    if (rows_.empty()) return row <= samples_.size() ? &samples_[row - 1] : nullptr;
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), row);
    return it != rows_.end() && *it == row ? &samples_[size_t(it - rows_.begin())] : nullptr;
}

void Recording::reserve(size_t n)
{
    samples_.reserve(n);
}

void Recording::add(const Sample& s, uint32_t row)
{
    const size_t k = samples_.size();
    if (rows_.empty() && row != k + 1) {
        // The first sample off its own row number: from now on the rows are listed.
        rows_.reserve(samples_.capacity());
        for (size_t i = 0; i < k; ++i) rows_.push_back(uint32_t(i + 1));
    }
    if (!rows_.empty()) rows_.push_back(row);
    samples_.push_back(s);
    max_.add(k, s.level, true);
    min_.add(k, s.level, false);
}

size_t Recording::Running::changeAt(size_t i) const
{
    // The first change is at sample 0, so one always lies at or before i.
    const auto it = std::upper_bound(at_.begin(), at_.end(), i);
    return size_t(it - at_.begin()) - 1;
}

size_t Recording::Running::firstChangeFrom(size_t i) const
{
    return size_t(std::lower_bound(at_.begin(), at_.end(), i) - at_.begin());
}

float Recording::Running::upTo(size_t i) const { return value_[changeAt(i)]; }

const LevelStats& Recording::stats() const
{
    for (; counted_ < samples_.size(); ++counted_) stats_.add(samples_[counted_].level);
    return stats_;
}

}  // namespace pelzo
