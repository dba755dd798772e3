// One JSON object on one line with its keys in the order given: strings escaped by Qt's JSON
// writer, numbers written with the decimals the caller gives (a level keeps its tenth of a dB).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace pelzo {

// A string as a JSON string literal, quotes included, escaped by QJsonDocument.
QByteArray JsonString(const QString& s);

class JsonLine {
public:
    JsonLine& text(QStringView key, const QString& value);
    // `decimals` after the point; JSON has no NaN or infinity, so a non-finite number is null.
    JsonLine& number(QStringView key, double value, int decimals);
    JsonLine& integer(QStringView key, qint64 value);
    QByteArray bytes() const { return out_ + '}'; }
    QString str() const { return QString::fromUtf8(bytes()); }

private:
    void key(QStringView k);
    QByteArray out_ = "{";
};

}  // namespace pelzo
