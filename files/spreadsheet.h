// The spreadsheet file: the table exported into a copy of the template workbook, and rows 5
// and below of a workbook imported, through the spreadsheet automation layer.
#pragma once

#include "core/context.h"
#include "core/tr.h"

#include <QString>

namespace pelzo {

inline QString MsgNoExcelFile() { return UiText::tr("Excel文件不存在！"); }
inline QString MsgCannotOpenExcel() { return UiText::tr(" 无法打开Excel文件！"); }
inline QString MsgAppChangedOrLost() { return UiText::tr("应用程序被修改或丢失，无法完成操作！"); }
inline QString MsgCannotStartExcel() { return UiText::tr("无法启动Excel！"); }
inline QString CaptionInfoBlanks() { return UiText::tr(" 信息 "); }
inline QString CaptionInfo() { return UiText::tr("信息"); }

// Called by the save command with the chosen name + ".xls"; reports its own failures.
void ExportSpreadsheet(CommandContext& c, const QString& target);
// Called by the open command right after ClearViews; reports its own failures.
void ImportSpreadsheet(CommandContext& c, const QString& path);

}  // namespace pelzo
