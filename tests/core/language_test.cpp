// Which language the texts are in, from the locale and the desktop's UI languages, and where the
// compiled English translation is found.
#include "core/language.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

using namespace pelzo;

// ChooseLanguage takes the messages locale and the desktop's ordered UI-language list. By this
// table a C, POSIX or empty locale gives Chinese whatever the list holds. Otherwise it gives
// Chinese only when the first listed language is a zh one, and regional and script variants of zh
// all count.
TEST(Language, ChineseForChineseDesktopsAndThePosixLocaleEnglishOtherwise)
{
    struct Case {
        const char* messagesLocale;
        QStringList uiLanguages;
        UiLanguage want;
    };
    const Case cases[] = {
        {"C", {"C"}, UiLanguage::Chinese},
        {"C.UTF-8", {"C"}, UiLanguage::Chinese},
        {"POSIX", {"C"}, UiLanguage::Chinese},
        {"", {"C"}, UiLanguage::Chinese},  // nothing set at all
        {"C.UTF-8", {"en-US", "en"}, UiLanguage::Chinese},  // LANGUAGE=en_US beside LC_ALL=C: C wins
        {"zh_CN.UTF-8", {"zh-CN", "zh-Hans-CN", "zh"}, UiLanguage::Chinese},
        {"zh_TW.UTF-8", {"zh-TW", "zh-Hant-TW", "zh"}, UiLanguage::Chinese},
        {"en_US.UTF-8", {"zh-CN", "zh", "en"}, UiLanguage::Chinese},  // LANGUAGE=zh_CN:en first
        {"en_US.UTF-8", {"en-US", "en-Latn-US", "en"}, UiLanguage::English},
        {"de_DE.UTF-8", {"de-DE", "de-Latn-DE", "de"}, UiLanguage::English},
        {"de_DE.UTF-8", {"fr-FR", "zh-CN"}, UiLanguage::English},  // only the first language counts
        {"ja_JP.UTF-8", {"ja-JP", "ja"}, UiLanguage::English},
        {"en_GB.UTF-8@euro", {"en-GB"}, UiLanguage::English},
    };
    // The table has no case names, so each failure prints the locale and the comma-joined language
    // list.
    for (const Case& c : cases)
        EXPECT_EQ(ChooseLanguage(QString::fromLatin1(c.messagesLocale), c.uiLanguages), c.want)
            << c.messagesLocale << " " << c.uiLanguages.join(u',').toStdString();
}

TEST(Language, EnglishTranslationBesideTheProgramOrInAnInstalledShareFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir r(root.path());
    // Creates an empty file, and any missing folders, under the temporary root; only the file's
    // existence matters to the lookup. An ASSERT that fails inside the lambda returns from the
    // lambda alone, and the test goes on.
    const auto put = [&](const QString& rel) {
        ASSERT_TRUE(r.mkpath(QFileInfo(rel).path()));
        QFile f(r.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    ASSERT_TRUE(r.mkpath(QStringLiteral("bin")) && r.mkpath(QStringLiteral("libexec/pelzo")));
    // With no translation file anywhere, the answer is an empty string.
    EXPECT_TRUE(EnglishTranslationFile(r.filePath(QStringLiteral("bin"))).isEmpty());

    put(QStringLiteral("share/pelzo/translations/pelzo_en.qm"));
    // The expectation is made canonical because the lookup is compared against a canonical path.
    // This keeps the comparison true when the temporary folder's path runs through a symlink.
    const QString installed = QFileInfo(r.filePath(QStringLiteral("share/pelzo/translations/pelzo_en.qm"))).canonicalFilePath();
    // bin sits one level and libexec/pelzo two levels below the root, yet both must reach the same
    // share folder.
    EXPECT_EQ(EnglishTranslationFile(r.filePath(QStringLiteral("bin"))), installed);             // pelzo
    EXPECT_EQ(EnglishTranslationFile(r.filePath(QStringLiteral("libexec/pelzo"))), installed);   // the window

    put(QStringLiteral("bin/translations/pelzo_en.qm"));  // a build folder: beside the program wins
    EXPECT_EQ(EnglishTranslationFile(r.filePath(QStringLiteral("bin"))),
              QFileInfo(r.filePath(QStringLiteral("bin/translations/pelzo_en.qm"))).canonicalFilePath());
}

namespace {

// Checks UTF-16 code units against the Unicode blocks for CJK symbols and punctuation, CJK
// Extension A through the unified ideographs, and halfwidth and fullwidth forms. Units outside the
// Basic Multilingual Plane are surrogates and never match.
bool HasChinese(const QString& s)
{
    for (const QChar ch : s) {
        const char16_t u = ch.unicode();
        if ((u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF)) return true;
    }
    return false;
}

QStringList Placeholders(const QString& s)
{
    QStringList out;
    // Stops one before the end so s[i + 1] stays in range. Only the single digit after % is taken,
    // so %12 is collected as %1. Sorting while keeping duplicates makes the comparison ignore
    // order but not count.
    for (qsizetype i = 0; i + 1 < s.size(); ++i)
        if (s[i] == u'%' && s[i + 1].isDigit()) out << s.mid(i, 2);
    out.sort();
    return out;
}

}  // namespace

TEST(Language, EveryEnglishTextIsThereKeepsItsPlaceholdersAndHoldsNoChinese)
{
    QFile ts(QStringLiteral(PELZO_TS_FILE));
    ASSERT_TRUE(ts.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&ts);
    QString source;
    int messages = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // A translation marked unfinished fails even when it already has text.
            const bool unfinished = xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
            const QString english = xml.readElementText();
            ++messages;
            EXPECT_FALSE(unfinished) << source.toStdString();
            EXPECT_FALSE(english.trimmed().isEmpty()) << source.toStdString();
            EXPECT_FALSE(HasChinese(english)) << english.toStdString();
            EXPECT_EQ(Placeholders(english), Placeholders(source)) << source.toStdString();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GT(messages, 100);
}
