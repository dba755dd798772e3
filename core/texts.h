// The texts of a sample and the rules that write and read them back: whole numbers, tenths of
// a dB, times and dates in the desk's formats. Level texts always use "." whatever the locale.
#pragma once

#include <QDate>
#include <QString>
#include <QTime>

#include <limits>
#include <optional>
#include <vector>

class QLocale;

namespace pelzo {

QString IntText(long long n);
QString TenthsText(int n);
QString CutDecimals(float x, int n);
// The shortest text that reads back as `x`, with "." and without a needless exponent.
QString ShortestNumberText(double x);

// The desk's long time format (without a time-zone field) and short date format.
QString LongTimeText(QTime t);
QString ShortDateText(QDate d);

// A time format of hours, minutes and seconds between literal texts ("HH:mm:ss", "H.mm.ss",
// "HH' h 'mm"), written straight from the numbers: the same text as the locale's formatter, at
// a fraction of its cost. None for a format with other fields (AM/PM, zone, milliseconds) or a
// locale with digits of its own; the locale then writes the time.
class PlainTimeFormat {
public:
    static std::optional<PlainTimeFormat> Of(const QString& format, const QLocale& locale);
    QString text(QTime t) const;

private:
    struct Piece {
        char field = 0;  // 'h', 'm', 's', or 0 for a literal text
        int width = 0;
        QString literal;
    };
    std::vector<Piece> pieces_;
};

// A time text read back: the desk's long time format, else H:mm:ss, H:m:s or h:mm:ss AP (the
// desk's or English AM/PM); invalid if none fits.
QTime ParseTimeText(const QString& text);
// A date text read back: the desk's short date format, else the common numeric forms (ISO
// yyyy-MM-dd, d-M-yyyy, yyyy. M. d. ...), the C locale's (English month names) and the short
// formats of common regions, in any script's digits; a two-digit year in this century; invalid
// if none fits.
QDate ParseDateText(const QString& text);

// The levels a sample may have: what the level statistics can hold. Their histogram holds levels
// to -100.00 … 300.00 dB (LevelHistogram), and 10^(L/10)
// of the highest level summed over any number of samples stays a finite double. A value outside
// is no level the meter can have produced (its own readings span 30.0 to 132.3 dB): it is no
// sample, never one held to the nearest end.
constexpr double LowestLevelDb = -100.0;
constexpr double HighestLevelDb = 300.0;
// Whether `db` is such a level (NaN and infinities are not).
constexpr bool IsLevel(double db) { return db >= LowestLevelDb && db <= HighestLevelDb; }

// The one rule for a level a person gives: a limit, a threshold or a meter reading typed in, on
// the command line, in a window's box or stored in a survey. It is a level by IsLevel, and a
// number of ordinary size: a subnormal one (1e-320) has lost its digits, would be shown as 0
// and judged as something else.
constexpr bool IsGivenLevel(double db)
{
    constexpr double smallest = std::numeric_limits<double>::min();  // the smallest normal double
    return IsLevel(db) && (db == 0 || db >= smallest || db <= -smallest);
}

// A sound calibrator's reference level: what a calibrator gives, 70 to 140 dB.
constexpr double LowestCalibratorDb = 70.0;
constexpr double HighestCalibratorDb = 140.0;
constexpr bool IsCalibratorLevel(double db) { return db >= LowestCalibratorDb && db <= HighestCalibratorDb; }

// A level text read back as a 32-bit float: blanks and control characters around it removed,
// "." as decimal point, an optional sign and exponent, nothing else (no "nan", "inf", group
// marks or ","); false when it is no number or no level by IsLevel (1000, 1e38, -273).
// Every loader reads levels this way.
bool ParseLevel(const QString& text, float& out);

}  // namespace pelzo
