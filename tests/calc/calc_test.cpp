// Export into a copy of the template and import back, through the real LibreOffice.
#include "files/automation.h"
#include "core/views.h"
#include "meter/words.h"
#include "files/spreadsheet.h"
#include "files/text.h"
#include "monitor/monitor.h"
#include "officetools.h"
#include "tests/support/testseams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <csignal>
#include <functional>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace pelzo;
using namespace pelzo::test;

namespace {

// Directory the tests run from, fixed at build time; the template Export.pelzo and the plugin
// libpelzo_calc.so are taken from here.
const QString RunDir = QStringLiteral(PELZO_RUNDIR);

// Each test gets a fresh temporary folder holding a copy of the template, the office's temp
// folder, a scratch folder and a private home; TearDown then checks that the office left no
// profile, socket or lock file behind.
struct Calc : ::testing::Test, pelzo::test::CoreFixture {
    // Every path the tests use lies inside this folder, so tests never see each other's files.
    QTemporaryDir dir;
    // SetUp points tempDir and plugin into the test folder; tests that break the office work on a
    // copy of this setup, so the fixture's setup stays whole for later calls in the same test.
    OfficeSetup office = DefaultOfficeSetup();

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // AppDir is the test folder, so the export reads its template from the copy made on the
        // next line; MissingTemplate removes that copy and gets MsgNoExcelFile.
        st.AppDir = dir.path();
        // QFile::copy does not overwrite, so this copy only succeeds into a fresh folder.
        ASSERT_TRUE(QFile::copy(RunDir + QStringLiteral("/Export.pelzo"), path("Export.pelzo")));
        QDir().mkpath(path("office"));
        QDir().mkpath(path("scratch"));
        // The office keeps its private profiles here; TearDown expects the folder to be empty
        // again.
        office.tempDir = path("office");
        // A home of our own shows whether the office kept to its private profile.
        QDir().mkpath(path("home"));
        // HOME and XDG_CONFIG_HOME are set to the test's own home, so a profile the office wrongly
        // made under the user's config shows up as home/.config/libreoffice and fails TearDown.
        qputenv("HOME", path("home").toUtf8());
        qputenv("XDG_CONFIG_HOME", path("home/.config").toUtf8());
        office.plugin = RunDir + QStringLiteral("/libpelzo_calc.so");
        // An empty soffice means no office was found, and every test here needs one.
        ASSERT_FALSE(office.soffice.isEmpty()) << "soffice not on PATH";
        // Taken before the test runs, so TearDown compares only sockets made during the test.
        socketsBefore = PipeSockets();
    }

    // An earlier process with the same id may have left its sockets; only new ones count.
    static QStringList PipeSockets()
    {
        // The pattern holds this process's pid; QDir::System is needed because sockets are special
        // files that a plain entry list leaves out.
        return QDir(QStringLiteral("/tmp")).entryList({QStringLiteral("OSL_PIPE_*_pelzo_calc_%1_*").arg(getpid())}, QDir::System);
    }
    QStringList socketsBefore;

    void TearDown() override
    {
        // Every private profile is gone with its office.
        EXPECT_TRUE(QDir(path("office")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        // A libreoffice folder under the test's home means the office used the user's profile and
        // not the private one in office.
        EXPECT_FALSE(QFileInfo::exists(path("home/.config/libreoffice"))) << "the user's own profile was touched";
        // Any pipe socket added during the test and not removed makes the list differ from the one
        // taken in SetUp.
        EXPECT_EQ(PipeSockets(), socketsBefore) << "the office's pipe socket is left";
        // No lock file is left beside any workbook.
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral(".~lock*")}, QDir::Files | QDir::Hidden).isEmpty());
    }

    // The name is read as UTF-8, so names with Chinese characters reach the file system unchanged.
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Adds one sample as a recording would: the level text is parsed with std::stod, any weighting
    // other than 'C' becomes A, and the date is always 2011-05-06.
    void addSample(const char* level, char weighting, QTime t)
    {
        Sample s;
        s.level = float(std::stod(level));
        s.weighting = weighting == 'C' ? Weighting::C : Weighting::A;
        s.setTime(t);
        s.setDate(QDate(2011, 5, 6));
        // The count goes up before use, so the first sample gets number 1 and fills grid row 1;
        // row 0 is the header row.
        const uint32_t n = ++st.SampleCount;
        AddSampleToViews(st, n, s);
    }

    // As the open command does it.
    void importFile(const QString& xls) { importFile(xls, office); }
    // ClearViews comes first, so anything loaded before is gone even when the import fails;
    // WithoutTheOfficeThePartsMessagesAppear depends on this.
    void importFile(const QString& xls, const OfficeSetup& o)
    {
        ClearViews(st);
        ImportSpreadsheet(core, xls, o);
    }

    // Reads a workbook's rows through the scratch folder, one QStringList of cell texts per used
    // row.
    std::vector<QStringList> rows(const QString& xls) { return SheetRows(xls, path("scratch")); }
};

// A file that cannot be opened reads as the text <unreadable>, so a missing file never compares
// equal to an empty byte array.
QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Collects the texts of columns 0 to ColCount - 1 of grid row r, in column order.
QStringList GridRow(const MainState& st, int r)
{
    QStringList out;
    for (int c = 0; c < StringGrid::ColCount; ++c) out << st.Grid.cell(c, r);
    return out;
}

TEST_F(Calc, ExportThenImportKeepsTheViews)
{
    addSample("50.0", 'A', QTime(14, 3, 27));
    addSample("55.5", 'C', QTime(14, 3, 28));
    addSample("49.9", 'A', QTime(14, 3, 29));
    addSample("50.0", 'A', QTime(14, 3, 30));
    std::vector<QStringList> before;
    // Grid rows 1 to 4 as the export saw them, to compare with the rows read back.
    for (int r = 1; r <= 4; ++r) before.push_back(GridRow(st, r));
    const auto rec = st.Series_rec.values(), max = st.Series_max.values(), min = st.Series_min.values();

    // A name with blanks and Chinese characters on the way to the office and back.
    const QString xls = path("导出 数据.xls");
    // A successful export shows no dialog, reports one Save progress and pauses once for 1000 ms.
    ExportSpreadsheet(core, xls, office);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(dialogs.progress, std::vector<ProgressKind>{ProgressKind::Save});
    EXPECT_EQ(pause.pauses, std::vector<int>{1000});
    EXPECT_TRUE(IsCompoundFile(xls));

    // A sample of another level before: the import starts the running extremes over.
    Sample other;
    other.level = 0;
    // Written as sample 1 without raising SampleCount; after the import, min() must still be 49.9
    // and not 0.
    AddSampleToViews(st, 1, other);
    importFile(xls);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(u'|').toStdString();
    // The import adds one Open progress and one 10 ms pause to those left by the export.
    EXPECT_EQ(dialogs.progress, (std::vector<ProgressKind>{ProgressKind::Save, ProgressKind::Open}));
    EXPECT_EQ(pause.pauses, (std::vector<int>{1000, 10}));

    EXPECT_EQ(st.SampleCount, 4u);
    // Four loaded rows plus the header row.
    EXPECT_EQ(st.Grid.rowCount(), 5);
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(GridRow(st, r), before[size_t(r - 1)]) << "row " << r;
    // The loudest and quietest of the four samples, 55.5 and 49.9, set max and min.
    EXPECT_FLOAT_EQ(st.Samples.max(), 55.5f);
    EXPECT_FLOAT_EQ(st.Samples.min(), 49.9f);
    EXPECT_EQ(st.Series_rec.values(), rec);
    EXPECT_EQ(st.Series_max.values(), max);
    EXPECT_EQ(st.Series_min.values(), min);
}

TEST_F(Calc, ExportKeepsTheTemplateHeadAndReplacesAnOldFile)
{
    // The template has four used rows; the fourth holds the column heads of the data.
    const auto head = rows(path("Export.pelzo"));
    ASSERT_EQ(head.size(), 4u);
    EXPECT_EQ(head[3].mid(0, 5), (QStringList{"REC", "dB", "A/C", "Time", "Date"}));

    // Something else at the target: it is replaced by a fresh copy of the template.
    const QString xls = path("out.xls");
    // The old workbook has seven used rows, more than the export writes, so leftover rows would
    // show up in the count below.
    MakeWorkbook(QStringLiteral("a,b\n1,2\n3,4\n5,6\n7,8\n9,10\n11,12\n"), xls, path("scratch"));
    addSample("61.2", 'C', QTime(8, 0, 1));
    addSample("62.3", 'C', QTime(8, 0, 2));
    ExportSpreadsheet(core, xls, office);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(u'|').toStdString();

    const auto out = rows(xls);
    // Four template rows and two sample rows; the old rows 3 to 7 are gone.
    ASSERT_EQ(out.size(), 6u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(out[i], head[i]) << "row " << i + 1;
    EXPECT_EQ(out[4].mid(0, 5), GridRow(st, 1));
    EXPECT_EQ(out[5].mid(0, 5), GridRow(st, 2));
    // Cells from index 5 on are joined; any old text left in them would make the result non-empty.
    EXPECT_EQ(out[4].mid(5).join(QString()), QString()) << "old cells beyond column 5 are emptied";
}

TEST_F(Calc, ExportEmptiesTheOldRowsOfALongTemplate)
{
    // A template whose used range reaches row 40.
    QString csv = QStringLiteral("T\n\nh\nREC,dB\n");
    // For example, r = 5 gives the row "old5,5"; the last row is "old40,40".
    for (int r = 5; r <= 40; ++r) csv += QStringLiteral("old%1,%1\n").arg(r);
    MakeWorkbook(csv, path("Export.pelzo"), path("scratch"));
    addSample("70.1", 'A', QTime(9, 0, 0));
    addSample("70.2", 'A', QTime(9, 0, 1));
    const QString xls = path("long.xls");
    ExportSpreadsheet(core, xls, office);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(u'|').toStdString();
    const auto out = rows(xls);
    // Rows 5 and 6 take the two samples; everything up to row 40 that the template filled is
    // cleared.
    ASSERT_EQ(out.size(), 6u) << "rows 7 to 40 are emptied";
    EXPECT_EQ(out[3].mid(0, 2), (QStringList{"REC", "dB"}));
    // REC holds the sample number, so the second sample's row is "2" with level 70.2.
    EXPECT_EQ(out[5].mid(0, 2), (QStringList{"2", "70.2"}));
}

TEST_F(Calc, ImportReadsRowsFiveToTheLastUsedRowOfAnyWorkbook)
{
    // Saved by LibreOffice from CSV, used rows 1 to 12: rows 5 to 12 are loaded, numbers as their
    // plain text, the last row (the loudest) included.
    QString csv = QStringLiteral("title\n\n\nREC,dB,A/C,Time,Date\n");
    // Row r holds sample r - 4 at level 40 + r; r = 5 gives "1,45,A,t5,d5" and r = 12 gives
    // "8,52,A,t12,d12".
    for (int r = 5; r <= 12; ++r) csv += QStringLiteral("%1,%2,A,t%3,d%3\n").arg(r - 4).arg(40 + r).arg(r);
    // Sample 2's level becomes 46.25, to check that a fractional level comes back as its text.
    csv.replace(QStringLiteral("2,46,"), QStringLiteral("2,46.25,"));
    // Sample 8, on the last used row, becomes 99.9 so that max() shows whether that row was
    // loaded.
    csv.replace(QStringLiteral("8,52,"), QStringLiteral("8,99.9,"));
    const QString xls = path("any.xls");
    MakeWorkbook(csv, xls, path("scratch"));
    importFile(xls);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(st.SampleCount, 8u);
    // Eight data rows plus the header row.
    EXPECT_EQ(st.Grid.rowCount(), 9);
    EXPECT_EQ(GridRow(st, 1), (QStringList{"1", "45", "A", "t5", "d5"}));
    EXPECT_EQ(GridRow(st, 2), (QStringList{"2", "46.25", "A", "t6", "d6"}));
    EXPECT_EQ(GridRow(st, 7), (QStringList{"7", "51", "A", "t11", "d11"}));
    EXPECT_EQ(GridRow(st, 8), (QStringList{"8", "99.9", "A", "t12", "d12"}));
    EXPECT_FLOAT_EQ(st.Samples.max(), 99.9f);
    EXPECT_FLOAT_EQ(st.Samples.min(), 45.f);
    EXPECT_EQ(st.Series_rec.count(), 8u);
    // The statistics hold the level as float, so the expected maximum is the float 99.9 widened to
    // double.
    EXPECT_DOUBLE_EQ(st.Samples.stats().max(), double(99.9f));
}

TEST_F(Calc, ACellWithALineBreakGoesIntoATextFileThatReadsBackRowForRow)
{
    // A workbook with line breaks and a tab inside cells, as LibreOffice saves it.
    const QString xls = path("breaks.xls");
    // Row 1's time cell holds a line feed, row 2's date cell a CR LF, and row 3's time cell a tab.
    MakeWorkbook(QStringLiteral("x\n\n\nh\n1,50.5,A,\"10:00:00\nnoon\",d\n2,51.5,C,t,\"two\r\nlines\"\n3,52.5,A,\"a\ttab\",d\n"), xls,
                 path("scratch"));
    importFile(xls);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(u'|').toStdString();
    ASSERT_EQ(st.SampleCount, 3u);
    // Column 3 is the time column, so row 1's line break survived the import into the grid.
    ASSERT_TRUE(st.Grid.cell(3, 1).contains(QLatin1Char('\n')));
    ASSERT_TRUE(WriteTextFile(core, path("out.txt")));

    // A second, empty set of views reads the text file, so nothing carries over from the first.
    CoreFixture back;
    ClearViews(back.st);
    EXPECT_TRUE(ReadTextFile(back.core, path("out.txt")));
    EXPECT_TRUE(back.dialogs.shown.empty());
    EXPECT_EQ(back.st.SampleCount, 3u);
    for (int r = 1; r <= 3; ++r) {
        QStringList expected = GridRow(st, r);
        // Each CR, LF and tab is expected back as one space, so "two\r\nlines" comes back as "two
        // lines" with two spaces, one line of the file per row.
        for (QString& cell : expected) cell.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
        EXPECT_EQ(GridRow(back.st, r), expected) << "row " << r;
    }
    EXPECT_EQ(back.st.Series_rec.values(), st.Series_rec.values());
}

TEST_F(Calc, AnExportThroughASymbolicLinkReplacesTheFileItLeadsTo)
{
    addSample("61.2", 'A', QTime(14, 3, 27));
    QDir().mkpath(path("real"));
    {
        QFile old(path("real/data.xls"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // The target is reached only through this link; the export is given the link's path.
    ASSERT_TRUE(QFile::link(path("real/data.xls"), path("link.xls")));
    ExportSpreadsheet(core, path("link.xls"), office);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(u'|').toStdString();
    // Still a symlink after the export, so the workbook was written to the file the link leads to.
    EXPECT_TRUE(QFileInfo(path("link.xls")).isSymLink()) << "the link itself was replaced";
    EXPECT_TRUE(IsCompoundFile(path("real/data.xls")));
    // Row index 4 is the first data row: sample 1 at level 61.2.
    EXPECT_EQ(rows(path("real/data.xls"))[4].mid(0, 2), (QStringList{"1", "61.2"}));
    // No hidden file named after the target is left in the target's folder.
    EXPECT_TRUE(QDir(path("real")).entryList({QStringLiteral(".data*")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(Calc, ImportStopsAtALevelThatIsNoNumber)
{
    struct Case {
        const char* level;  // the third data row's level
        const char* shown;
    };
    for (const Case& k : {Case{"loud", "'loud' is not a valid floating point value."}, Case{"", "'' is not a valid floating point value."}}) {
        SCOPED_TRACE(k.level);
        dialogs.shown.clear();
        // The third data row, sample 3, carries the case's level; rows 4 and 5 after it are valid.
        const QString csv = QStringLiteral("x\n\n\nh\n1,50.5,A,t,d\n2,51.5,A,t,d\n3,%1,A,t,d\n4,52,A,t,d\n5,53,A,t,d\n6,,,,\n").arg(QString::fromLatin1(k.level));
        const QString xls = path("bad.xls");
        MakeWorkbook(csv, xls, path("scratch"));
        importFile(xls);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, QString::fromLatin1(k.shown));
        EXPECT_EQ(dialogs.shown[0].caption, AppTitle);
        EXPECT_EQ(dialogs.shown[0].icon, Icon::Error);
        // Samples 1 and 2 are loaded; the import stops at row 3, so the valid rows after it are
        // never reached.
        EXPECT_EQ(st.SampleCount, 2u) << "the count follows the rows loaded";
        // Two loaded rows plus the header row.
        EXPECT_EQ(st.Grid.rowCount(), 3);
        EXPECT_EQ(st.Series_rec.count(), 2u);
        // Only the loaded rows count, so max() is 51.5 and not the 53 of sample 5.
        EXPECT_FLOAT_EQ(st.Samples.max(), 51.5f);
    }
}

TEST_F(Calc, ImportOfAWorkbookAnotherProgramSavedReadsTypedCellsAsTheirTexts)
{
    // Saved by gnumeric: numbers, times, dates and date-times as typed cells with number formats.
    const QString general = QStringLiteral("General");
    // Each cell is given as row, column, text and number format; no format means a plain text
    // cell.
    const std::vector<TypedCell> cells = {
        {1, 1, "Pelzo", {}}, {4, 1, "REC", {}}, {4, 2, "dB", {}},
        {5, 1, "1", general}, {5, 2, "59.8", general}, {5, 3, "A", {}},
        {5, 4, "0.416666666666667", "hh:mm:ss"}, {5, 5, "40669", "yyyy-mm-dd"},
        {6, 1, "2", general}, {6, 2, "60.1", general}, {6, 3, "C", {}},
        {6, 4, "0.999988425925926", "h:mm:ss AM/PM"}, {6, 5, "40669.6011111111", "yyyy-mm-dd hh:mm:ss"},
        {7, 1, "100000", general}, {7, 2, "0.1", general}, {7, 3, "A", {}},
        {7, 4, "1.15740740740741E-05", "[h]:mm:ss"}, {7, 5, "5/6/2011", {}},
        {8, 1, "end", {}},
    };
    const QString xls = path("foreign.xls");
    MakeForeignWorkbook(cells, xls, path("scratch"));
    importFile(xls);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(u'|').toStdString();
    ASSERT_EQ(st.SampleCount, 3u);
    const QString day = ShortDateText(QDate(2011, 5, 6));
    // The time cell 0.416666666666667 is a fraction of a day: times 24 gives 10 hours, shown as
    // the long time text 10:00:00.
    EXPECT_EQ(GridRow(st, 1), (QStringList{"1", "59.8", "A", LongTimeText(QTime(10, 0, 0)), day}));
    // The date-time 40669.6011111111 is day 40669 plus 0.6011111111 of a day; times 86400 that is
    // 51936 s, which is 14:25:36.
    EXPECT_EQ(GridRow(st, 2), (QStringList{"2", "60.1", "C", LongTimeText(QTime(23, 59, 59)), day + ' ' + LongTimeText(QTime(14, 25, 36))}));
    // REC 100000 is kept as its text; 1.15740740740741E-05 days times 86400 is 1 s; the plain text
    // date stays as written.
    EXPECT_EQ(GridRow(st, 3), (QStringList{"100000", "0.1", "A", LongTimeText(QTime(0, 0, 1)), "5/6/2011"}));
    EXPECT_EQ(st.Samples.stats().count(), 3u);
    EXPECT_FLOAT_EQ(st.Samples.max(), 60.1f);
    EXPECT_FLOAT_EQ(st.Samples.min(), 0.1f);
}

TEST_F(Calc, ALevelThatIsNoFiniteNumberEndsTheImport)
{
    // Texts that are no number, and numbers that are no level the statistics hold (-100 to 300 dB).
    for (const char* level : {"nan", "inf", "1e999", "1,234.5", "1000", "1e38", "-273", "300.5"}) {
        SCOPED_TRACE(level);
        dialogs.shown.clear();
        const QString general = QStringLiteral("General");
        MakeForeignWorkbook({{1, 1, "x", {}}, {5, 1, "1", general}, {5, 2, "50.5", general}, {6, 1, "2", general},
                             {6, 2, QString::fromLatin1(level), {}}, {7, 1, "3", general}, {7, 2, "52", general}, {8, 1, "end", {}}},
                            path("bad.xls"), path("scratch"));
        importFile(path("bad.xls"));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        // The dialog quotes the cell's text exactly as it was written.
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("'%1' is not a valid floating point value.").arg(QString::fromLatin1(level)));
        // Only sample 1 is loaded; the bad level in sample 2 stops the import before sample 3.
        EXPECT_EQ(st.SampleCount, 1u);
        EXPECT_EQ(st.Samples.stats().count(), 1u);
        // Nothing of the bad level reaches the statistics, so Leq and max stay finite.
        EXPECT_TRUE(std::isfinite(st.Samples.stats().leq()) && std::isfinite(st.Samples.stats().max()));
    }
}

TEST_F(Calc, AFailedExportLeavesTheTargetAsItWas)
{
    addSample("50.0", 'A', QTime(14, 3, 27));
    const QByteArray precious("the user's own workbook");
    struct Case {
        const char* what;
        std::function<void(OfficeSetup&)> breakIt;
        QString shown;
    };
    const std::vector<Case> cases = {
        {"template missing", [&](OfficeSetup&) { QFile::remove(path("Export.pelzo")); }, MsgNoExcelFile()},
        {"no office", [](OfficeSetup& o) { o.soffice = QStringLiteral("/nonexistent/soffice"); }, MsgCannotOpenExcel()},
    };
    // Read once before the loop, because the first case deletes the template and each case writes
    // it back from these bytes.
    const QByteArray templateBytes = FileBytes(path("Export.pelzo"));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        dialogs.shown.clear();
        QFile::remove(path("Export.pelzo"));
        {
            QFile t(path("Export.pelzo"));
            ASSERT_TRUE(t.open(QIODevice::WriteOnly));
            t.write(templateBytes);
        }
        // The target gets known bytes before each case, so any change made by the failed export
        // shows.
        const QString target = path("keep.xls");
        QFile t(target);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write(precious);
        t.close();
        // Each case breaks a copy, so the fixture's setup stays whole for the next case.
        OfficeSetup o = office;
        k.breakIt(o);
        ExportSpreadsheet(core, target, o);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        if (!k.shown.isEmpty()) EXPECT_EQ(dialogs.shown[0].text, k.shown);
        EXPECT_EQ(FileBytes(target), precious);
        // No hidden file named after the target is left in the test folder.
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral(".keep*")}, QDir::Files | QDir::Hidden), QStringList{}) << "a half-made workbook is left";
    }
}

TEST_F(Calc, AnExportOverAnOldFileKeepsItsPermissions)
{
    addSample("61.2", 'A', QTime(14, 3, 27));
    const QString target = path("shared.xls");
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("old");
    t.close();
    // A mode with group read access, unlike the default of a newly made file, so a workbook
    // written without the old mode would show a different one.
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(target, mode));
    ExportSpreadsheet(core, target, office);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(u'|').toStdString();
    EXPECT_TRUE(IsCompoundFile(target));
    // The new workbook carries the same permissions as the file it replaced.
    EXPECT_EQ(QFile::permissions(target), mode);
    EXPECT_EQ(rows(target)[4].mid(0, 2), (QStringList{"1", "61.2"}));
}

TEST_F(Calc, ImportOfThousandsOfRowsAndShortSheets)
{
    QString csv = QStringLiteral("x\n\n\nh\n");
    // Row i has REC i and level (40 + i % 80).(i % 10): i = 5000 gives "80.0" and i = 5001 gives
    // "81.1", both weighted C, with empty time and date.
    for (int i = 1; i <= 5001; ++i) csv += QStringLiteral("%1,%2.%3,C,,\n").arg(i).arg(40 + i % 80).arg(i % 10);
    const QString xls = path("big.xls");
    MakeWorkbook(csv, xls, path("scratch"));
    importFile(xls);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(st.SampleCount, 5001u);
    // Level "80.0" comes back as "80", the plain text of the number.
    EXPECT_EQ(GridRow(st, 5000), (QStringList{"5000", "80", "C", "", ""}));
    EXPECT_EQ(GridRow(st, 5001), (QStringList{"5001", "81.1", "C", "", ""}));
    EXPECT_EQ(st.Series_rec.count(), 5001u);

    // Five used rows: the one data row; four or fewer: nothing loaded.
    struct Short {
        const char* csv;
        uint32_t rows;
    };
    // The first CSV has four heading rows and one data row, the second only the four heading rows.
    for (const Short& k : {Short{"x\n\n\nh\n1,50,A,t,d\n", 1}, Short{"x\n\n\nh\n", 0}}) {
        SCOPED_TRACE(k.csv);
        ClearViews(st);
        MakeWorkbook(QString::fromLatin1(k.csv), xls, path("scratch"));
        importFile(xls);
        EXPECT_TRUE(dialogs.shown.empty());
        EXPECT_EQ(st.SampleCount, k.rows);
        // The grid always keeps its header row, so it has one row more than the loaded samples.
        EXPECT_EQ(st.Grid.rowCount(), int(k.rows) + 1);
    }
}

TEST_F(Calc, FilesThatAreNotWorkbooks)
{
    // Not there at all.
    importFile(path("none.xls"));
    // A path that does not exist gives the app's own message with the info caption, not the
    // office's complaint.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, MsgAppChangedOrLost());
    EXPECT_EQ(dialogs.shown[0].caption, CaptionInfo());
    EXPECT_EQ(dialogs.shown[0].icon, Icon::Error);
    EXPECT_EQ(st.SampleCount, 0u);

    // Bytes that are no workbook at all: the office's own complaint, nothing loaded.
    dialogs.shown.clear();
    {
        QFile junk(path("junk.xls"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        // 70,000 bytes of a repeating pattern follow a fixed eight-byte prefix.
        QByteArray bytes(70000, '\0');
        for (int i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7919) % 251);
        junk.write(QByteArray::fromHex("d0cf11e0a1b11ae1") + bytes);
    }
    importFile(path("junk.xls"));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].caption, AppTitle);
    EXPECT_EQ(dialogs.shown[0].icon, Icon::Error);
    EXPECT_EQ(st.SampleCount, 0u);
    // The grid holds only its header row.
    EXPECT_EQ(st.Grid.rowCount(), 1);

    // A folder: the office cannot open it, and says so.
    dialogs.shown.clear();
    // A folder whose name ends in .xls.
    QDir().mkpath(path("folder.xls"));
    importFile(path("folder.xls"));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].caption, AppTitle);
    EXPECT_EQ(dialogs.shown[0].icon, Icon::Error);
    EXPECT_FALSE(dialogs.shown[0].text.isEmpty());
    EXPECT_EQ(st.SampleCount, 0u);
}

TEST_F(Calc, WithoutTheOfficeThePartsMessagesAppear)
{
    addSample("50.0", 'A', QTime(14, 3, 27));
    MakeWorkbook(QStringLiteral("x\n\n\nh\n1,50,A,t,d\n2,50,A,t,d\n"), path("in.xls"), path("scratch"));
    struct Case {
        const char* what;
        QString plugin, soffice;
    };
    // Two cases leave the plugin in place but have no usable soffice; the third has soffice but no
    // plugin.
    const std::vector<Case> cases = {
        {"no soffice on PATH", office.plugin, QString()},
        {"soffice path gone", office.plugin, path("no/soffice")},
        {"plugin missing", path("no/libpelzo_calc.so"), office.soffice},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The import at the end of each case clears the views first, so the next case adds its
        // sample again.
        if (st.SampleCount == 0) addSample("50.0", 'A', QTime(14, 3, 27));
        OfficeSetup o = office;
        o.plugin = k.plugin;
        o.soffice = k.soffice;
        dialogs.shown.clear();
        ExportSpreadsheet(core, path("out.xls"), o);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, MsgCannotOpenExcel());
        // The export's failure uses CaptionInfoBlanks, while the import's failure uses
        // CaptionInfo.
        EXPECT_EQ(dialogs.shown[0].caption, CaptionInfoBlanks());
        EXPECT_EQ(dialogs.shown[0].icon, Icon::Error);
        EXPECT_FALSE(QFileInfo::exists(path("out.xls"))) << "only a whole workbook reaches the target";
        // The failed export left the one sample in place.
        EXPECT_EQ(st.SampleCount, 1u) << "a failed export never changes the views";

        dialogs.shown.clear();
        importFile(path("in.xls"), o);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, MsgCannotStartExcel());
        EXPECT_EQ(dialogs.shown[0].caption, CaptionInfo());
        EXPECT_EQ(dialogs.shown[0].icon, Icon::Error);
    }
    // No progress is reported at all: neither call got far enough to start one.
    EXPECT_TRUE(dialogs.progress.empty());
}

TEST_F(Calc, MissingTemplate)
{
    addSample("50.0", 'A', QTime(14, 3, 27));
    QFile::remove(path("Export.pelzo"));
    ExportSpreadsheet(core, path("out.xls"), office);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, MsgNoExcelFile());
    EXPECT_EQ(dialogs.shown[0].caption, CaptionInfoBlanks());
    // Unlike the office failures, the missing-template message has no icon.
    EXPECT_EQ(dialogs.shown[0].icon, Icon::None);
    EXPECT_FALSE(QFileInfo::exists(path("out.xls")));
}

TEST_F(Calc, AnOfficeThatNeverAnswersIsKilled)
{
    // Stands in for a hung office: it starts, writes its pid and never opens the pipe.
    const QString fake = path("soffice");
    {
        QFile f(fake);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // exec replaces the shell with sleep, so the pid written to the file is the pid of the
        // process that hangs.
        f.write(QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 600\n").arg(path("pid")).toUtf8());
    }
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    OfficeSetup o = office;
    o.soffice = fake;
    // The export gives up after 1.5 s of waiting for the office to answer, well before the 600 s
    // sleep ends.
    o.startTimeoutMs = 1500;
    addSample("50.0", 'A', QTime(14, 3, 27));
    ExportSpreadsheet(core, path("out.xls"), o);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, MsgCannotOpenExcel());
    QFile pidFile(path("pid"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const qint64 pid = pidFile.readAll().trimmed().toLongLong();
    // The process whose pid the script wrote must be gone after the export returns.
    EXPECT_FALSE(ProcessAlive(pid)) << "the office's process group is killed";
}

}  // namespace

namespace {

// Freezes the office behind the export at its first pause, as a hung office would be.
class FreezingPause final : public Pause {
public:
    // Remembers the office's profile folder, which appears on the command line of every process
    // that belongs to this office.
    explicit FreezingPause(QString profileRoot) : root_(std::move(profileRoot)) {}
    // The pids that were stopped, so the test can check that each of them was later killed.
    std::vector<qint64> frozen;
    // The pause length is ignored; each call stops the matching processes at once.
    void pause(int) override
    {
        // Every numeric folder under /proc is a running process; other entries are skipped.
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool isPid = false;
            const qint64 pid = entry.toLongLong(&isPid);
            if (!isPid) continue;
            QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(entry));
            // A process whose command line names the profile folder is stopped with SIGSTOP; a
            // failed kill, for example one that has already ended, is not recorded.
            if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains(root_.toUtf8()) && ::kill(pid_t(pid), SIGSTOP) == 0) frozen.push_back(pid);
        }
    }

private:
    QString root_;
};

TEST_F(Calc, AnOfficeThatHangsDuringACallIsKilled)
{
    FreezingPause freeze(path("office"));
    // The same views and dialogs as the fixture, but with the freezing pause, so the office is
    // stopped at the export's first pause.
    CommandContext frozenCore{st, usb, dialogs, clock, timer, freeze};
    OfficeSetup o = office;
    // The 3000 ms call timeout appears as "3 s" in the message checked below.
    o.callTimeoutMs = 3000;
    addSample("50.0", 'A', QTime(14, 3, 27));
    // The office dies in the middle of filling the new workbook: the old one stays as it was.
    {
        QFile old(path("out.xls"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the user's own workbook");
    }
    ExportSpreadsheet(frozenCore, path("out.xls"), o);
    // The old workbook is unchanged and no hidden file named after it is left.
    EXPECT_EQ(FileBytes(path("out.xls")), QByteArray("the user's own workbook"));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral(".out*")}, QDir::Files | QDir::Hidden), QStringList{});
    ASSERT_FALSE(freeze.frozen.empty());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("LibreOffice did not answer within 3 s and was stopped."));
    EXPECT_EQ(dialogs.shown[0].caption, AppTitle);
    EXPECT_EQ(dialogs.shown[0].icon, Icon::Error);
    // Every frozen process must have been killed, not just left stopped.
    for (qint64 pid : freeze.frozen) EXPECT_FALSE(ProcessAlive(pid)) << pid;
    // The views keep their one sample.
    EXPECT_EQ(st.SampleCount, 1u);
}

}  // namespace

namespace {

TEST_F(Calc, MoreRowsThanTheFileFormatHoldsAreRefusedNotCut)
{
    // Rows 5 to 65,536 are the most the legacy format holds: 65,531 samples and the empty row.
    auto fill = [&](uint32_t n) {
        ClearViews(st);
        for (uint32_t k = 1; k <= n; ++k) {
            // Sample k is stamped at k seconds after midnight on 2011-05-06.
            const Sample s = SampleOfStored(ComposeSample(200 + k % 300, QTime(0, 0).addSecs(int(k % 86400))), QDate(2011, 5, 6));
            st.Samples.add(s, k);
        }
        // Header row plus n rows, kept in step with SampleCount as a recording would.
        st.Grid.setRowCount(int(n) + 1);
        st.SampleCount = n;
    };
    // Data starts at row 5, so 65532 samples end at row 65536 and the empty row after them falls
    // on row 65537, one past the format's limit.
    fill(65532);
    const QString xls = path("huge.xls");
    ExportSpreadsheet(core, xls, office);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("The workbook would reach row 65537, column 5; its file format holds at most 65536 rows "
                                                    "and 256 columns. It was not saved."));
    EXPECT_EQ(dialogs.shown[0].caption, AppTitle);
    // Nothing is written: neither the cut rows nor the bare template.
    EXPECT_FALSE(QFileInfo::exists(xls)) << "neither a cut table nor a bare template reaches the target";

    // 65531 samples end at row 65535, leaving row 65536 for the empty row.
    fill(65531);
    dialogs.shown.clear();
    ExportSpreadsheet(core, xls, office);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(u'|').toStdString();
    importFile(xls);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(st.SampleCount, 65531u);
    // REC of the last grid row is the sample number 65531.
    EXPECT_EQ(st.Grid.cell(0, 65531), QStringLiteral("65531"));
}

}  // namespace
