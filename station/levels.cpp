#include "station/levels.h"

namespace pelzo::station {

namespace {

// An accumulator that has seen this many samples since the last finished run starts over when
// no run is under way, so a station that runs for months keeps no hourly rows and envelope.
constexpr uint64_t FreshAfterSamples = 3600;

Weighting MostOf(uint64_t countC, uint64_t seconds) { return countC * 2 > seconds ? Weighting::C : Weighting::A; }

}  // namespace

LevelStream::LevelStream(LevelSetup setup) : setup_(setup)
{
    if (setup_.events) events_.emplace(*setup_.events);
}

assess::Stamp LevelStream::keyOf(assess::Stamp t) const { return FloorLocal(t, int64_t(*setup_.intervalMinutes) * 60); }

std::optional<assess::Stamp> LevelStream::openInterval() const
{
    return openKey_;
}

void LevelStream::closeInterval(std::vector<Finished>& out)
{
    if (!survey_ || survey_->intervalCount() == 0) return;
    IntervalRecord r;
    r.row = survey_->interval(survey_->intervalCount() - 1);
    r.minutes = *setup_.intervalMinutes;
    r.weighting = MostOf(r.row.countC, r.row.seconds);
    out.push_back(r);
    survey_.reset();
    openKey_.reset();
}

void LevelStream::takeEvents(std::vector<Finished>& out, bool includeOpen)
{
    if (!events_) return;
    // A run ends with a sample below the threshold; while one is under way the accumulator
    // lists it last once it is long enough, and it is taken only when the stream ends.
    const bool open = !lastBelow_;
    if (open && !includeOpen) return;
    for (; eventsTaken_ < events_->eventCount(); ++eventsTaken_) {
        EventRecord r;
        r.event = events_->event(eventsTaken_);
        r.threshold = setup_.events->threshold;
        r.weighting = lastWeighting_;
        out.push_back(r);
    }
    if (!open && events_->samples() >= FreshAfterSamples) {
        events_->clear();
        eventsTaken_ = 0;
    }
}

void LevelStream::add(const Sample& s, assess::Stamp t, std::vector<Finished>& out)
{
    // A second taken after the last one, at the offset the zone has then.
    if (last_ && t <= *last_) t = InFileZone(last_->utc + 1);
    last_ = t;
    addToInterval(s, t, out);
    if (events_) {
        events_->add(s.level, s.weighting, t);
        lastBelow_ = s.level < setup_.events->threshold;
        if (!lastBelow_) lastWeighting_ = s.weighting;
        takeEvents(out, false);
    }
}

void LevelStream::addToInterval(const Sample& s, assess::Stamp t, std::vector<Finished>& out)
{
    if (!setup_.intervalMinutes) return;
    const assess::Stamp key = keyOf(t);
    if (openKey_ && *openKey_ != key) closeInterval(out);
    if (!survey_) {
        assess::SurveySetup ss;
        ss.intervalMinutes = *setup_.intervalMinutes;
        survey_.emplace(ss);
        openKey_ = key;
    }
    survey_->add(s.level, s.weighting, t);
}

void LevelStream::reach(assess::Stamp now, std::vector<Finished>& out)
{
    if (setup_.intervalMinutes && openKey_ && keyOf(now) > *openKey_) closeInterval(out);
}

void LevelStream::finish(std::vector<Finished>& out)
{
    closeInterval(out);
    takeEvents(out, true);
}

void LevelStream::finishEvents(std::vector<Finished>& out) { takeEvents(out, true); }

}  // namespace pelzo::station
