// The program's one JSON writer: the report's JSON, the survey file and the streams' lines.
// Objects keep their members in the order they are given; strings are escaped by Qt's JSON
// writer; a number is written as the caller asks (integers whole, levels with their decimals),
// and one that is absent or not finite is null, as JSON has no NaN or infinity.
#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace pelzo {

// A string as a JSON string literal, quotes included, escaped by QJsonDocument. A surrogate
// without its other half is no character and becomes U+FFFD, so the text is valid UTF-8.
QByteArray JsonString(const QString& s);

// Between members and elements: "," and ":" (compact), or ", " and ": " (spaced). A container
// written one member a line takes ",\n" and ": " whatever the spacing.
enum class JsonSpacing { Compact, Spaced };

namespace json {

struct Node;
// A member's value or an element: a scalar's JSON text, or an object or array. An object or
// array once added is shared, never changed, so adding one copies no members.
struct Item {
    QByteArray text;
    std::shared_ptr<const Node> container;
};
// An object's keys (as string literals) and members, or an array's elements.
struct Node {
    bool object = true;
    bool onLines = false;
    std::vector<QByteArray> keys;
    std::vector<Item> items;
};

}  // namespace json

class JsonArray;

// An object whose members are written in the order they are added (keys are not checked for
// repeats: the caller adds each once).
class JsonObject {
public:
    JsonObject();

    JsonObject& text(QAnyStringView key, const QString& value);
    JsonObject& integer(QAnyStringView key, qint64 value);
    // `decimals` after the point, every one written (a level of the streams: 55.0).
    JsonObject& number(QAnyStringView key, std::optional<double> value, int decimals);
    // At most `decimals` after the point, trailing zeros dropped (a figure of the report: 85, 57.44).
    JsonObject& numberUpTo(QAnyStringView key, std::optional<double> value, int decimals);
    JsonObject& boolean(QAnyStringView key, bool value);
    JsonObject& null(QAnyStringView key);
    JsonObject& object(QAnyStringView key, JsonObject value);
    JsonObject& array(QAnyStringView key, JsonArray value);
    // A value of Qt's JSON model (one read from a file and kept), written as Qt's writer writes
    // its numbers (whole ones without a point, others in their shortest form) and an object's
    // members in that object's order; strings, spacing and layout are this writer's.
    JsonObject& value(QAnyStringView key, const QJsonValue& value);

    // Each member on a line of its own, indented by two spaces a level; the members' own
    // values stay on one line unless they are written on lines too.
    JsonObject& onLines();

    // The object as JSON text, without a line end after it.
    QByteArray bytes(JsonSpacing spacing = JsonSpacing::Compact) const;
    QString str(JsonSpacing spacing = JsonSpacing::Compact) const { return QString::fromUtf8(bytes(spacing)); }

private:
    friend class JsonArray;
    JsonObject& add(QAnyStringView key, json::Item value);
    json::Node& edit();
    std::shared_ptr<json::Node> node_;
};

// An array whose elements are written in the order they are appended.
class JsonArray {
public:
    JsonArray();

    JsonArray& text(const QString& value);
    JsonArray& integer(qint64 value);
    JsonArray& number(std::optional<double> value, int decimals);
    JsonArray& numberUpTo(std::optional<double> value, int decimals);
    JsonArray& boolean(bool value);
    JsonArray& null();
    JsonArray& object(JsonObject value);
    JsonArray& array(JsonArray value);
    JsonArray& value(const QJsonValue& value);

    // Each element on a line of its own (see JsonObject::onLines).
    JsonArray& onLines();

    QByteArray bytes(JsonSpacing spacing = JsonSpacing::Compact) const;

private:
    friend class JsonObject;
    JsonArray& add(json::Item value);
    json::Node& edit();
    std::shared_ptr<json::Node> node_;
};

}  // namespace pelzo
