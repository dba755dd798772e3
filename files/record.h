// The record file: flat little-endian sample words, the start date and time coded in the name.
#pragma once

#include "core/recordslot.h"
#include "core/seams.h"
#include "core/tr.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pelzo {

struct MainState;

inline const QString RecordExt = QStringLiteral(".pzo");
inline QString MsgRecCreateFailed() { return UiText::tr("无法创建记录文件: "); }
inline QString MsgRecWriteFailed() { return UiText::tr("无法写入记录文件, 记录已停止: "); }

// A new record file made in `dir` under `baseName` or the next free time of its date; `file`
// is empty and `error` the last errno when none could be made. A name is free when neither the
// record file nor a file of the same base name with one of the endings `freeBeside` (".pzs")
// exists: what goes beside the recording then never meets someone else's file.
struct NewRecord {
    std::unique_ptr<RecordFileHandle> file;
    QString path;
    int error = 0;
};
NewRecord CreateRecordExclusive(const QString& dir, const QString& baseName, const QStringList& freeBeside = {});

// 8 characters from the six clock texts of the state.
QString MakeRecordName(const MainState& st);
QString MakeRecordName(int year, int month, int day, int hour, int minute, int second);

// Closes the previous live file and opens a new one in AppDir; SampleCount becomes 0.
// An existing file is never emptied: a taken name moves on to the next free time characters
// of the same date, as it does past names taken beside it (`freeBeside`, see above). Returns
// false (after telling the user) when no file could be made.
bool CreateRecFile(MainState& st, Dialogs& dialogs, const QStringList& freeBeside = {});
// Writes CurSample into slot SampleCount and counts it; nothing without an open file.
// Returns false, counting nothing, when a write to the open file failed.
bool AppendSample(MainState& st);
void CloseRecFile(MainState& st);

// All sample words of a record file, or nullopt when it cannot be opened or read.
std::optional<std::vector<uint32_t>> ReadRecordFile(const QString& path);
// The start date coded in the name, or nullopt when that date does not exist.
std::optional<QDate> RecordNameDate(const QString& path);

// Blanks and control characters removed from both ends.
QString TrimControls(const QString& s);

}  // namespace pelzo
