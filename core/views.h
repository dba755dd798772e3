// The steps that fill the table, the chart series and the statistics, shared by the live
// recording and the file loaders.
#pragma once

#include "core/mainstate.h"

#include <cstdint>

namespace pelzo {

void ClearViews(MainState& st);
// Row `n` of the table from `texts`, and the level `v` into the chart and statistics.
void AddSampleToViews(MainState& st, uint32_t n, float v, const ReadingTexts& texts);
// A live recording's sample: AddSampleToViews, and from sample 291 on the time axis moves one
// step so the newest point stays in sight.
void AddLiveSampleToViews(MainState& st, uint32_t n, float v, const ReadingTexts& texts);
// The statistics and chart step alone, for loaders that fill the table themselves.
void AddFileValue(MainState& st, float v, bool first);

}  // namespace pelzo
