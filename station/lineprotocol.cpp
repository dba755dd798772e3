/*
 * Builds one InfluxDB line-protocol point from escaped pieces. LineEscape escapes each piece or
 * refuses it, and the builder methods append tags and fields. Any refusal clears carried_, so
 * line() returns nothing rather than part of a point. Tags are kept as given and sorted by key
 * only when the line is written.
 */
#include "station/lineprotocol.h"

#include <algorithm>
#include <cmath>

namespace pelzo::station {

namespace {

// Which characters take a backslash in each element. Tag values use the Key rules as well, since
// tag() escapes them as keys.
bool Escaped(LineElement where, char c)
{
    switch (where) {
    case LineElement::Measurement: return c == ',' || c == ' ';
    case LineElement::Key: return c == ',' || c == '=' || c == ' ';
    case LineElement::String: return c == '"' || c == '\\';
    }
    return false;
}

}  // namespace

std::optional<QByteArray> LineEscape(LineElement where, const QString& text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size() + 8);
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '\n' || c == '\r') return std::nullopt;
        // Each backslash checks the run of backslashes it starts. For example, the key a\=b is
        // refused because its run ends before '=', which is escaped in keys, while a\b passes
        // through unchanged.
        if (c == '\\' && where != LineElement::String) {
            // Outside strings backslashes stand for themselves, but not where they would be read as
            // the escape of what follows them: at the end, or before an escaped character.
            qsizetype next = i;
            while (next < in.size() && in[next] == '\\') ++next;
            if (next == in.size() || Escaped(where, in[next])) return std::nullopt;
        }
        if (Escaped(where, c)) out += '\\';
        out += c;
    }
    return out;
}

LinePoint::LinePoint(const QString& measurement)
{
    // An empty measurement leaves measurement_ unset, so carried_ is false and the point never
    // writes a line.
    if (!measurement.isEmpty()) measurement_ = LineEscape(LineElement::Measurement, measurement);
    carried_ = measurement_.has_value();
}

LinePoint& LinePoint::tag(const QString& key, const QString& value)
{
    if (key.isEmpty() || value.isEmpty()) return *this;
    const auto k = LineEscape(LineElement::Key, key), v = LineEscape(LineElement::Key, value);
    if (!k || !v) {
        carried_ = false;
        return *this;
    }
    tags_.emplace_back(*k, *v);
    return *this;
}

void LinePoint::field(const QString& key, QByteArray value)
{
    // An empty key is refused like one LineEscape cannot carry, and either one drops the whole
    // point.
    const auto k = key.isEmpty() ? std::nullopt : LineEscape(LineElement::Key, key);
    if (!k) {
        carried_ = false;
        return;
    }
    if (!fields_.isEmpty()) fields_ += ',';
    fields_ += *k + '=' + value;
}

LinePoint& LinePoint::number(const QString& key, double value, int decimals)
{
    // NaN or infinity leaves only this field out and keeps the point, whose line() is empty only
    // if no field remains.
    if (std::isfinite(value)) field(key, QByteArray::number(value, 'f', decimals));
    return *this;
}

LinePoint& LinePoint::integer(const QString& key, qint64 value)
{
    field(key, QByteArray::number(value) + 'i');
    return *this;
}

LinePoint& LinePoint::text(const QString& key, const QString& value)
{
    const auto v = LineEscape(LineElement::String, value);
    if (!v) {
        carried_ = false;
        return *this;
    }
    // For example, the text a"b is written as "a\"b".
    field(key, '"' + *v + '"');
    return *this;
}

LinePoint& LinePoint::nanoseconds(qint64 since1970)
{
    time_ = since1970;
    return *this;
}

QString LinePoint::line() const
{
    if (!carried_ || fields_.isEmpty()) return {};
    auto tags = tags_;
    // stable_sort keeps tags with equal keys in the order given; QByteArray compares byte by byte.
    std::stable_sort(tags.begin(), tags.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QByteArray out = *measurement_;
    for (const auto& [k, v] : tags) out += ',' + k + '=' + v;
    out += ' ' + fields_;
    if (time_) out += ' ' + QByteArray::number(*time_);
    return QString::fromUtf8(out);
}

}  // namespace pelzo::station
