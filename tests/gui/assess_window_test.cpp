// The assessment window: opened from the statistics in the status strip, live while recording,
// the alarm in the window and the strip, the rule boxes, the report through the save dialog and
// opened files.
#include "tests/assess/recordfixture.h"
#include "core/views.h"
#include "tests/gui/fixture.h"

#include "assess/ui/surveychart.h"
#include "files/openfile.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QFileInfo>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace pelzo::test {
namespace {

class AssessWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        MakeForm();
    }
    AssessWindow* OpenByClick()
    {
        auto* label = Find<QLabel>(form.get(), "LabelStats");
        QTest::mouseClick(label, Qt::LeftButton);
        return form->assessLink()->window();
    }
    static QString Cell(QWidget* w, const char* table, int row, int col)
    {
        auto* t = Find<QTableWidget>(w, table);
        return t && t->item(row, col) ? t->item(row, col)->text() : QString();
    }
    QString StripText() { return Find<QLabel>(form.get(), "LabelStats")->text(); }
    // Opens the record file into the views as the open command does.
    void OpenIntoViews(const QString& path)
    {
        st().Recording = false;
        st().OpenFileName = path;
        OpenFileIntoViews(form->core());
        form->ShowState();
    }
    // The survey's page: recordings, coverage, verdicts and gaps.
    static void ShowSurveyPage(QWidget* w) { Find<QTabWidget>(w, "Pages")->setCurrentIndex(1); }
    static int Rows(QWidget* w, const char* view) { return Find<QTableView>(w, view)->model()->rowCount(); }
    static void Type(QLineEdit* e, const QString& text)
    {
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }
};

TEST_F(AssessWindowTest, ClickOnStatisticsOpensItBesideTheUnchangedToolbar)
{
    AssessWindow* w = OpenByClick();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("噪声评估"));
    EXPECT_EQ(Find<QWidget>(form.get(), "ToolBar1")->findChildren<QToolButton*>().size(), 8);
    EXPECT_EQ(Find<QDoubleSpinBox>(w, "Threshold")->value(), 85.0);
    EXPECT_EQ(Find<QSpinBox>(w, "MinSeconds")->value(), 1);
    EXPECT_EQ(Cell(w, "LevelTable", 0, 1), QString::fromUtf8("—"));  // nothing recorded yet
    w->close();
    EXPECT_EQ(OpenByClick(), w);  // the same window comes back
}

TEST_F(AssessWindowTest, FollowsTheRecordingTickByTickWithAlarm)
{
    AssessWindow* w = OpenByClick();
    Record(70.0, QTime(23, 59, 58));
    Record(72.0, QTime(23, 59, 59));
    EXPECT_EQ(Cell(w, "LevelTable", 1, 1), QStringLiteral("72.0"));
    EXPECT_FALSE(Find<QLabel>(w, "Alarm")->isVisible());
    EXPECT_FALSE(StripText().contains(QString::fromUtf8("报警")));

    Record(90.0, QTime(0, 0, 0));  // after midnight, over 85 dB
    auto* alarm = Find<QLabel>(w, "Alarm");
    EXPECT_TRUE(alarm->isVisible());
    EXPECT_EQ(alarm->text(), assess::AlarmText(90.0, 85.0));
    EXPECT_TRUE(StripText().startsWith(assess::AlarmText(90.0, 85.0)));
    EXPECT_TRUE(StripText().contains(StatsLine(st().Samples.stats())));
    EXPECT_EQ(Cell(w, "LevelTable", 1, 2), QStringLiteral("2026-03-05 00:00:00"));

    auto* hours = Find<QTableView>(w, "HourTable");
    ASSERT_EQ(hours->model()->rowCount(), 2);
    EXPECT_EQ(hours->model()->index(1, 0).data().toString(), QStringLiteral("2026-03-05 00:00:00"));
    auto* events = Find<QTableView>(w, "EventTable");
    ASSERT_EQ(events->model()->rowCount(), 1);  // still going on
    Record(91.0, QTime(0, 0, 1));
    EXPECT_EQ(events->model()->index(0, 2).data().toString(), QStringLiteral("2"));
    Record(60.0, QTime(0, 0, 2));
    EXPECT_FALSE(alarm->isVisible());

    // A higher threshold: no event, and the alarm follows the box.
    Find<QDoubleSpinBox>(w, "Threshold")->setValue(95);
    EXPECT_EQ(events->model()->rowCount(), 0);
    EXPECT_TRUE(Find<QLabel>(w, "EventTitle")->text().contains(QStringLiteral("95.0")));
    Record(96.0, QTime(0, 0, 3));
    EXPECT_EQ(events->model()->rowCount(), 1);
    EXPECT_TRUE(StripText().startsWith(assess::AlarmText(96.0, 95.0)));
    Find<QSpinBox>(w, "MinSeconds")->setValue(2);
    EXPECT_EQ(events->model()->rowCount(), 0);

    st().Recording = false;  // stopped: no alarm any more
    form->ShowState();
    EXPECT_FALSE(alarm->isVisible());
    EXPECT_FALSE(StripText().contains(QString::fromUtf8("报警")));
}

TEST_F(AssessWindowTest, StatusStripAlarmsAtDefaultThresholdWithoutTheWindow)
{
    Record(85.0, QTime(8, 0, 0));
    EXPECT_TRUE(StripText().startsWith(assess::AlarmText(85.0, 85.0)));
    EXPECT_EQ(form->assessLink()->window(), nullptr);
}

TEST_F(AssessWindowTest, OpenedFileAndReportThroughTheSaveDialog)
{
    const QString path = WriteRecord(dir.path(), QDateTime(QDate(2026, 3, 4), QTime(6, 0, 0)), {{80, 3600}, {88, 7200}});
    AssessWindow* w = OpenByClick();
    Record(50.0, QTime(1, 0, 0));  // a recording first; the file replaces it
    st().Recording = false;
    st().OpenFileName = path;
    OpenFileIntoViews(form->core());
    form->ShowState();
    EXPECT_EQ(Cell(w, "RecordingTable", 0, 1), QFileInfo(path).fileName());
    EXPECT_EQ(Cell(w, "RecordingTable", 4, 1), QStringLiteral("10800"));
    EXPECT_EQ(Find<QTableView>(w, "HourTable")->model()->rowCount(), 3);
    EXPECT_EQ(Cell(w, "PeriodTable", 0, 2), QStringLiteral("88.0"));  // 07-09 at 88
    EXPECT_EQ(Find<QTableView>(w, "EventTable")->model()->rowCount(), 1);

    // The name gets ".pdf"; a cancelled dialog writes nothing; a failed write says so.
    dialogs.saveAnswers.push_back(SaveChoice{dir.filePath(QStringLiteral("shift")), 1});
    dialogs.saveAnswers.push_back(std::nullopt);
    dialogs.saveAnswers.push_back(SaveChoice{dir.filePath(QStringLiteral("no/such/r.pdf")), 1});
    auto* save = Find<QPushButton>(w, "SaveReport");
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("shift.pdf"))).size(), 1000);
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(dialogs.shown.empty());
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QString::fromUtf8("无法写入报告文件: ") + dir.filePath(QStringLiteral("no/such/r.pdf")));

    // A name that leads to the recording itself is refused, and the recording stays as it was.
    QFile rec(path);
    ASSERT_TRUE(rec.open(QIODevice::ReadOnly));
    const QByteArray recording = rec.readAll();
    rec.close();
    const QString link = dir.filePath(QStringLiteral("link.pdf"));
    ASSERT_TRUE(QFile::link(path, link));
    dialogs.saveAnswers.push_back(SaveChoice{link, 1});
    dialogs.answers = {Yes};  // the name is taken: replace it
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[1].buttons, Yes | No);
    EXPECT_EQ(dialogs.shown[2].text, QString::fromUtf8("报告不能覆盖记录文件本身: ") + link);
    ASSERT_TRUE(rec.open(QIODevice::ReadOnly));
    EXPECT_EQ(rec.readAll(), recording);
}

// The program's own save dialogs show their file type, and a file that is there is replaced only
// after a yes; a no brings the dialog back and leaves the file as it was.
TEST_F(AssessWindowTest, OwnSaveDialogsShowTheirTypeAndAskBeforeReplacing)
{
    OpenIntoViews(WriteRecord(dir.path(), QDateTime(QDate(2026, 3, 4), QTime(6, 0, 0)), {{80, 600}}));
    AssessWindow* w = OpenByClick();
    const auto ReadAll = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const struct {
        const char* button;
        QString filter;
        const char* ending;
        QByteArray start;  // what a written file begins with
    } cases[] = {
        {"SaveReport", QString::fromUtf8("PDF 报告 (*.pdf)"), ".pdf", "%PDF"},
        {"SaveSurvey", QString::fromUtf8("调查文件 (*.pzs)"), ".pzs", "{"},
        {"SaveDiary", QString::fromUtf8("噪声日记 CSV (*.csv)"), ".csv", "date,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        const QString target = dir.filePath(QStringLiteral("kept") + QLatin1String(c.ending));
        {
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        auto* button = Find<QPushButton>(w, c.button);
        ASSERT_NE(button, nullptr);

        // Typed without its ending: the question names the file with it; no, then cancelled.
        dialogs.shown.clear();
        dialogs.saveFilters.clear();
        dialogs.saveAnswers = {SaveChoice{dir.filePath(QStringLiteral("kept")), 1}, std::nullopt};
        dialogs.answers = {No};
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(dialogs.saveFilters, (std::vector<QString>{c.filter, c.filter}));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, target + QString::fromUtf8(" 已存在。\n要替换它吗？"));
        EXPECT_EQ(dialogs.shown[0].buttons, Yes | No);
        EXPECT_EQ(dialogs.shown[0].icon, Icon::Question);
        EXPECT_EQ(ReadAll(target), "old");

        // Yes replaces it.
        dialogs.shown.clear();
        dialogs.saveAnswers = {SaveChoice{target, 1}};
        dialogs.answers = {Yes};
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(dialogs.shown.size(), 1u) << dialogs.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(ReadAll(target).startsWith(c.start)) << ReadAll(target).left(20).toStdString();

        // A new name asks nothing.
        dialogs.shown.clear();
        const QString fresh = dir.filePath(QStringLiteral("fresh") + QLatin1String(c.ending));
        dialogs.saveAnswers = {SaveChoice{fresh, 1}};
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(ReadAll(fresh).startsWith(c.start));
    }
}

TEST_F(AssessWindowTest, SaysHowManyRowsItsTablesLeaveOut)
{
    // A clock that jumps back at every other sample, loud and quiet in turn.
    MainState big;
    Sample t;
    t.setDate(QDate(2026, 3, 4));
    const uint32_t n = 2 * (assess::Accumulator::MaxRows + 2);
    for (uint32_t k = 1; k <= n; ++k) {
        t.level = k % 2 ? 90.0f : 50.0f;
        t.setTime(k % 2 ? QTime(23, 0, 0) : QTime(10, 0, 0));
        big.SampleCount = k;
        AddSampleToViews(big, k, t);
    }
    AssessWindow w(big, dialogs, nullptr);
    EXPECT_EQ(Find<QTableView>(&w, "HourTable")->model()->rowCount(), int(assess::Accumulator::MaxRows));
    EXPECT_EQ(Find<QTableView>(&w, "EventTable")->model()->rowCount(), int(assess::Accumulator::MaxRows));
    auto* leftOut = Find<QLabel>(&w, "LeftOut");
    EXPECT_TRUE(leftOut->isVisibleTo(&w));
    EXPECT_TRUE(leftOut->text().contains(assess::LeftOutText(n - assess::Accumulator::MaxRows)));
    EXPECT_TRUE(leftOut->text().contains(assess::LeftOutText(2)));
    AssessWindow* plain = OpenByClick();  // nothing left out: no line
    EXPECT_FALSE(Find<QLabel>(plain, "LeftOut")->isVisibleTo(plain));
}

TEST_F(AssessWindowTest, IntervalChoiceLinesRowsUpWithTheClock)
{
    // 06:10 to 07:10: the rows start on the clock's marks, the first and last ones partly measured.
    OpenIntoViews(WriteRecord(dir.path(), QDateTime(QDate(2026, 3, 4), QTime(6, 10, 0)), {{60, 3600}}));
    AssessWindow* w = OpenByClick();
    auto* interval = Find<QComboBox>(w, "Interval");
    EXPECT_EQ(interval->currentData().toInt(), 15);  // the default
    const struct { int minutes; int rows; const char* first; const char* last; } cases[] = {
        {15, 5, "2026-03-04 06:00:00", "2026-03-04 07:00:00"},
        {1, 60, "2026-03-04 06:10:00", "2026-03-04 07:09:00"},
        {5, 12, "2026-03-04 06:10:00", "2026-03-04 07:05:00"},
        {10, 6, "2026-03-04 06:10:00", "2026-03-04 07:00:00"},
        {30, 3, "2026-03-04 06:00:00", "2026-03-04 07:00:00"},
        {60, 2, "2026-03-04 06:00:00", "2026-03-04 07:00:00"},
    };
    auto* rows = Find<QTableView>(w, "IntervalTable")->model();
    for (const auto& c : cases) {
        interval->setCurrentIndex(interval->findData(c.minutes));
        ASSERT_EQ(rows->rowCount(), c.rows) << c.minutes;
        EXPECT_EQ(rows->index(0, 0).data().toString(), QLatin1String(c.first)) << c.minutes;
        EXPECT_EQ(rows->index(c.rows - 1, 0).data().toString(), QLatin1String(c.last)) << c.minutes;
    }
}

TEST_F(AssessWindowTest, LimitBoxesJudgeTheIntervalsOfTheirPeriod)
{
    // 22:00 to 24:00: an evening hour at 50 dB, a night hour at 60 dB with one loud second.
    OpenIntoViews(WriteRecord(dir.path(), QDateTime(QDate(2026, 3, 4), QTime(22, 0, 0)), {{50, 3600}, {60, 1800}, {75, 1}, {60, 1799}}));
    AssessWindow* w = OpenByClick();
    ShowSurveyPage(w);
    auto over = [&](int period) { return Cell(w, "VerdictTable", period, 5); };
    EXPECT_EQ(over(1), QString::fromUtf8("—"));  // no limit: nothing judged
    EXPECT_EQ(over(2), QString::fromUtf8("—"));
    const struct { const char* box; const char* text; const char* evening; const char* night; } cases[] = {
        {"LimitNight", "55", "—", "4"},
        {"LimitEvening", "55", "0", "4"},
        {"LimitEvening", "45", "4", "4"},
        {"LimitNight", "", "4", "—"},             // emptied: no limit
        {"LimitNightMax", "70", "4", "1"},         // the one loud second
        {"LimitNightMax", "80", "4", "0"},
        {"LimitNightMax", "loud", "4", "—"},       // no number: no limit
        {"LimitEvening", "", "—", "—"},
    };
    for (const auto& c : cases) {
        Type(Find<QLineEdit>(w, c.box), QString::fromUtf8(c.text));
        EXPECT_EQ(over(1), QString::fromUtf8(c.evening)) << c.box << " " << c.text;
        EXPECT_EQ(over(2), QString::fromUtf8(c.night)) << c.box << " " << c.text;
    }
    EXPECT_FALSE(Find<QLineEdit>(w, "LimitNightMax")->styleSheet().isEmpty());  // marked
    EXPECT_TRUE(Find<QLineEdit>(w, "LimitNight")->styleSheet().isEmpty());
}

TEST_F(AssessWindowTest, AddedRecordingsMakeOneSurveyAndAnOverlapIsRefused)
{
    const QString views = WriteRecord(dir.path(), QDateTime(QDate(2026, 3, 4), QTime(22, 0, 0)), {{50, 3600}});
    const QString later = WriteRecord(dir.path(), QDateTime(QDate(2026, 3, 5), QTime(22, 0, 0)), {{60, 1800}});
    const QString earlier = WriteRecord(dir.path(), QDateTime(QDate(2026, 3, 3), QTime(23, 0, 0)), {{70, 900}});
    const QString overlapping = WriteRecord(dir.path(), QDateTime(QDate(2026, 3, 4), QTime(22, 30, 0)), {{80, 60}});
    OpenIntoViews(views);
    AssessWindow* w = OpenByClick();
    auto* add = Find<QPushButton>(w, "AddRecordings");
    ASSERT_TRUE(add->isEnabled());
    ShowSurveyPage(w);

    dialogs.openFilesAnswers.push_back(QStringList{later, earlier});
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('|')).toStdString();
    // In the order of their start, every figure over all three.
    const QString names[] = {QFileInfo(earlier).fileName(), QFileInfo(views).fileName(), QFileInfo(later).fileName()};
    ASSERT_EQ(Find<QTableWidget>(w, "SurveyRecordingTable")->rowCount(), 3);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(Cell(w, "SurveyRecordingTable", r, 0), names[r]);
    EXPECT_EQ(Cell(w, "CoverageTable", 1, 1), QStringLiteral("01:45:00"));  // measured
    EXPECT_EQ(Find<QTableWidget>(w, "GapTable")->rowCount(), 2);
    // The table page catches up when it is shown again.
    Find<QTabWidget>(w, "Pages")->setCurrentIndex(0);
    EXPECT_EQ(Cell(w, "LevelTable", 1, 1), QStringLiteral("70.0"));  // Lmax from the earlier file
    EXPECT_EQ(Rows(w, "IntervalTable"), 1 + 4 + 2);
    ShowSurveyPage(w);

    // An overlap is refused, naming both files; nothing is added. A cancelled dialog adds nothing.
    dialogs.openFilesAnswers.push_back(QStringList{overlapping});
    dialogs.openFilesAnswers.push_back(std::nullopt);
    QTest::mouseClick(add, Qt::LeftButton);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QFileInfo(views).fileName()));
    EXPECT_TRUE(dialogs.shown[0].text.contains(QFileInfo(overlapping).fileName()));
    EXPECT_EQ(Find<QTableWidget>(w, "SurveyRecordingTable")->rowCount(), 3);

    // A file that cannot be read: the loader's one message, nothing added.
    const QString broken = dir.filePath(QStringLiteral("QC4X0000.pzo"));  // a folder
    ASSERT_TRUE(QDir().mkpath(broken));
    dialogs.openFilesAnswers.push_back(QStringList{broken});
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(Find<QTableWidget>(w, "SurveyRecordingTable")->rowCount(), 3);

    // The main window's views keep their own recording.
    EXPECT_EQ(st().OpenFileName, views);
    EXPECT_EQ(st().Samples.count(), 3600u);
    EXPECT_EQ(form->stringGrid()->model()->rowCount(), 3600);
    EXPECT_FALSE(Find<QLabel>(w, "Overlap")->isVisible());

    // The views come to hold a recording that overlaps an added one: the window says so.
    OpenIntoViews(WriteRecord(dir.path(), QDateTime(QDate(2026, 3, 5), QTime(22, 10, 0)), {{80, 60}}));
    auto* overlap = Find<QLabel>(w, "Overlap");
    EXPECT_TRUE(overlap->isVisible());
    EXPECT_TRUE(overlap->text().contains(QFileInfo(later).fileName()));
}

TEST_F(AssessWindowTest, RollingLeqFollowsTheLastIntervalAtEveryTick)
{
    AssessWindow* w = OpenByClick();
    auto* interval = Find<QComboBox>(w, "Interval");
    interval->setCurrentIndex(interval->findData(1));
    auto* rolling = Find<QLabel>(w, "RollingLeq");
    const QTime t0(10, 0, 0);
    int k = 0;
    for (; k < 60; ++k) Record(50.0, t0.addSecs(k));
    EXPECT_EQ(rolling->text(), assess::Assessment::tr("最近 %1 分钟 LAeq：%2 dB").arg(1).arg(QStringLiteral("50.0")));
    // 30 s at 80 dB and 30 s at 50 dB: 10 lg((30e8 + 30e5) / 60) = 76.99 dB.
    for (; k < 90; ++k) Record(80.0, t0.addSecs(k));
    EXPECT_EQ(rolling->text(), assess::Assessment::tr("最近 %1 分钟 LAeq：%2 dB").arg(1).arg(QStringLiteral("77.0")));
    // The quiet seconds have left the minute.
    for (; k < 120; ++k) Record(80.0, t0.addSecs(k));
    EXPECT_EQ(rolling->text(), assess::Assessment::tr("最近 %1 分钟 LAeq：%2 dB").arg(1).arg(QStringLiteral("80.0")));
}

TEST_F(AssessWindowTest, ChartPageDrawnTickByTickMatchesTheWholeDrawingAndTakesOverlays)
{
    AssessWindow* w = OpenByClick();
    auto* interval = Find<QComboBox>(w, "Interval");
    interval->setCurrentIndex(interval->findData(1));
    Find<QTabWidget>(w, "Pages")->setCurrentWidget(w->chart());
    SurveyChart* chart = w->chart();
    const QTime t0(10, 0, 0);
    auto level = [](int k) { return k % 10 < 3 ? 88.0 : 60.0; };
    for (int k = 0; k < 100; ++k) Record(level(k), t0.addSecs(k));
    const QImage before = chart->grab().toImage();
    // Within the same axes: only the strip of the newest seconds is drawn again.
    for (int k = 100; k < 118; ++k) {
        Record(level(k), t0.addSecs(k));
        QCoreApplication::processEvents();
    }
    const QImage ticked = chart->grab().toImage();
    EXPECT_NE(ticked, before);

    // An overlay draws the whole picture anew; without it again, the picture is the one the
    // ticks made.
    const assess::Stamp day = assess::StampOf(QDate(2026, 3, 4).toJulianDay(), 0);
    chart->setOverlays({{{day + 10 * 3600 + 20, day + 10 * 3600 + 40}, QColor(0, 200, 0, 120), QStringLiteral("X")}});
    const QImage overlaid = chart->grab().toImage();
    const int x0 = int(chart->frame().x(day + 10 * 3600 + 20)), x1 = int(chart->frame().x(day + 10 * 3600 + 40));
    int green = 0, greenOutside = 0;
    for (int x = 0; x < overlaid.width(); ++x) {
        const QColor c = overlaid.pixelColor(x, overlaid.height() / 3);
        if (c.green() > c.red() + 60 && c.green() > c.blue() + 60) ++(x >= x0 - 1 && x <= x1 + 1 ? green : greenOutside);
    }
    EXPECT_GT(green, (x1 - x0) / 2);
    EXPECT_EQ(greenOutside, 0);
    chart->setOverlays({});
    EXPECT_EQ(chart->grab().toImage(), ticked);
}

}  // namespace
}  // namespace pelzo::test
