// The texts the SD card window and `pelzo card` show for the volume and its entries, and the
// computer-side file names made from card names.
#pragma once

#include "sdcard/fat32.h"
#include "core/tr.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <array>
#include <vector>

namespace pelzo {

inline QString MsgNoCard() { return UiText::tr("未能检测到SD卡！"); }
inline QString MsgUsbNotLinked() { return UiText::tr("USB 未能正确连接！"); }
inline QString MsgCannotDeleteRoot() { return UiText::tr("不能删除根目录!"); }
inline QString MsgCannotUploadRoot() { return UiText::tr("不能上传根目录!"); }
inline QString MsgCannotOpenRoot() { return UiText::tr("不能打开根目录!"); }
inline QString MsgOpenOneFile() { return UiText::tr("一次只能打开一个文件!"); }
inline QString MsgUploadedTo(const QString& folder) { return UiText::tr("已上传到 %1 的文件:").arg(folder); }
inline QString MsgNotUploaded() { return UiText::tr("未上传的文件:"); }
inline QString MsgReallyDelete() { return UiText::tr("确定要删除这个文件吗!"); }
inline QString MsgCannotWriteTarget() { return UiText::tr(" 不能写入文件 "); }
inline const QString FatTypeText = QStringLiteral(" FAT32 ");
inline const QString RootRowText = QStringLiteral("...");
inline const QString KbSuffix = QStringLiteral("   KB");

// Card name bytes as text: code page 936, undecodable bytes as replacement characters.
QString CardText(QByteArrayView bytes);
// Text typed by the user back into card name bytes.
QByteArray CardBytes(const QString& text);

// Name column: the 8 name bytes, ".", the 3 extension bytes in lower case, trimmed of blanks and
// control characters at both ends; control characters inside show as "?".
QString EntryNameText(const DirEntry& e);
QString EntrySizeText(const DirEntry& e);  // kilobytes, 3 decimals cut, "   KB"
QDate EntryDate(const DirEntry& e);
QTime EntryTime(const DirEntry& e);

// The four columns of a file's row.
std::array<QString, 4> EntryRow(const DirEntry& e);

// A row of the card list: the four columns and the entry of the entry table it stands for.
constexpr int NoEntry = -1;
struct CardRow {
    int entry = NoEntry;
    std::array<QString, 4> texts;
    bool operator==(const CardRow&) const = default;
};
// The card list of the window and of `pelzo card ls`, in directory order. It opens with the
// root row "..." and nothing else in it. The meter's own cards begin with their volume label,
// and the root row then stands for that entry; on a card whose first entry is anything else
// the root row stands for no entry and that first entry is listed as a file. A volume label
// is never listed as a file, wherever it stands. An empty table gives no rows at all.
std::vector<CardRow> CardRows(const std::vector<DirEntry>& table);

// Figures of a mounted volume: bytes in digits, megabytes with 2 decimals cut.
struct SpaceFigures {
    uint64_t usedBytes = 0, freeBytes = 0, totalBytes = 0;
    QString usedBytesText, usedMbText, freeBytesText, freeMbText, totalBytesText, totalMbText;
    int freeShare = 0;  // percent, the first (fuchsia) slice; the used slice is 100 - freeShare
};
SpaceFigures MakeSpaceFigures(const VolumeState& v);
QString MbText(uint64_t bytes);

// A file name made from card name bytes that stays a single name inside its folder: "/",
// control bytes and NUL become "_", and a name of dots alone is not taken as "." or "..".
// `keepBlanks`: the 8 + "." + 3 form with its blanks; otherwise trailing blanks of both parts
// are dropped (and the "." when the extension is blank).
QString CardFileName(const Name11& name, bool keepBlanks);
// The 3 extension bytes made safe the same way, blanks kept.
QString CardExtension(const Name11& name);
// The 12-byte dotted form of a DIR_Name (8 bytes, ".", 3 bytes), as stored.
QByteArray DottedName(const Name11& name);

}  // namespace pelzo
