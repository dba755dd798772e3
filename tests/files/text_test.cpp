/*
 * Covers the text format both ways. WriteTextFile writes each grid row as five tab-terminated
 * cells ending in CRLF and closes with an empty row of five tabs, turning tabs and line breaks
 * inside a cell into blanks; ReadTextFile reads that back through ParseTextFile, which takes UTF-8
 * or UTF-16 by byte-order mark, places cells by tab and line break, and stops at a level
 * ParseLevel refuses. Each case checks SampleCount, the grid, the three series and whether the
 * read message was shown.
 */
#include "harness.h"
#include "core/views.h"

#include "files/openfile.h"
#include "files/fileio.h"
#include "files/text.h"

#include <QDir>
#include <QStringDecoder>

#include <sys/stat.h>
#include <unistd.h>

namespace pelzo::test {
namespace {

// 59.8 C 14:25:36, 31.0 A 14:25:37 (a 0x0A byte), 132.3 C 23:59:59.
const QByteArray ThreeSamples = Words({0x73322D2A, 0x7332800A, 0xFFFFBBFF});

TEST(TextFile, WritesFiveTabTerminatedCellsPerRowAndAnEmptyLastLine)
{
    Harness h;
    h.write(QStringLiteral("BE6O0327.pzo"), ThreeSamples);
    h.st.OpenFileName = h.path(QStringLiteral("BE6O0327.pzo"));
    OpenFileIntoViews(h.core);
    ASSERT_EQ(h.st.SampleCount, 3u);
    h.st.Grid.setCell(2, 2, QStringLiteral("edited"));  // the file keeps what the table shows

    ASSERT_TRUE(WriteTextFile(h.core, h.path(QStringLiteral("out.txt"))));

    QByteArray expected;
    for (int r = 1; r <= 3; ++r) {
        // cell takes the column first, then the row, as setCell above.
        for (int c = 0; c < 5; ++c) expected += h.st.Grid.cell(c, r).toUtf8() + '\t';
        expected += "\r\n";
    }
    expected += "\t\t\t\t\t\r\n";
    EXPECT_EQ(h.read(QStringLiteral("out.txt")), expected);
    EXPECT_TRUE(expected.startsWith("1\t59.8\tC\t"));
    EXPECT_TRUE(h.dialogs.shown.empty());
    // The progress window spans both fixed pauses.
    EXPECT_EQ(h.log, (Log{QStringLiteral("progress 0 begin"), QStringLiteral("pause 1000"), QStringLiteral("pause 1000"),
                          QStringLiteral("progress 0 end")}));
}

TEST(TextFile, RoundTripKeepsCellsCountStatisticsAndSeries)
{
    Harness h;
    h.write(QStringLiteral("BE6O0327.pzo"), ThreeSamples);
    h.st.OpenFileName = h.path(QStringLiteral("BE6O0327.pzo"));
    OpenFileIntoViews(h.core);
    ASSERT_TRUE(WriteTextFile(h.core, h.path(QStringLiteral("a.txt"))));
    std::vector<std::vector<QString>> cells;
    // The header row, the three sample rows and one row past them.
    for (int r = 0; r <= 4; ++r) cells.push_back(RowCells(h.st, r));
    const auto rec = h.st.Series_rec.values(), max = h.st.Series_max.values(), min = h.st.Series_min.values();
    const int rows = h.st.Grid.rowCount();

    // A sample of another level before: the load starts the running extremes over.
    Sample other;
    other.level = -1;
    AddSampleToViews(h.st, 1, other);
    h.st.OpenFileName = h.path(QStringLiteral("a.txt"));
    OpenFileIntoViews(h.core);

    EXPECT_EQ(h.st.OpenFileName, h.path(QStringLiteral("a.txt")));
    EXPECT_EQ(h.st.SampleCount, 3u);
    EXPECT_EQ(h.st.Grid.rowCount(), rows);
    for (int r = 0; r <= 4; ++r) EXPECT_EQ(RowCells(h.st, r), cells[size_t(r)]) << "row " << r;
    EXPECT_EQ(h.st.Series_rec.values(), rec);
    EXPECT_EQ(h.st.Series_max.values(), max);
    EXPECT_EQ(h.st.Series_min.values(), min);
    // The -1 sample is gone from the extremes: the load started them over from its own rows.
    EXPECT_FLOAT_EQ(h.st.Samples.max(), 132.3f);
    EXPECT_FLOAT_EQ(h.st.Samples.min(), 31.0f);
    EXPECT_TRUE(h.dialogs.shown.empty());
}

// One parse case: the bytes written to f.txt and what the views and messages must show once
// ReadTextFile has read them.
struct ParseCase {
    const char* name;
    QByteArray bytes;
    uint32_t sampleCount;
    int rowCount;  // header included
    std::vector<std::vector<QString>> rows;  // rows 1.. as expected
    // Expected values of Series_rec, in order.
    std::vector<double> levels;
    // True when ReadTextFile must return false and show the read message.
    bool failed;
};

// The bytes of a literal, NULs included.
template <size_t N>
QByteArray Bytes(const char (&s)[N])
{
    // N counts the terminating NUL, which is left out.
    return QByteArray(s, qsizetype(N - 1));
}

std::vector<QString> Cells(const char* a, const char* b, const char* c, const char* d, const char* e)
{
    return {QString::fromUtf8(a), QString::fromUtf8(b), QString::fromUtf8(c), QString::fromUtf8(d), QString::fromUtf8(e)};
}

// Cells end at a tab and fill columns 0 to 4; the fifth completes a row, an empty cell is skipped,
// and CR or LF sends the column back to 0 while text not yet ended by a tab is kept. Trace for the
// CR case: 1 fills column 0, 50.0 waits without a tab, CR resets the column, then 2 and a tab end
// 50.02 into column 0, and 60.0 through d complete the one row.
TEST(TextFile, ParseRules)
{
    // UTF-16 without a mark still reads because each NUL byte is skipped, leaving its ASCII; with
    // a mark, an odd length or an unpaired surrogate refuses the whole file before any row.
    const std::vector<ParseCase> cases = {
        {"two lines", "1\t50.0\tA\tt1\td1\t\r\n2\t55.5\tC\tt2\td2\t\r\n\t\t\t\t\t\r\n", 2, 3,
         {Cells("1", "50.0", "A", "t1", "d1"), Cells("2", "55.5", "C", "t2", "d2")}, {50.0, 55.5}, false},
        {"empty cell skipped, cells move left", "1\t\t50.0\tA\tt1\td1\tX\t\r\n", 1, 2,
         {Cells("1", "50.0", "A", "t1", "d1")}, {50.0}, false},
        {"three cells then a line overwriting them", "9\t9\t9\t\r\n1\t40.0\tA\tt\td\t\r\n", 1, 2,
         {Cells("1", "40.0", "A", "t", "d")}, {40.0}, false},
        {"text without tab carried into next line", "1\t50.0\tA\tt\td\tab\r\ncd\t60.0\tC\tu\tv\t", 2, 3,
         {Cells("1", "50.0", "A", "t", "d"), Cells("abcd", "60.0", "C", "u", "v")}, {50.0, 60.0}, false},
        {"blank level is no number", "1\t45.5\tA\tt\td\t2\t \tA\tt\td\t", 1, 2,
         {Cells("1", "45.5", "A", "t", "d")}, {45.5}, true},
        {"letters in level stop the parse", "1\t50.0\tA\tt\td\t2\tabc\tA\tt\td\t3\t60.0\tA\tt\td\t", 1, 2,
         {Cells("1", "50.0", "A", "t", "d")}, {50.0}, true},
        {"NUL is skipped, the rows after it are read", Bytes("1\t50.0\tA\tt\td\t\0" "2\t6\0" "0.0\tA\tt\td\t"), 2, 3,
         {Cells("1", "50.0", "A", "t", "d"), Cells("2", "60.0", "A", "t", "d")}, {50.0, 60.0}, false},
        {"UTF-16 without a byte-order mark reads as its ASCII", Bytes("1\0\t\0" "5\0" "0\0\t\0A\0\t\0t\0\t\0d\0\t\0\r\0\n\0"), 1, 2,
         {Cells("1", "50", "A", "t", "d")}, {50.0}, false},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" "1\t50.0\tA\tt\td\t\r\n", 1, 2, {Cells("1", "50.0", "A", "t", "d")}, {50.0}, false},
        {"UTF-16LE with its mark", Bytes("\xFF\xFE" "1\0\t\0" "5\0" "0\0\t\0\x4B\x6D\t\0t\0\t\0d\0\t\0\r\0\n\0"), 1, 2,
         {Cells("1", "50", "测", "t", "d")}, {50.0}, false},
        {"UTF-16BE with its mark", Bytes("\xFE\xFF" "\0" "1\0\t\0" "5\0" "0\0\t\x6D\x4B\0\t\0t\0\t\0d\0\t\0\r\0\n"), 1, 2,
         {Cells("1", "50", "测", "t", "d")}, {50.0}, false},
        {"UTF-16 of an odd length is refused", Bytes("\xFF\xFE" "1\0\t\0" "5\0" "0\0\t\0A\0\t\0t\0\t\0d\0\t\0\r"), 0, 1, {}, {}, true},
        {"UTF-16 with an unpaired surrogate is refused", Bytes("\xFF\xFE" "1\0\t\0\x00\xD8" "5\0\t\0A\0\t\0t\0\t\0d\0\t\0"), 0, 1, {}, {}, true},
        {"no tab loads nothing", "1 50.0 A t d\r\n2 60.0 A t d\r\n", 0, 1, {}, {}, false},
        {"CR resets the column and keeps the text", "1\t50.0\r2\t60.0\tA\tt\td\t", 1, 2, {Cells("50.02", "60.0", "A", "t", "d")}, {60.0}, false},
        {"UTF-8 cells kept", "1\t50.0\tA\t下午2:25:36\t2011/5/6\t", 1, 2, {Cells("1", "50.0", "A", "下午2:25:36", "2011/5/6")}, {50.0}, false},
        {"a level beyond what the statistics hold stops the parse", "1\t50.0\tA\tt\td\t2\t1000\tA\tt\td\t3\t60.0\tA\tt\td\t", 1, 2,
         {Cells("1", "50.0", "A", "t", "d")}, {50.0}, true},
        {"1e38 is no level", "1\t1e38\tA\tt\td\t", 0, 1, {}, {}, true},
        {"below -100 dB is no level", "1\t-100.1\tA\tt\td\t", 0, 1, {}, {}, true},
        {"the ends of the levels are levels", "1\t300\tA\tt\td\t2\t-100\tA\tt\td\t", 2, 3,
         {Cells("1", "300", "A", "t", "d"), Cells("2", "-100", "A", "t", "d")}, {300.0, -100.0}, false},
        {"binary bytes", Bytes("\xff\xfd\x01\x02\t\x80\t\t\t"), 0, 1, {}, {}, false},
        {"binary bytes behind a UTF-16 mark", Bytes("\xff\xfe\x01\x02\t\x80\t\t\t"), 0, 1, {}, {}, true},
    };
    for (const ParseCase& pc : cases) {
        SCOPED_TRACE(pc.name);
        Harness h;
        ClearViews(h.st);
        h.write(QStringLiteral("f.txt"), pc.bytes);
        // A refused level stops the parse with the rows before it kept; refused UTF-16 loads no
        // row at all; text with no tab loads nothing and says nothing.
        EXPECT_EQ(ReadTextFile(h.core, h.path(QStringLiteral("f.txt"))), !pc.failed);
        EXPECT_EQ(h.st.SampleCount, pc.sampleCount);
        EXPECT_EQ(h.st.Grid.rowCount(), pc.rowCount);
        for (size_t r = 0; r < pc.rows.size(); ++r) EXPECT_EQ(RowCells(h.st, int(r + 1)), pc.rows[r]) << "row " << r + 1;
        ASSERT_EQ(h.st.Series_rec.count(), pc.levels.size());
        for (size_t k = 0; k < pc.levels.size(); ++k) EXPECT_FLOAT_EQ(float(h.st.Series_rec[k]), float(pc.levels[k]));
        // The running maximum and minimum get one point per loaded sample too.
        EXPECT_EQ(h.st.Series_max.count(), pc.levels.size());
        EXPECT_EQ(h.st.Series_min.count(), pc.levels.size());
        if (pc.failed) {
            ASSERT_EQ(h.dialogs.shown.size(), 1u);
            EXPECT_EQ(h.dialogs.shown[0].text, QString::fromUtf8(" 不能读取文件 "));
            EXPECT_EQ(h.dialogs.shown[0].caption, QString::fromUtf8("警告信息"));
            EXPECT_EQ(h.dialogs.shown[0].buttons, Ok | Cancel);
            EXPECT_EQ(h.dialogs.shown[0].icon, Icon::None);
        } else {
            EXPECT_TRUE(h.dialogs.shown.empty());
        }
    }
}

// Rows added before ClearViews do not count: after 200 and 10 are cleared, the maximum series runs
// 50, 50, 55.5 and the minimum 50, 49.9, 49.9, each point the extreme of the rows so far, kept as
// float values widened to double.
TEST(TextFile, StatisticsStartAtTheFirstValueFound)
{
    Harness h;
    Sample high, low;
    high.level = 200;
    low.level = 10;
    AddSampleToViews(h.st, 1, high);
    AddSampleToViews(h.st, 2, low);
    ClearViews(h.st);
    ASSERT_TRUE(ParseTextFile(h.core, "2\t50.0\tA\tt\td\t3\t49.9\tA\tt\td\t4\t55.5\tA\tt\td\t"));
    EXPECT_FLOAT_EQ(h.st.Samples.max(), 55.5f);
    EXPECT_FLOAT_EQ(h.st.Samples.min(), 49.9f);
    EXPECT_EQ(h.st.Series_max.values(), (std::vector<double>{50.0f, 50.0f, 55.5f}));
    EXPECT_EQ(h.st.Series_min.values(), (std::vector<double>{50.0f, 49.9f, 49.9f}));
}

// A missing file, a folder, a named pipe and a file one byte past MaxLoadBytes are all refused
// with the read message.
TEST(TextFile, UnreadableFilesSayCannotRead)
{
    Harness h;
    h.write(QStringLiteral("big.txt"), QByteArray());
    ASSERT_EQ(::truncate(QFile::encodeName(h.path(QStringLiteral("big.txt"))).constData(), off_t(MaxLoadBytes) + 1), 0);
    ASSERT_TRUE(QDir(h.dir.path()).mkdir(QStringLiteral("folder.txt")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(h.path(QStringLiteral("fifo.txt"))).constData(), 0600), 0);
    for (const char* name : {"missing.txt", "folder.txt", "fifo.txt", "big.txt"}) {
        SCOPED_TRACE(name);
        h.dialogs.shown.clear();
        ClearViews(h.st);
        EXPECT_FALSE(ReadTextFile(h.core, h.path(QString::fromLatin1(name))));
        ASSERT_EQ(h.dialogs.shown.size(), 1u);
        EXPECT_EQ(h.dialogs.shown[0].text, QString::fromUtf8(" 不能读取文件 "));
        EXPECT_EQ(h.st.SampleCount, 0u);
    }
}

TEST(TextFile, WriteFailureSaysOwnerlessAndKeepsViews)
{
    Harness h;
    ClearViews(h.st);
    ASSERT_TRUE(ParseTextFile(h.core, "1\t50.0\tA\tt\td\t"));
    // A write into missing folders fails with the text writer's message, shown without an owner
    // window after the progress window has closed, and the views stay as they were.
    EXPECT_FALSE(WriteTextFile(h.core, h.path(QStringLiteral("no/such/folder/x.txt"))));
    ASSERT_EQ(h.dialogs.shown.size(), 1u);
    const Message& m = h.dialogs.shown[0];
    EXPECT_EQ(m.text, QString::fromUtf8("文件已经存在!"));
    EXPECT_EQ(m.caption, QString::fromUtf8("信息提示"));
    EXPECT_EQ(m.buttons, Ok);
    EXPECT_EQ(m.icon, Icon::None);
    EXPECT_TRUE(m.ownerless);
    EXPECT_EQ(h.log.back(), QString::fromUtf8("message 文件已经存在!"));  // after the progress window is gone
    EXPECT_EQ(h.st.SampleCount, 1u);
    EXPECT_EQ(RowCells(h.st, 1), Cells("1", "50.0", "A", "t", "d"));
}

// ParseLevel takes the whole text once surrounding blanks and tabs are dropped, in plain decimal
// or exponent form, and only values from -100 to 300: commas, hex, nan, inf, full-width digits and
// out-of-range values all give false.
TEST(TextFile, LevelValueIsStrict)
{
    struct C {
        const char* text;
        bool ok;
        float v;
    };
    for (const C& c : std::vector<C>{{"59.8", true, 59.8f}, {" 59.8\t", true, 59.8f}, {"+5", true, 5},
                                     {"-0.5", true, -0.5f}, {".5", true, 0.5f}, {"5.", true, 5}, {"1e2", true, 100},
                                     {"1,000", false, 0}, {"59,8", false, 0}, {"nan", false, 0}, {"inf", false, 0},
                                     {"1e999", false, 0}, {"abc", false, 0}, {"", false, 0}, {".", false, 0},
                                     {"1e", false, 0}, {"0x10", false, 0}, {"５", false, 0},
                                     // What the statistics hold: -100 to 300 dB.
                                     {"300", true, 300}, {"3e2", true, 300}, {"-100", true, -100}, {"300.01", false, 0},
                                     {"-100.01", false, 0}, {"1000", false, 0}, {"1e38", false, 0}, {"-1e38", false, 0},
                                     {"3.4e38", false, 0}}) {
        SCOPED_TRACE(c.text);
        // -7 is a marker; the value is compared only when the parse succeeds.
        float v = -7;
        EXPECT_EQ(ParseLevel(QString::fromUtf8(c.text), v), c.ok);
        if (c.ok) EXPECT_FLOAT_EQ(v, c.v);
    }
}

// UTF-8 as text, a leading U+FEFF included (QString::fromUtf8 drops it).
QString Utf8Text(QByteArrayView utf8)
{
    // Stateless, so each call decodes its bytes afresh with no partial sequence held over.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    return decode(utf8);
}

TEST(TextFile, TabsAndLineBreaksInACellAreWrittenAsBlanks)
{
    // A cell edited in the table, or read from a spreadsheet, may hold the bytes that lay out
    // the file; each is written as a blank, so the file reads back row for row.
    struct Case {
        QByteArray cell;
        const char* readBack;
        const char* firstCellReadBack = nullptr;  // the file's first cell, where it differs
    };
    const std::vector<Case> cases = {
        {"two\nlines", "two lines"}, {"two\r\nlines", "two  lines"}, {"a\ttab", "a tab"},
        {"\n", " "}, {"端\n末", "端 末"}, {Bytes("nul\0gone"), "nulgone"},
        // U+FEFF is text inside a cell; at the very start of the file it would pass for a
        // byte-order mark, so the first cell takes a blank there.
        {"\xEF\xBB\xBF", "\xEF\xBB\xBF", " "}, {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx", " x"},
        // Bytes that are no UTF-8, a sequence cut short among them, read as replacement characters.
        {"\xDC", "\xEF\xBF\xBD"}, {"a\xDC", "a\xEF\xBF\xBD"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.readBack);
        Harness h;
        ClearViews(h.st);
        // Two rows, so row 2 shows the layout of row 1 did not spill over.
        ASSERT_TRUE(ParseTextFile(h.core, "1\t50.0\tA\tt\td\t2\t51.0\tC\tu\te\t"));
        const QString cell = Utf8Text(k.cell);
        // Every column except the level is set, so row 1 still parses as a sample.
        for (int col : {0, 2, 3, 4}) h.st.Grid.setCell(col, 1, cell);
        ASSERT_TRUE(WriteTextFile(h.core, h.path(QStringLiteral("out.txt"))));

        // A second harness reads the file, so nothing of the writer's views carries over.
        Harness back;
        ClearViews(back.st);
        EXPECT_TRUE(ReadTextFile(back.core, h.path(QStringLiteral("out.txt"))));
        EXPECT_EQ(back.st.SampleCount, 2u);
        const QString shown = Utf8Text(k.readBack);
        const QString first = k.firstCellReadBack ? Utf8Text(k.firstCellReadBack) : shown;
        // Tabs and line breaks come back as blanks, a CRLF pair as two, and a NUL does not come
        // back at all.
        EXPECT_EQ(RowCells(back.st, 1), (std::vector<QString>{first, QStringLiteral("50.0"), shown, shown, shown}));
        EXPECT_EQ(RowCells(back.st, 2), Cells("2", "51.0", "C", "u", "e"));
        EXPECT_TRUE(back.dialogs.shown.empty());
    }
}

}  // namespace
}  // namespace pelzo::test
