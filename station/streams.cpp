/*
 * Turns one sample, one finished interval or one finished event into a single line in one of three
 * formats: a tab-separated line, a compact JSON object, or an InfluxDB line-protocol point. Each
 * builder switches on the format and reads the record's fields in a fixed column or member order.
 * Levels are written with one decimal, and line-protocol times are whole seconds counted in
 * nanoseconds. JSON objects begin with their type and then the station's name. Line-protocol
 * points tag the station and the weighting. StationNameRefusal checks a name up front so that the
 * line protocol can carry it.
 */
#include "station/streams.h"

#include "core/json.h"
#include "core/texts.h"
#include "station/lineprotocol.h"

#include <QSysInfo>

#include <cstdlib>

namespace pelzo::station {

namespace {

// Levels keep the tenth of a dB the meter shows; JSON and line protocol take them as numbers.
constexpr int LevelDecimals = 1;
// QString::number does not follow the locale, so the decimal point is always a dot; 89.876 becomes
// "89.9".
QString Db(double v) { return QString::number(v, 'f', LevelDecimals); }

qint64 Nanoseconds(const QDateTime& t) { return t.toSecsSinceEpoch() * 1000000000; }
// Takes the stamp's utc seconds, scaled the same way as the QDateTime overload.
qint64 Nanoseconds(assess::Stamp t) { return t.utc * 1000000000; }

QString WeightingOf(Weighting w) { return QLatin1String(WeightingText(w)); }

// A JSON record of the kind `type` from the station `station`, written compact on one line.
JsonObject JsonRecord(const char* type, const QString& station)
{
    // "type" comes first, then "station" only when one is named; each caller's chained members
    // follow in the order they are added.
    JsonObject j;
    j.text(u"type", QLatin1String(type));
    if (!station.isEmpty()) j.text(u"station", station);
    return j;
}

}  // namespace

// Whatever QSysInfo reports for this computer, which may itself be empty.
QString DefaultStationName() { return QSysInfo::machineHostName(); }

std::optional<QString> StationNameRefusal(const QString& name)
{
    // The checks run in order: empty, then line breaks, then whether LineEscape can carry the name
    // as a line-protocol key. The first failing check gives the reason.
    if (name.isEmpty()) return QStringLiteral("a station's name cannot be empty");
    if (name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r')))
        return QStringLiteral("a station's name cannot hold a line break");
    if (!LineEscape(LineElement::Key, name))
        return QStringLiteral("a station's name cannot end in a backslash or have one before a space, comma or equals "
                              "sign (InfluxDB's line protocol reads it as an escape)");
    return std::nullopt;
}

std::optional<Format> FormatNamed(const QString& name)
{
    // Exact and case-sensitive: "TSV" or "json" give nothing.
    if (name == QLatin1String("tsv")) return Format::Tsv;
    if (name == QLatin1String("jsonl")) return Format::Jsonl;
    if (name == QLatin1String("influx")) return Format::Influx;
    return std::nullopt;
}

// Goes through a Stamp so that station records and assessment records share one way of writing
// times.
QString IsoWithOffset(const QDateTime& t) { return pelzo::IsoWithOffset(StampOfMoment(t)); }

// The tab-separated form carries no station and takes its time from the sample itself (s.time(),
// without a date), with the level in tenths. JSON and line protocol use `when` instead.
QString SampleLine(Format f, const Sample& s, const QDateTime& when, const QString& station)
{
    switch (f) {
    case Format::Tsv: {
        const QChar tab = QLatin1Char('\t');
        return LongTimeText(s.time()) + tab + TenthsText(TenthsOf(s.level)) + tab + WeightingOf(s.weighting) + tab +
               QLatin1String(SpeedText(s.speed)) + tab + IntText(s.range);
    }
    case Format::Jsonl:
        return JsonRecord("level", station)
            .text(u"time", IsoWithOffset(when))
            .number(u"level", s.level, LevelDecimals)
            .text(u"weighting", WeightingOf(s.weighting))
            .text(u"speed", QLatin1String(SpeedText(s.speed)))
            .integer(u"range", s.range)
            .str();
    case Format::Influx:
        return LinePoint(QStringLiteral("sound_level"))
            .tag(QStringLiteral("station"), station)
            .tag(QStringLiteral("weighting"), WeightingOf(s.weighting))
            .tag(QStringLiteral("speed"), QLatin1String(SpeedText(s.speed)))
            .number(QStringLiteral("level"), s.level, LevelDecimals)
            .nanoseconds(Nanoseconds(when))
            .line();
    }
    // Reached only by a value outside the three enumerators; it gives an empty line.
    return {};
}

// Every form dates the interval by its start. In the line protocol, the interval's length in
// minutes is a tag, so intervals of different lengths form separate series.
QString IntervalLine(Format f, const IntervalRecord& r, const QString& station)
{
    const assess::IntervalRow& row = r.row;
    const assess::Stamp start = row.start;
    switch (f) {
    case Format::Tsv:
        // The leading "interval" word tells these lines apart from sample lines in one
        // tab-separated stream. The columns are start, minutes, seconds, Leq, Lmax, Lmin,
        // weighting.
        return QStringLiteral("interval\t%1\t%2\t%3\t%4\t%5\t%6\t%7")
            .arg(IsoWithOffset(start), IntText(r.minutes), IntText(qint64(row.seconds)), Db(row.leq), Db(row.lmax),
                 Db(row.lmin), WeightingOf(r.weighting));
    case Format::Jsonl:
        return JsonRecord("interval", station)
            .text(u"id", r.id())
            .text(u"start", IsoWithOffset(start))
            .integer(u"minutes", r.minutes)
            .integer(u"seconds", qint64(row.seconds))
            .number(u"leq", row.leq, LevelDecimals)
            .number(u"lmax", row.lmax, LevelDecimals)
            .number(u"lmin", row.lmin, LevelDecimals)
            .text(u"weighting", WeightingOf(r.weighting))
            .str();
    case Format::Influx:
        return LinePoint(QStringLiteral("sound_interval"))
            .tag(QStringLiteral("station"), station)
            .tag(QStringLiteral("weighting"), WeightingOf(r.weighting))
            .tag(QStringLiteral("minutes"), IntText(r.minutes))
            .number(QStringLiteral("leq"), row.leq, LevelDecimals)
            .number(QStringLiteral("lmax"), row.lmax, LevelDecimals)
            .number(QStringLiteral("lmin"), row.lmin, LevelDecimals)
            .integer(QStringLiteral("seconds"), qint64(row.seconds))
            .nanoseconds(Nanoseconds(start))
            .line();
    }
    return {};
}

// The tab-separated columns are start, end, seconds, Lmax, Leq, SEL, weighting, so Lmax comes
// before Leq here, unlike interval lines. Only JSON and line protocol carry the threshold.
QString EventLine(Format f, const EventRecord& r, const QString& station)
{
    const assess::Event& e = r.event;
    const assess::Stamp start = e.start;
    const assess::Stamp end = e.end;
    switch (f) {
    case Format::Tsv:
        return QStringLiteral("event\t%1\t%2\t%3\t%4\t%5\t%6\t%7")
            .arg(IsoWithOffset(start), IsoWithOffset(end), IntText(qint64(e.seconds)), Db(e.lmax), Db(e.leq()),
                 Db(e.sel()), WeightingOf(r.weighting));
    case Format::Jsonl:
        return JsonRecord("event", station)
            .text(u"id", r.id())
            .text(u"start", IsoWithOffset(start))
            .text(u"end", IsoWithOffset(end))
            .integer(u"seconds", qint64(e.seconds))
            .number(u"threshold", r.threshold, LevelDecimals)
            .number(u"leq", e.leq(), LevelDecimals)
            .number(u"lmax", e.lmax, LevelDecimals)
            .number(u"sel", e.sel(), LevelDecimals)
            .text(u"weighting", WeightingOf(r.weighting))
            .str();
    case Format::Influx:
        return LinePoint(QStringLiteral("sound_event"))
            .tag(QStringLiteral("station"), station)
            .tag(QStringLiteral("weighting"), WeightingOf(r.weighting))
            .number(QStringLiteral("leq"), e.leq(), LevelDecimals)
            .number(QStringLiteral("lmax"), e.lmax, LevelDecimals)
            .number(QStringLiteral("sel"), e.sel(), LevelDecimals)
            .integer(QStringLiteral("seconds"), qint64(e.seconds))
            .number(QStringLiteral("threshold"), r.threshold, LevelDecimals)
            .nanoseconds(Nanoseconds(start))
            .line();
    }
    return {};
}

}  // namespace pelzo::station
