// Texts that JSON must carry, and JSON read as strictly as another program reads it: python3's
// json module (strict_json.py), which refuses raw control characters in strings, bytes that are
// not UTF-8, lone surrogates, NaN and repeated keys. Qt's own reader is more forgiving, so tests
// of what the program writes read it here too.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <vector>

namespace pelzo::test {

// A text no JSON writer may let through as it is, and what a reader must get back from the
// JSON written of it: the text itself, but for a lone surrogate, which is no character and
// comes back as U+FFFD.
struct HostileText {
    QString what;
    QString text;
    QString back;
};
// Quotes, backslashes, every control character one by one and together, U+2028 and U+2029,
// lone surrogates, text decoded from invalid UTF-8, emoji, and the empty text.
std::vector<HostileText> HostileTexts();

struct StrictRead {
    QString error;             // empty when every document was read
    QList<QJsonValue> values;  // what python read, one per document
    bool ok() const { return error.isEmpty(); }
};

// Each document read by python's json module.
StrictRead ReadStrictly(const QList<QByteArray>& documents);

// The path of strict_json.py, for tests that run it themselves.
QString StrictJsonScript();

}  // namespace pelzo::test
