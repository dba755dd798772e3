/*
 * Converts between instants, local wall times and text, and places local times in a Qt time zone.
 * A Stamp pairs UTC seconds with an offset; calendar fields come from std::chrono and QDate, ISO
 * text is written by hand and read by one regular expression. TimeZone::offsetAt keeps the last
 * three spans of constant offset, and place answers most lookups from a remembered range of
 * single-instant local times before comparing the offsets a day either side. WallClockPlacer calls
 * place once per sample in recording order, and FileZone hands each thread its own TimeZone copy,
 * refreshed when SetFileZone bumps a generation count.
 */
#include "core/instant.h"

#include <QRegularExpression>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace pelzo {

namespace {

using namespace std::chrono;

constexpr int64_t Day = 86400;

// Floors to whole days, so a local time before 1970 falls in the day before: local second -1 gives
// day -1, not 0.
int64_t LocalDays(Stamp t) { return floor<days>(t.local()).time_since_epoch().count(); }

}  // namespace

// ---- stamps ---------------------------------------------------------------------------------

Stamp StampOfMoment(const QDateTime& t) { return Stamp{t.toSecsSinceEpoch(), t.offsetFromUtc()}; }

QDateTime DateTimeOf(Stamp t) { return QDateTime::fromSecsSinceEpoch(t.utc, Qt::OffsetFromUTC, t.offset); }

// Example: Julian day 2440589 (1970-01-02) with second 3600 gives 86400 + 3600 = 90000.
int64_t LocalSecondsOf(int64_t julianDay, int secondOfDay) { return (julianDay - UnixEpochJulianDay) * Day + secondOfDay; }

QDate DateOf(Stamp t) { return QDate::fromJulianDay(LocalDays(t) + UnixEpochJulianDay); }


// ---- text -----------------------------------------------------------------------------------

QString IsoText(Stamp t)
{
    // By hand: a JSON of many events writes two of these per event.
    int y = 0, mo = 0, d = 0;
    DateOf(t).getDate(&y, &mo, &d);
    const int s = SecondOfDay(t);
    // ISO 8601 counts 1 BC as year 0; QDate has no year 0.
    const int64_t year = y > 0 ? y : int64_t(y) + 1;
    char buf[40];
    int pos = 0;
    // Outside four digits the year takes a sign and at least five zero-padded digits: 10000 gives
    // +10000, and QDate's year -2, ISO year -1, gives -00001.
    if (year < 0 || year > 9999) {
        buf[pos++] = year < 0 ? '-' : '+';
        char digits[24];
        int n = 0;
        for (uint64_t v = uint64_t(year < 0 ? -year : year); v > 0 || n < 5; v /= 10) digits[n++] = char('0' + v % 10);
        while (n > 0) buf[pos++] = digits[--n];
    } else {
        // Digits are written from the right, so year 800 comes out as 0800.
        for (int k = 3, v = int(year); k >= 0; --k, v /= 10) buf[pos + k] = char('0' + v % 10);
        pos += 4;
    }
    auto two = [&](int v) { buf[pos] = char('0' + v / 10), buf[pos + 1] = char('0' + v % 10), pos += 2; };
    buf[pos++] = '-', two(mo), buf[pos++] = '-', two(d), buf[pos++] = 'T';
    // SecondOfDay is 0 to 86399, so each field fits two digits: 8100 gives 02:15:00.
    two(s / 3600), buf[pos++] = ':', two(s / 60 % 60), buf[pos++] = ':', two(s % 60);
    return QString::fromLatin1(buf, pos);
}

QString OffsetText(int32_t offsetSeconds)
{
    // The offset is written digit by digit from its absolute value, and any seconds in it are
    // dropped. Example: -19800 gives a = 19800, digits 0, 5, 3, 0, so -05:30.
    const int a = std::abs(offsetSeconds);
    char buf[8];
    buf[0] = offsetSeconds < 0 ? '-' : '+';
    buf[1] = char('0' + a / 36000), buf[2] = char('0' + a / 3600 % 10), buf[3] = ':';
    buf[4] = char('0' + a / 600 % 6), buf[5] = char('0' + a / 60 % 10);
    return QString::fromLatin1(buf, 6);
}

QString IsoWithOffset(Stamp t) { return IsoText(t) + OffsetText(t.offset); }

std::optional<IsoTime> ParseIso(QStringView text)
{
    // Static so the pattern is compiled once. Only four-digit years, two-digit fields and an
    // optional Z or ±hh:mm match; group 7 is the whole offset, 8 its sign, 9 and 10 its hours and
    // minutes.
    static const QRegularExpression re(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(Z|([+-])([0-9]{2}):([0-9]{2}))?$"));
    const auto m = re.match(text.toString());
    if (!m.hasMatch()) return std::nullopt;
    const year_month_day date{year{m.capturedView(1).toInt()}, month{unsigned(m.capturedView(2).toInt())},
                              day{unsigned(m.capturedView(3).toInt())}};
    const int h = m.capturedView(4).toInt(), mi = m.capturedView(5).toInt(), sec = m.capturedView(6).toInt();
    // year_month_day::ok rejects days the month lacks, such as 2026-02-30, which the pattern alone
    // lets through.
    if (!date.ok() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
    IsoTime r;
    // Example: 1970-01-02T01:00:00 gives 1 * 86400 + 3600 = 90000 local seconds.
    r.localSeconds = local_days{date}.time_since_epoch().count() * Day + h * 3600 + mi * 60 + sec;
    // Z and a zero offset both give 0; no offset text leaves offset empty, so a caller can tell a
    // zone-less time from UTC.
    if (m.capturedView(7) == u"Z") {
        r.offset = 0;
    } else if (!m.capturedView(7).isEmpty()) {
        const int oh = m.capturedView(9).toInt(), om = m.capturedView(10).toInt();
        if (oh > 23 || om > 59) return std::nullopt;
        r.offset = (m.capturedView(8) == u"-" ? -1 : 1) * (oh * 3600 + om * 60);
    }
    return r;
}

// ---- zones ----------------------------------------------------------------------------------

TimeZone TimeZone::System() { return TimeZone(QTimeZone::systemTimeZone()); }

std::optional<TimeZone> TimeZone::Named(const QString& name)
{
    const QByteArray id = name.toUtf8();
    // An empty id, or one the system's database lacks, gives nothing before any QTimeZone is built
    // from it.
    if (id.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(id)) return std::nullopt;
    QTimeZone z(id);
    if (!z.isValid()) return std::nullopt;
    return TimeZone(std::move(z));
}

QString TimeZone::name() const { return QString::fromUtf8(zone_.id()); }

TimeZone::Span TimeZone::spanAt(int64_t utc) const
{
    // Open ends sit at half the int64 range so place() can add or subtract a day from them without
    // overflow.
    constexpr int64_t Lowest = std::numeric_limits<int64_t>::min() / 2, Highest = std::numeric_limits<int64_t>::max() / 2;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(utc, Qt::UTC);
    Span s{Lowest, Highest, int32_t(zone_.offsetFromUtc(at))};
    if (!zone_.hasTransitions()) return s;
    // Asking for the transition before utc + 1 makes a transition at exactly utc the start of this
    // span.
    const QTimeZone::OffsetData before = zone_.previousTransition(at.addSecs(1));
    const QTimeZone::OffsetData after = zone_.nextTransition(at);
    if (before.atUtc.isValid()) s.from = before.atUtc.toSecsSinceEpoch();
    if (after.atUtc.isValid()) s.to = after.atUtc.toSecsSinceEpoch();
    if (!(s.from <= utc && utc < s.to)) s.from = s.to = utc, ++s.to;  // one second, whatever the data says
    return s;
}

int32_t TimeZone::offsetAt(int64_t utc) const
{
    // Slots start empty (from 1, to 0) and so never match. The cache is written from a const
    // method, which is why FileZone gives each thread its own copy.
    for (const Span& s : cached_)
        if (s.from <= utc && utc < s.to) return s.offset;
    const Span s = spanAt(utc);
    // A miss overwrites the slots in turn, the oldest first.
    cached_[next_] = s;
    next_ = (next_ + 1) % cached_.size();
    return s.offset;
}

TimeZone::Placement TimeZone::place(int64_t localSeconds) const
{
    // Far from a change of offset a local time has one instant. Near one, the offsets a day
    // before and a day after are the candidates; each that maps back to itself is an instant.
    if (sureFrom_ <= localSeconds && localSeconds < sureTo_) {
        const Stamp t{localSeconds - sureOffset_, sureOffset_};
        return Placement{Fit::One, t, t};
    }
    for (const Span& s : cached_) {
        const int64_t u = localSeconds - s.offset;
        // An instant a full day inside its span can belong to no other offset while offsets differ
        // by less than a day, so it is the only one; that range, shifted to local seconds, becomes
        // the sure range. Example: span [0, 864000) at +3600 gives local times [90000, 781200).
        if (s.from + Day <= u && u < s.to - Day) {
            sureFrom_ = s.from + Day + s.offset, sureTo_ = s.to - Day + s.offset, sureOffset_ = s.offset;
            return Placement{Fit::One, Stamp{u, s.offset}, Stamp{u, s.offset}};
        }
    }
    // Local seconds are read as an instant to look up the offsets a day before and a day after;
    // they differ from the real instant by one offset, less than that day.
    const int32_t before = offsetAt(localSeconds - Day), after = offsetAt(localSeconds + Day);
    const bool beforeFits = offsetAt(localSeconds - before) == before;
    const bool afterFits = offsetAt(localSeconds - after) == after;
    const Stamp b{localSeconds - before, before}, a{localSeconds - after, after};
    // Example, Berlin's autumn change: local 02:15 gives before +7200 and after +3600; 00:15Z has
    // +7200 and 01:15Z has +3600, so both fit and 00:15Z is first.
    if (before != after && beforeFits && afterFits) {
        return b.utc < a.utc ? Placement{Fit::Repeated, b, a} : Placement{Fit::Repeated, a, b};
    }
    if (beforeFits) return Placement{Fit::One, b, b};
    if (afterFits) return Placement{Fit::One, a, a};
    // In the spring gap neither fits: Berlin's local 02:30 tries 01:30Z, already at +7200, and
    // 00:30Z, still at +3600, so it is Skipped and kept at +01:00.
    return Placement{Fit::Skipped, b, b};
}

Stamp WallClockPlacer::operator()(int64_t localSeconds)
{
    const TimeZone::Placement p = zone_.place(localSeconds);
    Stamp t = p.first;
    if (p.fit == TimeZone::Fit::Skipped) {
        ++skipped_;
        if (!firstSkipped_) firstSkipped_ = t;
    } else if (p.fit == TimeZone::Fit::Repeated && last_) {
        // The pass that continues the recording: nearest to the second after the last one.
        const int64_t next = last_->utc + 1;
        // Ties keep the first pass, as does a repeated time with no last one. Example: after
        // 02:59:59+02:00 (00:59:59Z) the repeated 02:00:00 is 00:00Z or 01:00Z; next is 01:00:00Z,
        // so the second pass is taken.
        if (std::llabs(p.second.utc - next) < std::llabs(p.first.utc - next)) t = p.second;
    }
    last_ = t;
    return t;
}

namespace {

std::mutex& FileZoneMutex()
{
    // Function-local statics exist before their first use, whatever the order of static
    // initialisation.
    static std::mutex m;
    return m;
}

// The zone given, and a count of the times it was given, so each thread sees a change.
std::optional<TimeZone>& GivenFileZone()
{
    static std::optional<TimeZone> z;
    return z;
}
std::atomic<uint64_t> FileZoneGeneration{0};

}  // namespace

const TimeZone& FileZone()
{
    thread_local std::optional<TimeZone> mine;
    thread_local uint64_t generation = 0;
    // The count is read without the lock and the zone copied under it. A thread that reads the
    // count just before a change copies the new zone with the old number, and so copies again on
    // its next call.
    const uint64_t now = FileZoneGeneration.load();
    if (!mine || generation != now) {
        const std::lock_guard lock(FileZoneMutex());
        // With no zone given, the system's zone is used.
        mine = GivenFileZone() ? *GivenFileZone() : TimeZone::System();
        generation = now;
    }
    return *mine;
}

void SetFileZone(TimeZone zone)
{
    const std::lock_guard lock(FileZoneMutex());
    GivenFileZone() = std::move(zone);
    // Incremented under the lock after the zone is stored, so a thread that sees the new count
    // finds the new zone when it takes the lock.
    ++FileZoneGeneration;
}

bool RepeatsInFileZone(Stamp t) { return FileZone().repeats(t); }

// The offset is added only where the wall time is ambiguous; every other time keeps the plain
// form.
QString WallText(Stamp t) { return RepeatsInFileZone(t) ? IsoWithOffset(t) : IsoText(t); }

Stamp InFileZone(int64_t utc) { return Stamp{utc, FileZone().offsetAt(utc)}; }

}  // namespace pelzo
