// The assessment as tables a person reads (window, text, PDF), as JSON for scripts, and as an
// A4 PDF. One home for every figure's text, so the window and the command line agree.
#pragma once

#include "assess/assessment.h"
#include "assess/survey.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QStringList>

namespace pelzo::assess {

// The context of the readable texts for translation.
class Assessment {
    Q_DECLARE_TR_FUNCTIONS(Assessment)
};

struct Table {
    QString title;
    QStringList headers;
    std::vector<QStringList> rows;
    uint64_t leftOut = 0;  // rows beyond the ones listed, counted only
};

QString DbText(std::optional<double> v);       // "85.3" or "—"
QString PercentText(std::optional<double> v);  // "123.4" or "—"
QString TimeText(std::optional<Stamp> t);      // "2026-03-04 23:00:00" or "—"
QString DurationText(uint64_t seconds);        // "26:03:07"

// The once-a-second reading is no peak measurement: said in every report.
QString PeakNote();

Table RecordingTable(const QString& file, const Summary& s);
Table LevelTable(const Summary& s);
Table ExposureTable(const Summary& s);
Table DoseTable(const Summary& s);
// The periods' hours as the accumulator's starts have them.
Table PeriodTable(const Summary& s, const PeriodStarts& starts = {});
QStringList HourHeaders();
QStringList HourCells(const HourRow& h);
Table HourTable(const Accumulator& acc);
QStringList EventHeaders();
QStringList EventCells(const Event& e);
QString EventTitle(const EventRule& rule);
// The line under a table whose further rows are only counted; empty when none are.
QString LeftOutText(uint64_t rows);
Table EventTable(const Accumulator& acc);

// Every table in the report's order.
std::vector<Table> ReportTables(const QString& file, const Accumulator& acc);
// The tables as aligned plain text.
QString ReportText(const QString& file, const Accumulator& acc);
// Every figure of the report's JSON has this many decimals at most, trailing zeros dropped.
inline constexpr int ReportDecimals = 2;
// The report's figures as one line of JSON with the keys scripts rely on, in the order they
// read them; absent figures are null.
QByteArray ReportJson(const Accumulator& acc);
// That line read back as an object.
QJsonObject ReportJsonObject(const Accumulator& acc);
// ---- the survey: several recordings, intervals, gaps and limits ----

QString PeriodText(Period p);  // "昼", "晚", "夜"
// "07–19": the hours a period runs.
QString PeriodHours(const PeriodStarts& starts, Period p);
Table SurveyRecordingTable(const Survey& s);
Table CoverageTable(const Survey& s);
Table GapTable(const Survey& s);
QStringList IntervalHeaders();
QStringList IntervalCells(const IntervalRow& r);
Table IntervalTable(const Survey& s);
Table VerdictTable(const Survey& s);
Table OverTable(const Survey& s);
// The survey's tables in the report's order.
std::vector<Table> SurveyTables(const Survey& s);
// The report's tables followed by the survey's, as aligned plain text.
QString ReportText(const QString& file, const Accumulator& acc, const Survey& survey);
// The report's JSON with the survey's members after its own, in one object on one line: its
// recordings, coverage, gaps, intervals, periods' starts, limits and the verdicts per period,
// then what a survey file adds (see AddSurveyNoteMembers).
QByteArray ReportJson(const Accumulator& acc, const Survey& survey);

// The report as the bytes of an A4 PDF, with the survey's tables after the report's when one is
// given. Needs a QGuiApplication.
QByteArray ReportPdf(const QString& file, const Accumulator& acc, const Survey* survey = nullptr);

enum class PdfWrite { Written, SameAsInput, Failed };
// Writes ReportPdf to `path`: into a temporary file beside it that replaces it only once
// written in full, so on any failure an old file stays as it was (a target that is no regular
// file, such as a device, is written directly). Refuses a `path` that names the file `file`
// the samples came from, under any spelling or link.
PdfWrite WriteReportPdf(const QString& path, const QString& file, const Accumulator& acc,
                        const Survey* survey = nullptr);
// Whether the two paths name one existing file (the same file identity).
bool SameFile(const QString& a, const QString& b);

QString AlarmText(double level, double threshold);

}  // namespace pelzo::assess
