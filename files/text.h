// The text file: one line per table row, five tab-terminated cells, CR LF, no header.
#pragma once

#include "core/context.h"
#include "core/tr.h"

#include <QByteArray>
#include <QString>

namespace pelzo {

inline QString MsgTextWriteFailed() { return UiText::tr("文件已经存在!"); }
inline QString CaptionInfoPrompt() { return UiText::tr("信息提示"); }

// The bytes of the text file of the table rows 1 to SampleCount + 1.
QByteArray TextFileBytes(const MainState& st);

// Writes the table to `target` behind the save progress window; false after a failure,
// which it has reported itself.
bool WriteTextFile(CommandContext& c, const QString& target);

// Parses `bytes` into the table, the series and the statistics (the views are expected empty);
// false after a failure, which it has reported itself.
bool ParseTextFile(CommandContext& c, const QByteArray& bytes);
// Reads the file at `path` and parses it as above.
bool ReadTextFile(CommandContext& c, const QString& path);

}  // namespace pelzo
