#include "core/atomicfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace pelzo {

QString WriteTarget(const QString& path)
{
    QString at = path;
    // A loop of links ends somewhere: the write then fails there as it would on the loop.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(at);
        if (!info.isSymLink()) break;
        at = info.symLinkTarget();
    }
    return at;
}

bool WriteWholeFile(const QString& given, const QByteArray& bytes, const ReplaceRules& rules)
{
    if (given.isEmpty()) return false;
    const QString path = WriteTarget(given);
    const QFileInfo target(path);
    if (target.exists() && !target.isFile() && !target.isDir()) {
        if (!rules.writeIntoSpecialFiles) return false;
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
    }
    // Renaming into place would get round a target the user made read-only.
    if (target.exists() && (target.isDir() || !target.isWritable())) return false;
    // QSaveFile writes beside the target, flushes and syncs it, and renames it into place.
    QSaveFile f(path);
    f.setDirectWriteFallback(rules.writeInPlaceWithoutRoom);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

}  // namespace pelzo
