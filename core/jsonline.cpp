/*
 * Writes one JSON object member by member into out_, each key and value appended as text as soon
 * as it is given. Strings lose their lone surrogates and are escaped by Qt's compact writer;
 * numbers are written with fixed decimals.
 */
#include "core/jsonline.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace pelzo {

namespace {

// A surrogate without its other half is no character: JSON readers refuse its escape.
QString WithoutLoneSurrogates(const QString& s)
{
    QString out = s;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i].isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate())
            ++i;
        else if (out[i].isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

}  // namespace

QByteArray JsonString(const QString& s)
{
    // The one string of a compact array: "[" + literal + "]".
    const QByteArray array = QJsonDocument(QJsonArray{WithoutLoneSurrogates(s)}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

void JsonLine::key(QStringView k)
{
    // A comma goes before every key but the first: out_ longer than one byte means a member is
    // already written.
    if (out_.size() > 1) out_ += ',';
    out_ += JsonString(k.toString());
    out_ += ':';
}

JsonLine& JsonLine::text(QStringView k, const QString& value)
{
    key(k);
    out_ += JsonString(value);
    return *this;
}

JsonLine& JsonLine::number(QStringView k, double value, int decimals)
{
    key(k);
    // A NaN or infinite value becomes null, as JSON has neither; 55 with one decimal gives 55.0.
    out_ += std::isfinite(value) ? QByteArray::number(value, 'f', decimals) : QByteArrayLiteral("null");
    return *this;
}

JsonLine& JsonLine::integer(QStringView k, qint64 value)
{
    key(k);
    out_ += QByteArray::number(value);
    return *this;
}

}  // namespace pelzo
