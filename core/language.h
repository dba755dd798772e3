// The language of the program's texts: the Chinese source texts on a Chinese desktop and under the
// C/POSIX locale, English for every other language. Files the program writes never change with it.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace pelzo {

enum class UiLanguage { Chinese, English };

// From the locale that governs messages (LC_ALL, else LC_MESSAGES, else LANG) and the desktop's UI
// languages in order. A C/POSIX locale means the source texts whatever LANGUAGE says, as gettext
// does, so scripts and tests that set LC_ALL=C see the same texts everywhere.
UiLanguage ChooseLanguage(const QString& messagesLocale, const QStringList& uiLanguages);
// The same from the environment and QLocale::system().
UiLanguage DesktopLanguage();

// Where the compiled English translation lies: beside the program, or in share/pelzo of an
// installed copy. Empty when none is found.
QString EnglishTranslationFile(const QString& programDir);

// Installs the translation the desktop's language asks for into `app` (owned by it), looked for
// from `programDir` (empty: the program's own folder). Returns the language the texts are in:
// Chinese too when the English translation could not be loaded.
UiLanguage InstallTranslation(QCoreApplication& app, const QString& programDir = QString());

}  // namespace pelzo
