// The PDF report read back with poppler: its text is searchable, its first page renders with
// the chart, the threshold line and the events, long tables go on to further pages.
#include "assess/feeder.h"
#include "assess/report.h"
#include "assess/survey.h"
#include "files/openfile.h"
#include "tests/assess/recordfixture.h"
#include "tests/support/testseams.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <unistd.h>

using namespace pelzo;
using namespace pelzo::assess;
using pelzo::test::WriteRecord;

namespace {

QString RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Qt's PDF maps some CJK glyphs back to their Kangxi radical twins (U+2F00 …), which look the
// same; compatibility normalisation turns them into the ideographs.
QString PdfText(const QString& pdf, bool layout = false)
{
    QStringList args{pdf, QStringLiteral("-")};
    if (layout) args.prepend(QStringLiteral("-layout"));
    return RunTool(QStringLiteral("pdftotext"), args).normalized(QString::NormalizationForm_KC);
}

bool Has(const QString& text, const char* part)
{
    return text.contains(QString::fromUtf8(part).normalized(QString::NormalizationForm_KC));
}

class PdfReport : public ::testing::Test {
protected:
    Accumulator Load(const std::vector<test::Stretch>& parts, QTime start = QTime(23, 0, 0))
    {
        fx.st.OpenFileName = WriteRecord(dir.path(), QDateTime(QDate(2026, 3, 4), start), parts);
        OpenFileIntoViews(fx.core);
        return AssessState(fx.st, EventRule{85, 1});
    }
    QString pdf() const { return dir.filePath(QStringLiteral("report.pdf")); }
    QTemporaryDir dir;
    test::CoreFixture fx;
};

}  // namespace

TEST_F(PdfReport, TextCanBeSearchedAndPageOneShowsTheChart)
{
    const Accumulator acc = Load({{70, 100}, {90, 3}, {70, 3597}, {95, 60}, {70, 1240}, {100, 10, true}, {70, 2190}});
    ASSERT_EQ(WriteReportPdf(pdf(), fx.st.OpenFileName, acc), PdfWrite::Written);
    const QString text = PdfText(pdf(), true);
    for (const char* part : {"噪声评估报告", "QC4X0000.pzo", "2026-03-04 23:00:00", "2026-03-05 01:00:00", "02:00:00",
                             "暴露（仅 A 计权样本）", "LEX,8h", "OSHA PEL", "NIOSH REL", "每小时", "时段", "Lden",
                             "2026-03-05 00:01:40", "2026-03-05 00:02:40", "112.8", "峰值", "阈值 85.0 dB"})
        EXPECT_TRUE(Has(text, part)) << part;

    const QString png = dir.filePath(QStringLiteral("page"));
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"), QStringLiteral("1"),
                                     QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), pdf(), png});
    const QImage page(png + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    EXPECT_NEAR(double(page.height()) / page.width(), 297.0 / 210.0, 0.01);  // A4 upright
    int ink = 0, blue = 0, red = 0, orange = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c.lightness() < 128) ++ink;
            if (c.blue() > 150 && c.red() < 120 && c.green() < 140) ++blue;     // the level band
            if (c.red() > 180 && c.green() < 60 && c.blue() < 60) ++red;        // the threshold line
            if (c.red() > 200 && c.green() > 120 && c.green() < 200 && c.blue() < 150) ++orange;  // events
        }
    }
    EXPECT_GT(ink, 2000);
    EXPECT_GT(blue, 200);
    EXPECT_GT(red, 50);
    EXPECT_GT(orange, 20);
    if (qEnvironmentVariableIsSet("PELZO_KEEP_PDF")) {
        QFile::copy(pdf(), qEnvironmentVariable("PELZO_KEEP_PDF") + QStringLiteral(".pdf"));
        QFile::copy(png + QStringLiteral(".png"), qEnvironmentVariable("PELZO_KEEP_PDF") + QStringLiteral(".png"));
    }
}

TEST_F(PdfReport, LongHourTableGoesOnToMorePages)
{
    const Accumulator acc = Load({{55, 3 * 86400}}, QTime(0, 0, 0));
    ASSERT_EQ(WriteReportPdf(pdf(), fx.st.OpenFileName, acc), PdfWrite::Written);
    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf()});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    ASSERT_TRUE(m.hasMatch()) << info.toStdString();
    EXPECT_GE(m.captured(1).toInt(), 3);
    const QString text = PdfText(pdf());
    EXPECT_TRUE(text.contains(QLatin1String("2026-03-06 23:00:00")));  // the 72nd hour
}

TEST_F(PdfReport, SurveyTablesFollowAndTheIntervalTableRepeatsItsHeader)
{
    // Two days of minutes: far more interval rows than a page holds.
    const Accumulator acc = Load({{55, 3600}, {62, 2 * 86400 - 3600}}, QTime(0, 0, 0));
    Limits limits;
    limits.leq[size_t(Period::Night)] = 58;
    Survey survey(SurveySetup{1, {}, limits});
    survey.startRecording(fx.st.OpenFileName);
    ForEachStamped(fx.st.Samples.samples(), [&](const Sample& s, Stamp t) { survey.add(s.level, s.weighting, t); });
    ASSERT_EQ(survey.intervalCount(), 2u * 24 * 60);
    ASSERT_EQ(WriteReportPdf(pdf(), fx.st.OpenFileName, acc, &survey), PdfWrite::Written);
    const QString text = PdfText(pdf(), true);
    for (const char* part : {"记录文件", "测量覆盖", "100.0", "间隔 LAeq,T（T = 1 分钟）", "2026-03-05 23:59:00", "限值判定",
                             "超限的间隔", "2026-03-04 01:00:00"})
        EXPECT_TRUE(Has(text, part)) << part;
    // The header row on every page the interval table runs over.
    EXPECT_GT(text.count(QString::fromUtf8("完整").normalized(QString::NormalizationForm_KC)), 30);
}

TEST_F(PdfReport, ASurveysNoiseDiaryExclusionsAndChecksFollow)
{
    const Accumulator acc = Load({{60, 60}, {90, 30}, {60, 30}});
    Survey survey;
    const Stamp start = StampOf(QDate(2026, 3, 4).toJulianDay(), 23 * 3600);
    survey.annotate(SurveyNotes{QStringLiteral("Hof 3"), QStringLiteral("Ana"), QStringLiteral("P-1"),
                                {Mark{1, start + 60, start + 90, QStringLiteral("music"), QStringLiteral("Nachbar"), true},
                                 Mark{2, start + 100, std::nullopt, QStringLiteral("rail"), QStringLiteral("Zug"), false}},
                                {CalibrationCheck{94.0, 93.9, start - 60, false, true}}});
    survey.startRecording(fx.st.OpenFileName);
    ForEachStamped(fx.st.Samples.samples(), [&](const Sample& s, Stamp t) { survey.add(s.level, s.weighting, t); });
    ASSERT_EQ(WriteReportPdf(pdf(), fx.st.OpenFileName, acc, &survey), PdfWrite::Written);
    const QString text = PdfText(pdf(), true);
    for (const char* part : {"噪声日志", "23:01:00", "23:01:30", "00:00:30", "音乐", "Nachbar", "90.0", "铁路", "Zug",
                             "排除的时段", "校准检查", "93.9", "在 0.5 dB 以内"})
        EXPECT_TRUE(Has(text, part)) << part;
}

TEST_F(PdfReport, IntervalChartShowsBarsLimitsOfLimitedPeriodsAndGaps)
{
    // Two nights of recordings with a day between: the second loud enough to break the night's
    // limit; the day has no limit and gets no line.
    Limits limits;
    limits.leq[size_t(Period::Night)] = 58;
    limits.leq[size_t(Period::Evening)] = 75;
    Survey survey(SurveySetup{15, {}, limits});
    Accumulator acc(EventRule{85, 1});
    const std::pair<QDateTime, std::vector<test::Stretch>> nights[] = {
        {QDateTime(QDate(2026, 3, 4), QTime(22, 0, 0)), {{50, 2 * 3600}}},
        {QDateTime(QDate(2026, 3, 5), QTime(22, 0, 0)), {{50, 3600}, {70, 3600}}},
    };
    for (const auto& [start, parts] : nights) {
        fx.st.OpenFileName = WriteRecord(dir.path(), start, parts);
        OpenFileIntoViews(fx.core);
        survey.startRecording(fx.st.OpenFileName);
        ForEachStamped(fx.st.Samples.samples(), [&](const Sample& s, Stamp t) {
            acc.add(s.level, s.weighting, t);
            survey.add(s.level, s.weighting, t);
        });
    }
    ASSERT_EQ(survey.gaps().size(), 1u);
    ASSERT_EQ(WriteReportPdf(pdf(), fx.st.OpenFileName, acc, &survey), PdfWrite::Written);
    const QString text = PdfText(pdf(), true);
    for (const char* part : {"间隔 LAeq,T 图（T = 15 分钟）", "夜 限值 58.0 dB", "晚 限值 75.0 dB", "红色：超限", "2026-03-04 22:00:00",
                             "2026-03-06 00:00:00"})
        EXPECT_TRUE(Has(text, part)) << part;
    EXPECT_FALSE(Has(text, "昼 限值"));

    // Page 1 still renders; the chart's page shows bars, the bars over the limit, the limit
    // lines and the shaded gap.
    const QString png = dir.filePath(QStringLiteral("p"));
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"), pdf(), png});
    const QStringList pages = QDir(dir.path()).entryList({QStringLiteral("p-*.png")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_FALSE(QImage(dir.filePath(pages[0])).isNull());
    // The shaded gap: columns grey from top to bottom of the chart (table lines are flat).
    int bars = 0, over = 0, shadedColumns = 0;
    for (const QString& name : pages) {
        const QImage page(dir.filePath(name));
        for (int x = 0; x < page.width(); ++x) {
            int run = 0, longest = 0;
            for (int y = 0; y < page.height(); ++y) {
                const QColor c = page.pixelColor(x, y);
                if (c.blue() > 180 && c.red() > 60 && c.red() < 140 && c.green() > 130 && c.green() < 190) ++bars;
                if (c.red() > 200 && c.green() < 120 && c.blue() < 120) ++over;
                const bool grey = std::abs(c.red() - c.green()) < 8 && std::abs(c.green() - c.blue()) < 8 && c.red() > 110 && c.red() < 235;
                run = grey ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            if (longest >= 50) ++shadedColumns;
        }
    }
    EXPECT_GT(bars, 100);
    EXPECT_GT(over, 30);
    EXPECT_GT(shadedColumns, 100);
}

TEST_F(PdfReport, EmptyRecordingStillMakesAReportAndAnUnwritablePathFails)
{
    const Accumulator empty;
    ASSERT_EQ(WriteReportPdf(pdf(), QStringLiteral("none.txt"), empty), PdfWrite::Written);
    EXPECT_TRUE(Has(PdfText(pdf()), "（无）"));
    EXPECT_EQ(WriteReportPdf(dir.filePath(QStringLiteral("no/such/folder/r.pdf")), QString(), empty), PdfWrite::Failed);
}

TEST(PdfChart, WildLevelsAndThresholdsMakeASmallReport)
{
    // Each of these once drew grid lines for ever: 10 dB steps over a range a double cannot step.
    constexpr double Inf = std::numeric_limits<double>::infinity();
    const struct { double threshold; std::vector<double> levels; } cases[] = {
        {1e300, {70, 71}}, {-1e300, {70}}, {85, {70, 1e38}}, {85, {-1e30, 70}}, {85, {Inf, -Inf, std::nan("")}},
        {std::numeric_limits<double>::max(), {-std::numeric_limits<double>::max()}},
    };
    for (const auto& c : cases) {
        Accumulator acc(EventRule{c.threshold, 1});
        int i = 0;
        for (const double l : c.levels) acc.add(l, Weighting::A, StampOf(2460000, i++));
        const QByteArray pdf = ReportPdf(QStringLiteral("x.txt"), acc);
        EXPECT_TRUE(pdf.startsWith("%PDF-")) << c.threshold;
        EXPECT_LT(pdf.size(), 200 * 1024) << c.threshold;
    }
}

TEST_F(PdfReport, TablesLeftShortSaySo)
{
    // A clock that jumps at every sample, loud and quiet in turn: a row and an event per sample.
    const uint64_t n = 2 * (Accumulator::MaxRows + 3);
    Accumulator acc(EventRule{85, 1});
    for (uint64_t i = 0; i < n; ++i) acc.add(i % 2 ? 50 : 90, Weighting::A, Stamp{int64_t(i) * 7200});
    ASSERT_EQ(WriteReportPdf(pdf(), QStringLiteral("x.pzo"), acc), PdfWrite::Written);
    const QString text = PdfText(pdf());
    EXPECT_TRUE(text.contains(LeftOutText(acc.hoursLeftOut()))) << acc.hoursLeftOut();
    EXPECT_TRUE(text.contains(LeftOutText(acc.eventsLeftOut()))) << acc.eventsLeftOut();
    EXPECT_LT(QFileInfo(pdf()).size(), 8 * 1024 * 1024);
}

namespace {

// A small file system of its own that is nearly full (root: a 64 KiB tmpfs), or a folder
// that cannot be written into (anyone else). Empty when neither can be had.
class CrampedDir {
public:
    explicit CrampedDir(const QString& path) : path_(path)
    {
        QDir().mkpath(path);
        if (geteuid() == 0) {
            mounted_ = QProcess::execute(QStringLiteral("mount"),
                                         {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=64k"), QStringLiteral("tmpfs"), path}) == 0;
        }
    }
    ~CrampedDir()
    {
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (mounted_) QProcess::execute(QStringLiteral("umount"), {path_});
    }
    // Puts `old` at `name` and leaves the folder with no room (or no right) for more.
    bool prepare(const QString& name, const QByteArray& old)
    {
        QFile f(path_ + QLatin1Char('/') + name);
        if (!f.open(QIODevice::WriteOnly) || f.write(old) != old.size()) return false;
        f.close();
        if (mounted_) {
            QFile filler(path_ + QStringLiteral("/filler"));
            if (!filler.open(QIODevice::WriteOnly)) return false;
            const QByteArray block(1024, 'x');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
            return true;
        }
        return geteuid() != 0 && QFile::setPermissions(path_, QFile::ReadOwner | QFile::ExeOwner);
    }

private:
    QString path_;
    bool mounted_ = false;
};

}  // namespace

TEST_F(PdfReport, AFailedWriteLeavesTheOldFileAndNeverReplacesTheRecording)
{
    const Accumulator acc = Load({{70, 100}, {90, 5}});
    const QString rec = fx.st.OpenFileName;
    QFile in(rec);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray recording = in.readAll();
    in.close();

    // An old report is replaced whole, with nothing left beside it.
    const QString keep = dir.filePath(QStringLiteral("keep.pdf"));
    QFile old(keep);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old report") == 10);
    old.close();
    ASSERT_EQ(WriteReportPdf(keep, rec, acc), PdfWrite::Written);
    QFile written(keep);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith("%PDF-"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // the recording and the report

    // The recording under any name: the same path, another spelling, a symbolic and a hard link.
    const QString symlink = dir.filePath(QStringLiteral("link.pdf"));
    const QString hardlink = dir.filePath(QStringLiteral("hard.pdf"));
    ASSERT_TRUE(QFile::link(rec, symlink));
    ASSERT_EQ(::link(QFile::encodeName(rec).constData(), QFile::encodeName(hardlink).constData()), 0);
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const QString spellings[] = {rec, dir.path() + QStringLiteral("/./") + QFileInfo(rec).fileName(),
                                 QStringLiteral("./") + QFileInfo(rec).fileName(), symlink, hardlink};
    for (const QString& target : spellings) EXPECT_EQ(WriteReportPdf(target, rec, acc), PdfWrite::SameAsInput) << target.toStdString();
    QDir::setCurrent(cwd);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), recording);

    // Targets that cannot take the report: nothing claims success, a device stays a device.
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QDir().mkpath(folder);
    for (const QString& target : {QStringLiteral("/dev/full"), folder, rec + QStringLiteral("/r.pdf")})
        EXPECT_EQ(WriteReportPdf(target, rec, acc), PdfWrite::Failed) << target.toStdString();
    EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/full")).isFile());

    // No room (or no right) for the new report: the old one stays as it was.
    const QString cramped = dir.filePath(QStringLiteral("cramped"));
    CrampedDir full(cramped);
    if (!full.prepare(QStringLiteral("keep.pdf"), "old report")) GTEST_SKIP() << "no full or read-only folder here";
    EXPECT_EQ(WriteReportPdf(cramped + QStringLiteral("/keep.pdf"), rec, acc), PdfWrite::Failed);
    QFile kept(cramped + QStringLiteral("/keep.pdf"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old report"));
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");  // test discovery too
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
