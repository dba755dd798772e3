/*
 * Picks the interface language from the message locale in the environment and the system's UI
 * languages. For English, it loads the compiled translation found through the program's data
 * folders and gives it to the application. Chinese is the result whenever any step fails.
 */
#include "core/language.h"

#include "core/programfiles.h"

#include <QFileInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace pelzo {

namespace {

bool IsPosixLocale(const QString& name)
{
    // Strips the codeset and modifier, so "C.UTF-8" and "POSIX@euro" both count as POSIX, and so
    // does an empty locale.
    const QString base = name.section(u'.', 0, 0).section(u'@', 0, 0);
    return base.isEmpty() || base == QLatin1String("C") || base == QLatin1String("POSIX");
}

QString MessagesLocale()
{
    // The first non-empty variable wins, in this order of precedence.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString v = qEnvironmentVariable(var);
        if (!v.isEmpty()) return v;
    }
    return QString();
}

}  // namespace

UiLanguage ChooseLanguage(const QString& messagesLocale, const QStringList& uiLanguages)
{
    if (IsPosixLocale(messagesLocale)) return UiLanguage::Chinese;
    const QString first = uiLanguages.value(0);
    // Only the first UI language decides: ["en-US", "zh-CN"] gives English, while ["zh-TW"] or an
    // empty list (value(0) is empty) gives Chinese.
    if (IsPosixLocale(first) || first.startsWith(QLatin1String("zh"), Qt::CaseInsensitive)) return UiLanguage::Chinese;
    return UiLanguage::English;
}

UiLanguage DesktopLanguage()
{
    return ChooseLanguage(MessagesLocale(), QLocale::system().uiLanguages());
}

QString EnglishTranslationFile(const QString& programDir)
{
    const QString name = QStringLiteral("translations/pelzo_en.qm");
    const QString dir = FolderHolding(ProgramDataDirs(programDir), name);
    return dir.isEmpty() ? QString() : QFileInfo(dir + QLatin1Char('/') + name).canonicalFilePath();
}

UiLanguage InstallTranslation(QCoreApplication& app, const QString& programDir)
{
    if (DesktopLanguage() == UiLanguage::Chinese) return UiLanguage::Chinese;
    auto translator = std::make_unique<QTranslator>();
    const QString file = EnglishTranslationFile(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir);
    // On a failed load the unique_ptr still owns the translator and deletes it; it is handed to
    // the app only after a successful load.
    if (file.isEmpty() || !translator->load(file)) return UiLanguage::Chinese;
    translator->setParent(&app);  // the application owns it from here
    QCoreApplication::installTranslator(translator.release());
    return UiLanguage::English;
}

}  // namespace pelzo
