// pelzo convert IN OUT: any loadable file to a record, text or spreadsheet file.
#include "cli/cli.h"
#include "cli/commandline.h"

#include "files/commands.h"
#include "files/fileio.h"
#include "files/kinds.h"
#include "files/openfile.h"
#include "files/record.h"
#include "meter/words.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

namespace pelzo::cli {

namespace {

// The --help text that read() prints for -h or --help. Its last paragraph states the exit statuses
// CmdConvert returns: 1 when loading or writing fails, and 2 from line.fail() for wrong arguments.
const char* const ConvertUsage =
    "usage: pelzo convert IN OUT\n"
    "\n"
    "Loads IN exactly as the open command of the desktop window does (its kind comes from the\n"
    "characters after the first '.': pzo, txt or xls) and writes the loaded rows to OUT, whose\n"
    "kind comes from its last extension:\n"
    "\n"
    "  OUT.pzo   a record file. A record file read from IN is copied word for word. Rows that\n"
    "            came from a text or spreadsheet file are coded back into sample words: the dB\n"
    "            cell (30.0 to 132.3 in steps of 0.1), the A/C cell and the Time cell; the range\n"
    "            is stored as 7 (not known) and the speed as FAST, because those files do not\n"
    "            hold them. A row that cannot be coded stops the conversion and nothing is written.\n"
    "            A record file keeps its date only in its 8-character name (e.g. BE6O0327.pzo):\n"
    "            give a folder as OUT (an existing folder, or a path ending in '/') and the name\n"
    "            is made from the date and time of row 1; give a file name and that name is used\n"
    "            as it is, with a warning when it does not carry row 1's date.\n"
    "  OUT.txt   a text file, as the save command writes it (no extension is appended).\n"
    "  OUT.xls   a spreadsheet file made from the template Export.pelzo, looked for in the\n"
    "            working directory, then beside this program, then in ../share/pelzo from it.\n"
    "\n"
    "An existing OUT is replaced. Messages go to standard error; the exit status is 1 when IN\n"
    "could not be loaded or OUT not written, 2 for wrong arguments.\n";

// The shared load and save code is handed this Pause, so it runs straight through without waiting.
class NoPause final : public Pause {
public:
    // The pauses only let a progress animation play; there is none here.
    void pause(int) override {}
};

bool IsFolderTarget(const QString& out)
{
    // A trailing '/' makes OUT a folder even when no such folder exists yet, so "out/" asks for a
    // record file named from row 1; without the slash only an existing directory counts.
    return out.endsWith(QLatin1Char('/')) || QFileInfo(out).isDir();
}

// A folder takes a record file named after row 1; a file name says its kind by its last extension.
const FileKindInfo* KindOfOut(const QString& out)
{
    // KindOfTargetName may give null for an extension it does not know; CmdConvert then fails with
    // status 2 before IN is loaded.
    return IsFolderTarget(out) ? &KindInfo(FileKind::Record) : KindOfTargetName(out);
}

// Codes one grid row into a record sample word from column 1 (level), column 2 (weighting) and
// column 3 (time). Each failure prints its reason with the row number and returns false, leaving
// `word` unset.
bool RowWord(const MainState& st, int row, uint32_t& word)
{
    float v = 0;
    const QString level = st.Grid.cell(1, row);
    if (!ParseLevel(level, v)) {
        Err(QStringLiteral("pelzo convert: row %1: the level '%2' is no number").arg(row).arg(level));
        return false;
    }
    // A level outside what a record file can hold, e.g. one below 30.0, yields no code.
    const std::optional<uint32_t> code = LevelCodeOfLevel(v);
    if (!code) {
        Err(QStringLiteral("pelzo convert: row %1: the level %2 does not fit a record file "
                           "(30.0 to 132.3 dB in steps of 0.1)").arg(row).arg(level));
        return false;
    }
    const QString weighting = st.Grid.cell(2, row).trimmed();
    if (weighting != QLatin1String("A") && weighting != QLatin1String("C")) {
        Err(QStringLiteral("pelzo convert: row %1: the weighting '%2' is neither A nor C").arg(row).arg(weighting));
        return false;
    }
    const QTime time = ParseTimeText(st.Grid.cell(3, row));
    if (!time.isValid()) {
        Err(QStringLiteral("pelzo convert: row %1: cannot read the time '%2'").arg(row).arg(st.Grid.cell(3, row)));
        return false;
    }
    // The file kinds behind the rows hold neither range nor speed: range 7 (not known), FAST.
    word = ComposeSample(ComposeReading(*code, 7, weighting == QLatin1String("C"), false), time);
    return true;
}

// Rows are numbered from 1, so row r fills words[r-1]. The first row that cannot be coded ends the
// loop with no words, so nothing is written at all.
std::optional<std::vector<uint32_t>> RowWords(const MainState& st)
{
    std::vector<uint32_t> words(st.SampleCount);
    for (uint32_t r = 1; r <= st.SampleCount; ++r)
        if (!RowWord(st, int(r), words[r - 1])) return std::nullopt;
    return words;
}

// Each word becomes four bytes, lowest byte first: 0x11223344 gives 44 33 22 11.
QByteArray WordBytes(const std::vector<uint32_t>& words)
{
    QByteArray b;
    b.reserve(qsizetype(words.size() * 4));
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) b += char(uint8_t(w >> (8 * i)));
    return b;
}

// The path of the record file: OUT itself, or a name made from row 1 inside the folder OUT.
std::optional<QString> RecordTarget(const MainState& st, const QString& out)
{
    // Row 1's date comes from column 4. For a named file, a missing or mismatched date only warns,
    // and the name is used unchanged.
    const QDate date = ParseDateText(st.Grid.cell(4, 1));
    if (!IsFolderTarget(out)) {
        const std::optional<QDate> named = RecordNameDate(out);
        if (!date.isValid())
            Err(QStringLiteral("pelzo convert: warning: cannot read the date of row 1; ") + out +
                QStringLiteral(" keeps the date its name codes"));
        else if (!named || *named != date)
            Err(QStringLiteral("pelzo convert: warning: the name of ") + out +
                QStringLiteral(" does not code the date of row 1 (") + st.Grid.cell(4, 1) +
                QStringLiteral("); give a folder to have the name made"));
        return out;
    }
    const QTime time = ParseTimeText(st.Grid.cell(3, 1));
    // A folder target needs both the date and the time of row 1 to build the name; without them no
    // path is returned, and WriteRecord exits with 1.
    if (!date.isValid() || !time.isValid()) {
        Err(QStringLiteral("pelzo convert: cannot read the date and time of row 1 to make the name; give a file name"));
        return std::nullopt;
    }
    const QString name =
        MakeRecordName(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second());
    // QDir::filePath joins folder and name whether or not OUT ends in '/'.
    const QString path = QDir(out).filePath(name + RecordExt);
    WarnRecordNameDate("convert", path, date);
    if (QFileInfo::exists(path)) {
        // The name is ours to choose, so an existing recording is never replaced.
        Err(QStringLiteral("pelzo convert: ") + path + QStringLiteral(" exists already"));
        return std::nullopt;
    }
    return path;
}

// A record file loaded as IN is copied from its own words (read again from OpenFileName) rather
// than coded back from the grid's text. Words beyond SampleCount are cut, so the copy holds as
// many samples as were loaded.
int WriteRecord(Context& c, const QString& in, const QString& out)
{
    const MainState& st = c.st;
    std::optional<std::vector<uint32_t>> words;
    const FileKindInfo* inKind = KindToOpen(in);
    if (inKind && inKind->kind == FileKind::Record) {
        words = ReadRecordFile(c.st.OpenFileName);
        if (words && words->size() > st.SampleCount) words->resize(st.SampleCount);
    } else {
        words = RowWords(st);
    }
    // A failure to get the words returns 1 before any target is chosen or written.
    if (!words) return 1;
    const std::optional<QString> target = RecordTarget(st, out);
    if (!target) return 1;
    if (!WriteFileReplacing(*target, WordBytes(*words))) {
        Err(QStringLiteral("pelzo convert: cannot write ") + *target);
        return 1;
    }
    // The sample count goes to standard error, where all messages go.
    Err(QStringLiteral("%1 samples to ").arg(words->size()) + *target);
    return 0;
}

}  // namespace

int CmdConvert(Context& c, const QStringList& args)
{
    CommandLine line(QStringLiteral("convert"), ConvertUsage, {}, {QStringLiteral("IN"), QStringLiteral("OUT")});
    if (const auto done = line.read(args)) return *done;
    const QString in = line.arguments()[0];
    const QString out = line.arguments()[1];
    const FileKindInfo* outKind = KindOfOut(out);
    // This check runs before IN is loaded, so a bad OUT costs no load.
    if (!outKind) return line.fail(QStringLiteral("OUT must end in .pzo, .txt or .xls (or be a folder)"));
    NoPause noPause;
    CommandContext core{c.st, c.usb, c.dialogs, c.clock, c.timer, noPause};
    // A nonzero status from loading IN is passed on as the command's exit status.
    if (const int rc = LoadForCommand(c, core, "convert", in)) return rc;
    // An empty load shows the no-data message through the dialogs and ends with 1.
    if (c.st.SampleCount == 0) {
        c.dialogs.message(PlainMessage(MsgNoDataToSave()));
        return 1;
    }
    // The record kind is made from the rows (or copied word for word from a record file read);
    // the other kinds are written as the save command writes them.
    if (outKind->kind == FileKind::Record) return WriteRecord(c, in, out);
    // Success of save() is judged by the dialog count: any dialog shown while it runs gives exit
    // status 1.
    const int before = c.dialogs.shown();
    outKind->save(core, out);
    return c.dialogs.shown() > before ? 1 : 0;
}

}  // namespace pelzo::cli
