// The one JSON writer: hostile strings come back whole from Qt's reader and from python's strict
// one, members keep their order, each number follows its rule and no NaN gets out, and the
// layouts the report, the survey file and the streams use are written as they are.
#include "core/json.h"
#include "tests/support/strictjson.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

using namespace pelzo;

namespace {

// The documents a string goes into: as a value and a key, compact and spaced; as elements of
// arrays on lines; inside a value of Qt's model. With the object each reader must give back.
struct Written {
    // The bytes the writer produced, parsed by each reader.
    QByteArray bytes;
    // The object each reader must return for those bytes.
    QJsonObject want;
};

std::vector<Written> DocumentsOf(const test::HostileText& h)
{
    // The hostile text is both a value and a key; the same object is then written compact and
    // spaced.
    const JsonObject pair = JsonObject().text(u"value", h.text).text(h.text, QStringLiteral("key"));
    const QJsonObject pairWant{{QStringLiteral("value"), h.back}, {h.back, QStringLiteral("key")}};
    JsonObject lines;
    // The text goes into the array twice, once through text() and once through a value of Qt's
    // model, so both ways of writing are checked.
    lines.onLines().array(u"list", JsonArray().onLines().text(h.text).value(QJsonValue(h.text)));
    JsonObject kept;
    // Nested in Qt's model, the hostile text is both a key and an array element.
    kept.value(u"kept", QJsonObject{{h.text, QJsonArray{h.text}}});
    return {
        {pair.bytes(), pairWant},
        {pair.bytes(JsonSpacing::Spaced), pairWant},
        {lines.bytes(), {{QStringLiteral("list"), QJsonArray{h.back, h.back}}}},
        {kept.bytes(), {{QStringLiteral("kept"), QJsonObject{{h.back, QJsonArray{h.back}}}}}},
    };
}

// Valid UTF-8, and no control character but the line ends of a layout on lines.
void ExpectPlainBytes(const QByteArray& bytes, const QString& what)
{
    // Decoding and encoding again turns invalid UTF-8 into replacement characters, so any change
    // in the bytes shows they were not valid UTF-8.
    EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes) << what.toStdString() << ": not UTF-8";
    // Bytes of multibyte UTF-8 are 0x80 or above and pass; any other control character, tab and
    // carriage return included, fails.
    for (const char ch : bytes) EXPECT_TRUE(uchar(ch) >= 0x20 || ch == '\n') << what.toStdString() << ": byte " << int(ch);
}

}  // namespace

TEST(JsonWriter, HostileStringsComeBackWholeFromQtAndFromPythonsStrictReader)
{
    // The three lists stay aligned by index, so the Python results can be matched to their
    // documents.
    QList<QByteArray> all;
    QList<QJsonObject> wanted;
    QStringList whats;
    for (const test::HostileText& h : test::HostileTexts()) {
        for (const Written& w : DocumentsOf(h)) {
            ExpectPlainBytes(w.bytes, h.what);
            QJsonParseError e{};
            const QJsonDocument doc = QJsonDocument::fromJson(w.bytes, &e);
            EXPECT_EQ(e.error, QJsonParseError::NoError) << h.what.toStdString() << ": " << w.bytes.toStdString();
            EXPECT_EQ(doc.object(), w.want) << h.what.toStdString() << ": " << w.bytes.toStdString();
            all << w.bytes;
            wanted << w.want;
            whats << h.what;
        }
    }
    // All documents go to the strict reader in one call; the loop below relies on its values
    // coming back in the same order.
    const test::StrictRead python = test::ReadStrictly(all);
    ASSERT_TRUE(python.ok()) << python.error.toStdString();
    ASSERT_EQ(python.values.size(), wanted.size());
    for (qsizetype i = 0; i < wanted.size(); ++i)
        EXPECT_EQ(python.values[i].toObject(), wanted[i]) << whats[i].toStdString() << ": " << all[i].toStdString();
}

TEST(JsonWriter, KeepsTheOrderGivenAndWritesEachNumberByItsRule)
{
    constexpr double Nan = std::numeric_limits<double>::quiet_NaN(), Inf = std::numeric_limits<double>::infinity();
    constexpr qint64 Min = std::numeric_limits<qint64>::min(), Max = std::numeric_limits<qint64>::max();
    const struct {
        const char* what;
        QByteArray got;
        const char* want;
    } cases[] = {
        {"members in the order given, not sorted",
         JsonObject().integer(u"z", 1).integer(u"a", 2).integer(u"m", 3).bytes(), R"({"z":1,"a":2,"m":3})"},
        {"nested, empty, null and true/false",
         JsonObject()
             .object(u"o", JsonObject())
             .array(u"a", JsonArray())
             .null(u"n")
             .boolean(u"t", true)
             .boolean(u"f", false)
             .array(u"x", JsonArray().integer(1).null().text(QStringLiteral("s")).boolean(false).object(JsonObject().integer(u"k", 2)))
             .bytes(),
         R"({"o":{},"a":[],"n":null,"t":true,"f":false,"x":[1,null,"s",false,{"k":2}]})"},
        {"integers stay whole at both ends", JsonObject().integer(u"min", Min).integer(u"max", Max).integer(u"zero", 0).bytes(),
         R"({"min":-9223372036854775808,"max":9223372036854775807,"zero":0})"},
        {"every decimal written",
         JsonObject().number(u"a", 55.0, 1).number(u"b", 57.44, 1).number(u"c", 1.0 / 3, 2).number(u"d", 2.6, 0).bytes(),
         R"({"a":55.0,"b":57.4,"c":0.33,"d":3})"},
        {"at most the decimals, trailing zeros and the sign of zero dropped",
         JsonArray()
             .numberUpTo(85.0, 2)
             .numberUpTo(57.4, 2)
             .numberUpTo(57.444, 2)
             .numberUpTo(57.446, 2)
             .numberUpTo(-0.001, 2)
             .numberUpTo(-0.0, 2)
             .numberUpTo(-12.5, 2)
             .numberUpTo(1e15, 2)
             .numberUpTo(1e70, 2)
             .numberUpTo(0.125, 1)
             .bytes(),
         "[85,57.4,57.44,57.45,0,0,-12.5,1000000000000000,1e+70,0.1]"},
        {"no NaN, infinity or missing number, only null",
         JsonArray()
             .number(Nan, 1)
             .number(Inf, 1)
             .number(-Inf, 1)
             .number(std::nullopt, 1)
             .numberUpTo(Nan, 2)
             .numberUpTo(-Inf, 2)
             .numberUpTo(std::nullopt, 2)
             .value(QJsonValue(Inf))
             .bytes(),
         "[null,null,null,null,null,null,null,null]"},
        {"values of Qt's model as Qt writes their numbers, an object in its own order",
         JsonObject()
             .value(u"whole", QJsonValue(94.0))
             .value(u"tenth", QJsonValue(93.9))
             .value(u"large", QJsonValue(1e20))
             .value(u"null", QJsonValue())
             .value(u"undefined", QJsonValue(QJsonValue::Undefined))
             .value(u"object", QJsonObject{{QStringLiteral("b"), 1}, {QStringLiteral("a"), QJsonArray{true, 2.5}}})
             .bytes(),
         R"({"whole":94,"tenth":93.9,"large":1e+20,"null":null,"undefined":null,"object":{"a":[true,2.5],"b":1}})"},
        {"spaced on one line",
         JsonObject()
             .integer(u"a", 1)
             .array(u"b", JsonArray().integer(1).integer(2))
             .object(u"c", JsonObject().null(u"d"))
             .array(u"e", JsonArray())
             .bytes(JsonSpacing::Spaced),
         R"({"a": 1, "b": [1, 2], "c": {"d": null}, "e": []})"},
        {"on lines: each member of the object and each element of the list on its own",
         JsonObject()
             .onLines()
             .text(u"format", QStringLiteral("x"))
             .array(u"list", JsonArray().onLines().object(JsonObject().integer(u"a", 1)).array(JsonArray().integer(1).integer(2)))
             .array(u"none", JsonArray().onLines())
             .object(u"rest", JsonObject().boolean(u"b", true))
             .bytes(),
         "{\n  \"format\": \"x\",\n  \"list\": [\n    {\"a\":1},\n    [1,2]\n  ],\n  \"none\": [],\n  \"rest\": {\"b\":true}\n}"},
        {"an empty object", JsonObject().bytes(JsonSpacing::Spaced), "{}"},
    };
    // Worked numbers from the table: number(57.44, 1) always writes one decimal, 57.4; number(2.6,
    // 0) gives 3; numberUpTo drops trailing zeros, so 85.0 gives 85 and -0.001 at two decimals
    // gives 0; 1e15 is written whole but 1e70 with an exponent.
    for (const auto& c : cases) EXPECT_EQ(c.got, QByteArray(c.want)) << c.what;
}

TEST(JsonWriter, ObjectsAreValuesAndKeysAreTheirOwnText)
{
    // An object added and changed afterwards: what was added stays as it was, either way round.
    JsonObject inner;
    inner.integer(u"a", 1);
    JsonObject outer;
    // The object is added with its content at this moment: adding "b" to inner afterwards leaves
    // outer unchanged.
    outer.object(u"in", inner);
    inner.integer(u"b", 2);
    // A copy changes on its own; the "more" member never reaches outer.
    JsonObject copy = outer;
    copy.integer(u"more", 3);
    EXPECT_EQ(outer.bytes(), QByteArray(R"({"in":{"a":1}})"));
    EXPECT_EQ(inner.bytes(), QByteArray(R"({"a":1,"b":2})"));
    EXPECT_EQ(copy.bytes(), QByteArray(R"({"in":{"a":1},"more":3})"));

    // One buffer changed in place between keys, and keys of every kind of text, each written as
    // what it says at that moment.
    QString key = QStringLiteral("k0");
    JsonObject o;
    for (int i = 0; i < 3; ++i) {
        // Changing the one buffer in place after each call must not rename the keys already added,
        // which stay k0, k1 and k2.
        key[1] = QChar(u'0' + i);
        o.integer(key, i);
    }
    // Keys given as Latin-1, as UTF-8 bytes and as a UTF-16 literal; the quote and the backslash
    // come out escaped.
    o.integer(QLatin1String("latin1"), 3).integer("utf-8 \xc3\xa4", 4).integer(u"quote\"\\", 5);
    EXPECT_EQ(o.bytes(), QByteArray("{\"k0\":0,\"k1\":1,\"k2\":2,\"latin1\":3,\"utf-8 \xc3\xa4\":4,\"quote\\\"\\\\\":5}"));
}
