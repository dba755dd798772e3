// Which kind of file a name stands for, as open, save and `pelzo convert` decide it, seen from
// what each command does with the name.
#include "harness.h"
#include "tests/support/process.h"

#include "core/language.h"
#include "files/commands.h"
#include "files/kinds.h"
#include "files/openfile.h"
#include "files/text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTranslator>

namespace pelzo::test {
namespace {

// One row of five tab-terminated cells; its level 50.0 differs from the 77.7 the tests put in the
// views first, so a changed cell shows a text load.
const QByteArray OneTextRow = "1\t50.0\tA\tt\td\t";

// The loader the open command picks for `name` (a path below the harness folder): "pzo",
// "txt", "xls", or "" when the name is of no kind and the views keep their content.
QString OpenedAs(const QString& name)
{
    // A fresh harness per name, so files and messages never carry from one name to the next.
    Harness h;
    const QString path = h.path(name);
    // Makes the folders in the name, such as d.xls for d.xls/a.txt, so the second open can write
    // the file there.
    QDir().mkpath(QFileInfo(path).absolutePath());
    ClearViews(h.st);
    EXPECT_TRUE(ParseTextFile(h.core, "1\t77.7\tA\tt\td\t"));
    h.st.OpenFileName = path;
    // Missing: the spreadsheet loader says the file is lost before it starts any office.
    OpenFileIntoViews(h.core);
    // No message means nothing was loaded: the result is "" only if the 77.7 row is still shown,
    // and "?" otherwise, which matches no expected kind so the case fails.
    if (h.dialogs.shown.empty()) return h.st.Grid.cell(1, 1) == QStringLiteral("77.7") ? QString() : QStringLiteral("?");
    // The spreadsheet loader's message marks xls; the record and text loaders fail on the missing
    // file with another message and are told apart by the second open.
    if (h.dialogs.shown[0].text == QString::fromUtf8("应用程序被修改或丢失，无法完成操作！")) return QStringLiteral("xls");
    // There: the text loader reads the row, the record loader does not.
    h.dialogs.shown.clear();
    h.write(name, OneTextRow);
    OpenFileIntoViews(h.core);
    // Text shows level 50.0 and no message; any other outcome is taken as the record loader.
    return h.dialogs.shown.empty() && h.st.Grid.cell(1, 1) == QStringLiteral("50.0") ? QStringLiteral("txt")
                                                                                      : QStringLiteral("pzo");
}

// The kind is the three characters after the first dot of the file name, compared without case, or
// its first three characters when it has no dot: a.xlsx gives xls, a.txt.bak gives txt, a.tx gives
// none, rec.2011.pzo gives 201 and so no kind, PZOfile gives pzo, and d.txt/noext gives noe
// because folder names are not looked at.
TEST(FileKinds, OpenTakesTheKindFromTheFirstDotOfTheFileName)
{
    struct C {
        const char* name;
        const char* kind;
    };
    const std::vector<C> cases = {
        {"BE6O0327.pzo", "pzo"},     {"BE6O0327.PZO", "pzo"},  {"a.Txt", "txt"},         {"a.XLS", "xls"},
        {"a.xlsx", "xls"},           {"a.txt.bak", "txt"},     {"a.pzo.txt", "pzo"},     {"a.txt ", "txt"},
        {"rec.2011.pzo", ""},        {"a. txt", ""},           {"a.tx", ""},             {"a.", ""},
        {"noext", ""},               {"PZOfile", "pzo"},       {"txt", "txt"},           {"xlsheet", "xls"},
        {".txt", "txt"},             {"d.xls/a.txt", "txt"},   {"d.txt/noext", ""},      {".hidden/a.xls", "xls"},
        {"a.doc", ""},               {"a.t\xC3\xBCt", ""},
    };
    for (const C& c : cases)
        EXPECT_EQ(OpenedAs(QString::fromUtf8(c.name)), QString::fromLatin1(c.kind)) << c.name;
}

// The written name is the given name plus the extension of filter 1, 2 or 3, even when it already
// ends in one: x.PZO with filter 1 becomes x.PZO.pzo, x.xls with filter 2 becomes x.xls.txt;
// filters 0 and 4 write nothing and show nothing.
TEST(FileKinds, SaveAppendsTheExtensionOfTheChosenFilter)
{
    // The spreadsheet kind is seen by its message: the harness folder holds no template.
    struct C {
        const char* name;
        int filter;
        const char* written;  // "" : nothing
        const char* message;  // "" : none
    };
    const std::vector<C> cases = {
        {"x", 1, "x.pzo", ""},          {"x.PZO", 1, "x.PZO.pzo", ""}, {"x", 2, "x.txt", ""},
        {"x.txt", 2, "x.txt.txt", ""},  {"x.xls", 2, "x.xls.txt", ""}, {"x", 3, "", "Excel文件不存在！"},
        {"x", 0, "", ""},               {"x", 4, "", ""},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.filter));
        Harness h;
        // Record one sample and stop, so there is data to save and a live record file for filter 1
        // to copy.
        ToggleRecording(h.core);
        h.recordSample(0x6B322D2A);
        ToggleRecording(h.core);
        // The live record file is already in the folder; listing it here leaves only the files
        // this save makes.
        const QStringList before = QDir(h.dir.path()).entryList(QDir::Files);
        h.dialogs.saveAnswers = {SaveChoice{h.path(QString::fromUtf8(c.name)), c.filter}};
        SaveFileCommand(h.core);
        QStringList made = QDir(h.dir.path()).entryList(QDir::Files);
        for (const QString& f : before) made.removeOne(f);
        EXPECT_EQ(made, *c.written ? QStringList{QString::fromUtf8(c.written)} : QStringList());
        if (*c.message) {
            ASSERT_EQ(h.dialogs.shown.size(), 1u);
            EXPECT_EQ(h.dialogs.shown[0].text, QString::fromUtf8(c.message));
        } else {
            EXPECT_TRUE(h.dialogs.shown.empty());
        }
    }
}

struct CliRun {
    int status = -1;
    QString err;
};

CliRun Convert(const QString& cwd, const QString& in, const QString& out)
{
    const ProcessRun run = RunProcess(QStringLiteral(PELZO_CLI), {QStringLiteral("convert"), in, out}, cwd,
                                      QProcessEnvironment::systemEnvironment(), 20000);
    return CliRun{run.status, run.errText()};
}

// The output kind is the last extension, case ignored: o.xls.txt goes to the text writer and
// o.txt.xls to the spreadsheet one. o.xlsx, o., o.pzo with a trailing blank, pzo alone and
// no.txt/o have no kind and exit with status 2; a trailing slash is taken as a folder and goes to
// the record writer. Open differs: it takes a.xlsx as xls and a.txt with a trailing blank as txt.
TEST(FileKinds, ConvertTakesTheOutputKindFromTheLastExtension)
{
    // Each output lies in a folder that does not exist, so every writer fails at once with the
    // message of its kind (the spreadsheet one before any office starts).
    const QString record = QStringLiteral("pelzo convert: cannot write ");
    const QString text = QString::fromUtf8("文件已经存在!");
    const QString sheet = QString::fromUtf8("Excel文件不存在！");
    const QString none = QStringLiteral("OUT must end in .pzo, .txt or .xls (or be a folder)");
    struct C {
        const char* out;
        const QString& says;
        int status;
    };
    const std::vector<C> cases = {
        {"no/o.pzo", record, 1},    {"no/o.PZO", record, 1},  {"no/o.Txt", text, 1},     {"no/o.xls.txt", text, 1},
        {"no/o.txt.xls", sheet, 1}, {"no/o.XLS", sheet, 1},   {"no/o.xlsx", none, 2},    {"no/o", none, 2},
        {"no/o.", none, 2},         {"no/.pzo", record, 1},   {"no.txt/o", none, 2},     {"no.d/o.txt", text, 1},
        {"no/pzo", none, 2},        {"no/o.pzo ", none, 2},   {"no/", record, 1},
    };
    Harness h;
    h.write(QStringLiteral("in.txt"), "1\t50.0\tA\t" + LongTimeText(QTime(1, 2, 3)).toUtf8() + '\t' +
                                          ShortDateText(QDate(2011, 5, 6)).toUtf8() + '\t');
    for (const C& c : cases) {
        SCOPED_TRACE(c.out);
        const CliRun r = Convert(h.dir.path(), QStringLiteral("in.txt"), QString::fromLatin1(c.out));
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
    }
    EXPECT_EQ(QDir(h.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("in.txt")});
}

// Convert picks the reader by the same first-dot rule as open: in.TXT, in.txt.bak and txtfile all
// read as text, while noext has no kind and exits with status 2.
TEST(FileKinds, ConvertReadsWhatOpenReads)
{
    Harness h;
    for (const char* name : {"in.TXT", "in.txt.bak", "txtfile"}) h.write(QString::fromLatin1(name), OneTextRow);
    h.write(QStringLiteral("noext"), OneTextRow);
    struct C {
        const char* in;
        int status;
    };
    for (const C& c : {C{"in.TXT", 0}, C{"in.txt.bak", 0}, C{"txtfile", 0}, C{"noext", 2}}) {
        SCOPED_TRACE(c.in);
        const CliRun r = Convert(h.dir.path(), QString::fromLatin1(c.in), QStringLiteral("out.txt"));
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        // The written text is the row with CRLF, then the empty last row of five tabs that the
        // text writer ends with.
        if (c.status == 0) EXPECT_EQ(h.read(QStringLiteral("out.txt")), OneTextRow + "\r\n\t\t\t\t\t\r\n");
    }
}

TEST(FileKinds, EachKindIsChosenAlikeByOpenSaveAndConvert)
{
    // A kind added to the table is opened, saved and converted under its one extension.
    int filter = 0;
    for (const FileKindInfo& k : FileKinds()) {
        const QString ext = QLatin1String(k.ext);
        SCOPED_TRACE(k.ext);
        // Save filter numbers start at 1 and follow the table's order.
        EXPECT_EQ(KindOfSaveFilter(++filter), &k);
        EXPECT_EQ(&KindInfo(k.kind), &k);
        // A dot in a folder name and an upper-case extension must not change the kind.
        for (const QString& name : {QStringLiteral("/a.b/x.") + ext, QStringLiteral("X.") + ext.toUpper()}) {
            EXPECT_EQ(KindToOpen(name), &k) << name.toStdString();
            EXPECT_EQ(KindOfTargetName(name), &k) << name.toStdString();
        }
    }
    EXPECT_EQ(KindOfSaveFilter(filter + 1), nullptr);
}

TEST(FileKinds, DialogFiltersListTheKindsInOrder)
{
    // The default texts: the open filter's text label carries extra blanks that the save filter's
    // lacks; translated, the two are the same.
    EXPECT_EQ(OpenFilter(), QString::fromUtf8("记录原码文件[*.pzo]|*.pzo|文本文件        [*.txt]|*.txt|电子表格文件[*.xls]|*.xls"));
    EXPECT_EQ(SaveFilter(), QString::fromUtf8("记录原码文件[*.pzo]|*.pzo|文本文件[*.txt]|*.txt|电子表格文件[*.xls]|*.xls"));

    int argc = 1;
    char name[] = "files_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTranslator english;
    ASSERT_TRUE(english.load(EnglishTranslationFile(QFileInfo(QStringLiteral(PELZO_CLI)).absolutePath())));
    QCoreApplication::installTranslator(&english);
    const QString both = QStringLiteral("Record files [*.pzo]|*.pzo|Text files [*.txt]|*.txt|Spreadsheet files [*.xls]|*.xls");
    EXPECT_EQ(OpenFilter(), both);
    EXPECT_EQ(SaveFilter(), both);
    QCoreApplication::removeTranslator(&english);
}

}  // namespace
}  // namespace pelzo::test
