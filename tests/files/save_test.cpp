/*
 * Exercises SaveFileCommand from the empty state to the written file. With no samples it only says
 * so; during a recording it first asks, where No changes nothing and Yes stops the recording,
 * keeps the timer off while the save dialog is up and restarts it at 1000 afterwards. Filter 1
 * copies the live record file's bytes, filter 2 writes the grid as text, and each appends its
 * extension to the chosen name; the remaining tests cover the failure messages, unknown filters
 * and symbolic links.
 */
#include "harness.h"

#include "files/commands.h"
#include "files/commands.h"
#include "files/openfile.h"
#include "files/text.h"

#include <QDir>

#include <unistd.h>

namespace pelzo::test {
namespace {

// Starts a recording and feeds it samples whose raw words differ by their index; the recording is
// left running for the caller to stop or keep.
void Record(Harness& h, int samples)
{
    ToggleRecording(h.core);
    ASSERT_TRUE(h.st.Recording);
    for (int i = 0; i < samples; ++i) h.recordSample(0x6B322D2A + uint32_t(i));
}

TEST(SaveCommand, NothingToSave)
{
    Harness h;
    SaveFileCommand(h.core);
    ASSERT_EQ(h.dialogs.shown.size(), 1u);
    EXPECT_EQ(h.dialogs.shown[0].text, QString::fromUtf8("没有数据要保存!"));
    EXPECT_EQ(h.dialogs.shown[0].caption, QStringLiteral("Pelzo Sound Link 1v2c"));
    EXPECT_EQ(h.dialogs.shown[0].buttons, Ok);
    EXPECT_TRUE(h.dialogs.saveFilters.empty());
}

TEST(SaveCommand, RecordingQuestionNoChangesNothing)
{
    Harness h;
    Record(h, 2);
    h.dialogs.answers = {No};
    SaveFileCommand(h.core);
    ASSERT_EQ(h.dialogs.shown.size(), 1u);
    EXPECT_EQ(h.dialogs.shown[0].text, QString::fromUtf8("保存文件将停止记录?"));
    EXPECT_EQ(h.dialogs.shown[0].buttons, Yes | No);
    EXPECT_TRUE(h.st.Recording);
    EXPECT_TRUE(h.dialogs.saveFilters.empty());
    EXPECT_TRUE(h.timer.enabled());
}

TEST(SaveCommand, YesThenCancelStopsTheRecordingAndWritesNothing)
{
    Harness h;
    Record(h, 2);
    // A different interval first, so the restore to 1000 below is seen.
    h.timer.setInterval(250);
    h.dialogs.answers = {Yes};
    bool timerDuringDialog = true;
    // Records whether the timer ran while the save dialog was open; no save answer is queued, so
    // the dialog is cancelled.
    h.dialogs.onSaveDialog = [&] { timerDuringDialog = h.timer.enabled(); };
    const auto before = QDir(h.dir.path()).entryList(QDir::Files);
    SaveFileCommand(h.core);
    EXPECT_FALSE(h.st.Recording);
    // Yes stops the recording even though the save is cancelled, yet the live record file stays
    // open.
    EXPECT_NE(h.st.RecFile, nullptr);
    EXPECT_FALSE(timerDuringDialog);
    EXPECT_TRUE(h.timer.enabled());
    EXPECT_EQ(h.timer.interval(), 1000);
    EXPECT_EQ(QDir(h.dir.path()).entryList(QDir::Files), before);
    ASSERT_EQ(h.dialogs.saveFilters.size(), 1u);
    EXPECT_EQ(h.dialogs.saveFilters[0], QString::fromUtf8("记录原码文件[*.pzo]|*.pzo|文本文件[*.txt]|*.txt|电子表格文件[*.xls]|*.xls"));
}

TEST(SaveCommand, RecordCopyRightAfterRecordingHoldsEveryRow)
{
    Harness h;
    // An older keep.pzo, to show the copy replaces its content.
    h.write(QStringLiteral("keep.pzo"), QByteArray("old content"));
    Record(h, 5);
    h.dialogs.answers = {Yes};
    // The name has no extension; filter 1 makes it keep.pzo.
    h.dialogs.saveAnswers = {SaveChoice{h.path(QStringLiteral("keep")), 1}};
    SaveFileCommand(h.core);
    EXPECT_EQ(h.dialogs.shown.size(), 1u);  // the question only
    const QByteArray copy = h.read(QStringLiteral("keep.pzo"));
    // Four bytes per row below the header, the same bytes as the live record file.
    EXPECT_EQ(copy.size(), 4 * (h.st.Grid.rowCount() - 1));
    EXPECT_EQ(copy, h.read(QFileInfo(h.st.RecFileName).fileName()));
    EXPECT_EQ(h.st.SampleCount, 5u);

    // The copy loads back into the same rows.
    std::vector<std::vector<QString>> rows;
    for (int r = 1; r <= 5; ++r) rows.push_back(RowCells(h.st, r));
    h.st.OpenFileName = h.path(QStringLiteral("keep.pzo"));
    // The copy is loaded under an eight-character name, since the record loader takes the date
    // from the eight characters before the path's first dot.
    h.write(QStringLiteral("BE6O1403.pzo"), copy);
    h.st.OpenFileName = h.path(QStringLiteral("BE6O1403.pzo"));
    OpenFileIntoViews(h.core);
    for (int r = 1; r <= 5; ++r) EXPECT_EQ(RowCells(h.st, r), rows[size_t(r - 1)]);
}

// Rows parsed from text leave no live record file, so filter 1 has nothing to copy: a message says
// so and an existing x.pzo keeps its old content.
TEST(SaveCommand, RecordCopyWithoutRecordingSaysTheFileIsMissing)
{
    for (bool targetExists : {false, true}) {
        SCOPED_TRACE(targetExists);
        Harness h;
        if (targetExists) h.write(QStringLiteral("x.pzo"), QByteArray("older"));
        ASSERT_TRUE(ParseTextFile(h.core, "1\t50.0\tA\tt\td\t"));
        h.dialogs.saveAnswers = {SaveChoice{h.path(QStringLiteral("x")), 1}};
        SaveFileCommand(h.core);
        ASSERT_EQ(h.dialogs.shown.size(), 1u);
        EXPECT_EQ(h.dialogs.shown[0].text, QString::fromUtf8("该文件不存在！"));
        EXPECT_EQ(h.dialogs.shown[0].caption, QString::fromUtf8(" 信息 "));
        EXPECT_EQ(h.dialogs.shown[0].buttons, Ok);
        EXPECT_EQ(h.dialogs.shown[0].icon, Icon::None);
        EXPECT_EQ(h.read(QStringLiteral("x.pzo")), targetExists ? QByteArray("older") : QByteArray());
        EXPECT_TRUE(h.timer.enabled());
    }
}

TEST(SaveCommand, RecordCopyThatCannotBeWrittenSaysCannotOpen)
{
    Harness h;
    Record(h, 1);
    ToggleRecording(h.core);  // stop
    // A folder named taken.pzo stands where the copy would go.
    ASSERT_TRUE(QDir(h.dir.path()).mkdir(QStringLiteral("taken.pzo")));
    h.write(QStringLiteral("locked.pzo"), QByteArray("mine"));
    ASSERT_TRUE(QFile::setPermissions(h.path(QStringLiteral("locked.pzo")), QFileDevice::ReadOwner));
    const bool root = ::geteuid() == 0;  // root writes anything: the read-only case says nothing then
    for (const char* name : {"taken", "locked"}) {
        SCOPED_TRACE(name);
        if (root && QLatin1String(name) == QLatin1String("locked")) continue;
        h.dialogs.shown.clear();
        h.dialogs.saveAnswers = {SaveChoice{h.path(QString::fromLatin1(name)), 1}};
        SaveFileCommand(h.core);
        ASSERT_EQ(h.dialogs.shown.size(), 1u);
        EXPECT_EQ(h.dialogs.shown[0].text, QString::fromUtf8(" 无法打开文件！"));
        EXPECT_EQ(h.dialogs.shown[0].caption, QString::fromUtf8(" 信息"));
        EXPECT_EQ(h.dialogs.shown[0].icon, Icon::Error);
        EXPECT_TRUE(h.timer.enabled());
    }
    // The read-only file keeps its content in either case.
    EXPECT_EQ(h.read(QStringLiteral("locked.pzo")), QByteArray("mine"));
}

TEST(SaveCommand, TextAlwaysAppendsItsExtension)
{
    Harness h;
    Record(h, 3);
    ToggleRecording(h.core);
    h.dialogs.saveAnswers = {SaveChoice{h.path(QStringLiteral("abc.txt")), 2}};
    SaveFileCommand(h.core);
    EXPECT_TRUE(h.dialogs.shown.empty());
    // The name already ends in .txt, yet the file is abc.txt.txt.
    EXPECT_FALSE(QFileInfo::exists(h.path(QStringLiteral("abc.txt"))));
    const QByteArray bytes = h.read(QStringLiteral("abc.txt.txt"));
    // Three sample rows and the empty last row, each ending in CRLF.
    EXPECT_EQ(bytes.count("\r\n"), 4);
    EXPECT_TRUE(bytes.endsWith("\t\t\t\t\t\r\n"));
    EXPECT_TRUE(h.timer.enabled());
    // The pauses and the progress window lie between the dialog and the restart.
    EXPECT_EQ(std::count(h.log.begin(), h.log.end(), QStringLiteral("pause 1000")), 2);
}

// Filter 4 names no kind: nothing is written, nothing is said, and the timer runs again.
TEST(SaveCommand, UnknownFilterIndexWritesNothing)
{
    Harness h;
    ASSERT_TRUE(ParseTextFile(h.core, "1\t50.0\tA\tt\td\t"));
    h.dialogs.saveAnswers = {SaveChoice{h.path(QStringLiteral("z")), 4}};
    SaveFileCommand(h.core);
    EXPECT_TRUE(h.dialogs.shown.empty());
    // The folder holds no file at all, since the data came from text and no recording made a live
    // record file.
    EXPECT_TRUE(QDir(h.dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(h.timer.enabled());
}

TEST(SaveCommand, WritesThroughSymbolicLinks)
{
    // The link stays a link; the file it leads to gets the new content, whether it exists,
    // is reached over a chain of links, or is not made yet.
    struct Case {
        const char* what;
        int filter;
        const char* ext;
    };
    for (const Case& k : {Case{"text", 2, ".txt"}, Case{"record", 1, ".pzo"}}) {
        for (const char* layout : {"existing", "chain", "dangling"}) {
            SCOPED_TRACE(std::string(k.what) + " " + layout);
            Harness h;
            Record(h, 2);
            ToggleRecording(h.core);
            ASSERT_TRUE(QDir(h.dir.path()).mkdir(QStringLiteral("real")));
            // The link carries the extension and the save name below does not, so the appended
            // extension reaches the link.
            const QString link = h.path(QStringLiteral("link")) + QLatin1String(k.ext);
            const QString real = h.path(QStringLiteral("real/data")) + QLatin1String(k.ext);
            // In the dangling layout the link leads to a file not made yet.
            if (QLatin1String(layout) != QLatin1String("dangling")) h.write(QStringLiteral("real/data") + QLatin1String(k.ext), "old");
            if (QLatin1String(layout) == QLatin1String("chain")) {
                // link leads to middle, which leads to real.
                ASSERT_TRUE(QFile::link(real, h.path(QStringLiteral("middle"))));
                ASSERT_TRUE(QFile::link(h.path(QStringLiteral("middle")), link));
            } else {
                ASSERT_TRUE(QFile::link(real, link));
            }
            h.dialogs.saveAnswers = {SaveChoice{h.path(QStringLiteral("link")), k.filter}};
            SaveFileCommand(h.core);
            EXPECT_TRUE(h.dialogs.shown.empty());
            EXPECT_TRUE(QFileInfo(link).isSymLink());
            QFile live(h.st.RecFileName);
            ASSERT_TRUE(live.open(QIODevice::ReadOnly));
            // A record save must equal the live file's bytes, a text save what TextFileBytes makes
            // of the views.
            const QByteArray expected = k.filter == 1 ? live.readAll() : TextFileBytes(h.st);
            EXPECT_EQ(h.read(QStringLiteral("real/data") + QLatin1String(k.ext)), expected);
        }
    }
}

}  // namespace
}  // namespace pelzo::test
