/*
 * Packs and unpacks the meter's words: the reading (level code, range, C weighting, slow speed in
 * bits 0 to 14) and the sample word, which adds the time of day above it. Levels become level
 * codes only when they fall on a whole tenth of a dB inside the code's span.
 */
#include "meter/words.h"

#include <cmath>


namespace pelzo {

uint32_t ComposeSample(uint32_t reading, int h, int m, int s)
{
    h = std::clamp(h, 0, 23);
    m = std::clamp(m, 0, 59);
    s = std::clamp(s, 0, 59);
    // h, m and s land in bits 27-31, 21-26 and 15-20; for 12:34:56 that is (12*64+34)*64+56 =
    // 51384, shifted left by 15. The reading is not masked, so it must keep within bits 0-14.
    return reading | ((uint32_t(h * 64 + m) * 64 + uint32_t(s)) * 32768u);
}

QTime SampleTime(uint32_t w)
{
    const int h = std::min<int>(w >> 27, 23);
    const int m = std::min<int>((w >> 21) & 0x3F, 59);
    const int s = std::min<int>((w >> 15) & 0x3F, 59);
    // The fields are in range already: no need for QTime's checks on every row of a month.
    return QTime::fromMSecsSinceStartOfDay(((h * 60 + m) * 60 + s) * 1000);
}

Sample SampleOfReading(uint32_t w)
{
    Sample s;
    s.level = float(LevelTenthsOf(w)) / 10.0f;  // the level text read back, exactly
    s.weighting = CWeightingOf(w) ? Weighting::C : Weighting::A;
    s.speed = SlowSpeedOf(w) ? Speed::Slow : Speed::Fast;
    s.range = int8_t(RangeIndexOf(w));
    return s;
}

Sample SampleOfStored(uint32_t w, QDate date)
{
    Sample s = SampleOfReading(w);
    s.setTime(SampleTime(w));
    s.setDate(date);
    return s;
}

std::optional<uint32_t> LevelCodeOfLevel(float db)
{
    const double tenthsExact = double(db) * 10.0;
    // top is 300 + 1023 = 1323 tenths, that is 132.3 dB.
    const long top = LevelTenthsBase + long(LevelCodeMask);
    // NaN and far-off values never reach lround.
    if (!(tenthsExact > LevelTenthsBase - 1 && tenthsExact < top + 1)) return std::nullopt;
    const long tenths = std::lround(tenthsExact);
    // 59.8 gives 598 tenths and code 298; 59.85 lies half a tenth off and gives nullopt.
    if (std::fabs(tenthsExact - double(tenths)) > 1e-3 || tenths < LevelTenthsBase || tenths > top)
        return std::nullopt;
    return uint32_t(tenths - LevelTenthsBase);
}

std::optional<uint32_t> LevelCodeOfText(const QString& text)
{
    float v = 0;
    if (!ParseLevel(text, v)) return std::nullopt;
    return LevelCodeOfLevel(v);
}

}  // namespace pelzo
