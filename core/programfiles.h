// Where the program's own files lie: in the build tree everything is beside the programs; an
// installed copy runs from bin/ (the tool) or libexec/pelzo/ (the window program) and keeps its
// data in share/pelzo/ and its plug-in in lib/pelzo/ of the same prefix.
#pragma once

#include <QString>
#include <QStringList>

namespace pelzo {

// The folder of the running program, links resolved.
QString ProgramDir();

// The folders that may hold the program's data files (pictures, clips, the spreadsheet
// template, translations), in the order they are looked in: `programDir` itself, then
// share/pelzo seen from bin/ and from libexec/pelzo/.
QStringList ProgramDataDirs(const QString& programDir);
// The same for the plug-in libraries, with lib/pelzo of an installed copy.
QStringList ProgramLibDirs(const QString& programDir);

// The first of `dirs` that holds a file `name`; empty when none does.
QString FolderHolding(const QStringList& dirs, const QString& name);

}  // namespace pelzo
