// One point of the InfluxDB line protocol:
//   measurement[,tag=value...] field=value[,field=value...] timestamp
// escaped as the protocol defines: the measurement's commas and spaces; the commas, equals signs
// and spaces of tag keys, tag values and field keys; the double quotes and backslashes of string
// fields. Tags are written sorted by key (as the server sorts them, byte by byte); fields in the
// order given.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace pelzo::station {

enum class LineElement { Measurement, Key, String };

// `text` escaped for its place in a line, or nothing when the protocol cannot carry it: a line
// break, or (in a measurement, key or tag value) a backslash at the end or before a character that
// is escaped there, which the server would read as the escape itself.
std::optional<QByteArray> LineEscape(LineElement where, const QString& text);

class LinePoint {
public:
    explicit LinePoint(const QString& measurement);
    // An empty key or value leaves the tag out.
    LinePoint& tag(const QString& key, const QString& value);
    // A non-finite number is left out; `decimals` after the point.
    LinePoint& number(const QString& key, double value, int decimals);
    LinePoint& integer(const QString& key, qint64 value);  // written as Ni
    LinePoint& text(const QString& key, const QString& value);
    LinePoint& nanoseconds(qint64 since1970);
    // The line without its end; empty when it has no field left or holds what the protocol cannot
    // carry (a point is written whole or not at all).
    QString line() const;

private:
    void field(const QString& key, QByteArray value);
    std::optional<QByteArray> measurement_;
    std::vector<std::pair<QByteArray, QByteArray>> tags_;  // escaped, unsorted
    QByteArray fields_;
    std::optional<qint64> time_;
    bool carried_ = true;
};

}  // namespace pelzo::station
