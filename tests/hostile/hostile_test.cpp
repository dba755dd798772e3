// pelzo run as a hostile user runs it: damaged and extreme files, options and output paths. Whatever
// comes in, every run ends within its CPU time and memory, every JSON it prints parses and holds
// levels that agree with each other, no failure exits 0, nothing it was not asked to write changes,
// and an output it could not write stays as it was.
#include "files/record.h"
#include "meter/words.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cmath>
#include <map>

namespace {

// What the program may use for one run of a file it accepts (files up to 64 MiB).
constexpr rlim_t MemoryLimit = rlim_t(1) << 30;
// The CPU limit is in seconds of CPU time. A child that exceeds it is ended by a signal, which
// shows up as ended == false.
constexpr rlim_t CpuSeconds = 30;

// The defaults (ended false, status -1) are what Pelzo returns after it kills a run that did not
// finish in time.
struct RunResult {
    bool ended = false;  // exited by itself, without a signal
    int status = -1;
    QByteArray out;
    QString err;
};

// Returns the SHA-256 digest, or the literal "absent" when the file cannot be opened, so a file
// that disappears or becomes unreadable changes its entry.
QByteArray Sha(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArrayLiteral("absent");
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

// Runs pelzo in `dir` under the limits. A sanitizer build needs far more address space and time
// than the program itself, so there the limits are left out and only the other rules hold.
RunResult Pelzo(const QString& dir, const QStringList& args, const QString& locale = QStringLiteral("C.UTF-8"),
          bool keepOutput = true)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL fixes the locale for the whole run, and the offscreen platform lets the GUI parts
    // start without a display.
    env.insert(QStringLiteral("LC_ALL"), locale);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Qt's own notes about the environment would pass for the program's message.
    static QTemporaryDir runtime;
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir);
    // Discarding stdout suits runs where only the status and stderr matter and the output may be
    // large.
    if (!keepOutput) p.setStandardOutputFile(QProcess::nullDevice());
#ifndef PELZO_SANITIZED
    // The modifier runs in the child between fork and exec, so the limits apply to pelzo only. The
    // soft and hard limits are equal, so the child cannot raise them. RLIMIT_AS caps the address
    // space at 1 GiB.
    p.setChildProcessModifier([] {
        const rlimit memory{MemoryLimit, MemoryLimit};
        const rlimit cpu{CpuSeconds, CpuSeconds};
        setrlimit(RLIMIT_AS, &memory);
        setrlimit(RLIMIT_CPU, &cpu);
    });
#endif
    p.start(QStringLiteral(PELZO_CLI), args);
    RunResult r;
    // The wall-clock wait is 600000 ms, which is ten minutes. A run still going then is killed,
    // and the default RunResult makes every ASSERT on ended fail.
    if (!p.waitForFinished(600000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // Only an exit by the process itself counts as NormalExit. A crash or a signal, including one
    // from the CPU limit, gives CrashExit.
    r.ended = p.exitStatus() == QProcess::NormalExit;
    r.status = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

std::string Describe(const QStringList& args, const RunResult& r)
{
    // Stderr is cut to 400 characters to keep the failure message readable.
    return ("pelzo " + args.join(QLatin1Char(' ')) + " -> status " + QString::number(r.status) +
            (r.ended ? QString() : QStringLiteral(" (killed or crashed)")) + "; stderr: " + r.err.left(400))
        .toStdString();
}

// --- Hostile files -------------------------------------------------------------------------------

QByteArray TextRow(int n, const QByteArray& level, const QByteArray& time, const QByteArray& date = "4 Mar 2026")
{
    // Each row is tab-separated: number, level, "A", time, date, then a trailing tab and CRLF.
    return QByteArray::number(n) + '\t' + level + "\tA\t" + time + '\t' + date + "\t\r\n";
}

QByteArray TextRows(const std::vector<QByteArray>& levels)
{
    QByteArray b;
    int n = 0;
    for (const QByteArray& l : levels) {
        // Rows are numbered from 1, and each row's time is one second after the previous one,
        // starting at 10:00:00. Three levels give 10:00:00, 10:00:01 and 10:00:02.
        b += TextRow(n + 1, l, QTime(10, 0, 0).addSecs(n).toString(QStringLiteral("HH:mm:ss")).toLatin1());
        ++n;
    }
    return b;
}

QByteArray Utf16(const QByteArray& ascii, bool bigEndian)
{
    // The BOM is FE FF for big-endian and FF FE for little-endian. Each byte is then widened with
    // a zero byte before it (big) or after it (little), which is correct only for ASCII input.
    QByteArray b = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (char c : ascii) {
        if (bigEndian) b += '\0';
        b += c;
        if (!bigEndian) b += '\0';
    }
    return b;
}

void AppendWord(QByteArray& b, uint32_t w)
{
    // Writes the least significant byte first, giving a little-endian 32-bit word.
    for (int i = 0; i < 4; ++i) b += char((w >> (8 * i)) & 0xff);
}

// A text file whose rows are well formed: what a run that takes it must find in it.
struct TextCase {
    const char* name;
    QByteArray bytes;
    int wellFormedRows;  // rows a run that exits 0 must count as samples; -1: no rule
};

std::vector<TextCase> TextCases()
{
    const QByteArray three = TextRows({"50.0", "60.0", "70.0"});
    // A single NUL byte sits in front of row 3. The expected count of 4 requires every row after
    // the NUL, including the one it precedes, to be read.
    const QByteArray nulInside = TextRows({"50.0", "60.0"}) + QByteArray(1, '\0') + TextRow(3, "70.0", "10:00:02") +
                                 TextRow(4, "80.0", "10:00:03");
    // Both rows fall on the last day of year 9999, the second at midnight with the same date. Two
    // samples must be counted, and ExpectTimesReadable rejects any time printed as year 0000.
    QByteArray midnight9999 = TextRow(1, "60.0", "23:59:59", "31 Dec 9999") + TextRow(2, "61.0", "00:00:00", "31 Dec 9999");
    // The clock goes back about an hour between rows 2 and 3, yet all four rows must still count.
    QByteArray clockBack = TextRow(1, "60.0", "02:59:58") + TextRow(2, "61.0", "02:59:59") +
                           TextRow(3, "62.0", "02:00:00") + TextRow(4, "63.0", "02:00:01");
    QByteArray longCell(1 << 20, 'x');
    // Cases with -1 (extreme levels, empty, tabs only, a 1 MiB cell) only have to end by the
    // general rules. The others fix the sample count a successful run must report.
    return {
        {"plain.txt", three, 3},
        {"thousand.txt", TextRows({"1000", "1000", "1000"}), -1},
        {"huge.txt", TextRows({"60.0", "1e38", "61.0"}), -1},
        {"negative-huge.txt", TextRows({"60.0", "-1e30"}), -1},
        {"beyond-double.txt", TextRows({"1e300", "60.0"}), -1},
        {"not-a-number.txt", TextRows({"nan", "60.0"}), -1},
        {"infinite.txt", TextRows({"inf", "-inf", "60.0"}), -1},
        {"tiny.txt", TextRows({"1e-320", "60.0"}), -1},
        {"edges.txt", TextRows({"300.05", "-100.05", "300", "-100", "60.0"}), -1},
        {"nul.txt", nulInside, 4},
        {"utf16le.txt", Utf16(three, false), 3},
        {"utf16be.txt", Utf16(three, true), 3},
        {"utf8bom.txt", "\xEF\xBB\xBF" + three, 3},
        {"empty.txt", QByteArray(), -1},
        {"tabs.txt", QByteArray(5000, '\t'), -1},
        {"long-cell.txt", longCell + '\t' + three, -1},
        {"year9999.txt", midnight9999, 2},
        {"clock-back.txt", clockBack, 4},
    };
}

// Record files: words of any bits, sizes that are not whole words, names that code no date.
std::map<QString, QByteArray> RecordCases()
{
    QByteArray anyBits;
    // Five words with differing bit patterns, including all zeros and all ones, so the file is 20
    // bytes.
    for (uint32_t w : {0u, 0xFFFFFFFFu, 0x7FFFu, 0xFFFF8000u, 0x12345678u}) AppendWord(anyBits, w);
    QByteArray steps;  // a day forward at every other sample
    for (int i = 0; i < 200; ++i) AppendWord(steps, pelzo::ComposeSample(200, i % 2 ? 0 : 23, 0, 0));
    // Besides the bit patterns, the cases cover an empty recording, 3 bytes that make no whole
    // word, and 21 bytes that are five words plus one. The same words also appear under two names
    // that code no date.
    return {
        {QStringLiteral("QLAM4625.pzo"), anyBits},
        {QStringLiteral("QLAM4626.pzo"), QByteArray()},
        {QStringLiteral("QLAM4627.pzo"), QByteArray("\x01\x02\x03", 3)},
        {QStringLiteral("QLAM4628.pzo"), anyBits + "\x01"},
        {QStringLiteral("nodate.pzo"), anyBits},
        {QStringLiteral("ZZZZZZZZ.pzo"), anyBits},
        {QStringLiteral("QLAM4629.pzo"), steps},
    };
}

class HostileRuns : public ::testing::Test {
protected:
    // Runs before each test and writes every text and record case into a fresh temporary folder.
    // Write asserts that every byte went out.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const TextCase& c : TextCases()) Write(QString::fromLatin1(c.name), c.bytes);
        for (const auto& [name, bytes] : RecordCases()) Write(name, bytes);
    }
    void Write(const QString& name, const QByteArray& bytes)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QStringList Inputs() const
    {
        // Lists only files, sorted by name. Subfolders such as out/ and folder.pdf therefore stay
        // out of Inputs and Hashes.
        return QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    }
    // Every file in the folder with its hash: a file that changed, came or went shows by name.
    std::map<std::string, std::string> Hashes() const
    {
        std::map<std::string, std::string> h;
        // The first 16 hex characters (8 bytes of the digest) are enough to spot a change.
        // Comparing the maps prints the names that differ.
        for (const QString& f : Inputs()) h[f.toStdString()] = Sha(dir.filePath(f)).toHex().left(16).toStdString();
        return h;
    }
    QTemporaryDir dir;
};

double Number(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toDouble(std::nan("")); }

// The figures of a report agree with each other: the percentiles lie between the extremes in
// order, and the energy mean lies between them too.
void ExpectLevelsAgree(const QJsonObject& report, const std::string& what)
{
    const QJsonObject levels = report.value(QStringLiteral("levels")).toObject();
    // A report with no samples, or with no samples key at all (toInt gives 0), has no levels to
    // compare.
    if (report.value(QStringLiteral("samples")).toInt() == 0) return;
    const double lmin = Number(levels, "Lmin"), l90 = Number(levels, "L90"), l50 = Number(levels, "L50");
    const double l10 = Number(levels, "L10"), lmax = Number(levels, "Lmax"), leq = Number(levels, "Leq");
    for (double v : {lmin, l90, l50, l10, lmax, leq}) EXPECT_TRUE(std::isfinite(v)) << what;
    EXPECT_LE(lmin, l90) << what;
    EXPECT_LE(l90, l50) << what;
    EXPECT_LE(l50, l10) << what;
    EXPECT_LE(l10, lmax) << what;
    // Leq may sit up to 0.05 beyond the extremes. With Lmin at 50.0, an Leq of 49.95 is still
    // accepted.
    EXPECT_GE(leq, lmin - 0.05) << what;
    EXPECT_LE(leq, lmax + 0.05) << what;
}

// Every time in the report is a date a reader can take: no year 0000 after 9999.
void ExpectTimesReadable(const QByteArray& json, const std::string& what)
{
    // Searches the raw text for a quoted value that begins with year 0000.
    EXPECT_FALSE(json.contains("\"0000-")) << what;
}

TEST_F(HostileRuns, EveryFileEndsInJsonThatParsesAndAgreesOrInAFailure)
{
    const auto before = Hashes();
    std::map<QString, int> rows;
    for (const TextCase& c : TextCases()) rows[QString::fromLatin1(c.name)] = c.wellFormedRows;
    // Each file runs under two locales. The German one writes numbers with a decimal comma, yet
    // the JSON must still parse.
    for (const QString& locale : {QStringLiteral("C.UTF-8"), QStringLiteral("de_DE.UTF-8")}) {
        for (const QString& file : Inputs()) {
            const QStringList args{QStringLiteral("report"), file, QStringLiteral("--json")};
            const RunResult r = Pelzo(dir.path(), args, locale);
            const std::string what = Describe(args, r) + " under " + locale.toStdString();
            ASSERT_TRUE(r.ended) << what;
            // A failed run must leave stdout empty, so half-written output cannot pass for a
            // report.
            if (r.status != 0) {
                EXPECT_TRUE(r.out.trimmed().isEmpty()) << what << "\nstdout: " << r.out.left(200).toStdString();
                continue;
            }
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
            ASSERT_EQ(error.error, QJsonParseError::NoError)
                << what << ": " << error.errorString().toStdString() << " at " << error.offset;
            ExpectLevelsAgree(doc.object(), what);
            ExpectTimesReadable(r.out, what);
            // Only text cases with a non-negative count have a rule here. Record files are not in
            // the map.
            const auto expected = rows.find(file);
            if (expected != rows.end() && expected->second >= 0)
                EXPECT_EQ(doc.object().value(QStringLiteral("samples")).toInt(), expected->second) << what;
        }
    }
    EXPECT_EQ(Hashes(), before) << "an input file changed";
}

TEST_F(HostileRuns, ShowStatsAndPdfEndAndSayWhenTheyFail)
{
    const auto before = Hashes();
    for (const QString& file : Inputs()) {
        for (const QString& command : {QStringLiteral("show"), QStringLiteral("stats")}) {
            const QStringList args{command, file};
            const RunResult r = Pelzo(dir.path(), args, QStringLiteral("C.UTF-8"), false);
            ASSERT_TRUE(r.ended) << Describe(args, r);
            if (r.status != 0) EXPECT_FALSE(r.err.trimmed().isEmpty()) << Describe(args, r);
        }
        // The PDF goes into out/, which Inputs skips, so it does not disturb the hash comparison.
        const QString pdf = dir.path() + QStringLiteral("/out/") + file + QStringLiteral(".pdf");
        QDir().mkpath(dir.path() + QStringLiteral("/out"));
        const QStringList args{QStringLiteral("report"), file, QStringLiteral("--pdf"), pdf};
        const RunResult r = Pelzo(dir.path(), args, QStringLiteral("C.UTF-8"), false);
        ASSERT_TRUE(r.ended) << Describe(args, r);
        // On success the file must start with "%PDF-" and be under 20 MiB (20 << 20). On failure
        // no PDF may be left behind, and stderr must say why.
        if (r.status == 0) {
            QFile out(pdf);
            ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << Describe(args, r);
            EXPECT_TRUE(out.read(5) == "%PDF-") << Describe(args, r);
            EXPECT_LT(out.size(), 20 << 20) << Describe(args, r);
        } else {
            EXPECT_FALSE(QFileInfo::exists(pdf)) << Describe(args, r);
            EXPECT_FALSE(r.err.trimmed().isEmpty()) << Describe(args, r);
        }
    }
    EXPECT_EQ(Hashes(), before) << "an input file changed";
}

TEST_F(HostileRuns, ExtremeOptionsGiveValidJsonOrARefusal)
{
    // The option values are extreme, non-finite, hexadecimal or beyond the int range. Each one is
    // tried on a text file, a file with a huge level, and a recording.
    const std::vector<QStringList> options = {
        {QStringLiteral("--threshold"), QStringLiteral("1e70")},
        {QStringLiteral("--threshold"), QStringLiteral("1e300")},
        {QStringLiteral("--threshold"), QStringLiteral("-1e300")},
        {QStringLiteral("--threshold"), QStringLiteral("1e-320")},
        {QStringLiteral("--threshold"), QStringLiteral("nan")},
        {QStringLiteral("--threshold"), QStringLiteral("inf")},
        {QStringLiteral("--threshold"), QStringLiteral("0x10")},
        {QStringLiteral("--min-seconds"), QStringLiteral("0")},
        {QStringLiteral("--min-seconds"), QStringLiteral("-1")},
        {QStringLiteral("--min-seconds"), QStringLiteral("2147483648")},
        {QStringLiteral("--min-seconds"), QStringLiteral("1e300")},
    };
    for (const QString& file : {QStringLiteral("plain.txt"), QStringLiteral("huge.txt"), QStringLiteral("QLAM4629.pzo")}) {
        for (const QStringList& o : options) {
            const QStringList args = QStringList{QStringLiteral("report"), file, QStringLiteral("--json")} + o;
            const RunResult r = Pelzo(dir.path(), args);
            ASSERT_TRUE(r.ended) << Describe(args, r);
            if (r.status != 0) {
                EXPECT_TRUE(r.out.trimmed().isEmpty()) << Describe(args, r);
                continue;
            }
            QJsonParseError error;
            QJsonDocument::fromJson(r.out, &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << Describe(args, r) << ": " << r.out.left(300).toStdString();
        }
        const QString pdf = dir.filePath(QStringLiteral("threshold.pdf"));
        const QStringList args{QStringLiteral("report"), file, QStringLiteral("--threshold"), QStringLiteral("1e300"),
                               QStringLiteral("--pdf"), pdf};
        const RunResult r = Pelzo(dir.path(), args, QStringLiteral("C.UTF-8"), false);
        ASSERT_TRUE(r.ended) << Describe(args, r);
        // The PDF run only has to end. The file is removed so the folder holds just its set-up
        // files again.
        QFile::remove(pdf);
    }
}

// Runs that cannot succeed: they exit non-zero, say why, and leave every file as it was.
TEST_F(HostileRuns, FailuresExitNonZeroAndHarmNoFile)
{
    // The older outputs, the recording copied without its suffix, the folder named like a PDF and
    // the link to plain.txt are all made before the hashes are taken, so each one is part of the
    // state that must survive.
    Write(QStringLiteral("keep.pdf"), "an older report");
    Write(QStringLiteral("keep.txt"), "an older table");
    QFile::copy(dir.filePath(QStringLiteral("QLAM4629.pzo")), dir.filePath(QStringLiteral("QLDF3032")));
    QDir().mkdir(dir.filePath(QStringLiteral("folder.pdf")));
    QFile::link(dir.filePath(QStringLiteral("plain.txt")), dir.filePath(QStringLiteral("link.txt")));
    const auto before = Hashes();
    struct Case {
        QStringList args;
        const char* why;
    };
    const Case cases[] = {
        {{"report", "no-such-file.csv", "--json"}, "a file that does not exist"},
        {{"report", "no-such-file.pzo", "--pdf", "keep.pdf"}, "a missing input keeps the old PDF"},
        {{"report", "QLDF3032", "--pdf", "fresh.pdf"}, "a name without its kind"},
        {{"report", "QLDF3032", "--json"}, "a name without its kind, JSON"},
        {{"report", "plain.txt", "--pdf", "/dev/full"}, "a device that takes nothing"},
        {{"report", "plain.txt", "--pdf", "plain.txt"}, "the output is the input"},
        {{"report", "plain.txt", "--pdf", "./plain.txt"}, "the output is the input by another name"},
        {{"report", "plain.txt", "--pdf", "link.txt"}, "the output is a link to the input"},
        {{"report", "QLAM4629.pzo", "--pdf", "QLAM4629.pzo"}, "the output is the recording"},
        {{"report", "plain.txt", "--pdf", "no/such/folder/r.pdf"}, "a folder that does not exist"},
        {{"report", "plain.txt", "--pdf", "folder.pdf"}, "a folder in place of the file"},
        {{"show", "no-such-file.txt"}, "show of a missing file"},
        {{"stats", "no-such-file.xls"}, "stats of a missing file"},
        {{"show", "QLDF3032"}, "show of a name without its kind"},
        {{"convert", "no-such-file.txt", "keep.txt"}, "convert of a missing file keeps the old output"},
        {{"show", "plain.txt "}, "a name is used as given, blank included"},
    };
    for (const Case& c : cases) {
        const RunResult r = Pelzo(dir.path(), c.args);
        const std::string what = std::string(c.why) + ": " + Describe(c.args, r);
        ASSERT_TRUE(r.ended) << what;
        EXPECT_NE(r.status, 0) << what;
        EXPECT_FALSE(r.err.trimmed().isEmpty()) << what;
        // A failing JSON case must also print nothing on stdout.
        if (c.args.contains(QStringLiteral("--json"))) EXPECT_TRUE(r.out.trimmed().isEmpty()) << what;
        EXPECT_EQ(Hashes(), before) << what;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("fresh.pdf")))) << what;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("no/such/folder/r.pdf")))) << what;
        QFile::remove(dir.filePath(QStringLiteral("fresh.pdf")));  // judge the next case on its own
    }
    // Hashes reads through the link, so this separately checks that no run replaced the link with
    // a plain file.
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("link.txt"))).isSymLink());
}

// The largest files the program takes (64 MiB), made as badly as they can be: every run ends
// within the limits, and a report that cannot list everything still parses.
class LargestFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

TEST_F(LargestFiles, StayWithinTheLimits)
{
#ifdef PELZO_SANITIZED
    GTEST_SKIP() << "the limits are the plain program's; a sanitizer build only slows this down";
#endif
    // The size is 64 MiB, 67108864 bytes, which is 16777216 words for the recording.
    constexpr int Size = 64 << 20;
    {
        // A recording whose clock jumps back a day at every other sample.
        QByteArray words;
        words.reserve(Size);
        for (int i = 0; i < Size / 4; ++i) AppendWord(words, pelzo::ComposeSample(uint32_t(i % 1000), i % 2 ? 0 : 23, i % 60, 0));
        QFile f(dir.filePath(QStringLiteral("QLAM4625.pzo")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(words), words.size());
    }
    {
        // A table of the shortest rows there are.
        const QByteArray row = "1\t5\tA\t1\t1\t";
        QByteArray text;
        text.reserve(Size);
        while (text.size() + row.size() <= Size) text += row;
        QFile f(dir.filePath(QStringLiteral("short.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(text), text.size());
    }
    // Each file goes through show, stats and report with stdout discarded, and every run must exit
    // 0 within the limits. The kept JSON report must then be under 64 MiB and parse.
    for (const QString& file : {QStringLiteral("QLAM4625.pzo"), QStringLiteral("short.txt")}) {
        for (const QStringList& command : {QStringList{QStringLiteral("show")}, QStringList{QStringLiteral("stats")},
                                           QStringList{QStringLiteral("report")}}) {
            const QStringList args = QStringList{command[0], file};
            const RunResult r = Pelzo(dir.path(), args, QStringLiteral("C.UTF-8"), false);
            EXPECT_TRUE(r.ended && r.status == 0) << Describe(args, r);
        }
        const QStringList args{QStringLiteral("report"), file, QStringLiteral("--json")};
        const RunResult r = Pelzo(dir.path(), args);
        ASSERT_TRUE(r.ended && r.status == 0) << Describe(args, r);
        EXPECT_LT(r.out.size(), 64 << 20) << Describe(args, r);
        QJsonParseError error;
        QJsonDocument::fromJson(r.out, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << Describe(args, r);
    }
}

}  // namespace
