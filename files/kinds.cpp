#include "files/kinds.h"

#include "core/tr.h"
#include "files/commands.h"
#include "files/fileio.h"
#include "files/openfile.h"
#include "files/spreadsheet.h"
#include "files/text.h"

#include <QFileInfo>

namespace pelzo {

namespace {

// The record kind is saved as a copy of the live record file of this run's latest recording.
void SaveRecordCopy(CommandContext& c, const QString& target)
{
    switch (CopyReplacing(c.st.RecFileName, target)) {
    case FileCopyResult::Done:
        return;
    case FileCopyResult::SourceMissing:
        // Nothing to copy: say so even when an older file sits at the target, which is left as
        // it was.
        c.dialogs.message(CaptionedMessage(MsgFileMissing(), CaptionInfoBlanks(), Ok, Icon::None));
        return;
    case FileCopyResult::Failed:
        c.dialogs.message(CaptionedMessage(MsgCannotOpenFile(), CaptionInfoLeading(), Ok, Icon::Error));
        return;
    }
}

void SaveText(CommandContext& c, const QString& target) { WriteTextFile(c, target); }

// The open dialog lines its text kind up with blanks; the save dialog does not.
const FileKindInfo Kinds[] = {
    {FileKind::Record, "pzo", QT_TRANSLATE_NOOP("UiText", "记录原码文件[*.pzo]"),
     QT_TRANSLATE_NOOP("UiText", "记录原码文件[*.pzo]"), &LoadRecordFile, &SaveRecordCopy},
    {FileKind::Text, "txt", QT_TRANSLATE_NOOP("UiText", "文本文件        [*.txt]"),
     QT_TRANSLATE_NOOP("UiText", "文本文件[*.txt]"), &LoadTextFile, &SaveText},
    {FileKind::Spreadsheet, "xls", QT_TRANSLATE_NOOP("UiText", "电子表格文件[*.xls]"),
     QT_TRANSLATE_NOOP("UiText", "电子表格文件[*.xls]"), &LoadSpreadsheetFile, &ExportSpreadsheet},
};

const FileKindInfo* KindWithExt(const QString& ext)
{
    for (const FileKindInfo& k : Kinds)
        if (ext == QLatin1String(k.ext)) return &k;
    return nullptr;
}

QString Filter(const char* FileKindInfo::*label)
{
    QString out;
    for (const FileKindInfo& k : Kinds) {
        if (!out.isEmpty()) out += QLatin1Char('|');
        out += UiText::tr(k.*label) + QStringLiteral("|*.") + QLatin1String(k.ext);
    }
    return out;
}

}  // namespace

std::span<const FileKindInfo> FileKinds() { return Kinds; }

const FileKindInfo& KindInfo(FileKind kind)
{
    for (const FileKindInfo& k : Kinds)
        if (k.kind == kind) return k;
    return Kinds[0];
}

QString FileKindText(const QString& path)
{
    // Only the file name counts: a dotted folder (~/.local/share, /home/j.smith) says nothing
    // about the kind of the file in it.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString kind = dot < 0 ? name.left(3) : name.mid(dot + 1, 3);
    // ASCII lower case only, as a byte-wise compare would.
    QString out = kind;
    for (QChar& ch : out)
        if (ch >= u'A' && ch <= u'Z') ch = QChar(char16_t(ch.unicode() + 32));
    return out;
}

const FileKindInfo* KindToOpen(const QString& path) { return KindWithExt(FileKindText(path)); }

const FileKindInfo* KindOfSaveFilter(int filterIndex)
{
    if (filterIndex < 1 || size_t(filterIndex) > std::size(Kinds)) return nullptr;
    return &Kinds[filterIndex - 1];
}

const FileKindInfo* KindOfTargetName(const QString& path) { return KindWithExt(QFileInfo(path).suffix().toLower()); }

QString OpenFilter() { return Filter(&FileKindInfo::openLabel); }

QString SaveFilter() { return Filter(&FileKindInfo::saveLabel); }

}  // namespace pelzo
