// Loading a record, text or spreadsheet file into the views.
#pragma once

#include "core/context.h"
#include "core/tr.h"
#include "files/kinds.h"

namespace pelzo {

inline QString MsgCannotReadFile() { return UiText::tr(" 不能读取文件 "); }
inline QString CaptionWarningInfo() { return UiText::tr("警告信息"); }
// The one message for a file that cannot be read, whatever its kind.
void ShowCannotRead(Dialogs& d);

inline const QString MsgInvalidDate = QStringLiteral("Invalid argument to date encode.");

// Loads the file named by OpenFileName; reports every failure itself.
void OpenFileIntoViews(CommandContext& c);

// One kind each: a running recording ends, the views are emptied and the rows of `path` go
// into them.
void LoadRecordFile(CommandContext& c, const QString& path);
void LoadTextFile(CommandContext& c, const QString& path);
void LoadSpreadsheetFile(CommandContext& c, const QString& path);

}  // namespace pelzo
