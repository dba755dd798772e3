#include "core/seams.h"

#include "core/tr.h"

#include <QFileInfo>

#include <thread>

namespace pelzo {

Message PlainMessage(const QString& text) { return {text, AppTitle, Ok, Icon::None, false}; }

Message WarningMessage(const QString& text, int buttons) { return {text, QStringLiteral("Warning"), buttons, Icon::Warning, false}; }

Message ConfirmMessage(const QString& text) { return {text, QStringLiteral("Confirm"), Yes | No, Icon::Question, false}; }

Message CaptionedMessage(const QString& text, const QString& caption, int buttons, Icon icon)
{
    return {text, caption, buttons, icon, false};
}

bool ConfirmReplace(Dialogs& d, const QString& path)
{
    return d.message(ConfirmMessage(UiText::tr("%1 已存在。\n要替换它吗？").arg(path))) == Yes;
}

std::optional<QString> AskSavePath(Dialogs& d, const QString& nameFilter, const QString& suffix, const QString& initialName)
{
    // The file the document is kept in already is saved again, not replaced by something else.
    const QString own = initialName.isEmpty() ? QString() : QFileInfo(initialName).canonicalFilePath();
    QString start = initialName;
    for (;;) {
        const std::optional<QString> chosen = d.saveOwnFile(nameFilter, start);
        if (!chosen || chosen->isEmpty()) return std::nullopt;
        QString path = *chosen;
        if (!path.endsWith(suffix, Qt::CaseInsensitive)) path += suffix;
        // A link counts as there, even a dangling one: writing would still change what is there.
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) return path;
        if (!own.isEmpty() && info.canonicalFilePath() == own) return path;
        if (ConfirmReplace(d, path)) return path;
        start = path;
    }
}

void SleepPause::pause(int ms)
{
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace pelzo
