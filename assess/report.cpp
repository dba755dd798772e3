#include "assess/report.h"

#include "assess/surveyreport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>

namespace pelzo::assess {

QString DbText(std::optional<double> v) { return v ? QString::number(*v, 'f', 1) : QStringLiteral("—"); }
QString PercentText(std::optional<double> v) { return v ? QString::number(*v, 'f', 1) : QStringLiteral("—"); }

QString TimeText(std::optional<Stamp> t)
{
    if (!t) return QStringLiteral("—");
    QString s = IsoText(*t);
    s[s.size() - 9] = QLatin1Char(' ');  // the "T" before "hh:mm:ss"
    // In the hour that repeats, the offset tells the two passes apart.
    if (RepeatsInFileZone(*t)) s += OffsetText(t->offset);
    return s;
}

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

QString LexJudgement(std::optional<double> lex)
{
    if (!lex) return QStringLiteral("—");
    if (*lex > 87) return Assessment::tr("超过暴露限值 87");
    if (*lex >= 85) return Assessment::tr("达到上行动值 85");
    if (*lex >= 80) return Assessment::tr("达到下行动值 80");
    return Assessment::tr("低于行动值");
}

QString OshaJudgement(std::optional<double> dose)
{
    if (!dose) return QStringLiteral("—");
    if (*dose > 100) return Assessment::tr("超过 PEL (100 %)");
    if (*dose >= 50) return Assessment::tr("达到行动水平 (50 %)");
    return Assessment::tr("低于行动水平");
}

QString NioshJudgement(std::optional<double> dose)
{
    if (!dose) return QStringLiteral("—");
    return *dose > 100 ? Assessment::tr("超过 REL (100 %)") : Assessment::tr("未超过 REL");
}

}  // namespace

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

QString PeriodHours(const PeriodStarts& starts, Period p)
{
    const int from = p == Period::Day ? starts.day : p == Period::Evening ? starts.evening : starts.night;
    const int to = p == Period::Day ? starts.evening : p == Period::Evening ? starts.night : starts.day;
    return QStringLiteral("%1–%2").arg(from, 2, 10, QLatin1Char('0')).arg(to, 2, 10, QLatin1Char('0'));
}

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

QStringList EventCells(const Event& e)
{
    return {TimeText(e.start), TimeText(e.end), QString::number(e.seconds), DbText(e.lmax), DbText(e.leq()), DbText(e.sel())};
}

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

QString LeftOutText(uint64_t rows)
{
    return rows ? Assessment::tr("另有 %1 行未列出").arg(rows) : QString();
}

std::vector<Table> ReportTables(const QString& file, const Accumulator& acc)
{
    const Summary s = acc.summary();
    return {RecordingTable(file, s), LevelTable(s),  ExposureTable(s), DoseTable(s),
            HourTable(acc),          PeriodTable(s, acc.periods()), EventTable(acc)};
}

// ---- survey ---------------------------------------------------------------------------------

QString PeriodText(Period p)
{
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

Table SurveyRecordingTable(const Survey& s)
{
    Table t{Assessment::tr("记录文件"),
            {Assessment::tr("文件"), Assessment::tr("开始"), Assessment::tr("结束"), Assessment::tr("样本数")},
            {}};
    for (const SurveyRecording& r : s.recordings())
        t.rows.push_back({r.file, TimeText(r.start), TimeText(r.end), QString::number(r.samples)});
    return t;
}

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
    return t;
}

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

std::vector<Table> SurveyTables(const Survey& s)
{
    std::vector<Table> tables{SurveyRecordingTable(s), CoverageTable(s), GapTable(s), IntervalTable(s)};
    // Without limits nothing is judged.
    if (s.setup().limits.any()) {
        tables.push_back(VerdictTable(s));
        tables.push_back(OverTable(s));
    }
    for (Table& t : SurveyNoteTables(s)) tables.push_back(std::move(t));
    return tables;
}

// ---- plain text -----------------------------------------------------------------------------

namespace {

// Width in terminal columns: CJK characters take two.
int Columns(const QString& s)
{
    int w = 0;
    for (const QChar ch : s) w += ch.unicode() >= 0x1100 && ch.unicode() != 0x2013 && ch.unicode() != 0x2014 ? 2 : 1;
    return w;
}

QString Padded(const QString& s, int width) { return s + QString(std::max(0, width - Columns(s)), QLatin1Char(' ')); }

void AppendTable(QString& out, const Table& t)
{
    std::vector<int> widths(size_t(t.headers.size()), 0);
    auto measure = [&](const QStringList& cells) {
        for (qsizetype c = 0; c < cells.size() && size_t(c) < widths.size(); ++c)
            widths[size_t(c)] = std::max(widths[size_t(c)], Columns(cells[c]));
    };
    measure(t.headers);
    for (const QStringList& r : t.rows) measure(r);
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
    if (t.rows.empty()) out += Assessment::tr("（无）") + QLatin1Char('\n');
    if (t.leftOut) out += LeftOutText(t.leftOut) + QLatin1Char('\n');
    out += QLatin1Char('\n');
}

}  // namespace

QString ReportText(const QString& file, const Accumulator& acc)
{
    QString out;
    for (const Table& t : ReportTables(file, acc)) AppendTable(out, t);
    out += PeakNote() + QLatin1Char('\n');
    return out;
}

QString ReportText(const QString& file, const Accumulator& acc, const Survey& survey)
{
    QString out = ReportText(file, acc);
    out += QLatin1Char('\n');
    for (const Table& t : SurveyTables(survey)) AppendTable(out, t);
    return out;
}

// ---- JSON -----------------------------------------------------------------------------------

namespace {

QJsonValue JsonNumber(std::optional<double> v) { return v && std::isfinite(*v) ? QJsonValue(*v) : QJsonValue(); }
QJsonValue JsonCount(uint64_t v) { return QJsonValue(qint64(std::min<uint64_t>(v, uint64_t(std::numeric_limits<qint64>::max())))); }
QJsonValue JsonTime(std::optional<Stamp> t) { return t ? QJsonValue(IsoWithOffset(*t)) : QJsonValue(); }

QJsonObject DoseObject(const DoseFigures& d)
{
    return {{QLatin1String("dose"), JsonNumber(d.dose)}, {QLatin1String("twa"), JsonNumber(d.twa)}};
}

// The members of each object in the order they are written (QJsonObject keeps its keys sorted):
// the order scripts and people read the report in. An array's members are those of each of
// its objects.
struct Member {
    const char* key;
    std::span<const Member> members = {};
};
constexpr Member WeightingMembers[] = {{"A"}, {"C"}};
constexpr Member LevelMembers[] = {{"Leq"}, {"Lmax"}, {"Lmax_at"}, {"Lmin"}, {"Lmin_at"},
                                   {"L10"}, {"L50"},  {"L90"},     {"SEL"}};
constexpr Member DoseMembers[] = {{"dose"}, {"twa"}};
constexpr Member ExposureMembers[] = {
    {"LAeq"}, {"LEX8h"}, {"osha_pel", DoseMembers}, {"osha_hc", DoseMembers}, {"niosh", DoseMembers}};
constexpr Member HourMembers[] = {{"start"}, {"seconds"}, {"Leq"}, {"Lmax"}, {"L10"}, {"L90"}};
constexpr Member PeriodMembers[] = {{"Lday"}, {"Levening"}, {"Lnight"}, {"Lden"}, {"Ldn"}};
constexpr Member EventMembers[] = {{"start"}, {"end"}, {"seconds"}, {"Lmax"}, {"Leq"}, {"SEL"}};
constexpr Member ReportMembers[] = {
    {"samples"}, {"seconds"},         {"start"},  {"end"},    {"weighting", WeightingMembers},
    {"levels", LevelMembers},         {"exposure", ExposureMembers},      {"hours", HourMembers},
    {"hours_left_out"},               {"periods", PeriodMembers},         {"events", EventMembers},
    {"events_left_out"},              {"threshold"}, {"min_seconds"}};
constexpr Member RecordingMembers[] = {{"file"}, {"start"}, {"end"}, {"samples"}};
constexpr Member CoverageMembers[] = {{"span_seconds"}, {"measured_seconds"}, {"percent"}};
constexpr Member GapMembers[] = {{"start"}, {"end"}, {"seconds"}};
constexpr Member IntervalMembers[] = {{"start"}, {"seconds"}, {"Leq"},      {"Lmax"},   {"Lmin"},  {"L10"},
                                      {"L90"},   {"C"},       {"complete"}, {"period"}, {"limit"}, {"over"}};
constexpr Member PeriodStartMembers[] = {{"day"}, {"evening"}, {"night"}};
constexpr Member LimitMembers[] = {{"day"}, {"evening"}, {"night"}, {"day_max"}, {"evening_max"}, {"night_max"}};
constexpr Member VerdictMembers[] = {{"intervals"}, {"over"}, {"highest"}};
constexpr Member ExceedanceMembers[] = {{"day", VerdictMembers}, {"evening", VerdictMembers}, {"night", VerdictMembers}};
constexpr Member SurveyMembers[] = {{"recordings", RecordingMembers}, {"coverage", CoverageMembers},
                                    {"gaps", GapMembers},             {"interval_seconds"},
                                    {"intervals", IntervalMembers},   {"periods_start", PeriodStartMembers},
                                    {"limits", LimitMembers},         {"exceedances", ExceedanceMembers},
                                    {"gaps_left_out"},                {"intervals_left_out"}};
constexpr Member SiteMembers[] = {{"site"}, {"operator"}, {"instrument"}};
constexpr Member MarkerMembers[] = {{"id"}, {"start"}, {"end"}, {"category"}, {"note"}, {"exclude"}, {"Leq"}, {"Lmax"}};
constexpr Member CalibrationMembers[] = {{"reference"}, {"before"}, {"after"}, {"drift"}, {"flagged"}};
constexpr Member NoteMembers[] = {{"survey", SiteMembers}, {"markers", MarkerMembers}, {"excluded_seconds"},
                                  {"calibration", CalibrationMembers}};

// A figure with at most two decimals, trailing zeros dropped, always with "." whatever the
// user's decimal mark; "null" for none.
void AppendNumber(QByteArray& out, double v)
{
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    if (r.ec != std::errc()) {
        // Too many digits for the buffer (from 1e61 on): the shortest text that reads back as
        // the same number, "1e+70", still a JSON number.
        r = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, r.ptr - buf);
        return;
    }
    char* end = r.ptr;
    if (std::find(buf, end, '.') != end) {
        while (end[-1] == '0') --end;
        if (end[-1] == '.') --end;
    }
    if (end - buf == 2 && buf[0] == '-' && buf[1] == '0') buf[0] = '0', end = buf + 1;  // "-0"
    out.append(buf, end - buf);
}

// A string, null or true/false as QJsonDocument writes it.
void AppendScalar(QByteArray& out, const QJsonValue& v)
{
    const QByteArray one = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);  // "[…]"
    out.append(one.constData() + 1, one.size() - 2);
}

void AppendValue(QByteArray& out, const QJsonValue& v, std::span<const Member> members);

// The members of `o` in the order of `members`, ", " between them and ": " after a key.
void AppendMembers(QByteArray& out, const QJsonObject& o, std::span<const Member> members)
{
    for (const Member& m : members) {
        if (&m != members.data()) out += ", ";
        out += '"';
        out += m.key;  // plain ASCII names from the tables above: nothing to escape
        out += "\": ";
        AppendValue(out, o.value(QLatin1String(m.key)), m.members);
    }
}

// One line, ", " between members and ": " after a key.
void AppendValue(QByteArray& out, const QJsonValue& v, std::span<const Member> members)
{
    switch (v.type()) {
    case QJsonValue::Object:
        out += '{';
        AppendMembers(out, v.toObject(), members);
        out += '}';
        break;
    case QJsonValue::Array: {
        const QJsonArray a = v.toArray();
        out += '[';
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (i > 0) out += ", ";
            AppendValue(out, a[i], members);
        }
        out += ']';
        break;
    }
    case QJsonValue::Double:
        // A count stays a whole number of any size; a figure takes two decimals.
        if (const QVariant n = v.toVariant(); n.typeId() == QMetaType::LongLong) {
            out += QByteArray::number(n.toLongLong());
        } else {
            AppendNumber(out, v.toDouble());
        }
        break;
    default: AppendScalar(out, v); break;
    }
}

}  // namespace

QJsonObject ReportJsonObject(const Accumulator& acc)
{
    const Summary s = acc.summary();
    QJsonArray hours;
    for (size_t i = 0; i < acc.hourCount(); ++i) {
        const HourRow h = acc.hour(i);
        hours.append(QJsonObject{{QLatin1String("start"), JsonTime(h.start)},
                                 {QLatin1String("seconds"), JsonCount(h.seconds)},
                                 {QLatin1String("Leq"), JsonNumber(h.leq)},
                                 {QLatin1String("Lmax"), JsonNumber(h.lmax)},
                                 {QLatin1String("L10"), JsonNumber(h.l10)},
                                 {QLatin1String("L90"), JsonNumber(h.l90)}});
    }
    QJsonArray events;
    for (size_t i = 0; i < acc.eventCount(); ++i) {
        const Event& e = acc.event(i);
        events.append(QJsonObject{{QLatin1String("start"), JsonTime(e.start)},
                                  {QLatin1String("end"), JsonTime(e.end)},
                                  {QLatin1String("seconds"), JsonCount(e.seconds)},
                                  {QLatin1String("Lmax"), JsonNumber(e.lmax)},
                                  {QLatin1String("Leq"), JsonNumber(e.leq())},
                                  {QLatin1String("SEL"), JsonNumber(e.sel())}});
    }
    return {
        {QLatin1String("samples"), JsonCount(s.samples)},
        {QLatin1String("seconds"), JsonCount(s.samples)},
        {QLatin1String("start"), JsonTime(s.start)},
        {QLatin1String("end"), JsonTime(s.end)},
        {QLatin1String("weighting"), QJsonObject{{QLatin1String("A"), JsonCount(s.countA)},
                                                 {QLatin1String("C"), JsonCount(s.countC)}}},
        {QLatin1String("levels"), QJsonObject{{QLatin1String("Leq"), JsonNumber(s.leq)},
                                              {QLatin1String("Lmax"), JsonNumber(s.lmax)},
                                              {QLatin1String("Lmax_at"), JsonTime(s.lmaxAt)},
                                              {QLatin1String("Lmin"), JsonNumber(s.lmin)},
                                              {QLatin1String("Lmin_at"), JsonTime(s.lminAt)},
                                              {QLatin1String("L10"), JsonNumber(s.l10)},
                                              {QLatin1String("L50"), JsonNumber(s.l50)},
                                              {QLatin1String("L90"), JsonNumber(s.l90)},
                                              {QLatin1String("SEL"), JsonNumber(s.sel)}}},
        {QLatin1String("exposure"), QJsonObject{{QLatin1String("LAeq"), JsonNumber(s.laeq)},
                                                {QLatin1String("LEX8h"), JsonNumber(s.lex8h)},
                                                {QLatin1String("osha_pel"), DoseObject(s.oshaPel)},
                                                {QLatin1String("osha_hc"), DoseObject(s.oshaHc)},
                                                {QLatin1String("niosh"), DoseObject(s.niosh)}}},
        {QLatin1String("hours"), hours},
        {QLatin1String("hours_left_out"), JsonCount(acc.hoursLeftOut())},
        {QLatin1String("periods"), QJsonObject{{QLatin1String("Lday"), JsonNumber(s.lday)},
                                               {QLatin1String("Levening"), JsonNumber(s.levening)},
                                               {QLatin1String("Lnight"), JsonNumber(s.lnight)},
                                               {QLatin1String("Lden"), JsonNumber(s.lden)},
                                               {QLatin1String("Ldn"), JsonNumber(s.ldn)}}},
        {QLatin1String("events"), events},
        {QLatin1String("events_left_out"), JsonCount(acc.eventsLeftOut())},
        {QLatin1String("threshold"), JsonNumber(acc.rule().threshold)},
        {QLatin1String("min_seconds"), JsonCount(uint64_t(std::max(acc.rule().minSeconds, 1)))},
    };
}

QJsonObject SurveyJsonObject(const Survey& s)
{
    QJsonArray recordings;
    for (const SurveyRecording& r : s.recordings())
        recordings.append(QJsonObject{{QLatin1String("file"), r.file},
                                      {QLatin1String("start"), JsonTime(r.start)},
                                      {QLatin1String("end"), JsonTime(r.end)},
                                      {QLatin1String("samples"), JsonCount(r.samples)}});
    QJsonArray gaps;
    for (const Gap& g : s.gaps())
        gaps.append(QJsonObject{{QLatin1String("start"), JsonTime(g.start)},
                                {QLatin1String("end"), JsonTime(g.end)},
                                {QLatin1String("seconds"), JsonCount(g.seconds())}});
    QJsonArray intervals;
    for (size_t i = 0; i < s.intervalCount(); ++i) {
        const IntervalRow r = s.interval(i);
        intervals.append(QJsonObject{{QLatin1String("start"), JsonTime(r.start)},
                                     {QLatin1String("seconds"), JsonCount(r.seconds)},
                                     {QLatin1String("Leq"), JsonNumber(r.leq)},
                                     {QLatin1String("Lmax"), JsonNumber(r.lmax)},
                                     {QLatin1String("Lmin"), JsonNumber(r.lmin)},
                                     {QLatin1String("L10"), JsonNumber(r.l10)},
                                     {QLatin1String("L90"), JsonNumber(r.l90)},
                                     {QLatin1String("C"), JsonCount(r.countC)},
                                     {QLatin1String("complete"), r.complete},
                                     {QLatin1String("period"), QLatin1String(PeriodName(r.period))},
                                     {QLatin1String("limit"), JsonNumber(r.limit)},
                                     {QLatin1String("over"), r.judged() ? QJsonValue(r.over()) : QJsonValue()}});
    }
    const PeriodStarts& starts = s.setup().periods;
    const Limits& limits = s.setup().limits;
    QJsonObject limitObject, exceedances;
    for (const Period p : Periods) {
        const QString name = QLatin1String(PeriodName(p));
        limitObject.insert(name, JsonNumber(limits.leq[size_t(p)]));
        limitObject.insert(name + QLatin1String("_max"), JsonNumber(limits.lmax[size_t(p)]));
        const PeriodVerdict v = s.verdict(p);
        exceedances.insert(name, QJsonObject{{QLatin1String("intervals"), JsonCount(v.intervals)},
                                             {QLatin1String("over"), v.over ? JsonCount(*v.over) : QJsonValue()},
                                             {QLatin1String("highest"), JsonNumber(v.highest)}});
    }
    return {
        {QLatin1String("recordings"), recordings},
        {QLatin1String("coverage"), QJsonObject{{QLatin1String("span_seconds"), JsonCount(s.spanSeconds())},
                                                {QLatin1String("measured_seconds"), JsonCount(s.measuredSeconds())},
                                                {QLatin1String("percent"), JsonNumber(s.coveragePercent())}}},
        {QLatin1String("gaps"), gaps},
        {QLatin1String("interval_seconds"), JsonCount(uint64_t(s.setup().intervalMinutes) * 60)},
        {QLatin1String("intervals"), intervals},
        {QLatin1String("periods_start"), QJsonObject{{QLatin1String("day"), JsonCount(uint64_t(starts.day))},
                                                     {QLatin1String("evening"), JsonCount(uint64_t(starts.evening))},
                                                     {QLatin1String("night"), JsonCount(uint64_t(starts.night))}}},
        {QLatin1String("limits"), limitObject},
        {QLatin1String("exceedances"), exceedances},
        {QLatin1String("gaps_left_out"), JsonCount(s.gapsLeftOut())},
        {QLatin1String("intervals_left_out"), JsonCount(s.intervalsLeftOut())},
    };
}

QByteArray ReportJson(const Accumulator& acc, const Survey& survey)
{
    QByteArray out;
    out += '{';
    AppendMembers(out, ReportJsonObject(acc), ReportMembers);
    out += ", ";
    AppendMembers(out, SurveyJsonObject(survey), SurveyMembers);
    if (survey.notes()) {
        out += ", ";
        AppendMembers(out, SurveyNoteJsonObject(survey), NoteMembers);
    }
    out += "}\n";
    return out;
}

QByteArray ReportJson(const Accumulator& acc)
{
    QByteArray out;
    AppendValue(out, ReportJsonObject(acc), ReportMembers);
    return out + '\n';
}

// ---- alarm ----------------------------------------------------------------------------------

QString AlarmText(double level, double threshold)
{
    return Assessment::tr("报警：当前声级 %1 dB ≥ 阈值 %2 dB").arg(DbText(level), DbText(threshold));
}

}  // namespace pelzo::assess
