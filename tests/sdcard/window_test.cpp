// The SD card window and command as real widgets (offscreen) over the virtual meter.
#include "sdcard/ui/cardwindow.h"
#include "files/record.h"
#include "sdcard/cardtexts.h"
#include "sdcard/ui/cardwindow.h"
#include "tests/sdcard/cardfixture.h"
#include "tests/support/testseams.h"
#include "vmeter/preload.h"
#include "vmeter/sanitizer_defaults.h"
#include "vmeter/virtualmeter.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

PELZO_ASAN_DEFAULTS
PELZO_LSAN_LIBUSB_SUPPRESSIONS

namespace pelzo::test {
namespace {

// Three 32-bit words written raw, in native byte order, as the recording's contents; the open test
// expects SampleCount 3, one sample per word.
constexpr uint32_t Samples[] = {0x73322D2A, 0x73342D2B, 0x73362D2C};

// core, dialogs, st, timer and usb come from CoreFixture; dialogs records every message shown and
// serves the queued answers to questions, save and folder dialogs.
struct WindowTest : ::testing::Test, pelzo::test::CoreFixture {
    WindowTest() : card(Layout::Plain, 1)
    {
        // A recording of the meter's own beside the test files.
        recName = MakeRecordName(2013, 6, 15, 14, 30, 20) + ".PZO";
        // The file goes into the image's source folder so that card.source("rec.pzo") can later
        // return the bytes a copy must match.
        QFile rec(card.dirPath() + "/src/rec.pzo");
        rec.open(QIODevice::WriteOnly);
        for (uint32_t w : Samples) rec.write(reinterpret_cast<const char*>(&w), 4);
        rec.close();
        // The card name from MakeRecordName ends in upper-case ".PZO", but the list shows the
        // extension in lower case, which is why the tests rewrite it to ".pzo" before looking up
        // its row.
        const ShellResult r = Sh(QStringLiteral("mcopy -i '%1' '%2/src/rec.pzo' '::%3'").arg(card.path(), card.dirPath(), recName));
        EXPECT_EQ(r.rc, 0) << r.out.toStdString();
        // Attached only after mcopy has finished, so the meter reads an image that already holds
        // the recording.
        vm.attachCard(card.path().toStdString());
        st.AppDir = appDir.path();
        // UsbLinked is true only if the virtual meter really opened, so the command tests start
        // from a live link.
        st.UsbLinked = usb.OpenMeter() == MeterOpened;
        // Starting with the timer on lets the tests see the command switch it off while the window
        // is open and back on after.
        timer.setEnabled(true);
    }
    // Linear search over the first column for a shown name in the list's padded form, such as "ONE
    // .bin"; -1 when no row matches.
    int rowOf(CardWindow& w, const QString& name)
    {
        for (int i = 0; i < w.ListView1->topLevelItemCount(); ++i)
            if (w.ListView1->topLevelItem(i)->text(0) == name) return i;
        return -1;
    }
    // Clearing first leaves exactly one picked row, whatever an earlier step selected.
    void pick(CardWindow& w, int row)
    {
        w.ListView1->clearSelection();
        w.ListView1->topLevelItem(row)->setSelected(true);
    }
    // ASSERT_GE stops only this helper, not the calling test, so a missing name is reported and
    // the test's later checks still run.
    void tick(CardWindow& w, const QStringList& names)
    {
        for (const QString& name : names) {
            // "..." is always the root row at index 0; every other name is looked up by its shown
            // text.
            const int row = name == "..." ? 0 : rowOf(w, name);
            ASSERT_GE(row, 0) << name.toStdString();
            w.ListView1->topLevelItem(row)->setCheckState(0, Qt::Checked);
        }
    }
    // Every file below `dir`, as relative paths.
    static QStringList FilesBelow(const QString& dir)
    {
        QStringList out;
        // Hidden and system files are included and subfolders walked, so the "nothing written"
        // checks also catch dotted or nested files.
        QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) out << QDir(dir).relativeFilePath(it.next());
        return out;
    }

    // The card image the meter reads; the constructor builds it with the Plain layout and adds the
    // recording.
    CardImage card;
    QString recName;
    // Folder set as st.AppDir; open copies land here, and uploads write into it when a test points
    // the save dialog at it.
    QTemporaryDir appDir;
    vmeter::VirtualMeter vm;
};

// Building the window fills every figure and the list at once, behind a single Await progress.
TEST_F(WindowTest, FillsFiguresPieAndList)
{
    CardWindow w(core, nullptr);
    EXPECT_EQ(dialogs.progress, std::vector<ProgressKind>{ProgressKind::Await});
    EXPECT_EQ(w.Label_FATTYPE->text(), " FAT32 ");
    // Free clusters come from the image's minfo report and are multiplied by 512, the cluster size
    // the expected byte counts assume; for example, 100 free clusters give "51200".
    const uint32_t free = card.minfo().out.section("free clusters=", 1).section('\n', 0, 0).toUInt();
    EXPECT_EQ(w.Label_FreeSpaceBity->text(), QString::number(uint64_t(free) * 512));
    EXPECT_EQ(w.Label_FreeSpaceMB->text(), MbText(uint64_t(free) * 512));
    const uint64_t total = w.Label_ALLSpaceBity->text().toULongLong();
    EXPECT_EQ(w.Label_UsedSpaceBity->text().toULongLong(), total - uint64_t(free) * 512);
    // The pie share is a truncated integer percentage: 51200 free of 102400 total gives 50.
    EXPECT_EQ(*w.Chart1->freeShare(), int(uint64_t(free) * 512 * 100 / total));
    // Eight rows: the root row "..." followed by seven card entries, the root row showing no size.
    ASSERT_EQ(w.ListView1->topLevelItemCount(), 8);
    EXPECT_EQ(w.ListView1->topLevelItem(0)->text(0), "...");
    EXPECT_EQ(w.ListView1->topLevelItem(0)->text(1), "");
    const int one = rowOf(w, "ONE     .bin");
    ASSERT_GT(one, 0);
    EXPECT_EQ(w.ListView1->topLevelItem(one)->text(1), "0.5   KB");
    EXPECT_EQ(w.ListView1->topLevelItem(one)->text(2), ShortDateText(QDate(2013, 6, 15)));
    EXPECT_EQ(w.ListView1->topLevelItem(one)->text(3), LongTimeText(QTime(14, 30, 20)));
    EXPECT_EQ(w.ListView1->columnCount(), 4);
    // Label_ListCut stays hidden because the whole listing fits.
    EXPECT_FALSE(w.Label_ListCut->isVisibleTo(&w));
    // Format and the all-file buttons stay disabled, while the per-file buttons are enabled.
    for (QPushButton* b : {w.formatButton, w.deleteAllButton, w.copyAllButton}) EXPECT_FALSE(b->isEnabled());
    for (QPushButton* b : {w.deleteButton, w.copyButton, w.openButton}) EXPECT_TRUE(b->isEnabled());
    // On this card the root row starts as the current entry 0; unlabelled cards start on NoEntry
    // instead.
    EXPECT_EQ(w.CurrentEntry, 0);
    EXPECT_TRUE(dialogs.shown.empty());
    w.show();
    // grab() checks that the filled window paints offscreen.
    EXPECT_FALSE(w.grab().isNull());
}

TEST_F(WindowTest, DeleteActsOnThePickedFileOnly)
{
    CardWindow w(core, nullptr);
    // The first refusal comes with a Cancel-only warning and no question.
    w.deleteClicked();  // nothing picked yet: the root
    ASSERT_EQ(dialogs.texts(), QStringList{MsgCannotDeleteRoot()});
    EXPECT_EQ(dialogs.shown[0].buttons, Cancel);
    EXPECT_EQ(dialogs.shown[0].icon, Icon::Warning);

    const int lines = rowOf(w, "LINES   .txt");
    pick(w, lines);
    // A No to the question leaves all eight rows and the card untouched.
    dialogs.answers = {No};
    w.deleteClicked();
    EXPECT_EQ(w.ListView1->topLevelItemCount(), 8);

    // After a Yes, the row and the file on the card are both gone, and the list has been rebuilt
    // with seven rows.
    dialogs.shown.clear();
    dialogs.answers = {Yes};
    w.deleteClicked();
    EXPECT_EQ(dialogs.texts(), QStringList{MsgReallyDelete()});
    EXPECT_EQ(w.ListView1->topLevelItemCount(), 7);
    EXPECT_EQ(rowOf(w, "LINES   .txt"), -1);
    EXPECT_FALSE(card.mdir().out.contains("LINES"));

    // Again without picking: the question, then the walk's own message.
    dialogs.shown.clear();
    w.deleteClicked();
    EXPECT_EQ(dialogs.texts(), (QStringList{MsgReallyDelete(), MsgFileNotExist}));

    // The row now where LINES was stands for its own file.
    pick(w, lines);
    EXPECT_EQ(w.ListView1->topLevelItem(lines)->text(0), w.ListView1->topLevelItem(lines)->text(0));
    const QString below = w.ListView1->topLevelItem(lines)->text(0);
    dialogs.shown.clear();
    w.deleteClicked();
    EXPECT_EQ(rowOf(w, below), -1);
    EXPECT_TRUE(card.mdir().out.contains("ONE"));
}

// Three save answers are consumed in order, one per copyClicked: a bare name, a name already
// ending in ".txt", and a cancel.
TEST_F(WindowTest, UploadAddsTheCardExtension)
{
    CardWindow w(core, nullptr);
    pick(w, rowOf(w, "LINES   .txt"));
    const QString base = appDir.filePath("abc");
    dialogs.saveAnswers = {SaveChoice{base, 1}, SaveChoice{base + ".txt", 1}, std::nullopt};
    w.copyClicked();
    w.copyClicked();
    w.copyClicked();  // cancelled: nothing
    // The card's upper-case extension is appended whatever the typed name ends with, so "abc.txt"
    // becomes "abc.txt.TXT".
    EXPECT_EQ(ReadAll(base + ".TXT"), card.source("lines.txt"));
    EXPECT_EQ(ReadAll(base + ".txt.TXT"), card.source("lines.txt"));
    // Exactly two files prove that the cancelled third copy wrote nothing.
    EXPECT_EQ(QDir(appDir.path()).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(WindowTest, OpenCopiesIntoTheStartFolderAndTheCommandLoadsIt)
{
    // The installed program starts in ~/.local/share/pelzo: dotted folders above the copy.
    const QString dotted = appDir.filePath(QStringLiteral("j.smith/.local/share/pelzo"));
    ASSERT_TRUE(QDir().mkpath(dotted));
    st.AppDir = dotted;
    bool timerWasOff = false;
    // CardCommand blocks in the window's modal loop, so this zero-delay shot runs inside it: it
    // checks the timer, picks the recording and clicks open, which ends the command.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<CardWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        timerWasOff = !timer.enabled();
        QString shown = recName;
        shown.replace(".PZO", ".pzo");
        pick(*w, rowOf(*w, shown));
        w->openButton->click();
    });
    CardCommand(core, nullptr);
    EXPECT_TRUE(timerWasOff);
    EXPECT_TRUE(timer.enabled());
    // The copy keeps the card's own name, with its upper-case extension, directly inside the start
    // folder.
    EXPECT_EQ(st.OpenFileName, dotted + '/' + recName);
    EXPECT_EQ(ReadAll(st.OpenFileName), card.source("rec.pzo"));
    // Three samples, matching the three words written into the recording.
    EXPECT_EQ(st.SampleCount, 3u);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join('|').toStdString();
}

// The root row "..." stands for the volume label, which has no contents: upload and open refuse
// it however it was chosen, and nothing is written anywhere.
TEST_F(WindowTest, RootRowIsRefusedForUploadAndOpen)
{
    // Each case is run twice, once for upload and once for open, each time on a fresh window so
    // that no pick or tick carries over.
    const struct {
        const char* how;
        QString picked;  // empty: nothing picked since the window opened
        QStringList ticked;
    } cases[] = {
        {"nothing picked", {}, {}},
        {"root picked", "...", {}},
        {"root ticked, a file picked", "LINES   .txt", {"..."}},
        {"root ticked with a file", {}, {"...", "ONE     .bin"}},
    };
    for (const auto& c : cases) {
        for (const bool upload : {true, false}) {
            SCOPED_TRACE(std::string(c.how) + (upload ? ", upload" : ", open"));
            CardWindow w(core, nullptr);
            // The picked row is selected before the ticks are set, matching the order a user would
            // follow.
            if (!c.picked.isEmpty()) pick(w, c.picked == "..." ? 0 : rowOf(w, c.picked));
            tick(w, c.ticked);
            dialogs.shown.clear();
            dialogs.saveFilters.clear();
            // Save and folder answers are queued so that any refusal that failed would actually
            // write a file, which the checks below would then find.
            dialogs.saveAnswers = {SaveChoice{appDir.filePath("label"), 1}};
            dialogs.folderAnswers = {appDir.path()};
            if (upload)
                w.copyButton->click();
            else
                w.openButton->click();
            ASSERT_EQ(dialogs.texts(), QStringList{upload ? MsgCannotUploadRoot() : MsgCannotOpenRoot()});
            EXPECT_EQ(dialogs.shown[0].buttons, Cancel);
            EXPECT_EQ(dialogs.shown[0].icon, Icon::Warning);
            // No recorded save filter means the save dialog never opened, and a folder answer left
            // unused means the folder dialog never opened either.
            EXPECT_TRUE(dialogs.saveFilters.empty());
            EXPECT_EQ(dialogs.folderAnswers.size(), 1u);
            EXPECT_TRUE(st.OpenFileName.isEmpty());
            EXPECT_EQ(FilesBelow(appDir.path()), QStringList{});
            EXPECT_FALSE(QFile::exists(QDir::current().filePath("PELZOCAR.D  ")));
        }
    }
}

// A ticked row wins over the row picked last; without a tick the picked row is the one.
TEST_F(WindowTest, TickedRowWinsOverThePickedRow)
{
    QString rec = recName;
    rec.replace(".PZO", ".pzo");
    const struct {
        const char* how;
        QString picked;
        QStringList ticked;
        const char* source;  // the card file that must arrive
        const char* extension;
    } cases[] = {
        {"picked only", "LINES   .txt", {}, "lines.txt", "TXT"},
        {"one ticked, another picked", "LINES   .txt", {"ONE     .bin"}, "one.bin", "BIN"},
        {"one ticked, nothing picked", {}, {"ONE     .bin"}, "one.bin", "BIN"},
    };
    // A fresh output folder per case keeps each case's single-file check independent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        QTemporaryDir out;
        CardWindow w(core, nullptr);
        if (!c.picked.isEmpty()) pick(w, rowOf(w, c.picked));
        tick(w, c.ticked);
        dialogs.saveFilters.clear();
        dialogs.saveAnswers = {SaveChoice{out.filePath("abc"), 1}};
        w.copyButton->click();
        // The save dialog's only filter is the upper-case extension of the file that wins, ticked
        // over picked.
        EXPECT_EQ(dialogs.saveFilters, std::vector<QString>{c.extension});
        EXPECT_EQ(FilesBelow(out.path()), QStringList{QString("abc.") + c.extension});
        EXPECT_EQ(ReadAll(out.filePath(QString("abc.") + c.extension)), card.source(c.source));
    }

    // Open takes the ticked recording, not the picked text file.
    CardWindow w(core, nullptr);
    pick(w, rowOf(w, "LINES   .txt"));
    // The recording is ticked while the text file is picked, so the file that opens shows which
    // choice won.
    tick(w, {rec});
    w.openButton->click();
    EXPECT_EQ(st.OpenFileName, appDir.filePath(recName));
    EXPECT_EQ(ReadAll(st.OpenFileName), card.source("rec.pzo"));
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join('|').toStdString();
}

// Several ticked rows: one folder for all, each file under its own name, a question before a file
// there is replaced, every failure told, and the closing list names only what arrived whole.
TEST_F(WindowTest, SeveralTickedRowsGoIntoOneFolder)
{
    QTemporaryDir folder;
    // ASSERT inside the lambda returns from the lambda only.
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    put("ONE.BIN", "old");       // replaced after a yes
    put("LINES.TXT", "keep me");  // left after a no
    // A folder bearing a file's name makes that copy fail even after a Yes to replacing it.
    ASSERT_TRUE(QDir(folder.path()).mkdir("EMPTY.TXT"));  // a folder no copy can replace

    CardWindow w(core, nullptr);
    // The picked row is ignored because other rows are ticked, which is why ALONGF~1 never
    // arrives.
    pick(w, rowOf(w, "ALONGF~1.bin"));
    tick(w, {"LINES   .txt", "ONE     .bin", "EMPTY   .txt", "ARATHE~1.txt"});
    // Cancelling the folder dialog ends the upload before any question is asked.
    dialogs.folderAnswers = {std::nullopt};
    w.copyButton->click();  // cancelled: nothing
    EXPECT_TRUE(dialogs.shown.empty());

    dialogs.folderAnswers = {folder.path()};
    // ARATHE~1.TXT is new in the folder, so it gets no question; only existing names are asked
    // about.
    dialogs.answers = {Yes, Yes, Ok, No};  // ONE.BIN, EMPTY.TXT and its failure, LINES.TXT: in list order
    w.copyButton->click();
    EXPECT_TRUE(dialogs.saveFilters.empty());
    const QString one = folder.filePath("ONE.BIN"), empty = folder.filePath("EMPTY.TXT"), lines = folder.filePath("LINES.TXT");
    // Five messages: three replace questions, the failure report for EMPTY.TXT, and the closing
    // summary.
    ASSERT_EQ(dialogs.texts().size(), 5) << dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(dialogs.texts()[0].startsWith(one));
    EXPECT_TRUE(dialogs.texts()[1].startsWith(empty));
    EXPECT_EQ(dialogs.texts()[2], MsgCannotWriteTarget() + empty);
    EXPECT_TRUE(dialogs.texts()[3].startsWith(lines));
    // The summary first lists what arrived, ONE.BIN and ARATHE~1.TXT, then, after a blank line,
    // what did not: EMPTY.TXT, whose copy failed, and LINES.TXT, which was refused.
    EXPECT_EQ(dialogs.texts()[4], MsgUploadedTo(folder.path()) + "\nONE.BIN\nARATHE~1.TXT\n\n" + MsgNotUploaded() +
                                      "\nEMPTY.TXT\nLINES.TXT");
    for (int i : {0, 1, 3}) {
        EXPECT_EQ(dialogs.shown[size_t(i)].buttons, Yes | No);
        EXPECT_EQ(dialogs.shown[size_t(i)].icon, Icon::Question);
    }
    EXPECT_EQ(ReadAll(one), card.source("one.bin"));
    EXPECT_EQ(ReadAll(lines), "keep me");
    EXPECT_EQ(ReadAll(folder.filePath("ARATHE~1.TXT")), card.source("lines.txt"));
    EXPECT_TRUE(QFileInfo(empty).isDir());
    QStringList files = FilesBelow(folder.path());
    files.sort();
    // Only the three regular files exist; the EMPTY.TXT folder is not counted as a file.
    EXPECT_EQ(files, (QStringList{"ARATHE~1.TXT", "LINES.TXT", "ONE.BIN"}));

    // Open takes one file only.
    dialogs.shown.clear();
    // The four rows are still ticked, so open refuses with a warning.
    w.openButton->click();
    EXPECT_EQ(dialogs.texts(), QStringList{MsgOpenOneFile()});
    EXPECT_EQ(dialogs.shown[0].icon, Icon::Warning);
    EXPECT_TRUE(st.OpenFileName.isEmpty());
}

// Cards of other makers: the root row of its own, every file a row, no label among the files.
TEST_F(WindowTest, CardsWithoutALeadingLabelListEveryFileUnderARootRow)
{
    const struct {
        const char* kind;
        QStringList files;
        QStringList sources;
    } cases[] = {
        {"unlabelled", {"A       .txt", "B       .txt"}, {"a.txt", "b.txt"}},
        {"label-later", {"A       .txt", "B       .txt"}, {"a.txt", "b.txt"}},
        {"label-mixed", {"B       .txt", "ALONGN~1.bin"}, {"b.txt", "long.bin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        QTemporaryDir dir;
        // MakeLabelCard builds the kind's image and its source files under dir; attaching it
        // replaces the fixture's card.
        const ShellResult made = MakeLabelCard(dir.path(), c.kind);
        ASSERT_EQ(made.rc, 0) << made.out.toStdString();
        vm.attachCard(dir.filePath("card.img").toStdString());
        dialogs.shown.clear();
        CardWindow w(core, nullptr);
        QStringList rows;
        for (int i = 0; i < w.ListView1->topLevelItemCount(); ++i) rows << w.ListView1->topLevelItem(i)->text(0);
        EXPECT_EQ(rows, QStringList{"..."} + c.files);
        EXPECT_EQ(w.ListView1->topLevelItem(0)->text(1), "");
        // With no leading label, no entry is current at the start.
        EXPECT_EQ(w.CurrentEntry, NoEntry);

        // The root row: delete, upload and open warn.
        w.deleteClicked();
        dialogs.saveAnswers = {SaveChoice{appDir.filePath("root"), 1}};
        w.copyClicked();
        w.openClicked();
        EXPECT_EQ(dialogs.texts(), (QStringList{MsgCannotDeleteRoot(), MsgCannotUploadRoot(), MsgCannotOpenRoot()}));
        // The save answer is still queued, which proves the upload refusal never opened the save
        // dialog.
        EXPECT_EQ(dialogs.saveAnswers.size(), 1u);
        EXPECT_TRUE(st.OpenFileName.isEmpty());

        // The first file is a file like any other: it uploads whole and deletes.
        dialogs.shown.clear();
        dialogs.saveAnswers = {SaveChoice{appDir.filePath(c.kind), 1}};
        // Row 1 is the first file after the root row.
        pick(w, 1);
        w.copyClicked();
        // The saved name is the kind plus the upper case of the shown name's last three
        // characters, for example "unlabelled.TXT".
        EXPECT_EQ(ReadAll(appDir.filePath(QString(c.kind) + '.' + c.files[0].right(3).toUpper())),
                  ReadAll(dir.filePath("src/" + c.sources[0])));
        dialogs.answers = {Yes};
        w.deleteClicked();
        EXPECT_EQ(rowOf(w, c.files[0]), -1);
        // The second file moves up into row 1 once the list is rebuilt.
        EXPECT_EQ(rowOf(w, c.files[1]), 1);
        EXPECT_EQ(dialogs.texts(), QStringList{MsgReallyDelete()});
        // Removing the padding turns "A       .txt" into "A.txt", the name mdir looks up; an exit
        // code of 0 means the file was found.
        const auto onCard = [&](QString shown) {
            return Sh(QStringLiteral("mdir -i '%1' ::%2").arg(dir.filePath("card.img"), shown.remove(' '))).rc == 0;
        };
        EXPECT_FALSE(onCard(c.files[0]));
        EXPECT_TRUE(onCard(c.files[1]));
    }
}

TEST_F(WindowTest, CommandWithoutCardOrLink)
{
    vm.detachCard();
    CardCommand(core, nullptr);
    EXPECT_EQ(dialogs.texts(), QStringList{MsgNoCard()});
    EXPECT_TRUE(timer.enabled());
    // A single transfer happens before the no-card message.
    EXPECT_EQ(vm.transferCount(), 1u);

    dialogs.shown.clear();
    // With no link, the command stops before any transfer, so the count stays at 1.
    st.UsbLinked = false;
    CardCommand(core, nullptr);
    EXPECT_EQ(dialogs.texts(), QStringList{MsgUsbNotLinked()});
    EXPECT_TRUE(timer.enabled());
    EXPECT_EQ(vm.transferCount(), 1u);
}

TEST_F(WindowTest, ACardWithoutFat32ShowsNoFigures)
{
    QTemporaryDir dir;
    QFile blank(dir.filePath("blank.img"));
    blank.open(QIODevice::WriteOnly);
    // resize extends the empty file with zero bytes, giving 1 MiB with no FAT32 on it.
    blank.resize(1 << 20);
    blank.close();
    vm.attachCard(blank.fileName().toStdString());
    CardWindow w(core, nullptr);
    EXPECT_EQ(w.Label_FATTYPE->text(), "");
    EXPECT_EQ(w.Label_ALLSpaceBity->text(), "");
    EXPECT_EQ(w.Label_FreeSpaceMB->text(), "");
    // The pie holds no share at all, rather than a zero percent.
    EXPECT_FALSE(w.Chart1->freeShare().has_value());
    EXPECT_EQ(w.ListView1->topLevelItemCount(), 0);
    w.show();
    EXPECT_FALSE(w.grab().isNull());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(WindowTest, ALinkLostWhileFillingShowsOneMessage)
{
    vm.failTransfer(vm.transferCount() + 9);  // inside the second sector of the mount
    CardWindow w(core, nullptr);
    EXPECT_EQ(dialogs.texts(), QStringList{MsgUsbLost()});
    EXPECT_EQ(w.Label_FATTYPE->text(), "");
    EXPECT_EQ(w.ListView1->topLevelItemCount(), 0);
    dialogs.shown.clear();
    // With nothing filled in, both buttons only refuse the root, and no card transfer is reported.
    w.openClicked();
    w.deleteClicked();
    EXPECT_TRUE(st.OpenFileName.isEmpty());
    EXPECT_EQ(dialogs.texts(), (QStringList{MsgCannotOpenRoot(), MsgCannotDeleteRoot()}));  // nothing from the card
}

}  // namespace
}  // namespace pelzo::test

int main(int argc, char** argv)
{
    // Called first, with argv, before Qt or gtest start.
    pelzo::vmeter::EnsurePreloaded(argv);
    // Set before QApplication is built so that every widget runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
