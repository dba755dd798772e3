#include "core/sample.h"

#include <cmath>

namespace pelzo {

int TenthsOf(float level)
{
    const double tenths = std::round(double(level) * 10.0);
    if (!(tenths >= 0 && tenths <= 32767)) return -1;
    // Only a level that its tenths give back exactly, as the meter's levels do.
    return float(tenths) / 10.0f == level ? int(tenths) : -1;
}

const char* WeightingText(Weighting w) { return w == Weighting::C ? "C" : "A"; }

const char* SpeedText(Speed s)
{
    switch (s) {
    case Speed::Fast: return "FAST";
    case Speed::Slow: return "SLOW";
    case Speed::Unknown: break;
    }
    return "";
}

}  // namespace pelzo
