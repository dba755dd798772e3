// The 16-bit reading word of the meter and the 32-bit sample word of a recording: their bit
// fields, composing them, and decoding them into texts.
#pragma once

#include "core/sample.h"
#include "core/texts.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <cstdint>
#include <optional>

namespace pelzo {


// Bit fields of the reading word.
constexpr uint32_t LevelCodeMask = 0x3FF;
constexpr int LevelTenthsBase = 300;  // tenths of a dB at level code 0
constexpr uint32_t LevelCodeOf(uint32_t w) { return w & LevelCodeMask; }
constexpr int LevelTenthsOf(uint32_t w) { return int(LevelCodeOf(w)) + LevelTenthsBase; }
constexpr int RangeIndexOf(uint32_t w) { return int((w >> 10) & 7); }
constexpr bool CWeightingOf(uint32_t w) { return (w >> 13) & 1; }
constexpr bool SlowSpeedOf(uint32_t w) { return (w >> 14) & 1; }

// The inverse: a reading word from its fields (range 0-7).
constexpr uint32_t ComposeReading(uint32_t levelCode, int range, bool cWeighting, bool slow)
{
    return (levelCode & LevelCodeMask) | uint32_t(range & 7) << 10 | uint32_t(cWeighting) << 13 |
           uint32_t(slow) << 14;
}
// The level code of a level in dB: nullopt unless it is 30.0 to 132.3 in whole tenths.
std::optional<uint32_t> LevelCodeOfLevel(float db);
// The level code of a level text such as "59.8" (read as ParseLevel does).
std::optional<uint32_t> LevelCodeOfText(const QString& text);

// ReadingWord OR the time of day packed in bits 15 to 31; h, m, s are held to 23, 59, 59.
uint32_t ComposeSample(uint32_t reading, int h, int m, int s);
inline uint32_t ComposeSample(uint32_t reading, QTime t) { return ComposeSample(reading, t.hour(), t.minute(), t.second()); }
// Time of day of a sample word, fields held to 23:59:59.
QTime SampleTime(uint32_t sample);

// The level, weighting, speed and range of a reading word, as a sample without time and date.
Sample SampleOfReading(uint32_t w);
// A record file's word as a sample: the reading's fields and the time of day; the date is the
// file's.
Sample SampleOfStored(uint32_t w, QDate date);

}  // namespace pelzo
