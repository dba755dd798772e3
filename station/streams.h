// The records a station or `pelzo live` writes for other programs: one per sample, one per
// finished clock-aligned interval and one per finished event, as a tab-separated line, a JSON
// object or an InfluxDB line-protocol line. JSON objects and lines name the station they come
// from ("station", and the tag of that name), so that many stations can share one database.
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

// A moment of the computer's clock as ISO 8601 with its offset from UTC:
// "2026-12-13T14:05:00+01:00".
QString IsoWithOffset(const QDateTime& t);

struct IntervalRecord {
    assess::IntervalRow row;
    int minutes = 1;
    Weighting weighting = Weighting::A;  // C when most of its samples were C-weighted
    // The interval's start: one instant, told apart from the other pass of an hour that repeats.
    QString id() const { return pelzo::IsoWithOffset(row.start); }
};

struct EventRecord {
    assess::Event event;
    double threshold = 85;
    Weighting weighting = Weighting::A;
    QString id() const { return pelzo::IsoWithOffset(event.start); }
};

// The name a station goes by when none is given: the computer's host name.
QString DefaultStationName();
// Why `name` cannot name a station, or nothing. It must be carried whole by every stream: no line
// break, and no backslash at its end or before a space, comma or equals sign (the line protocol
// would read it as an escape).
std::optional<QString> StationNameRefusal(const QString& name);

// One line each, without the line end; `station` is the station's name (an empty one is left
// out). `when` is the sample's local date and time. Empty when the line protocol cannot carry the
// record (see StationNameRefusal).
QString SampleLine(Format f, const Sample& s, const QDateTime& when, const QString& station);
QString IntervalLine(Format f, const IntervalRecord& r, const QString& station);
QString EventLine(Format f, const EventRecord& r, const QString& station);

}  // namespace pelzo::station
