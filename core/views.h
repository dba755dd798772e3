// The steps that fill the table, the chart and the statistics from samples, shared by the live
// recording and the file loaders.
#pragma once

#include "core/mainstate.h"

#include <cstdint>

namespace pelzo {

// Empties the table and the samples; the samples that come next are from `origin`.
void ClearViews(MainState& st, Recording::Origin origin = Recording::Origin::None, const QString& path = {});
// Row `n` of the table shows `s`, and `s` joins the samples.
void AddSampleToViews(MainState& st, uint32_t n, const Sample& s);
// A live recording's sample: AddSampleToViews, and from sample 291 on the time axis moves one
// step so the newest point stays in sight.
void AddLiveSampleToViews(MainState& st, uint32_t n, const Sample& s);

}  // namespace pelzo
