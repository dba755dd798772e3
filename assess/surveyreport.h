// What a survey file adds to the report: the markers with their own levels (the noise diary),
// the exclusions and the calibrator checks, as tables, JSON and the diary's CSV.
#pragma once

#include "assess/report.h"
#include "assess/survey.h"
#include "core/json.h"

#include <QByteArray>

#include <vector>

namespace pelzo::assess {

// The noise diary: one row per marker in time order.
Table DiaryTable(const Survey& s);
// Each excluded stretch with its category, note and duration, and the total.
Table ExclusionTable(const Survey& s);
// The checks, the drift between the latest before and after, and the verdict.
Table CalibrationTable(const Survey& s);
// The tables above, for a survey with notes; none without.
std::vector<Table> SurveyNoteTables(const Survey& s);
// Adds "survey", "markers", "excluded_seconds" and "calibration" to the report's JSON, for a
// survey with notes; nothing without.
void AddSurveyNoteMembers(JsonObject& o, const Survey& s);

// The diary as CSV (RFC 4180, UTF-8, CRLF): date, start, end, duration, category, note, LAeq,
// LAmax, excluded; the same bytes in every language.
QByteArray DiaryCsv(const Survey& s);

}  // namespace pelzo::assess
