/*
 * Turns an accumulator's summary, and optionally a survey, into the report's figures in three
 * forms. Readable tables are built first, as a title, headers and string rows plus a count of rows
 * left out; the plain text output lays those same tables out in aligned columns. The JSON output
 * does not reuse the tables: it reads the accumulator and survey again and adds members to a
 * JsonObject in a fixed key order. Absent figures show as "—" in tables and as null in JSON.
 * Tables show one decimal, while JSON keeps up to ReportDecimals.
 */
#include "assess/report.h"

#include "assess/surveyreport.h"
#include "core/json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelzo::assess {

// One decimal, so 85.25 prints as "85.3" (Qt rounds); an empty optional gives the dash rather than
// a number.
QString DbText(std::optional<double> v) { return v ? QString::number(*v, 'f', 1) : QStringLiteral("—"); }
// Same format as DbText; it is a separate function so percentages and decibels can diverge without
// touching each other's callers.
QString PercentText(std::optional<double> v) { return v ? QString::number(*v, 'f', 1) : QStringLiteral("—"); }

QString TimeText(std::optional<Stamp> t)
{
    if (!t) return QStringLiteral("—");
    // In the hour that repeats, the offset tells the two passes apart.
    QString s = WallText(*t);
    // Starting the search at index 5 skips the year and its dash, so only the date–time separator
    // is replaced and the offset suffix from WallText stays.
    s[s.indexOf(QLatin1Char('T'), 5)] = QLatin1Char(' ');  // the "T" before "hh:mm:ss"
    return s;
}

// Hours are not wrapped at 24, so 93787 seconds gives 26:03:07; minutes and seconds are
// zero-padded to two digits.
QString DurationText(uint64_t seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString PeakNote()
{
    return Assessment::tr("每秒一次的 FAST/SLOW 读数不是峰值测量：本报告不对峰值声压级及其限值作任何结论。");
}

// The duration row passes the sample count to DurationText, so it takes each sample as one second.
Table RecordingTable(const QString& file, const Summary& s)
{
    Table t{Assessment::tr("记录"), {Assessment::tr("项目"), Assessment::tr("内容")}, {}};
    t.rows = {
        {Assessment::tr("文件"), file},
        {Assessment::tr("开始"), TimeText(s.start)},
        {Assessment::tr("结束"), TimeText(s.end)},
        {Assessment::tr("时长"), DurationText(s.samples)},
        {Assessment::tr("样本数"), QString::number(s.samples)},
        {Assessment::tr("A 计权样本"), QString::number(s.countA)},
        {Assessment::tr("C 计权样本（不计入暴露）"), QString::number(s.countC)},
    };
    return t;
}

Table LevelTable(const Summary& s)
{
    // Only Lmax and Lmin have a time, the moment they occurred; the other rows leave the time cell
    // empty.
    Table t{Assessment::tr("声级（全部样本）"), {Assessment::tr("指标"), Assessment::tr("数值 (dB)"), Assessment::tr("时间")}, {}};
    t.rows = {
        {QStringLiteral("Leq"), DbText(s.leq), QString()},
        {QStringLiteral("Lmax"), DbText(s.lmax), TimeText(s.lmaxAt)},
        {QStringLiteral("Lmin"), DbText(s.lmin), TimeText(s.lminAt)},
        {QStringLiteral("L10"), DbText(s.l10), QString()},
        {QStringLiteral("L50"), DbText(s.l50), QString()},
        {QStringLiteral("L90"), DbText(s.l90), QString()},
        {QStringLiteral("SEL"), DbText(s.sel), QString()},
    };
    return t;
}

namespace {

// The checks run from the highest bound down, so the first match wins: 87.0 is "upper action value
// 85", 87.1 exceeds the limit, and 79.9 is below the action values.
QString LexJudgement(std::optional<double> lex)
{
    if (!lex) return QStringLiteral("—");
    if (*lex > 87) return Assessment::tr("超过暴露限值 87");
    if (*lex >= 85) return Assessment::tr("达到上行动值 85");
    if (*lex >= 80) return Assessment::tr("达到下行动值 80");
    return Assessment::tr("低于行动值");
}

// Exactly 100 % is not over the PEL, so it reports the action level; 49.9 % is below it.
QString OshaJudgement(std::optional<double> dose)
{
    if (!dose) return QStringLiteral("—");
    if (*dose > 100) return Assessment::tr("超过 PEL (100 %)");
    if (*dose >= 50) return Assessment::tr("达到行动水平 (50 %)");
    return Assessment::tr("低于行动水平");
}

// Only two outcomes, since NIOSH has no action level here; 100 % exactly counts as not exceeding.
QString NioshJudgement(std::optional<double> dose)
{
    if (!dose) return QStringLiteral("—");
    return *dose > 100 ? Assessment::tr("超过 REL (100 %)") : Assessment::tr("未超过 REL");
}

}  // namespace

// Both rows use only A-weighted figures from the summary; LAeq has no limit or verdict, so those
// cells stay empty.
Table ExposureTable(const Summary& s)
{
    Table t{Assessment::tr("暴露（仅 A 计权样本）"),
            {Assessment::tr("指标"), Assessment::tr("数值 (dB)"), Assessment::tr("限值"), Assessment::tr("评价")},
            {}};
    t.rows = {
        {QStringLiteral("LAeq"), DbText(s.laeq), QString(), QString()},
        {QStringLiteral("LEX,8h"), DbText(s.lex8h), Assessment::tr("行动值 80 / 85 dB(A)，限值 87 dB(A) (2003/10/EC)"),
         LexJudgement(s.lex8h)},
    };
    return t;
}

// The criterion, exchange rate and threshold cells are fixed text here, not read from the summary.
// Both OSHA rows share one limits text and one judgement function.
Table DoseTable(const Summary& s)
{
    Table t{Assessment::tr("剂量与 TWA（仅 A 计权样本）"),
            {Assessment::tr("规则"), Assessment::tr("准则 / 交换率 / 阈值"), Assessment::tr("剂量 (%)"),
             Assessment::tr("TWA (dB)"), Assessment::tr("限值"), Assessment::tr("评价")},
            {}};
    const QString oshaLimits = Assessment::tr("行动水平 50 %，PEL 100 %");
    t.rows = {
        {QStringLiteral("OSHA PEL"), QStringLiteral("90 / 5 / 90 dB"), PercentText(s.oshaPel.dose), DbText(s.oshaPel.twa),
         oshaLimits, OshaJudgement(s.oshaPel.dose)},
        {Assessment::tr("OSHA 听力保护"), QStringLiteral("90 / 5 / 80 dB"), PercentText(s.oshaHc.dose),
         DbText(s.oshaHc.twa), oshaLimits, OshaJudgement(s.oshaHc.dose)},
        {QStringLiteral("NIOSH REL"), QStringLiteral("85 / 3 / 80 dB"), PercentText(s.niosh.dose), DbText(s.niosh.twa),
         QStringLiteral("100 %"), NioshJudgement(s.niosh.dose)},
    };
    return t;
}

// A period runs from its own start to the next period's start, and night wraps back to the day
// start. With starts 7, 19 and 23, Day gives "07–19", Evening "19–23" and Night "23–07".
QString PeriodHours(const PeriodStarts& starts, Period p)
{
    // Picks this period's start; any value that is neither Day nor Evening is treated as Night.
    const int from = p == Period::Day ? starts.day : p == Period::Evening ? starts.evening : starts.night;
    // Picks the following period's start, so the three ranges chain without overlap.
    const int to = p == Period::Day ? starts.evening : p == Period::Evening ? starts.night : starts.day;
    return QStringLiteral("%1–%2").arg(from, 2, 10, QLatin1Char('0')).arg(to, 2, 10, QLatin1Char('0'));
}

// Day, evening and night rows take their hours from the given starts, but the Lden and Ldn rows
// carry fixed descriptive text.
Table PeriodTable(const Summary& s, const PeriodStarts& starts)
{
    Table t{Assessment::tr("时段（各天合并）"), {Assessment::tr("指标"), Assessment::tr("时段"), Assessment::tr("数值 (dB)")}, {}};
    t.rows = {
        {QStringLiteral("Lday"), PeriodHours(starts, Period::Day), DbText(s.lday)},
        {QStringLiteral("Levening"), PeriodHours(starts, Period::Evening), DbText(s.levening)},
        {QStringLiteral("Lnight"), PeriodHours(starts, Period::Night), DbText(s.lnight)},
        {QStringLiteral("Lden"), Assessment::tr("昼 / 晚 +5 / 夜 +10 (2002/49/EC)"), DbText(s.lden)},
        {QStringLiteral("Ldn"), Assessment::tr("昼 07–22 / 夜 22–07 +10"), DbText(s.ldn)},
    };
    return t;
}

QStringList HourHeaders()
{
    return {Assessment::tr("开始"), Assessment::tr("秒数"), QStringLiteral("Leq"), QStringLiteral("Lmax"),
            QStringLiteral("L10"), QStringLiteral("L90")};
}

QStringList HourCells(const HourRow& h)
{
    return {TimeText(h.start), QString::number(h.seconds), DbText(h.leq), DbText(h.lmax), DbText(h.l10), DbText(h.l90)};
}

// One row per hour that the accumulator lists; hours beyond that are only counted in leftOut, and
// the text output reports them as a note line.
Table HourTable(const Accumulator& acc)
{
    Table t{Assessment::tr("每小时"), HourHeaders(), {}};
    t.rows.reserve(acc.hourCount());
    for (size_t i = 0; i < acc.hourCount(); ++i) t.rows.push_back(HourCells(acc.hour(i)));
    t.leftOut = acc.hoursLeftOut();
    return t;
}

QStringList EventHeaders()
{
    return {Assessment::tr("开始"), Assessment::tr("结束"), Assessment::tr("秒数"), QStringLiteral("Lmax"),
            QStringLiteral("Leq"), QStringLiteral("SEL")};
}

// Leq and SEL come from the event's own methods rather than stored fields.
QStringList EventCells(const Event& e)
{
    return {TimeText(e.start), TimeText(e.end), QString::number(e.seconds), DbText(e.lmax), DbText(e.leq()), DbText(e.sel())};
}

// The threshold gets one decimal and minSeconds is printed as stored, unlike the JSON output,
// which clamps min_seconds to at least 1.
QString EventTitle(const EventRule& rule)
{
    return Assessment::tr("事件（≥ %1 dB，至少 %2 秒）").arg(QString::number(rule.threshold, 'f', 1)).arg(rule.minSeconds);
}

Table EventTable(const Accumulator& acc)
{
    Table t{EventTitle(acc.rule()), EventHeaders(), {}};
    t.rows.reserve(acc.eventCount());
    for (size_t i = 0; i < acc.eventCount(); ++i) t.rows.push_back(EventCells(acc.event(i)));
    t.leftOut = acc.eventsLeftOut();
    return t;
}

// Callers in this file only call it with a nonzero count, but it still returns an empty string for
// zero so any caller can use it unconditionally.
QString LeftOutText(uint64_t rows)
{
    return rows ? Assessment::tr("另有 %1 行未列出").arg(rows) : QString();
}

// The summary is computed once and shared by the tables that need it; the hour and event tables
// read the accumulator directly. This order is the order of every readable report.
std::vector<Table> ReportTables(const QString& file, const Accumulator& acc)
{
    const Summary s = acc.summary();
    return {RecordingTable(file, s), LevelTable(s),  ExposureTable(s), DoseTable(s),
            HourTable(acc),          PeriodTable(s, acc.periods()), EventTable(acc)};
}

// ---- survey ---------------------------------------------------------------------------------

QString PeriodText(Period p)
{
    // Night breaks out of the switch instead of returning, so the final return also covers any
    // value outside the three enumerators.
    switch (p) {
    case Period::Day: return Assessment::tr("昼");
    case Period::Evening: return Assessment::tr("晚");
    case Period::Night: break;
    }
    return Assessment::tr("夜");
}

namespace {

QString YesNo(bool v) { return v ? Assessment::tr("是") : Assessment::tr("否"); }
QString CountText(std::optional<uint64_t> v) { return v ? QString::number(*v) : QStringLiteral("—"); }

}  // namespace

// One row per recording, in the order the survey lists them.
Table SurveyRecordingTable(const Survey& s)
{
    Table t{Assessment::tr("记录文件"),
            {Assessment::tr("文件"), Assessment::tr("开始"), Assessment::tr("结束"), Assessment::tr("样本数")},
            {}};
    for (const SurveyRecording& r : s.recordings())
        t.rows.push_back({r.file, TimeText(r.start), TimeText(r.end), QString::number(r.samples)});
    return t;
}

// Rows go in as span, measured, coverage %, then a note that dose, LEX,8h and SEL count only
// measured seconds.
Table CoverageTable(const Survey& s)
{
    Table t{Assessment::tr("测量覆盖"), {Assessment::tr("项目"), Assessment::tr("内容")}, {}};
    t.rows = {
        {Assessment::tr("跨度"), DurationText(s.spanSeconds())},
        {Assessment::tr("已测量"), DurationText(s.measuredSeconds())},
        {Assessment::tr("覆盖率 (%)"), PercentText(s.coveragePercent())},
        {Assessment::tr("剂量、LEX,8h 与 SEL"), Assessment::tr("只计已测量的秒数")},
    };
    // Excluded seconds were recorded, so they are no gap, and are not measured either.
    if (s.notes()) t.rows.insert(t.rows.begin() + 2, {Assessment::tr("已排除（不计入测量，也不是间断）"), DurationText(s.excludedSeconds())});
    // The insert just above puts the excluded row at index 2, after "measured" and before
    // coverage. This row goes at the very end and appears only when the zone skipped some local
    // time.
    if (s.skippedTimes() > 0)
        t.rows.push_back({Assessment::tr("时区中不存在的本地时间（按原样保留）"),
                          Assessment::tr("%1 个，自 %2 起").arg(s.skippedTimes()).arg(TimeText(s.firstSkippedTime()))});
    return t;
}

// The title quotes the survey's minimum listed gap length; shorter gaps are not rows here.
Table GapTable(const Survey& s)
{
    Table t{Assessment::tr("间断（≥ %1 秒）").arg(Survey::ListedGapSeconds),
            {Assessment::tr("开始"), Assessment::tr("结束"), Assessment::tr("秒数")},
            {}};
    t.rows.reserve(s.gaps().size());
    for (const Gap& g : s.gaps()) t.rows.push_back({TimeText(g.start), TimeText(g.end), QString::number(g.seconds())});
    t.leftOut = s.gapsLeftOut();
    return t;
}

QStringList IntervalHeaders()
{
    return {Assessment::tr("开始"), Assessment::tr("秒数"), QStringLiteral("Leq"), QStringLiteral("Lmax"),
            QStringLiteral("Lmin"), QStringLiteral("L10"), QStringLiteral("L90"), Assessment::tr("C 计权"),
            Assessment::tr("完整"), Assessment::tr("时段"), Assessment::tr("限值"), Assessment::tr("超限")};
}

QStringList IntervalCells(const IntervalRow& r)
{
    // The last cell is "—" when the interval was not judged, so "no" always means judged and
    // within the limit.
    return {TimeText(r.start), QString::number(r.seconds), DbText(r.leq), DbText(r.lmax), DbText(r.lmin),
            DbText(r.l10), DbText(r.l90), QString::number(r.countC), YesNo(r.complete),
            PeriodText(r.period), DbText(r.limit), r.judged() ? YesNo(r.over()) : QStringLiteral("—")};
}

Table IntervalTable(const Survey& s)
{
    Table t{Assessment::tr("间隔 LAeq,T（T = %1 分钟）").arg(s.setup().intervalMinutes), IntervalHeaders(), {}};
    t.rows.reserve(s.intervalCount());
    for (size_t i = 0; i < s.intervalCount(); ++i) t.rows.push_back(IntervalCells(s.interval(i)));
    t.leftOut = s.intervalsLeftOut();
    return t;
}

// One row per period in Periods order, pairing the configured LAeq,T and Lmax limits with the
// survey's verdict; the over count is "—" when the verdict has none.
Table VerdictTable(const Survey& s)
{
    Table t{Assessment::tr("限值判定"),
            {Assessment::tr("时段"), Assessment::tr("小时"), Assessment::tr("LAeq,T 限值"), Assessment::tr("Lmax 限值"),
             Assessment::tr("间隔数"), Assessment::tr("超限数"), Assessment::tr("最高 LAeq,T")},
            {}};
    const Limits& limits = s.setup().limits;
    for (const Period p : Periods) {
        const PeriodVerdict v = s.verdict(p);
        t.rows.push_back({PeriodText(p), PeriodHours(s.setup().periods, p), DbText(limits.leq[size_t(p)]),
                          DbText(limits.lmax[size_t(p)]), QString::number(v.intervals), CountText(v.over),
                          DbText(v.highest)});
    }
    return t;
}

// An interval can yield two rows, one for LAeq,T and one for Lmax, each with its margin as level
// minus limit. For example, 58.4 against a limit of 55 gives 3.4. Intervals over neither limit
// give no row.
Table OverTable(const Survey& s)
{
    Table t{Assessment::tr("超限的间隔"),
            {Assessment::tr("开始"), Assessment::tr("时段"), Assessment::tr("指标"), Assessment::tr("数值 (dB)"),
             Assessment::tr("限值"), Assessment::tr("余量 (dB)")},
            {}};
    for (size_t i = 0; i < s.intervalCount(); ++i) {
        const IntervalRow r = s.interval(i);
        if (r.overLeq)
            t.rows.push_back({TimeText(r.start), PeriodText(r.period), QStringLiteral("LAeq,T"), DbText(r.leq),
                              DbText(r.limit), DbText(r.leq - *r.limit)});
        if (r.overMax)
            t.rows.push_back({TimeText(r.start), PeriodText(r.period), QStringLiteral("Lmax"), DbText(r.lmax),
                              DbText(r.maxLimit), DbText(r.lmax - *r.maxLimit)});
    }
    return t;
}

// The recording, coverage, gap and interval tables always come first, and any note tables from the
// survey file always come last.
std::vector<Table> SurveyTables(const Survey& s)
{
    std::vector<Table> tables{SurveyRecordingTable(s), CoverageTable(s), GapTable(s), IntervalTable(s)};
    // Without limits nothing is judged.
    if (s.setup().limits.any()) {
        tables.push_back(VerdictTable(s));
        tables.push_back(OverTable(s));
    }
    // The note tables are moved rather than copied into the result.
    for (Table& t : SurveyNoteTables(s)) tables.push_back(std::move(t));
    return tables;
}

// ---- plain text -----------------------------------------------------------------------------

namespace {

// Width in terminal columns: CJK characters take two.
int Columns(const QString& s)
{
    int w = 0;
    // Code points from U+1100 up count as two columns, except the en and em dashes, which this
    // report uses in ranges and for absent values. So "Leq" is 3 columns, "时段" is 4 and "—" is 1.
    for (const QChar ch : s) w += ch.unicode() >= 0x1100 && ch.unicode() != 0x2013 && ch.unicode() != 0x2014 ? 2 : 1;
    return w;
}

// A string already wider than the target gets no padding, never a negative count.
QString Padded(const QString& s, int width) { return s + QString(std::max(0, width - Columns(s)), QLatin1Char(' ')); }

// Column widths come from the headers and every row; then each cell except a row's last is padded
// to its width plus two spaces. A column headed "Leq" (3) holding "85.3" (4) is 4 wide, so each
// cell in it is padded to 6.
void AppendTable(QString& out, const Table& t)
{
    // There is one width per header, and the measuring loop stops at that count, so extra cells in
    // a row do not widen any column.
    std::vector<int> widths(size_t(t.headers.size()), 0);
    auto measure = [&](const QStringList& cells) {
        for (qsizetype c = 0; c < cells.size() && size_t(c) < widths.size(); ++c)
            widths[size_t(c)] = std::max(widths[size_t(c)], Columns(cells[c]));
    };
    measure(t.headers);
    for (const QStringList& r : t.rows) measure(r);
    // The last cell is not padded, and trailing spaces are then chopped, so rows whose final cells
    // are empty end without padding.
    auto line = [&](const QStringList& cells) {
        QString l;
        for (qsizetype c = 0; c < cells.size(); ++c) l += c + 1 < cells.size() ? Padded(cells[c], widths[size_t(c)] + 2) : cells[c];
        while (l.endsWith(QLatin1Char(' '))) l.chop(1);
        out += l;
        out += QLatin1Char('\n');
    };
    out += t.title + QLatin1Char('\n');
    line(t.headers);
    for (const QStringList& r : t.rows) line(r);
    // Marks an empty table so the reader does not see only a header line; the leftOut line still
    // follows if rows were counted but not listed.
    if (t.rows.empty()) out += Assessment::tr("（无）") + QLatin1Char('\n');
    if (t.leftOut) out += LeftOutText(t.leftOut) + QLatin1Char('\n');
    out += QLatin1Char('\n');
}

}  // namespace

// The peak note closes every text report, after the last table.
QString ReportText(const QString& file, const Accumulator& acc)
{
    QString out;
    for (const Table& t : ReportTables(file, acc)) AppendTable(out, t);
    out += PeakNote() + QLatin1Char('\n');
    return out;
}

// The survey tables follow the peak note, so that note sits between the report's tables and the
// survey's.
QString ReportText(const QString& file, const Accumulator& acc, const Survey& survey)
{
    QString out = ReportText(file, acc);
    // Adds a blank line between the peak note and the survey's first title.
    out += QLatin1Char('\n');
    for (const Table& t : SurveyTables(survey)) AppendTable(out, t);
    return out;
}

// ---- JSON -----------------------------------------------------------------------------------

namespace {

// Counts above qint64's maximum are clamped to it rather than turning negative, so 2^64−1 becomes
// 9223372036854775807.
qint64 JsonCount(uint64_t v) { return qint64(std::min<uint64_t>(v, uint64_t(std::numeric_limits<qint64>::max()))); }
// An absent time becomes JSON null, and the key stays present.
QJsonValue JsonTime(std::optional<Stamp> t) { return t ? QJsonValue(IsoWithOffset(*t)) : QJsonValue(); }

JsonObject DoseObject(const DoseFigures& d)
{
    // Both figures go out with at most ReportDecimals decimals, or as null when absent.
    return JsonObject().numberUpTo(u"dose", d.dose, ReportDecimals).numberUpTo(u"twa", d.twa, ReportDecimals);
}

// The report's members in the order scripts and people read them.
void AddReportMembers(JsonObject& o, const Accumulator& acc)
{
    // The hours and events arrays are filled first and then moved into the object, so that they
    // land at their place in the fixed key order.
    const Summary s = acc.summary();
    JsonArray hours;
    for (size_t i = 0; i < acc.hourCount(); ++i) {
        const HourRow h = acc.hour(i);
        hours.object(JsonObject()
                         .value(u"start", JsonTime(h.start))
                         .integer(u"seconds", JsonCount(h.seconds))
                         .numberUpTo(u"Leq", h.leq, ReportDecimals)
                         .numberUpTo(u"Lmax", h.lmax, ReportDecimals)
                         .numberUpTo(u"L10", h.l10, ReportDecimals)
                         .numberUpTo(u"L90", h.l90, ReportDecimals));
    }
    JsonArray events;
    for (size_t i = 0; i < acc.eventCount(); ++i) {
        const Event& e = acc.event(i);
        events.object(JsonObject()
                          .value(u"start", JsonTime(e.start))
                          .value(u"end", JsonTime(e.end))
                          .integer(u"seconds", JsonCount(e.seconds))
                          .numberUpTo(u"Lmax", e.lmax, ReportDecimals)
                          .numberUpTo(u"Leq", e.leq(), ReportDecimals)
                          .numberUpTo(u"SEL", e.sel(), ReportDecimals));
    }
    // Both "samples" and "seconds" come from the sample count. min_seconds is clamped to at least
    // 1, so a stored 0 is reported as 1.
    o.integer(u"samples", JsonCount(s.samples))
        .integer(u"seconds", JsonCount(s.samples))
        .value(u"start", JsonTime(s.start))
        .value(u"end", JsonTime(s.end))
        .object(u"weighting", JsonObject().integer(u"A", JsonCount(s.countA)).integer(u"C", JsonCount(s.countC)))
        .object(u"levels", JsonObject()
                               .numberUpTo(u"Leq", s.leq, ReportDecimals)
                               .numberUpTo(u"Lmax", s.lmax, ReportDecimals)
                               .value(u"Lmax_at", JsonTime(s.lmaxAt))
                               .numberUpTo(u"Lmin", s.lmin, ReportDecimals)
                               .value(u"Lmin_at", JsonTime(s.lminAt))
                               .numberUpTo(u"L10", s.l10, ReportDecimals)
                               .numberUpTo(u"L50", s.l50, ReportDecimals)
                               .numberUpTo(u"L90", s.l90, ReportDecimals)
                               .numberUpTo(u"SEL", s.sel, ReportDecimals))
        .object(u"exposure", JsonObject()
                                 .numberUpTo(u"LAeq", s.laeq, ReportDecimals)
                                 .numberUpTo(u"LEX8h", s.lex8h, ReportDecimals)
                                 .object(u"osha_pel", DoseObject(s.oshaPel))
                                 .object(u"osha_hc", DoseObject(s.oshaHc))
                                 .object(u"niosh", DoseObject(s.niosh)))
        .array(u"hours", std::move(hours))
        .integer(u"hours_left_out", JsonCount(acc.hoursLeftOut()))
        .object(u"periods", JsonObject()
                                .numberUpTo(u"Lday", s.lday, ReportDecimals)
                                .numberUpTo(u"Levening", s.levening, ReportDecimals)
                                .numberUpTo(u"Lnight", s.lnight, ReportDecimals)
                                .numberUpTo(u"Lden", s.lden, ReportDecimals)
                                .numberUpTo(u"Ldn", s.ldn, ReportDecimals))
        .array(u"events", std::move(events))
        .integer(u"events_left_out", JsonCount(acc.eventsLeftOut()))
        .numberUpTo(u"threshold", acc.rule().threshold, ReportDecimals)
        .integer(u"min_seconds", JsonCount(uint64_t(std::max(acc.rule().minSeconds, 1))));
}

// The survey's figures: recordings, coverage, gaps, intervals, periods' starts, limits and the
// verdicts per period.
void AddSurveyMembers(JsonObject& o, const Survey& s)
{
    // Recordings and gaps are listed in the survey's order; intervals come by index, as in the
    // interval table.
    JsonArray recordings;
    for (const SurveyRecording& r : s.recordings())
        recordings.object(JsonObject()
                              .text(u"file", r.file)
                              .value(u"start", JsonTime(r.start))
                              .value(u"end", JsonTime(r.end))
                              .integer(u"samples", JsonCount(r.samples)));
    JsonArray gaps;
    for (const Gap& g : s.gaps())
        gaps.object(JsonObject()
                        .value(u"start", JsonTime(g.start))
                        .value(u"end", JsonTime(g.end))
                        .integer(u"seconds", JsonCount(g.seconds())));
    JsonArray intervals;
    for (size_t i = 0; i < s.intervalCount(); ++i) {
        const IntervalRow r = s.interval(i);
        intervals.object(JsonObject()
                             .value(u"start", JsonTime(r.start))
                             .integer(u"seconds", JsonCount(r.seconds))
                             .numberUpTo(u"Leq", r.leq, ReportDecimals)
                             .numberUpTo(u"Lmax", r.lmax, ReportDecimals)
                             .numberUpTo(u"Lmin", r.lmin, ReportDecimals)
                             .numberUpTo(u"L10", r.l10, ReportDecimals)
                             .numberUpTo(u"L90", r.l90, ReportDecimals)
                             .integer(u"C", JsonCount(r.countC))
                             .boolean(u"complete", r.complete)
                             .text(u"period", QLatin1String(PeriodName(r.period)))
                             .numberUpTo(u"limit", r.limit, ReportDecimals)
                             .value(u"over", r.judged() ? QJsonValue(r.over()) : QJsonValue()));
    }
    const PeriodStarts& starts = s.setup().periods;
    const Limits& limits = s.setup().limits;
    JsonObject limitObject, exceedances;
    // Keys are the period names for the LAeq,T limits, then the same names with "_max" for the
    // Lmax limits, so all LAeq,T keys come before all Lmax keys.
    for (const Period p : Periods) limitObject.numberUpTo(PeriodName(p), limits.leq[size_t(p)], ReportDecimals);
    for (const Period p : Periods)
        limitObject.numberUpTo(QByteArray(PeriodName(p)) + "_max", limits.lmax[size_t(p)], ReportDecimals);
    // "over" is null when the verdict has no count, so scripts can tell "not judged" from zero.
    for (const Period p : Periods) {
        const PeriodVerdict v = s.verdict(p);
        exceedances.object(PeriodName(p), JsonObject()
                                              .integer(u"intervals", JsonCount(v.intervals))
                                              .value(u"over", v.over ? QJsonValue(JsonCount(*v.over)) : QJsonValue())
                                              .numberUpTo(u"highest", v.highest, ReportDecimals));
    }
    // Recordings and coverage come first; the skipped-time object that follows is added only when
    // the count is nonzero, so otherwise the key is absent rather than null.
    o.array(u"recordings", std::move(recordings))
        .object(u"coverage", JsonObject()
                                 .integer(u"span_seconds", JsonCount(s.spanSeconds()))
                                 .integer(u"measured_seconds", JsonCount(s.measuredSeconds()))
                                 .numberUpTo(u"percent", s.coveragePercent(), ReportDecimals));
    // Only where there are any: local times the zone skips, kept as written.
    if (s.skippedTimes() > 0)
        o.object(u"skipped_local_times", JsonObject()
                                             .integer(u"count", JsonCount(s.skippedTimes()))
                                             .value(u"first", JsonTime(s.firstSkippedTime())));
    // The cast to uint64_t happens before multiplying by 60, so the product is computed in 64
    // bits.
    o.array(u"gaps", std::move(gaps))
        .integer(u"interval_seconds", JsonCount(uint64_t(s.setup().intervalMinutes) * 60))
        .array(u"intervals", std::move(intervals))
        .object(u"periods_start", JsonObject()
                                      .integer(u"day", JsonCount(uint64_t(starts.day)))
                                      .integer(u"evening", JsonCount(uint64_t(starts.evening)))
                                      .integer(u"night", JsonCount(uint64_t(starts.night))))
        .object(u"limits", std::move(limitObject))
        .object(u"exceedances", std::move(exceedances))
        .integer(u"gaps_left_out", JsonCount(s.gapsLeftOut()))
        .integer(u"intervals_left_out", JsonCount(s.intervalsLeftOut()));
}

// One line: ", " between members and ": " after a key.
QByteArray ReportLine(const JsonObject& o) { return o.bytes(JsonSpacing::Spaced) + '\n'; }

}  // namespace

// The report object alone, serialised as one spaced line ending in a newline.
QByteArray ReportJson(const Accumulator& acc)
{
    JsonObject o;
    AddReportMembers(o, acc);
    return ReportLine(o);
}

// Parsing the produced bytes back gives the same rounded figures and key set as the line; if
// parsing failed, the QJsonDocument would be null and this would return an empty object.
QJsonObject ReportJsonObject(const Accumulator& acc) { return QJsonDocument::fromJson(ReportJson(acc)).object(); }

// The order of calls fixes the key order: the report's members, then the survey's, then the note
// members, which are added only when the survey has notes.
QByteArray ReportJson(const Accumulator& acc, const Survey& survey)
{
    JsonObject o;
    AddReportMembers(o, acc);
    AddSurveyMembers(o, survey);
    if (survey.notes()) AddSurveyNoteMembers(o, survey);
    return ReportLine(o);
}

// ---- alarm ----------------------------------------------------------------------------------

QString AlarmText(double level, double threshold)
{
    // Both numbers pass through DbText, so they show one decimal; the two-argument arg fills both
    // placeholders in one pass.
    return Assessment::tr("报警：当前声级 %1 dB ≥ 阈值 %2 dB").arg(DbText(level), DbText(threshold));
}

}  // namespace pelzo::assess
