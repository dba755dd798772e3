// The open and save commands of the toolbar, and their texts.
#pragma once

#include "core/context.h"
#include "core/tr.h"
#include "files/kinds.h"

#include <QString>

namespace pelzo {

inline QString MsgStopRecordingFirst() { return UiText::tr("正在记录数据,请先停止记录!"); }
inline QString MsgNoDataToSave() { return UiText::tr("没有数据要保存!"); }
inline QString MsgSaveStopsRecording() { return UiText::tr("保存文件将停止记录?"); }
inline QString MsgFileMissing() { return UiText::tr("该文件不存在！"); }
inline QString MsgCannotOpenFile() { return UiText::tr(" 无法打开文件！"); }
inline QString CaptionInfoLeading() { return UiText::tr(" 信息"); }

// Open and save: core logic, the dialogs through the seam. The window shows the state again after.
void OpenFileCommand(CommandContext& c);
void SaveFileCommand(CommandContext& c);

}  // namespace pelzo
