// The interval levels and the events of a stream of samples, as they finish: the same survey
// interval rows and the same event runs as the assessment of a recording, kept in constant
// memory however long the stream runs.
#pragma once

#include "assess/assessment.h"
#include "assess/survey.h"
#include "station/streams.h"

#include <optional>
#include <variant>
#include <vector>

namespace pelzo::station {

using Finished = std::variant<IntervalRecord, EventRecord>;

struct LevelSetup {
    std::optional<int> intervalMinutes;     // no interval records without it
    std::optional<assess::EventRule> events;  // no event records without it
};

class LevelStream {
public:
    explicit LevelStream(LevelSetup setup);
    const LevelSetup& setup() const { return setup_; }

    // One sample at local time `t`; what it finished goes to `out`, in the order it finished.
    void add(const Sample& s, assess::Stamp t, std::vector<Finished>& out);
    // The clock has reached `now`: an interval that ended before it is finished even when no
    // sample follows (the meter is away).
    void reach(assess::Stamp now, std::vector<Finished>& out);
    // The stream ends: the interval under way and an event under way that is long enough.
    void finish(std::vector<Finished>& out);
    // The start of the interval under way, when one has samples.
    std::optional<assess::Stamp> openInterval() const;

private:
    void closeInterval(std::vector<Finished>& out);
    void takeEvents(std::vector<Finished>& out, bool includeOpen);
    int64_t keyOf(assess::Stamp t) const;

    LevelSetup setup_;
    std::optional<assess::Survey> survey_;  // holds the open interval only
    std::optional<int64_t> openKey_;
    std::optional<assess::Accumulator> events_;
    size_t eventsTaken_ = 0;
    bool lastBelow_ = true;  // the last sample ended any run over the threshold
    Weighting lastWeighting_ = Weighting::A;  // of the run's samples
};

}  // namespace pelzo::station
