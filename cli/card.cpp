// pelzo card: the meter's SD card without the window, with the window's figures and rows.
#include "cli/cli.h"
#include "cli/commandline.h"

#include "sdcard/cardcheck.h"
#include "sdcard/cardcopy.h"
#include "sdcard/cardtexts.h"
#include "sdcard/fat32.h"
#include "core/tr.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace pelzo::cli {

namespace {

// Shown on standard output for --help and on standard error when "pelzo card" gets no word at all.
// Because the card line ends in "...", anything after the subcommand goes on as plain words,
// options included. So "pelzo card ls --help" reaches the ls line and prints LsUsage, not this
// text.
const char* const CardUsage =
    "usage: pelzo card info | ls | get NAME [DEST] | rm NAME\n"
    "\n"
    "The meter's Micro SD card (FAT32, root directory only), read and changed through the meter.\n"
    "\n"
    "  info            file system, used, free and total space in bytes and MB\n"
    "  ls              the root directory as the SD card window lists it: name, size, date, time\n"
    "  get NAME [DEST] copy the card file NAME (its 8.3 name) to the computer\n"
    "  rm NAME         delete the card file NAME\n"
    "\n"
    "Run 'pelzo card SUBCOMMAND --help' for details. Every sector costs about half a second.\n";

const char* const InfoUsage =
    "usage: pelzo card info\n"
    "\n"
    "Prints the card's figures as the SD card window shows them, one per line, tab-separated:\n"
    "the file system (FAT32), used, free and total space in bytes and in MB (2 decimals, cut),\n"
    "and the free and used shares of the pie in percent.\n";

const char* const LsUsage =
    "usage: pelzo card ls\n"
    "\n"
    "Lists the card's root directory, one row per entry, the four columns name, size (KB),\n"
    "date and time joined by tabs. The first row is the root row \"...\" (the volume label when\n"
    "the card begins with one); every other entry follows as a file. Volume labels, long names and\n"
    "deleted entries are not listed; at most 500 entries are read, and a note on standard error\n"
    "says when the list was cut.\n";

const char* const GetUsage =
    "usage: pelzo card get NAME [DEST]\n"
    "\n"
    "Copies the root file NAME (dotted 8.3 form, such as REC00001.PZO; case does not matter)\n"
    "byte for byte to DEST. DEST is a file path, or a folder that receives the file under its card\n"
    "name; without DEST the working directory receives it. The target appears only when the whole\n"
    "file arrived. Prints the target path.\n";

const char* const RmUsage =
    "usage: pelzo card rm NAME\n"
    "\n"
    "Deletes the root file NAME (dotted 8.3 form) from the card: its entry is marked free, the\n"
    "free count in FSInfo grows by its clusters and its chain in the first FAT is released.\n"
    "Directories are not deleted.\n";

// One row of the subcommand table. The name is matched against the first word, and usage and
// arguments build that subcommand's own CommandLine. A leading '[' makes an argument optional, so
// get takes one or two words, rm exactly one, and info and ls none.
struct SubCommand {
    const char* name;
    const char* usage;
    QStringList arguments;
};

// Returns the matching row, or nullptr, which CmdCard reports as an unknown subcommand with exit
// status 2.
const SubCommand* FindSub(const QString& name)
{
    // Static, so the returned pointer stays valid after the call.
    static const SubCommand subs[] = {
        {"info", InfoUsage, {}},
        {"ls", LsUsage, {}},
        {"get", GetUsage, {QStringLiteral("NAME"), QStringLiteral("[DEST]")}},
        {"rm", RmUsage, {QStringLiteral("NAME")}},
    };
    // The match is exact and case-sensitive: "LS" is unknown.
    for (const SubCommand& s : subs)
        if (name == QLatin1String(s.name)) return &s;
    return nullptr;
}

// The link must be up. The card itself answers through the first sector read, so the wire
// starts with sector 0 (a meter without a card refuses that read).
bool CardReady(Context& c)
{
    // The shared state records the link either way. A failure shows one message, which also counts
    // in dialogs.shown().
    c.st.UsbLinked = c.usb.OpenMeter() == MeterOpened;
    if (!c.st.UsbLinked) {
        c.dialogs.message(PlainMessage(MsgUsbNotLinked()));
        return false;
    }
    return true;
}

void PrintInfo(const Fat32& fs)
{
    // The used share is printed as 100 minus the free share, so a free share of 37 gives the line
    // "37\t63\t%".
    const SpaceFigures f = MakeSpaceFigures(fs.volume());
    const QChar tab = QLatin1Char('\t');
    Out(UiText::tr("类型:") + tab + UiText::tr("Micro SD 卡"));
    Out(UiText::tr("文件系统:") + tab + FatTypeText.trimmed());
    Out(UiText::tr("已用空间:") + tab + f.usedBytesText + tab + UiText::tr("字节") + tab + f.usedMbText +
        tab + QStringLiteral("MB"));
    Out(UiText::tr("可用空间:") + tab + f.freeBytesText + tab + UiText::tr("字节") + tab + f.freeMbText +
        tab + QStringLiteral("MB"));
    Out(UiText::tr("容量:") + tab + f.totalBytesText + tab + UiText::tr("字节") + tab + f.totalMbText +
        tab + QStringLiteral("MB"));
    Out(UiText::tr("可用/已用:") + tab + QString::number(f.freeShare) + tab + QString::number(100 - f.freeShare) +
        tab + QStringLiteral("%"));
}

void PrintRows(const Fat32& fs)
{
    // Reads the entries gathered by ListRootDir, which CmdCard calls just before.
    const std::vector<CardRow> rows = CardRows(fs.EntryTable());
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& t = rows[i].texts;
        // The root row has its name alone.
        Out(i == 0 ? t[0] : t[0] + QLatin1Char('\t') + t[1] + QLatin1Char('\t') + t[2] + QLatin1Char('\t') + t[3]);
    }
    // Err flushes standard output first, so the note follows the rows.
    if (fs.listCut()) Err(QStringLiteral("pelzo card: the list is cut after %1 entries").arg(MaxEntries));
}

// A DEST that is an existing folder gets the card name appended (for example "out" becomes
// "out/REC00001.PZO"). Any other DEST is taken as the file path itself. Without DEST the same
// folder test runs on appDir.
QString TargetPath(const QString& appDir, const std::optional<QString>& dest, const Name11& name)
{
    const QString folderOrFile = dest ? *dest : appDir;
    if (QFileInfo(folderOrFile).isDir()) return QDir(folderOrFile).filePath(CardFileName(name, false));
    return folderOrFile;
}

// Tells what a card step ended with: a lost link, then the step's own failure.
void TellCardStep(Context& c, const CardStatus& status = {})
{
    // Every message shown here raises dialogs.shown(), which CmdCard compares with its starting
    // count to choose exit status 1. With the default empty status, only a lost link can be told.
    for (const Message& m : CardStepMessages(c.usb, status)) c.dialogs.message(m);
}

// Only a complete copy prints the target path. An incomplete one returns 1 even when no message
// was shown.
int Get(Context& c, Fat32& fs, const Name11& name, const QString& target)
{
    const CardCopy copy = CopyCardEntryToFile(fs, name, target);
    TellCardStep(c, copy.status);
    if (!copy.complete) return 1;
    Out(target);
    return 0;
}

}  // namespace

int CmdCard(Context& c, const QStringList& allArgs)
{
    // Two stages: this line needs only SUBCOMMAND and hands every later word, options included, to
    // the subcommand's own line.
    CommandLine cardLine(QStringLiteral("card"), CardUsage, {}, {QStringLiteral("SUBCOMMAND"), QStringLiteral("...")});
    if (const auto done = cardLine.read(allArgs)) return *done;
    const QStringList words = cardLine.arguments();
    // At least one word exists here, since read returned nothing only when the required SUBCOMMAND
    // was given.
    const QString sub = words[0];
    const SubCommand* s = FindSub(sub);
    if (!s) return cardLine.fail(QStringLiteral("unknown subcommand ") + sub);
    // Named "card SUB", so errors read "pelzo card get: …" and point to that subcommand's --help.
    CommandLine line(QStringLiteral("card ") + sub, s->usage, {}, s->arguments);
    if (const auto done = line.read(words.mid(1))) return *done;
    const QStringList args = line.arguments();

    // Names are checked before the card is touched; an invalid one costs no sector.
    std::optional<Name11> name;
    // The count is taken before the name check, so every message from here on makes the exit
    // status 1.
    const int before = c.dialogs.shown();
    if (!args.isEmpty()) {
        QByteArray bytes = CardBytes(args[0]);
        // Any answer from ShortName rejects the name with exit status 1 before the link is opened.
        if (ShortName(bytes)) {
            TellCardStep(c, {CardFailure::InvalidName, {}});
            return 1;
        }
        name.emplace();
        // Takes the first name->size() bytes, which assumes ShortName accepted at least that many.
        std::copy_n(bytes.begin(), name->size(), name->begin());
    }

    c.timer.setEnabled(false);  // no tick between the requests of a sector
    if (!CardReady(c)) return 1;
    MeterCard card(c.usb);
    Fat32 fs(card);
    // Mounting reads sector 0, so this is the first request that reaches the card.
    const bool mounted = fs.MountVolume() == MountOk;
    // With no status, only a link lost during the mount is told here.
    TellCardStep(c);
    if (!mounted) {
        // The sectors arrived but held no FAT32 volume. When the transfer failed and the meter
        // still opens, the card check tells whether a card is present. When the link is gone, the
        // line above already said so.
        if (!fs.transferFailed()) {
            Err(QStringLiteral("pelzo card: no FAT32 volume on the card"));
        } else if (c.usb.OpenMeter() == MeterOpened) {
            // The meter refused the first sector: a missing card is the usual reason, say so.
            TellCardStep(c, CardCheckStatus(CheckCardPresent(c.usb)));
        }
        return 1;
    }
    // Only get sets this. info, ls and rm fail through transferFailed or through a message counted
    // since `before`.
    int status = 0;
    if (sub == QLatin1String("info")) {
        PrintInfo(fs);
    } else if (sub == QLatin1String("ls")) {
        fs.ListRootDir();
        TellCardStep(c, fs.status());
        PrintRows(fs);
    } else if (sub == QLatin1String("get")) {
        const std::optional<QString> dest = args.size() > 1 ? std::optional<QString>(args[1]) : std::nullopt;
        // get requires NAME, so name holds a value here.
        status = Get(c, fs, *name, TargetPath(c.st.AppDir, dest, *name));
    } else {
        fs.DeleteCardFile(*name);
        TellCardStep(c, fs.status());
    }
    // For example, an ls that cuts its list still exits 0, because that note goes through Err
    // rather than through the dialogs.
    return status || fs.transferFailed() || c.dialogs.shown() > before ? 1 : 0;
}

}  // namespace pelzo::cli
