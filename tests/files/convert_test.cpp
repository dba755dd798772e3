// The command-line tool, run as a process.
#include "harness.h"
#include "tests/support/process.h"

#include <QDir>
#include <QProcess>

namespace pelzo::test {
namespace {

// The exit status plus separate stdout and stderr texts, so tests can check that messages go only
// to stderr.
struct CliRun {
    int status = -1;
    QString out, err;
};

CliRun Pelzo(const QString& cwd, const QStringList& args)
{
    const ProcessRun run = RunProcess(QStringLiteral(PELZO_CLI), args, cwd, QProcessEnvironment::systemEnvironment(), 20000);
    return CliRun{run.status, run.outText(), run.errText()};
}

// Three little-endian sample words at 14:25: 59.8 C at 36 s; 31.0 at 36 s plus the odd second from
// bit 15 (37 s); and code 255 (55.5) C at 44 s plus bit 15 (45 s).
const QByteArray Samples = Words({0x73322D2A, 0x7332800A, 0x73368000 | 0x2000 | 255});

TEST(Convert, RecordToTextToRecordKeepsTheRows)
{
    Harness h;
    h.write(QStringLiteral("BE6O0327.pzo"), Samples);
    const QString dir = h.dir.path();
    const CliRun shown = Pelzo(dir, {QStringLiteral("show"), QStringLiteral("BE6O0327.pzo")});
    ASSERT_EQ(shown.status, 0) << shown.err.toStdString();
    // One output line per sample word.
    EXPECT_EQ(shown.out.count(QLatin1Char('\n')), 3);

    ASSERT_EQ(Pelzo(dir, {QStringLiteral("convert"), QStringLiteral("BE6O0327.pzo"), QStringLiteral("a.txt")}).status, 0);
    // The text file must show exactly as the record it came from, so the conversion loses no
    // field.
    EXPECT_EQ(Pelzo(dir, {QStringLiteral("show"), QStringLiteral("a.txt")}).out, shown.out);

    // Into a folder: the name is made from row 1's date and time.
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("out")));
    // With a folder as the target, the command picks the file name itself.
    const CliRun toFolder = Pelzo(dir, {QStringLiteral("convert"), QStringLiteral("a.txt"), QStringLiteral("out")});
    ASSERT_EQ(toFolder.status, 0) << toFolder.err.toStdString();
    const QStringList made = QDir(dir + QStringLiteral("/out")).entryList(QDir::Files);
    ASSERT_EQ(made, QStringList{QStringLiteral("BE6O2536.pzo")});
    EXPECT_EQ(Pelzo(dir, {QStringLiteral("show"), QStringLiteral("out/BE6O2536.pzo")}).out, shown.out);
    // The same name again is refused, not overwritten.
    EXPECT_EQ(Pelzo(dir, {QStringLiteral("convert"), QStringLiteral("a.txt"), QStringLiteral("out/")}).status, 1);

    // Record to record is word for word.
    ASSERT_EQ(Pelzo(dir, {QStringLiteral("convert"), QStringLiteral("BE6O0327.pzo"), QStringLiteral("out/BE6O0000.pzo")}).status, 0);
    // Record to record keeps the bytes unchanged, bit 15 included.
    EXPECT_EQ(h.read(QStringLiteral("out/BE6O0000.pzo")), Samples);
}

TEST(Convert, RowsThatCannotBeCodedWriteNothing)
{
    Harness h;
    // A row is number, level, weighting, time and date, each followed by a tab; 59.85 has a second
    // decimal, which no level code holds.
    h.write(QStringLiteral("odd.txt"), "1\t59.85\tA\t1:02:03\t6 May 2011\t");
    // Row 2's level "abc" is no number, so the whole file is refused even for a text-to-text
    // conversion.
    h.write(QStringLiteral("bad.txt"), "1\t50.0\tA\tt\td\t2\tabc\tA\tt\td\t");
    const QString dir = h.dir.path();
    const CliRun odd = Pelzo(dir, {QStringLiteral("convert"), QStringLiteral("odd.txt"), QStringLiteral("o.pzo")});
    EXPECT_EQ(odd.status, 1);
    // The refusal names the level that could not be coded.
    EXPECT_TRUE(odd.err.contains(QStringLiteral("59.85")));
    const CliRun bad = Pelzo(dir, {QStringLiteral("convert"), QStringLiteral("bad.txt"), QStringLiteral("b.txt")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.err.contains(QString::fromUtf8("不能读取文件")));
    // Neither output file is created when a row fails.
    EXPECT_FALSE(QFileInfo::exists(h.path(QStringLiteral("o.pzo"))));
    EXPECT_FALSE(QFileInfo::exists(h.path(QStringLiteral("b.txt"))));
    // Status 2 marks a kind the command does not know, whether in the target (.doc) or in the
    // source (no extension).
    EXPECT_EQ(Pelzo(dir, {QStringLiteral("convert"), QStringLiteral("odd.txt"), QStringLiteral("o.doc")}).status, 2);
    EXPECT_EQ(Pelzo(dir, {QStringLiteral("convert"), QStringLiteral("noext"), QStringLiteral("o.txt")}).status, 2);
}

TEST(Show, MalformedFilesNeverCrash)
{
    Harness h;
    QByteArray junk;
    // 70000 bytes of a fixed repeating pattern that forms no valid table.
    for (int i = 0; i < 70000; ++i) junk += char((i * 7919) & 0xff);
    h.write(QStringLiteral("junk.txt"), junk);
    // A 3 MiB first cell checks that an overlong field is handled without a crash.
    h.write(QStringLiteral("long.txt"), QByteArray(3 * 1024 * 1024, 'x') + "\t1\t2\t3\t4\t");
    // 4003 bytes: 1000 whole four-byte words and three left over.
    h.write(QStringLiteral("BE6O0327.pzo"), junk.left(4 * 1000 + 3));
    for (const char* name : {"junk.txt", "long.txt", "BE6O0327.pzo", "missing.pzo"}) {
        const CliRun r = Pelzo(h.dir.path(), {QStringLiteral("show"), QString::fromLatin1(name)});
        // Either a shown result or a refusal passes; any other status fails.
        EXPECT_TRUE(r.status == 0 || r.status == 1) << name << " " << r.status;
    }
    // A kind the open command does not know is said, not passed over in silence.
    for (const char* cmd : {"show", "stats"}) {
        const CliRun r = Pelzo(h.dir.path(), {QString::fromLatin1(cmd), QStringLiteral("noext")});
        EXPECT_EQ(r.status, 2) << cmd;
        EXPECT_TRUE(r.err.contains(QStringLiteral("not pzo, txt or xls"))) << cmd;
        EXPECT_TRUE(r.out.isEmpty()) << cmd;
    }
    // The three trailing bytes make no row, so exactly 1000 lines are shown.
    EXPECT_EQ(Pelzo(h.dir.path(), {QStringLiteral("show"), QStringLiteral("BE6O0327.pzo")}).out.count(QLatin1Char('\n')), 1000);
}

TEST(Stats, AFileThatDoesNotLoadPrintsNoFigures)
{
    Harness h;
    // The level "loud" fails to parse, so stats must print no partial figures.
    h.write(QStringLiteral("bad.txt"), "1\t50\tA\tt\td\t2\tloud\tA\tt\td\t");
    for (const char* name : {"missing.pzo", "bad.txt"}) {
        const CliRun r = Pelzo(h.dir.path(), {QStringLiteral("stats"), QString::fromLatin1(name)});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_TRUE(r.out.isEmpty()) << name << ": " << r.out.toStdString();
        EXPECT_FALSE(r.err.isEmpty()) << name;
    }
}

TEST(Show, RecordFilesInDottedFoldersOpen)
{
    Harness h;
    ASSERT_TRUE(QDir(h.dir.path()).mkpath(QStringLiteral("j.smith/.local/share/pelzo")));
    // Two little-endian words: 59.8 at 14:25:36 and 59.9 at 14:25:40.
    const QByteArray two("\x2a\x2d\x32\x73\x2b\x2d\x34\x73", 8);
    h.write(QStringLiteral("j.smith/.local/share/pelzo/BE6O1425.pzo"), two);
    h.write(QStringLiteral("rec.2011.pzo"), two);
    // Dots in the folder names must not be taken for the file's kind.
    const CliRun r = Pelzo(h.dir.path(), {QStringLiteral("show"), h.path(QStringLiteral("j.smith/.local/share/pelzo/BE6O1425.pzo"))});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count(QLatin1Char('\n')), 2);
    // The words carry no date, yet the last row must still end with 2011-05-06 in the app's short
    // date text.
    EXPECT_TRUE(r.out.endsWith(ShortDateText(QDate(2011, 5, 6)) + QLatin1Char('\n'))) << r.out.toStdString();
    // The first "." of the name still decides: "201" is no kind that opens.
    EXPECT_EQ(Pelzo(h.dir.path(), {QStringLiteral("show"), QStringLiteral("rec.2011.pzo")}).status, 2);
}

TEST(Show, ADateThatCannotBeReadIsSaidOnceWithTheFileName)
{
    Harness h;
    struct Case {
        const char* file;
        QByteArray bytes;
        bool warned;
    };
    // nl.txt's second row has a junk date but gives no warning, while first row.txt warns, so only
    // row 1's date decides; junk.txt's two junk dates still give one warning line.
    const std::vector<Case> cases = {
        {"nl.txt", "1\t50.0\tA\t1:02:03\t26-05-2011\t2\t51.0\tA\t1:02:04\tjunk\t", false},
        {"hu.txt", "1\t50.0\tA\t1:02:03\t2011. 05. 26.\t", false},
        {"fa.txt", "1\t50.0\tA\t1:02:03\t\xDB\xB2\xDB\xB0\xDB\xB1\xDB\xB1/\xDB\xB5/\xDB\xB2\xDB\xB6\t", false},
        {"junk.txt", "1\t50.0\tA\t1:02:03\tjunk\t2\t51.0\tA\t1:02:04\tjunk\t", true},
        {"first row.txt", "1\t50.0\tA\t1:02:03\tjunk\t2\t51.0\tA\t1:02:04\t26-05-2011\t", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        h.write(QString::fromLatin1(k.file), k.bytes);
        for (const char* cmd : {"show", "stats"}) {
            const CliRun r = Pelzo(h.dir.path(), {QString::fromLatin1(cmd), QString::fromLatin1(k.file)});
            // An unreadable date is a warning, not a failure: status 0, and the rows are printed.
            EXPECT_EQ(r.status, 0) << cmd;
            EXPECT_FALSE(r.out.isEmpty()) << cmd;
            if (k.warned) {
                EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << cmd << ": " << r.err.toStdString();
                // The warning starts with the command's own name, so show and stats each give it.
                EXPECT_TRUE(r.err.startsWith(QStringLiteral("pelzo %1: warning: cannot read the date").arg(QLatin1String(cmd)))) << r.err.toStdString();
                EXPECT_TRUE(r.err.contains(QLatin1String(k.file))) << r.err.toStdString();
            } else {
                EXPECT_TRUE(r.err.isEmpty()) << cmd << ": " << r.err.toStdString();
            }
        }
    }
}

TEST(Stats, LevelsTheStatisticsCannotHoldAreRefusedNotClamped)
{
    Harness h;
    struct Case {
        const char* file;
        QByteArray bytes;
        const char* out;  // empty: refused with the unreadable-file message, nothing printed
    };
    // Levels of 1000, 1e38 and -273 are refused while 300 and -100 are kept, so the accepted
    // bounds lie between these values.
    const std::vector<Case> cases = {
        {"thousand.txt", "1\t1000\tA\tt\td\t2\t1000\tA\tt\td\t3\t1000\tA\tt\td\t", ""},
        {"huge.txt", "1\t1e38\tA\tt\td\t", ""},
        {"after.txt", "1\t50.0\tA\tt\td\t2\t-273\tA\tt\td\t", ""},
        {"ends.txt", "1\t300\tA\tt\td\t2\t-100\tA\tt\td\t",
         "count\t2\nduration\t2\nmax\t300.0\nmin\t-100.0\nLeq\t297.0\nL10\t300.0\nL50\t-100.0\nL90\t-100.0\nSEL\t300.0\n"},
    };
    // For ends.txt, Leq 297.0 is 10·log10((10^30 + 10^-10) / 2) ≈ 300 − 3.01, and SEL adds
    // 10·log10 of the duration 2 to bring it back to 300.0.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        h.write(QString::fromLatin1(k.file), k.bytes);
        const CliRun r = Pelzo(h.dir.path(), {QStringLiteral("stats"), QString::fromLatin1(k.file)});
        // A non-empty expected text marks a case that must print figures.
        if (*k.out) {
            EXPECT_EQ(r.status, 0) << r.err.toStdString();
            EXPECT_EQ(r.out, QString::fromLatin1(k.out));
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains(QString::fromUtf8("不能读取文件"))) << r.err.toStdString();
        }
    }
}

TEST(Show, ANameIsUsedAsGiven)
{
    Harness h;
    h.write(QStringLiteral("both.txt"), "1\t50.0\tA\tt\td\t");
    // Three distinct files whose names differ only by a trailing space or a leading tab.
    h.write(QStringLiteral("both.txt "), "1\t60.0\tA\tt\td\t");
    h.write(QStringLiteral("\tboth.txt"), "1\t70.0\tA\tt\td\t");
    for (const auto& [name, level] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("both.txt "), QStringLiteral("60.0")}, {QStringLiteral("\tboth.txt"), QStringLiteral("70.0")}}) {
        const CliRun r = Pelzo(h.dir.path(), {QStringLiteral("show"), name});
        EXPECT_EQ(r.status, 0);
        // Cell 1 of the first row is the level, which shows which of the three files was read.
        EXPECT_EQ(r.out.section(QLatin1Char('\t'), 1, 1), level) << r.out.toStdString();
    }
    // Converting from such a name reads that file too, also word for word from a record file.
    h.write(QStringLiteral("BE6O0327.pzo "), Words({0x73322D2A}));
    ASSERT_EQ(Pelzo(h.dir.path(), {QStringLiteral("convert"), QStringLiteral("BE6O0327.pzo "), QStringLiteral("out.pzo")}).status, 0);
    // A word-for-word copy read from the name with the trailing space.
    EXPECT_EQ(h.read(QStringLiteral("out.pzo")), Words({0x73322D2A}));
    // The leading space is kept too, so this names a file that does not exist: status 1, not the
    // unknown-kind status 2.
    EXPECT_EQ(Pelzo(h.dir.path(), {QStringLiteral("show"), QStringLiteral(" missing.txt")}).status, 1);
}

}  // namespace
}  // namespace pelzo::test
