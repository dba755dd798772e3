/*
 * Builds the hostile-text cases that JSON output must carry, and reads JSON documents through a
 * Python script for a strict check. ReadStrictly writes each document to its own file in a
 * temporary directory and runs the script on all of them at once. It takes each non-empty output
 * line as one value, in document order. An ERROR line, a line Qt cannot parse, a nonzero status or
 * a wrong count becomes the error.
 */
#include "tests/support/strictjson.h"

#include "tests/support/process.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace pelzo::test {

namespace {

// Builds a string from raw UTF-16 code units, so a case can hold a lone surrogate that no decoding
// of UTF-8 would produce.
QString Units(std::initializer_list<char16_t> units)
{
    QString s;
    for (const char16_t u : units) s += QChar(u);
    return s;
}

}  // namespace

std::vector<HostileText> HostileTexts()
{
    const QString invalid = QString::fromUtf8("bad \xff\xfe overlong \xc0\xaf cesu \xed\xa0\x80 cut \xe2\x82");
    std::vector<HostileText> cases{
        {QStringLiteral("quotes"), QStringLiteral("say \"hi\" \"\""), {}},
        {QStringLiteral("backslashes"), QStringLiteral("back\\slash \\\\ \\\" \\u0041 \\"), {}},
        {QStringLiteral("slash and script"), QStringLiteral("</script><!-- // {\"x\":1}"), {}},
        {QStringLiteral("DEL and C1 controls"), Units({u'a', 0x7f, 0x80, 0x85, 0x9f}), {}},
        {QStringLiteral("line and paragraph separators"), Units({u'a', 0x2028, u'b', 0x2029}), {}},
        // Not first: Qt's reader drops a byte order mark that opens a string.
        {QStringLiteral("byte order mark and noncharacters"), Units({u'a', 0xfeff, 0xfffe, 0xffff}), {}},
        {QStringLiteral("emoji"), QString::fromUtf8("\xf0\x9f\x94\x8a \xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7 e\xcc\x81"), {}},
        {QStringLiteral("text from invalid UTF-8"), invalid, {}},
        {QStringLiteral("empty"), QString(), {}},
        {QStringLiteral("lone high surrogate"), Units({u'a', 0xd83d, u'b'}), Units({u'a', 0xfffd, u'b'})},
        {QStringLiteral("lone low surrogate"), Units({0xdd0a}), Units({0xfffd})},
        {QStringLiteral("low before high"), Units({0xdc00, 0xd800}), Units({0xfffd, 0xfffd})},
        {QStringLiteral("high at the end"), Units({u'x', 0xd800}), Units({u'x', 0xfffd})},
        {QStringLiteral("pair beside lone halves"), Units({0xd800, 0xd83d, 0xdd0a, 0xdc00}),
         Units({0xfffd, 0xd83d, 0xdd0a, 0xfffd})},
    };
    // Adds one case for each code unit from U+0000 to U+001F, each set between < and >. Each is
    // labelled with four lower-case hex digits, so 0x1f gives "control U+001f". One more case then
    // holds all 32 together.
    QString every;
    for (char16_t c = 0; c < 0x20; ++c) {
        cases.push_back({QStringLiteral("control U+%1").arg(int(c), 4, 16, QLatin1Char('0')), Units({u'<', c, u'>'}), {}});
        every += QChar(c);
    }
    cases.push_back({QStringLiteral("every control character"), every, {}});
    // A case without an expected result expects its own text. The empty case's null text becomes
    // an empty but non-null string, so back is never null.
    for (HostileText& h : cases)
        if (h.back.isNull()) h.back = h.text.isNull() ? QString(QLatin1String("")) : h.text;
    return cases;
}

QString StrictJsonScript() { return QStringLiteral(PELZO_STRICT_JSON_PY); }

StrictRead ReadStrictly(const QList<QByteArray>& documents)
{
    StrictRead r;
    QTemporaryDir dir;
    QStringList args{StrictJsonScript()};
    for (qsizetype i = 0; i < documents.size(); ++i) {
        const QString path = dir.filePath(QStringLiteral("%1.json").arg(i));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(documents[i]) != documents[i].size()) {
            r.error = QStringLiteral("cannot write ") + path;
            return r;
        }
        args << path;
    }
    // RunProcess's default environment and time limit apply here; a timeout gives status -1, which
    // the check below catches.
    const ProcessRun run = RunProcess(QStringLiteral("python3"), args, dir.path());
    const QList<QByteArray> lines = run.out.split('\n');
    for (const QByteArray& line : lines) {
        if (line.isEmpty()) continue;
        if (line.startsWith("ERROR")) {
            r.error = QString::fromUtf8(line);
            return r;
        }
        QJsonParseError e{};
        // The brackets make each line an array, so a scalar line such as 42 or "x" is read as a
        // document too.
        const QJsonDocument one = QJsonDocument::fromJson("[" + line + "]", &e);
        if (e.error != QJsonParseError::NoError) {
            r.error = QStringLiteral("python wrote what Qt cannot read: ") + QString::fromUtf8(line);
            return r;
        }
        r.values << one.array().first();
    }
    // With 3 documents and only 2 lines read, the error says "after 2 of 3 documents" and carries
    // python's standard error.
    if (run.status != 0 || r.values.size() != documents.size())
        r.error = QStringLiteral("python3 ended with %1 after %2 of %3 documents: %4")
                      .arg(run.status)
                      .arg(r.values.size())
                      .arg(documents.size())
                      .arg(run.errText());
    return r;
}

}  // namespace pelzo::test
