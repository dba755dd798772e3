// Start, ticks and stop through the toolbar against the virtual meter and the real libusb.
#include "tests/gui/meterfixture.h"

#include "assess/ui/assesswindow.h"
#include "assess/ui/surveychart.h"
#include "monitor/monitor.h"
#include "vmeter/virtualmeter.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <qcustomplot.h>

#include <usb.h>

namespace pelzo::test {
namespace {

TEST_F(MeterWindowTest, StartThreeTicksAndStop)
{
    vm->setLevels({59.8, 61.9, 45.2});
    MakeForm();
    EXPECT_TRUE(st().UsbLinked);  // found while the window was built
    EXPECT_EQ(label("Label_DB"), QStringLiteral(" 30.0"));

    clickRecord();
    ASSERT_TRUE(st().Recording);
    const QString recFile = st().RecFileName;
    EXPECT_TRUE(QFileInfo(recFile).absolutePath() == dir.path()) << recFile.toStdString();
    EXPECT_EQ(form->stringGrid()->model()->rowCount(), 0);
    EXPECT_EQ(label("Label4"), QStringLiteral("129.9"));  // starting changes no readout
    for (int i = 0; i < 3; ++i) form->Timer1STimer();
    clickRecord();
    EXPECT_FALSE(st().Recording);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('|')).toStdString();

    EXPECT_EQ(label("LabelUSBState"), UsbLinkedText());
    EXPECT_EQ(label("Label_DB"), QStringLiteral(" 45.2"));
    EXPECT_EQ(label("Label4"), QStringLiteral(" 45.2"));
    EXPECT_EQ(label("LabelAC"), QLatin1String(WeightingText(st().Live.weighting)));
    EXPECT_EQ(label("LabelFS"), QLatin1String(SpeedText(st().Live.speed)));
    EXPECT_FALSE(label("LabelFS").isEmpty());

    QAbstractItemModel* m = form->stringGrid()->model();
    ASSERT_EQ(m->rowCount(), 3);
    const char* levels[] = {"59.8", "61.9", "45.2"};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(m->index(r, 0).data().toString(), QString::number(r + 1));
        EXPECT_EQ(m->index(r, 1).data().toString(), QString::fromLatin1(levels[r]));
        EXPECT_EQ(m->index(r, 3).data().toString(), st().Grid.cell(3, r + 1));
        EXPECT_FALSE(m->index(r, 4).data().toString().isEmpty());
    }
    ASSERT_EQ(form->chart1()->graph(0)->data()->size(), 3);
    // The running lines end at the last sample with its running maximum and minimum.
    for (int g = 1; g < 3; ++g) EXPECT_EQ((form->chart1()->graph(g)->data()->constEnd() - 1)->key, 2);
    EXPECT_NEAR((form->chart1()->graph(1)->data()->constEnd() - 1)->value, 61.9, 1e-4);
    EXPECT_NEAR((form->chart1()->graph(2)->data()->constEnd() - 1)->value, 45.2, 1e-4);
    EXPECT_EQ(form->chart1()->xAxis->range().lower, 0);

    const QString summary = form->chartToolTxt()->text();
    EXPECT_TRUE(summary.startsWith(QString::fromUtf8("日期: ") + ShortDateText(st().Live.date())));
    EXPECT_TRUE(summary.endsWith(QString::fromUtf8("  数值: 45.2 分贝  最大值: 61 分贝  最小值: 45 分贝")))
        << summary.toStdString();
    ASSERT_EQ(form->series1()->data()->size(), 1);
    EXPECT_NEAR(form->series1()->data()->at(0)->value, 45.2, 1e-4);
    EXPECT_EQ(QFileInfo(recFile).size(), 12);
    EXPECT_EQ(vm->transferCount(), 3u);  // one request 4 per recorded tick and nothing else
}

TEST_F(MeterWindowTest, Sample291MovesTheAxisTo1Through301)
{
    vm->setLevels({70.0});
    MakeForm();
    clickRecord();
    for (int n = 1; n <= 290; ++n) form->Timer1STimer();
    EXPECT_EQ(form->chart1()->xAxis->range().lower, 0);
    EXPECT_EQ(form->chart1()->xAxis->range().upper, 300);
    form->Timer1STimer();
    EXPECT_EQ(st().SampleCount, 291u);
    EXPECT_EQ(form->chart1()->xAxis->range().lower, 1);
    EXPECT_EQ(form->chart1()->xAxis->range().upper, 301);
    EXPECT_EQ(form->chart1()->graph(0)->data()->size(), 291);
}

TEST_F(MeterWindowTest, UnpluggedMeterIsShownAndNoSampleIsTaken)
{
    vm->setLevels({50.0});
    MakeForm();
    clickRecord();
    form->Timer1STimer();
    ASSERT_TRUE(vm->unplug());
    form->Timer1STimer();
    EXPECT_EQ(label("LabelUSBState"), UsbUnlinkedText());
    EXPECT_EQ(st().SampleCount, 1u);
    EXPECT_TRUE(st().Recording);
    ASSERT_TRUE(vm->plug());
    form->Timer1STimer();
    EXPECT_EQ(label("LabelUSBState"), UsbLinkedText());
    EXPECT_EQ(st().SampleCount, 2u);
    EXPECT_EQ(form->stringGrid()->model()->rowCount(), 2);
}

// The window's tick tells a link lost on the reading, once, and the next tick goes on.
TEST_F(MeterWindowTest, AReadingThatFailsTellsTheLostLinkOnce)
{
    vm->setLevels({50.0});
    MakeForm();
    clickRecord();
    form->Timer1STimer();
    ASSERT_EQ(st().SampleCount, 1u);
    vm->failTransfer(vm->transferCount() + 1);
    form->Timer1STimer();
    EXPECT_EQ(dialogs.texts(), QStringList{MsgUsbLost()});
    EXPECT_EQ(st().SampleCount, 1u);
    EXPECT_TRUE(form->timer1s().enabled());
    form->Timer1STimer();
    EXPECT_EQ(st().SampleCount, 2u);
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

// The chart page while recording from the meter: it follows each tick and is saved as a
// picture beside the test's files.
TEST_F(MeterWindowTest, ChartPageWhileRecordingShowsLevelsEventsGapAndLimit)
{
    std::vector<double> levels;
    for (int i = 0; i < 40; ++i) levels.push_back(i % 10 < 7 ? 55.0 + i % 5 : 90.0 + i % 3);
    vm->setLevels(levels);
    MakeForm();
    clickRecord();
    QTest::mouseClick(Find<QLabel>(form.get(), "LabelStats"), Qt::LeftButton);
    AssessWindow* w = form->assessLink()->window();
    ASSERT_NE(w, nullptr);
    auto* limit = Find<QLineEdit>(w, "LimitDay");
    QTest::keyClicks(limit, QStringLiteral("60"));
    QTest::keyClick(limit, Qt::Key_Return);
    auto* pages = Find<QTabWidget>(w, "Pages");
    pages->setCurrentWidget(w->chart());
    for (int i = 0; i < 40; ++i) {
        // The clock goes on a second per tick, with two minutes unplugged in the middle.
        clock.t = clock.t.addSecs(i == 20 ? 120 : 1);
        form->Timer1STimer();
    }
    ASSERT_EQ(st().SampleCount, 40u);
    ASSERT_EQ(w->survey().survey().gaps().size(), 1u);
    ASSERT_GT(w->accumulator().eventCount(), 0u);

    const QImage shot = w->chart()->grab().toImage();
    const QString path = dir.filePath(QStringLiteral("chart-page.png"));
    ASSERT_TRUE(shot.save(path));
    if (qEnvironmentVariableIsSet("PELZO_KEEP_CHART")) QFile::copy(path, qEnvironmentVariable("PELZO_KEEP_CHART"));
    const QImage saved(path);
    ASSERT_FALSE(saved.isNull());
    int ink = 0, envelope = 0, orange = 0, grey = 0, red = 0;
    for (int y = 0; y < saved.height(); ++y) {
        for (int x = 0; x < saved.width(); ++x) {
            const QColor c = saved.pixelColor(x, y);
            if (c != QColor(Qt::white)) ++ink;
            if (c.blue() > 120 && c.red() < 40 && c.green() < 40) ++envelope;
            if (c.red() > 230 && c.green() > 150 && c.green() < 230 && c.blue() < 200 && c.blue() > 100) ++orange;
            if (c.red() == c.green() && c.green() == c.blue() && c.red() > 150 && c.red() < 230) ++grey;
            if (c.red() > 180 && c.green() < 80 && c.blue() < 80) ++red;
        }
    }
    EXPECT_GT(ink, saved.width() * saved.height() / 10) << path.toStdString();
    EXPECT_GT(envelope, 200);
    EXPECT_GT(orange, 200);
    EXPECT_GT(grey, 200);
    EXPECT_GT(red, 100);  // the threshold, the limit line and the bars over it
}

}  // namespace
}  // namespace pelzo::test
