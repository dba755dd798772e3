// The records a station or `pelzo live` writes for other programs: one per sample, one per
// finished clock-aligned interval and one per finished event, as a tab-separated line, a JSON
// object or an InfluxDB line-protocol line.
#pragma once

#include "assess/assessment.h"
#include "assess/survey.h"
#include "core/sample.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace pelzo::station {

enum class Format { Tsv, Jsonl, Influx };
// "tsv", "jsonl" or "influx".
std::optional<Format> FormatNamed(const QString& name);

// A local moment as ISO 8601 with its offset from UTC: "2026-12-13T14:05:00+01:00".
QString IsoWithOffset(const QDateTime& t);
// A survey stamp (local seconds) as a local date and time.
QDateTime LocalOf(assess::Stamp t);

struct IntervalRecord {
    assess::IntervalRow row;
    int minutes = 1;
    Weighting weighting = Weighting::A;  // C when most of its samples were C-weighted
    QString id() const { return IsoWithOffset(LocalOf(row.start)); }
};

struct EventRecord {
    assess::Event event;
    double threshold = 85;
    Weighting weighting = Weighting::A;
    QString id() const { return IsoWithOffset(LocalOf(event.start)); }
};

// One line each, without the line end. `when` is the sample's local date and time.
QString SampleLine(Format f, const Sample& s, const QDateTime& when);
QString IntervalLine(Format f, const IntervalRecord& r);
QString EventLine(Format f, const EventRecord& r);

}  // namespace pelzo::station
