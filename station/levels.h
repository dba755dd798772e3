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

    // One sample taken at `t`; what it finished goes to `out`, in the order it finished. Time
    // runs on in a stream: a sample stamped at or before the last one (the computer's clock was
    // set back) is taken one second after it, so no interval holds more than its length and no
    // interval comes twice.
    void add(const Sample& s, assess::Stamp t, std::vector<Finished>& out);
    // The clock has reached `now`: an interval that ended before it is finished even when no
    // sample follows (the meter is away).
    void reach(assess::Stamp now, std::vector<Finished>& out);
    // The stream ends: the interval under way and an event under way that is long enough.
    void finish(std::vector<Finished>& out);
    // The stream ends, and the interval under way is left to be taken up again: only the event
    // under way.
    void finishEvents(std::vector<Finished>& out);
    // A sample read again from a record file after a restart: it goes into the intervals only,
    // as its events were handed over before.
    void addToInterval(const Sample& s, assess::Stamp t, std::vector<Finished>& out);
    // The start of the interval under way, when one has samples.
    std::optional<assess::Stamp> openInterval() const;

private:
    void closeInterval(std::vector<Finished>& out);
    void takeEvents(std::vector<Finished>& out, bool includeOpen);
    assess::Stamp keyOf(assess::Stamp t) const;

    LevelSetup setup_;
    std::optional<assess::Survey> survey_;  // holds the open interval only
    std::optional<assess::Stamp> openKey_;
    std::optional<assess::Stamp> last_;  // the last sample's time
    std::optional<assess::Accumulator> events_;
    size_t eventsTaken_ = 0;
    bool lastBelow_ = true;  // the last sample ended any run over the threshold
    Weighting lastWeighting_ = Weighting::A;  // of the run's samples
};

}  // namespace pelzo::station
