// One sample of a recording, decoded once where it enters (a reading of the meter, a word of a
// record file, a row of a text file or a spreadsheet) and carried as values from there on.
#pragma once

#include <QDate>
#include <QTime>

#include <cstdint>

namespace pelzo {

enum class Weighting : uint8_t { A, C };
enum class Speed : uint8_t { Unknown, Fast, Slow };

struct Sample {
    static constexpr int32_t NoDay = INT32_MIN;
    static constexpr int8_t NoRange = -1;

    float level = 0;         // dB as the source gave it (the meter's tenths read back exactly)
    int32_t day = NoDay;     // local date as a Julian day, NoDay when the source had none
    int32_t msecs = -1;      // local time of day, -1 when the source had none
    Weighting weighting = Weighting::A;
    Speed speed = Speed::Unknown;
    int8_t range = NoRange;  // the meter's range index (0-7), NoRange when the source had none

    bool hasTime() const { return msecs >= 0; }
    bool hasDate() const { return day != NoDay; }
    QTime time() const { return hasTime() ? QTime::fromMSecsSinceStartOfDay(msecs) : QTime(); }
    QDate date() const { return hasDate() ? QDate::fromJulianDay(day) : QDate(); }
    void setTime(QTime t) { msecs = t.isValid() ? t.msecsSinceStartOfDay() : -1; }
    void setDate(QDate d) { day = d.isValid() && d.toJulianDay() >= INT32_MIN + 1 && d.toJulianDay() <= INT32_MAX ? int32_t(d.toJulianDay()) : NoDay; }
};
static_assert(sizeof(Sample) == 16);

// The level in whole tenths of a dB when it is one (every level the meter gives is), else -1.
int TenthsOf(float level);

// The texts of a sample where they are shown: "A"/"C", "FAST"/"SLOW".
const char* WeightingText(Weighting w);
const char* SpeedText(Speed s);

}  // namespace pelzo
