/*
 * Lists the candidate folders relative to the program's directory and returns the first one that
 * holds a given file.
 */
#include "core/programfiles.h"

#include <QFileInfo>

namespace pelzo {

// Resolves the Linux /proc/self/exe link and drops the last path segment, leaving the folder; the
// result is empty if the link cannot be resolved.
QString ProgramDir() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2); }

QStringList ProgramDataDirs(const QString& programDir)
{
    return {programDir, programDir + QStringLiteral("/../share/pelzo"), programDir + QStringLiteral("/../../share/pelzo")};
}

QStringList ProgramLibDirs(const QString& programDir)
{
    return {programDir, programDir + QStringLiteral("/../lib/pelzo"), programDir + QStringLiteral("/../../lib/pelzo")};
}

QString FolderHolding(const QStringList& dirs, const QString& name)
{
    // Order matters: the build-tree folder wins over share/pelzo when both hold the file.
    for (const QString& dir : dirs)
        if (QFileInfo(dir + QLatin1Char('/') + name).isFile()) return dir;
    return QString();
}

}  // namespace pelzo
