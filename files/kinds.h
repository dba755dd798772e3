// The kinds of file a recording is kept in (record file, tab-separated text, spreadsheet): one
// table that the open and save commands and `pelzo convert` all choose from.
#pragma once

#include "core/context.h"

#include <QString>

#include <span>

namespace pelzo {

enum class FileKind { Record, Text, Spreadsheet };

struct FileKindInfo {
    FileKind kind;
    const char* ext;        // the extension, lower case, without its dot
    const char* openLabel;  // the kind's entry in the open dialog's filter (a text of UiText)
    const char* saveLabel;  // the same in the save dialog
    // Ends a running recording, empties the views and fills them from `path`; reports every
    // failure itself.
    void (*load)(CommandContext& c, const QString& path);
    // Writes the recording to `target` as it is named; reports every failure itself.
    void (*save)(CommandContext& c, const QString& target);
};

// Every kind, in the order the dialogs list them.
std::span<const FileKindInfo> FileKinds();
const FileKindInfo& KindInfo(FileKind kind);

// The kind text of a path: up to 3 characters after the first "." of its file name, lower case.
QString FileKindText(const QString& path);
// The kind the open command reads `path` as, chosen by its kind text; nullptr: none, and the
// open command leaves the views as they are.
const FileKindInfo* KindToOpen(const QString& path);
// The kind of the save dialog's filter `filterIndex` (counted from 1); nullptr: none.
const FileKindInfo* KindOfSaveFilter(int filterIndex);
// The kind a file is written as when its name is given in full: its last extension, in any
// case; nullptr: none.
const FileKindInfo* KindOfTargetName(const QString& path);

// The filters of the open and save dialogs: "label|*.ext|label|*.ext|...".
QString OpenFilter();
QString SaveFilter();

}  // namespace pelzo
