// Time, in one place: the instant of a second, its local wall time and the offset between them;
// local times placed in a time zone (the repeated hour at the end of summer time, the hour that
// is skipped at its start); alignment to clock intervals; ISO 8601 text in and out.
//
// Arithmetic runs on std::chrono's calendar types. GCC 12 has no std::chrono time zones, so the
// zones come from Qt's QTimeZone (the system's tz database).
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <array>
#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>

namespace pelzo {

// One second of time: when it was (seconds since 1970-01-01T00:00:00Z) and the offset of the
// local wall clock from UTC at it. Stamps compare and subtract by their instants, so a span is
// real time wherever the wall clock jumped; the local wall time is the instant plus the offset.
struct Stamp {
    int64_t utc = 0;
    int32_t offset = 0;  // seconds east of UTC

    constexpr std::chrono::sys_seconds instant() const { return std::chrono::sys_seconds{std::chrono::seconds{utc}}; }
    constexpr std::chrono::local_seconds local() const { return std::chrono::local_seconds{std::chrono::seconds{utc + offset}}; }
    constexpr int64_t localSeconds() const { return utc + offset; }

    friend constexpr Stamp operator+(Stamp t, int64_t seconds) { return Stamp{t.utc + seconds, t.offset}; }
    friend constexpr Stamp operator-(Stamp t, int64_t seconds) { return Stamp{t.utc - seconds, t.offset}; }
    friend constexpr int64_t operator-(Stamp a, Stamp b) { return a.utc - b.utc; }
    constexpr Stamp& operator+=(int64_t seconds) { utc += seconds; return *this; }
    constexpr Stamp& operator-=(int64_t seconds) { utc -= seconds; return *this; }
    constexpr Stamp& operator++() { ++utc; return *this; }
    constexpr Stamp operator++(int) { const Stamp was = *this; ++utc; return was; }
    friend constexpr bool operator==(Stamp a, Stamp b) { return a.utc == b.utc; }
    friend constexpr std::strong_ordering operator<=>(Stamp a, Stamp b) { return a.utc <=> b.utc; }
};

// Days between 1970-01-01 and Julian day 0.
inline constexpr int64_t UnixEpochJulianDay = 2440588;

// A local wall time with no zone: the second `secondOfDay` of Julian day `julianDay`, written
// with offset 0. Tests and figures that know no zone count in it.
constexpr Stamp StampOf(int64_t julianDay, int secondOfDay)
{
    return Stamp{(julianDay - UnixEpochJulianDay) * 86400 + secondOfDay, 0};
}
// The computer's clock at `t`: its instant and the offset of the system's zone then.
Stamp StampOfMoment(const QDateTime& t);
// The stamp as a date and time at its offset.
QDateTime DateTimeOf(Stamp t);
// Local seconds (from 1970-01-01T00:00:00 local) for a Julian day and a second of it.
int64_t LocalSecondsOf(int64_t julianDay, int secondOfDay);

// The local wall date and time of a stamp.
QDate DateOf(Stamp t);
// Division rounding down, for times before 1970 too.
constexpr int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0); }
constexpr int SecondOfDay(Stamp t) { return int(t.localSeconds() - FloorDiv(t.localSeconds(), 86400) * 86400); }
constexpr int HourOf(Stamp t) { return SecondOfDay(t) / 3600; }
// The start of the local clock interval of `seconds` (a divisor of a day) that holds `t`, at
// t's offset: 02:14:59+02:00 in 15-minute intervals is 02:00:00+02:00, and 02:14:59+01:00, in
// the hour that repeats, 02:00:00+01:00.
constexpr Stamp FloorLocal(Stamp t, int64_t seconds)
{
    return Stamp{FloorDiv(t.localSeconds(), seconds) * seconds - t.offset, t.offset};
}
// `t` at the local midnight that starts its day.
constexpr Stamp DayStart(Stamp t) { return FloorLocal(t, 86400); }

// ---- text ----------------------------------------------------------------------------------

// "2026-03-04T23:00:00", the local wall time. Years outside 0000 … 9999 take the ISO 8601
// expanded form, a sign and five or more digits ("+10000-01-01T00:00:00").
QString IsoText(Stamp t);
// "2026-10-25T02:15:00+02:00": the local wall time with its offset, one instant.
QString IsoWithOffset(Stamp t);
// "+02:00", "-05:00", "+05:30".
QString OffsetText(int32_t offsetSeconds);
// A parsed ISO 8601 date-time: its local wall time, and its offset when the text gave one ("Z"
// or ±hh:mm). Anything else is nothing.
struct IsoTime {
    int64_t localSeconds = 0;
    std::optional<int32_t> offset;
};
std::optional<IsoTime> ParseIso(QStringView text);

// ---- zones ---------------------------------------------------------------------------------

class TimeZone {
public:
    // The system's zone (TZ, else /etc/localtime).
    static TimeZone System();
    // An IANA zone ("Europe/Berlin", "UTC"); nothing when the system does not know it.
    static std::optional<TimeZone> Named(const QString& name);
    QString name() const;

    // The offset at an instant.
    int32_t offsetAt(int64_t utc) const;

    // Where a local wall time falls in the zone.
    enum class Fit { One, Repeated, Skipped };
    struct Placement {
        Fit fit = Fit::One;
        Stamp first;  // the only instant, the first of two in the repeated hour, or the time
                      // as written with the offset before a skipped hour
        Stamp second;  // the second pass of a repeated hour
    };
    Placement place(int64_t localSeconds) const;
    // Whether the local wall time of `t` happens twice in the zone.
    bool repeats(Stamp t) const { return place(t.localSeconds()).fit == Fit::Repeated; }

private:
    explicit TimeZone(QTimeZone z) : zone_(std::move(z)) {}
    struct Span {
        int64_t from = 1, to = 0;  // [from, to) in UTC seconds with one offset; empty at first
        int32_t offset = 0;
    };
    Span spanAt(int64_t utc) const;
    QTimeZone zone_;
    // The spans looked up last: both sides of a change of offset stay at hand while a recording
    // passes it.
    mutable std::array<Span, 3> cached_{};
    mutable size_t next_ = 0;
    // Local times [sureFrom_, sureTo_) have one instant each, at sureOffset_: a recording's
    // samples are placed with two comparisons while they stay in it.
    mutable int64_t sureFrom_ = 1, sureTo_ = 0;
    mutable int32_t sureOffset_ = 0;
};

// Local wall times of one recording placed in a zone, one after another in the order they were
// taken. A local time the zone has twice is taken in the pass nearest to where the last one left
// off: the step back of about an hour at the end of summer time starts the second pass. A local
// time the zone skips is kept as written, with the offset before the change, and counted.
class WallClockPlacer {
public:
    explicit WallClockPlacer(TimeZone zone) : zone_(std::move(zone)) {}
    Stamp operator()(int64_t localSeconds);
    // The next local time is placed as the one after `t`: a recording known to have gone on
    // from about t + 1 takes the pass of a repeated hour nearest to it for its first time too.
    void continueFrom(Stamp t) { last_ = t; }
    uint64_t skipped() const { return skipped_; }
    std::optional<Stamp> firstSkipped() const { return firstSkipped_; }
    const TimeZone& zone() const { return zone_; }

private:
    TimeZone zone_;
    std::optional<Stamp> last_;
    uint64_t skipped_ = 0;
    std::optional<Stamp> firstSkipped_;
};

// The zone that files are read in: the system's, or the one a command was given (--tz). The
// zone returned belongs to the calling thread (a zone keeps a cache of the offsets it looked up).
const TimeZone& FileZone();
void SetFileZone(TimeZone zone);
// Whether the local wall time of `t` happens twice in the zone files are read in: texts that
// show local time add the offset to it there.
bool RepeatsInFileZone(Stamp t);
// IsoText(t), with the offset where the hour repeats in that zone: "2026-10-25T02:15:00+01:00".
QString WallText(Stamp t);
// The instant `utc` (seconds since 1970 UTC) with the offset of the zone files are read in.
Stamp InFileZone(int64_t utc);

}  // namespace pelzo
