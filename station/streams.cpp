#include "station/streams.h"

#include "core/texts.h"

#include <cstdlib>

namespace pelzo::station {

namespace {

// Levels keep the tenth of a dB the meter shows; JSON and line protocol take them as numbers.
QString Db(double v) { return QString::number(v, 'f', 1); }

qint64 Nanoseconds(const QDateTime& t) { return t.toSecsSinceEpoch() * 1000000000; }

QString Json(const QList<QPair<QString, QString>>& fields)
{
    // Values are given already as JSON text: numbers as they are, strings quoted here.
    QString s = QStringLiteral("{");
    bool first = true;
    for (const auto& [key, value] : fields) {
        if (!first) s += QLatin1Char(',');
        first = false;
        s += QLatin1Char('"') + key + QStringLiteral("\":") + value;
    }
    return s + QLatin1Char('}');
}

QString Str(const QString& v) { return QLatin1Char('"') + v + QLatin1Char('"'); }

QString WeightingOf(Weighting w) { return QLatin1String(WeightingText(w)); }

}  // namespace

std::optional<Format> FormatNamed(const QString& name)
{
    if (name == QLatin1String("tsv")) return Format::Tsv;
    if (name == QLatin1String("jsonl")) return Format::Jsonl;
    if (name == QLatin1String("influx")) return Format::Influx;
    return std::nullopt;
}

QString IsoWithOffset(const QDateTime& t)
{
    const int offset = t.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char(offset < 0 ? '-' : '+') +
           QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QDateTime LocalOf(assess::Stamp t)
{
    const int64_t day = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    const int second = int(t - day * 86400);
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(second * 1000));
}

QString SampleLine(Format f, const Sample& s, const QDateTime& when)
{
    const QString level = Db(s.level);
    switch (f) {
    case Format::Tsv: {
        const QChar tab = QLatin1Char('\t');
        return LongTimeText(s.time()) + tab + TenthsText(TenthsOf(s.level)) + tab + WeightingOf(s.weighting) + tab +
               QLatin1String(SpeedText(s.speed)) + tab + IntText(s.range);
    }
    case Format::Jsonl:
        return Json({{QStringLiteral("type"), Str(QStringLiteral("level"))},
                     {QStringLiteral("time"), Str(IsoWithOffset(when))},
                     {QStringLiteral("level"), level},
                     {QStringLiteral("weighting"), Str(WeightingOf(s.weighting))},
                     {QStringLiteral("speed"), Str(QLatin1String(SpeedText(s.speed)))},
                     {QStringLiteral("range"), IntText(s.range)}});
    case Format::Influx:
        return QStringLiteral("sound_level,weighting=%1,speed=%2 level=%3 %4")
            .arg(WeightingOf(s.weighting), QLatin1String(SpeedText(s.speed)), level)
            .arg(Nanoseconds(when));
    }
    return {};
}

QString IntervalLine(Format f, const IntervalRecord& r)
{
    const assess::IntervalRow& row = r.row;
    const QDateTime start = LocalOf(row.start);
    switch (f) {
    case Format::Tsv:
        return QStringLiteral("interval\t%1\t%2\t%3\t%4\t%5\t%6\t%7")
            .arg(IsoWithOffset(start), IntText(r.minutes), IntText(qint64(row.seconds)), Db(row.leq), Db(row.lmax),
                 Db(row.lmin), WeightingOf(r.weighting));
    case Format::Jsonl:
        return Json({{QStringLiteral("type"), Str(QStringLiteral("interval"))},
                     {QStringLiteral("id"), Str(r.id())},
                     {QStringLiteral("start"), Str(IsoWithOffset(start))},
                     {QStringLiteral("minutes"), IntText(r.minutes)},
                     {QStringLiteral("seconds"), IntText(qint64(row.seconds))},
                     {QStringLiteral("leq"), Db(row.leq)},
                     {QStringLiteral("lmax"), Db(row.lmax)},
                     {QStringLiteral("lmin"), Db(row.lmin)},
                     {QStringLiteral("weighting"), Str(WeightingOf(r.weighting))}});
    case Format::Influx:
        return QStringLiteral("sound_interval,weighting=%1,minutes=%2 leq=%3,lmax=%4,lmin=%5,seconds=%6i %7")
            .arg(WeightingOf(r.weighting), IntText(r.minutes), Db(row.leq), Db(row.lmax), Db(row.lmin),
                 IntText(qint64(row.seconds)))
            .arg(Nanoseconds(start));
    }
    return {};
}

QString EventLine(Format f, const EventRecord& r)
{
    const assess::Event& e = r.event;
    const QDateTime start = LocalOf(e.start);
    const QDateTime end = LocalOf(e.end);
    switch (f) {
    case Format::Tsv:
        return QStringLiteral("event\t%1\t%2\t%3\t%4\t%5\t%6\t%7")
            .arg(IsoWithOffset(start), IsoWithOffset(end), IntText(qint64(e.seconds)), Db(e.lmax), Db(e.leq()),
                 Db(e.sel()), WeightingOf(r.weighting));
    case Format::Jsonl:
        return Json({{QStringLiteral("type"), Str(QStringLiteral("event"))},
                     {QStringLiteral("id"), Str(r.id())},
                     {QStringLiteral("start"), Str(IsoWithOffset(start))},
                     {QStringLiteral("end"), Str(IsoWithOffset(end))},
                     {QStringLiteral("seconds"), IntText(qint64(e.seconds))},
                     {QStringLiteral("threshold"), Db(r.threshold)},
                     {QStringLiteral("leq"), Db(e.leq())},
                     {QStringLiteral("lmax"), Db(e.lmax)},
                     {QStringLiteral("sel"), Db(e.sel())},
                     {QStringLiteral("weighting"), Str(WeightingOf(r.weighting))}});
    case Format::Influx:
        return QStringLiteral("sound_event,weighting=%1 leq=%2,lmax=%3,sel=%4,seconds=%5i,threshold=%6 %7")
            .arg(WeightingOf(r.weighting), Db(e.leq()), Db(e.lmax), Db(e.sel()), IntText(qint64(e.seconds)),
                 Db(r.threshold))
            .arg(Nanoseconds(start));
    }
    return {};
}

}  // namespace pelzo::station
