/*
 * Turns a survey's notes into report parts: the diary, exclusion and calibration tables, the JSON
 * members, and the diary as CSV bytes. Every part reads the markers through MarksOf or notes(), so
 * a survey without notes gives empty tables or adds nothing. markLevel is asked by the marker's
 * position, which keeps each row's levels with its own marker. Times go through DateText,
 * ClockText and EndText. Figures go through DbText for tables, Number for JSON and CsvNumber for
 * CSV. CSV text cells go through CsvField, which defuses formulas before quoting.
 */
#include "assess/surveyreport.h"

#include "assess/surveyfile.h"

#include <QJsonValue>

#include <cmath>

namespace pelzo::assess {

namespace {

// A survey without notes reads as one with no markers; the empty vector is static because a
// reference to it is returned.
const std::vector<Mark>& MarksOf(const Survey& s)
{
    static const std::vector<Mark> none;
    return s.notes() ? s.notes()->marks : none;
}

// Takes all but the last nine characters of IsoText: the eight of the time of day that ClockText
// keeps, and the one before them.
QString DateText(Stamp t) { return IsoText(t).left(IsoText(t).size() - 9); }
// "hh:mm:ss", with the offset in the hour that repeats.
QString ClockText(Stamp t) { return IsoText(t).right(8) + (RepeatsInFileZone(t) ? OffsetText(t.offset) : QString()); }
// The end of the last second: its time of day when it falls on the start's date, its date and
// time when it falls on a later one (a stretch up to midnight ends on the next date).
QString EndText(Stamp start, Stamp end) { return DateOf(start) == DateOf(end) ? ClockText(end) : TimeText(end); }

// A missing or non-finite value gives nullopt, so no number is given. Example: 61.237 becomes
// 6123.7, rounds to 6124 and gives 61.24.
std::optional<double> Number(std::optional<double> v)
{
    // Rounded to the report's two decimals at most, halves away from zero.
    return v && std::isfinite(*v) ? std::optional<double>(std::round(*v * 100) / 100) : std::nullopt;
}

// A figure of the CSV: one decimal with "." in every language, empty for none.
QByteArray CsvNumber(std::optional<double> v) { return v ? QByteArray::number(*v, 'f', 1) : QByteArray(); }

// A text cell that a spreadsheet would take for a formula (=, +, -, @, or a tab or carriage
// return before one) begins with ' instead, which spreadsheets read as "this is text". Numbers
// the program writes itself do not come through here.
QString Defused(const QString& text)
{
    // Only the first character counts: "=SUM(A1)" becomes "'=SUM(A1)", "-3 dB" becomes "'-3 dB",
    // and an empty text stays empty.
    static const QString leading = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && leading.contains(text.front())) return QLatin1Char('\'') + text;
    return text;
}

// A text cell, defused and quoted as RFC 4180 asks.
QByteArray CsvField(const QString& text)
{
    // Defusing comes before quoting, so the apostrophe lands inside the quotes. Example: the note
    // say "hi", then becomes "say ""hi"", then".
    QByteArray f = Defused(text).toUtf8();
    if (f.contains(',') || f.contains('"') || f.contains('\n') || f.contains('\r')) {
        f.replace("\"", "\"\"");
        f = '"' + f + '"';
    }
    return f;
}

}  // namespace

Table DiaryTable(const Survey& s)
{
    // Each row has ten cells in this order; the first is the marker's own id, not its position in
    // the list.
    Table t{SurveyText::tr("噪声日志"),
            {SurveyText::tr("编号"), SurveyText::tr("日期"), SurveyText::tr("开始"), SurveyText::tr("结束"),
             SurveyText::tr("时长"), SurveyText::tr("类别"), SurveyText::tr("备注"), QStringLiteral("LAeq"),
             QStringLiteral("LAmax"), SurveyText::tr("排除")},
            {}};
    const std::vector<Mark>& marks = MarksOf(s);
    for (size_t i = 0; i < marks.size(); ++i) {
        const Mark& m = marks[i];
        // markLevel takes the position i in marks, so the levels belong to the marker read from
        // the same vector.
        const MarkLevel l = s.markLevel(i);
        // The end comes from m.stop() rather than m.end, so a point marker gets an end too;
        // EndText shows only the clock when it falls on the start's date.
        t.rows.push_back({QString::number(m.id), DateText(m.start), ClockText(m.start), EndText(m.start, m.stop()),
                          DurationText(m.seconds()), CategoryText(m.category), m.note, DbText(l.leq), DbText(l.lmax),
                          m.exclude ? SurveyText::tr("是") : SurveyText::tr("否")});
    }
    return t;
}

Table ExclusionTable(const Survey& s)
{
    Table t{SurveyText::tr("排除的时段"),
            {SurveyText::tr("开始"), SurveyText::tr("类别"), SurveyText::tr("备注"), SurveyText::tr("时长")},
            {}};
    // The sum of the excluded markers' seconds, kept in 64 bits.
    uint64_t total = 0;
    for (const Mark& m : MarksOf(s)) {
        if (!m.exclude) continue;
        t.rows.push_back({TimeText(m.start), CategoryText(m.category), m.note, DurationText(m.seconds())});
        total += m.seconds();
    }
    // These two rows come even when nothing is excluded, the total then being the duration of zero
    // seconds. The second row is the survey's own excludedSeconds figure, worked out apart from
    // the marked total above.
    t.rows.push_back({SurveyText::tr("合计"), QString(), QString(), DurationText(total)});
    t.rows.push_back({SurveyText::tr("其中已记录而排除的秒数"), QString(), QString(), QString::number(s.excludedSeconds())});
    return t;
}

Table CalibrationTable(const Survey& s)
{
    Table t{SurveyText::tr("校准检查"),
            {SurveyText::tr("时间"), SurveyText::tr("前/后"), SurveyText::tr("参考 (dB)"), SurveyText::tr("测得 (dB)"),
             SurveyText::tr("偏差 (dB)"), SurveyText::tr("来源")},
            {}};
    // The local empty vector stands in for missing notes and lives until the function returns, as
    // long as the reference below needs it.
    const std::vector<CalibrationCheck> none;
    const std::vector<CalibrationCheck>& checks = s.notes() ? s.notes()->checks : none;
    // The deviation is measured minus reference: a reference of 94.0 and a reading of 94.3 give
    // 0.3, and a meter reading low gives a negative one.
    for (const CalibrationCheck& c : checks)
        t.rows.push_back({TimeText(c.when), c.after ? SurveyText::tr("测量后") : SurveyText::tr("测量前"),
                          DbText(c.reference), DbText(c.measured), DbText(c.measured - c.reference),
                          c.live ? SurveyText::tr("从仪表读取") : SurveyText::tr("手动输入")});
    // The verdict is judged over the same checks, even when there are none; the last row then says
    // so, whatever v.flagged holds.
    const CalibrationVerdict v = JudgeCalibration(checks);
    t.rows.push_back({SurveyText::tr("漂移（后 − 前）"), QString(), QString(), QString(), DbText(v.drift), QString()});
    t.rows.push_back({SurveyText::tr("结论"), QString(), QString(), QString(), QString(),
                      checks.empty() ? SurveyText::tr("无校准检查")
                      : v.flagged    ? SurveyText::tr("超过 0.5 dB：结果不确定（未作修正）")
                                     : SurveyText::tr("在 0.5 dB 以内")});
    return t;
}

std::vector<Table> SurveyNoteTables(const Survey& s)
{
    // Without notes, no table at all rather than three empty ones; with notes, always these three
    // in this order.
    if (!s.notes()) return {};
    return {DiaryTable(s), ExclusionTable(s), CalibrationTable(s)};
}

void AddSurveyNoteMembers(JsonObject& o, const Survey& s)
{
    // Without notes the object is left as it was.
    if (!s.notes()) return;
    const SurveyNotes& n = *s.notes();
    JsonArray markers;
    for (size_t i = 0; i < n.marks.size(); ++i) {
        const Mark& m = n.marks[i];
        const MarkLevel l = s.markLevel(i);
        // "end" is null for a marker without an end; the levels go through Number, so a missing or
        // non-finite one is passed as nullopt.
        markers.object(JsonObject()
                           .integer(u"id", m.id)
                           .text(u"start", IsoWithOffset(m.start))
                           .value(u"end", m.end ? QJsonValue(IsoWithOffset(*m.end)) : QJsonValue())
                           .text(u"category", m.category)
                           .text(u"note", m.note)
                           .boolean(u"exclude", m.exclude)
                           .numberUpTo(u"Leq", Number(l.leq), ReportDecimals)
                           .numberUpTo(u"Lmax", Number(l.lmax), ReportDecimals));
    }
    // The calibration members come from the same JudgeCalibration that CalibrationTable shows.
    const CalibrationVerdict v = JudgeCalibration(n.checks);
    o.object(u"survey",
             JsonObject().text(u"site", n.site).text(u"operator", n.operatorName).text(u"instrument", n.instrument))
        .array(u"markers", std::move(markers))
        .integer(u"excluded_seconds", qint64(s.excludedSeconds()))
        .object(u"calibration", JsonObject()
                                    .numberUpTo(u"reference", Number(v.reference), ReportDecimals)
                                    .numberUpTo(u"before", Number(v.before), ReportDecimals)
                                    .numberUpTo(u"after", Number(v.after), ReportDecimals)
                                    .numberUpTo(u"drift", Number(v.drift), ReportDecimals)
                                    .boolean(u"flagged", v.flagged));
}

QByteArray DiaryCsv(const Survey& s)
{
    // The header is fixed English text with CRLF. Its nine names match the nine fields of each
    // row; unlike DiaryTable there is no id column.
    QByteArray out = "date,start,end,duration,category,note,LAeq,LAmax,excluded\r\n";
    const std::vector<Mark>& marks = MarksOf(s);
    for (size_t i = 0; i < marks.size(); ++i) {
        const Mark& m = marks[i];
        const MarkLevel l = s.markLevel(i);
        // Text cells go through CsvField. LAeq and LAmax go through CsvNumber (one decimal, empty
        // for none). The excluded cell is a literal yes or no, untranslated.
        const QList<QByteArray> fields{CsvField(DateText(m.start)),      CsvField(ClockText(m.start)),
                                       CsvField(EndText(m.start, m.stop())), CsvField(DurationText(m.seconds())),
                                       CsvField(m.category),             CsvField(m.note),
                                       CsvNumber(l.leq),                 CsvNumber(l.lmax),
                                       m.exclude ? "yes" : "no"};
        out += fields.join(',') + "\r\n";
    }
    return out;
}

}  // namespace pelzo::assess
