// Loading a record, text or spreadsheet file into the views.
#pragma once

#include "core/context.h"
#include "core/tr.h"

namespace pelzo {

inline QString MsgCannotReadFile() { return UiText::tr(" 不能读取文件 "); }
inline QString CaptionWarningInfo() { return UiText::tr("警告信息"); }
// The one message for a file that cannot be read, whatever its kind.
void ShowCannotRead(Dialogs& d);

inline const QString MsgInvalidDate = QStringLiteral("Invalid argument to date encode.");

// The kind text of a path: up to 3 characters after the first "." of its file name, lower case.
QString FileKindText(const QString& path);

// Loads the file named by OpenFileName; reports every failure itself.
void OpenFileIntoViews(CommandContext& c);

// The record kind alone (the rows of `path` go into the views).
void LoadRecordFile(CommandContext& c, const QString& path);

}  // namespace pelzo
