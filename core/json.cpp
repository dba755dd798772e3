/*
 * Builds JSON text from a tree of Nodes in which each scalar is already rendered as text and each
 * key as a string literal. JsonObject and JsonArray each hold a shared Node that edit() clones
 * only while it is shared, so a container already moved into an Item keeps its content when a copy
 * of it changes. bytes() walks the tree once with Write, recursing into containers and applying
 * the spacing and each node's line layout. Strings and Qt's numbers are rendered by Qt's compact
 * writer, other numbers by FixedText or UpToText.
 */
#include "core/json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace pelzo {

namespace {

using json::Item;
using json::Node;

// A surrogate without its other half is no character: JSON readers refuse its escape.
QString WithoutLoneSurrogates(const QString& s)
{
    QString out = s;
    for (qsizetype i = 0; i < out.size(); ++i) {
        // A high surrogate followed by a low one is a pair and both stay, the index skipping the
        // low half; any other surrogate, a high one at the end or a low one alone, becomes U+FFFD.
        if (out[i].isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate())
            ++i;
        else if (out[i].isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

// A scalar as Qt's writer writes it: the one value of a compact array: "[" + text + "]".
QByteArray QtText(const QJsonValue& v)
{
    // A QJsonDocument holds only an array or object, so the value is wrapped in one; mid drops the
    // brackets, leaving the string a as "a" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

Item Scalar(QByteArray text) { return {std::move(text), nullptr}; }

bool Finite(std::optional<double> v) { return v && std::isfinite(*v); }

// The texts of the numbers, one rule each; nothing, or a number that is not finite, is null.
QByteArray FixedText(std::optional<double> v, int decimals)
{
    // Every decimal is written: 55 with one decimal gives 55.0, NaN gives null.
    return Finite(v) ? QByteArray::number(*v, 'f', decimals) : QByteArrayLiteral("null");
}

QByteArray UpToText(std::optional<double> v, int decimals)
{
    if (!Finite(v)) return QByteArrayLiteral("null");
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, *v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) {
        // Too many digits for the buffer (from 1e61 on): the shortest text that reads back as
        // the same number, "1e+70", still a JSON number.
        r = std::to_chars(buf, buf + sizeof buf, *v);
        return QByteArray(buf, r.ptr - buf);
    }
    char* end = r.ptr;
    // Zeros are trimmed only when a point was written, so 100 with no decimals keeps its zeros;
    // 57.440 at two decimals gives 57.44 and 85.00 gives 85.
    if (std::find(buf, end, '.') != end) {
        while (end[-1] == '0') --end;
        if (end[-1] == '.') --end;
    }
    // Example: -0.001 at two decimals is written -0.00, trimmed to -0, and returned as 0.
    if (end - buf == 2 && buf[0] == '-' && buf[1] == '0') return QByteArrayLiteral("0");
    return QByteArray(buf, end - buf);
}

Item ItemOf(const QJsonValue& v)
{
    // Containers convert member by member, keys escaped as literals in the QJsonObject's iteration
    // order; numbers keep Qt's own text, and null and undefined both become null.
    switch (v.type()) {
    case QJsonValue::Object: {
        auto n = std::make_shared<Node>();
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            n->keys.push_back(JsonString(it.key()));
            n->items.push_back(ItemOf(it.value()));
        }
        return {{}, std::move(n)};
    }
    case QJsonValue::Array: {
        auto n = std::make_shared<Node>();
        n->object = false;
        for (const QJsonValue& e : v.toArray()) n->items.push_back(ItemOf(e));
        return {{}, std::move(n)};
    }
    case QJsonValue::String: return Scalar(JsonString(v.toString()));
    case QJsonValue::Bool: return Scalar(v.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
    case QJsonValue::Double: return Scalar(QtText(v));
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return Scalar(QByteArrayLiteral("null"));
}

void Write(QByteArray& out, const Node& n, JsonSpacing spacing, int depth)
{
    out += n.object ? '{' : '[';
    if (!n.items.empty()) {
        // A node on lines always takes ": " after its keys; its children take the caller's spacing
        // unless they are on lines too.
        const bool spaced = n.onLines || spacing == JsonSpacing::Spaced;
        const char* comma = n.onLines ? ",\n" : spaced ? ", " : ",";
        // Members sit two spaces a level deeper than the node, whose closing bracket goes at 2 *
        // depth; an empty container is written {} or [] with no line break even on lines.
        const QByteArray indent = n.onLines ? QByteArray(2 * (depth + 1), ' ') : QByteArray();
        if (n.onLines) out += '\n';
        for (size_t i = 0; i < n.items.size(); ++i) {
            if (i > 0) out += comma;
            out += indent;
            if (n.object) {
                // Keys are stored as finished literals, paired with items by index.
                out += n.keys[i];
                out += spaced ? ": " : ":";
            }
            if (const Item& item = n.items[i]; item.container)
                Write(out, *item.container, spacing, depth + 1);
            else
                out += item.text;
        }
        if (n.onLines) {
            out += '\n';
            out += QByteArray(2 * depth, ' ');
        }
    }
    out += n.object ? '}' : ']';
}
// A key as a string literal. Keys are few and written again and again (every row of the report
// has the same ones), so each thread keeps the literals of the keys it wrote last, found by
// where the key's characters lie and taken only when the characters are the same.
QByteArray KeyString(QAnyStringView key)
{
    struct Kept {
        QString key;
        QByteArray literal;
    };
    thread_local std::array<Kept, 256> kept;
    // The slot comes from the address of the key's characters, low three bits dropped, so a key
    // written again from the same literal finds the same slot. Different keys can share a slot or
    // an address, hence the comparison of characters.
    Kept& k = kept[(reinterpret_cast<quintptr>(key.data()) >> 3) % kept.size()];
    // An empty literal marks an unused slot, since a written literal holds at least its two
    // quotes.
    if (k.literal.isEmpty() || QAnyStringView::compare(k.key, key) != 0) {
        k.key = key.toString();
        k.literal = JsonString(k.key);
    }
    return k.literal;
}

QByteArray Bytes(const Node& n, JsonSpacing spacing)
{
    QByteArray out;
    Write(out, n, spacing, 0);
    return out;
}

}  // namespace

QByteArray JsonString(const QString& s) { return QtText(WithoutLoneSurrogates(s)); }

// ---- objects --------------------------------------------------------------------------------

JsonObject::JsonObject() : node_(std::make_shared<Node>()) {}

// An object copied shares its members until one of the copies changes.
Node& JsonObject::edit()
{
    // A node also referenced by a copy or an Item is cloned before the change, so an object
    // already added elsewhere keeps the members it had.
    if (node_.use_count() > 1) node_ = std::make_shared<Node>(*node_);
    return *node_;
}

JsonObject& JsonObject::add(QAnyStringView key, Item value)
{
    Node& n = edit();
    // Key and value are appended together so keys[i] stays paired with items[i]; a repeated key is
    // written twice.
    n.keys.push_back(KeyString(key));
    n.items.push_back(std::move(value));
    return *this;
}

JsonObject& JsonObject::text(QAnyStringView key, const QString& value) { return add(key, Scalar(JsonString(value))); }
JsonObject& JsonObject::integer(QAnyStringView key, qint64 value) { return add(key, Scalar(QByteArray::number(value))); }
JsonObject& JsonObject::number(QAnyStringView key, std::optional<double> value, int decimals)
{
    return add(key, Scalar(FixedText(value, decimals)));
}
JsonObject& JsonObject::numberUpTo(QAnyStringView key, std::optional<double> value, int decimals)
{
    return add(key, Scalar(UpToText(value, decimals)));
}
JsonObject& JsonObject::boolean(QAnyStringView key, bool value)
{
    return add(key, Scalar(value ? QByteArrayLiteral("true") : QByteArrayLiteral("false")));
}
JsonObject& JsonObject::null(QAnyStringView key) { return add(key, Scalar(QByteArrayLiteral("null"))); }
// The value is taken by value and its node moved into the Item; a caller's copy still shares that
// node, and its next change clones it.
JsonObject& JsonObject::object(QAnyStringView key, JsonObject value) { return add(key, {{}, std::move(value.node_)}); }
JsonObject& JsonObject::array(QAnyStringView key, JsonArray value) { return add(key, {{}, std::move(value.node_)}); }
JsonObject& JsonObject::value(QAnyStringView key, const QJsonValue& value) { return add(key, ItemOf(value)); }

JsonObject& JsonObject::onLines()
{
    edit().onLines = true;
    return *this;
}

QByteArray JsonObject::bytes(JsonSpacing spacing) const { return Bytes(*node_, spacing); }

// ---- arrays ---------------------------------------------------------------------------------

JsonArray::JsonArray() : node_(std::make_shared<Node>())
{
    // Nodes are objects by default; an array is marked before any element is added.
    node_->object = false;
}

Node& JsonArray::edit()
{
    if (node_.use_count() > 1) node_ = std::make_shared<Node>(*node_);
    return *node_;
}

JsonArray& JsonArray::add(Item value)
{
    edit().items.push_back(std::move(value));
    return *this;
}

JsonArray& JsonArray::text(const QString& value) { return add(Scalar(JsonString(value))); }
JsonArray& JsonArray::integer(qint64 value) { return add(Scalar(QByteArray::number(value))); }
JsonArray& JsonArray::number(std::optional<double> value, int decimals) { return add(Scalar(FixedText(value, decimals))); }
JsonArray& JsonArray::numberUpTo(std::optional<double> value, int decimals)
{
    return add(Scalar(UpToText(value, decimals)));
}
JsonArray& JsonArray::boolean(bool value)
{
    return add(Scalar(value ? QByteArrayLiteral("true") : QByteArrayLiteral("false")));
}
JsonArray& JsonArray::null() { return add(Scalar(QByteArrayLiteral("null"))); }
JsonArray& JsonArray::object(JsonObject value) { return add({{}, std::move(value.node_)}); }
JsonArray& JsonArray::array(JsonArray value) { return add({{}, std::move(value.node_)}); }
JsonArray& JsonArray::value(const QJsonValue& value) { return add(ItemOf(value)); }

JsonArray& JsonArray::onLines()
{
    edit().onLines = true;
    return *this;
}

QByteArray JsonArray::bytes(JsonSpacing spacing) const { return Bytes(*node_, spacing); }

}  // namespace pelzo
