// The main window itself: start-up, layout, chrome, page switch, the timer, escaping errors.
#include "tests/gui/fixture.h"
#include "core/views.h"

#include "app/ui/application.h"
#include "monitor/monitor.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <qcustomplot.h>

namespace pelzo::test {
namespace {

// Returns the named child's geometry, or QRect(-1, -1, -1, -1) when no child has that name, so a
// missing widget fails the equality checks instead of dereferencing a null pointer.
QRect Geo(QWidget* root, const char* name)
{
    QWidget* w = Find<QWidget>(root, name);
    return w ? w->geometry() : QRect(-1, -1, -1, -1);
}

// The layout rules for a window of W x H.
void ExpectArranged(TFormMain& f)
{
    // Every rule is relative to the current width and height, so the same checks hold at the start
    // size, maximised and restored. For example, at 857x592 PanelMain must be QRect(2, 110, 852,
    // 452) and Panel_Stat must start at y 562.
    const int W = f.width();
    const int H = f.height();
    EXPECT_EQ(Geo(&f, "ImageTop"), QRect(0, 0, W, 25));
    EXPECT_EQ(Geo(&f, "ImageToole"), QRect(10, 25, 652, 75));
    EXPECT_EQ(Geo(&f, "ToolBar1"), QRect(10, 25, 647, 79));
    EXPECT_EQ(Geo(&f, "Image2").topLeft(), QPoint(W - 169, 40));
    EXPECT_EQ(Geo(&f, "Panel_Stat"), QRect(0, H - 30, W, 30));
    EXPECT_EQ(Geo(&f, "PanelMain"), QRect(2, 110, W - 5, H - 140));
    EXPECT_EQ(Geo(&f, "SpeedButtonClose"), QRect(W - 50, 2, 35, 22));
    EXPECT_EQ(Geo(&f, "SpeedButtonMaxMin"), QRect(W - 85, 2, 35, 22));
    EXPECT_EQ(Geo(&f, "SpeedButtonMinim"), QRect(W - 120, 2, 35, 22));
    // Both pages fill PanelMain from its origin, so each page has PanelMain's size. Page A splits
    // into a 250-wide left column, whose top part is 185 high, and a right part holding the rest.
    const QSize page(W - 5, H - 140);
    EXPECT_EQ(Geo(&f, "PanelA"), QRect(QPoint(0, 0), page));
    EXPECT_EQ(Geo(&f, "PanelB"), QRect(QPoint(0, 0), page));
    EXPECT_EQ(Geo(&f, "PanelA_LU"), QRect(0, 0, 250, 185));
    EXPECT_EQ(Geo(&f, "PanelA_LD"), QRect(0, 185, 250, page.height() - 185));
    EXPECT_EQ(Geo(&f, "PanelA_R"), QRect(250, 0, page.width() - 250, page.height()));
    EXPECT_EQ(Geo(&f, "Chart2"), QRect(0, 0, 105, page.height()));
    // The big readout's pixel size follows the page width. At 857 wide the page is 852 wide, (852
    // - 180) * 0.34 = 228.48, and int() truncates that to 228, the value the start test checks.
    EXPECT_EQ(Find<QLabel>(&f, "Label4")->font().pixelSize(), int((page.width() - 180) * 0.34));
    EXPECT_EQ(Geo(&f, "Label6"), QRect(page.width() - 150, page.height() - 137, 200, 90));
}

TEST_F(WindowTest, StartsWithTheBuiltInContents)
{
    MakeForm();
    TFormMain& f = *form;
    // The start size is fixed and does not come from the screen. The frameless flag and a
    // non-empty mask together give the window its own shape.
    EXPECT_EQ(f.size(), QSize(857, 592));
    EXPECT_TRUE(f.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(f.mask().isEmpty());
    ExpectArranged(f);
    EXPECT_EQ(Find<QLabel>(&f, "Label4")->font().pixelSize(), 228);

    // These are the readouts before any meter sample: the built-in texts, and a single chart point
    // at 120.
    EXPECT_EQ(Find<QLabel>(&f, "Label_DB")->text(), QStringLiteral(" 30.0"));
    EXPECT_EQ(Find<QLabel>(&f, "LabelAC")->text(), QStringLiteral("A"));
    EXPECT_EQ(Find<QLabel>(&f, "Label_LcdStart")->text(), QStringLiteral("30"));
    EXPECT_EQ(Find<QLabel>(&f, "Label_LcdEnd")->text(), QStringLiteral("130"));
    EXPECT_EQ(Find<QLabel>(&f, "LabelFS")->text(), QString());
    EXPECT_EQ(Find<QLabel>(&f, "Label4")->text(), QStringLiteral("129.9"));
    EXPECT_EQ(Find<QLabel>(&f, "LabelUSBState")->text(), QStringLiteral("USB LINK"));
    ASSERT_EQ(f.series1()->data()->size(), 1);
    EXPECT_EQ(f.series1()->data()->at(0)->value, 120.0);

    // Table: header row and 14 empty rows of the 15 it is built with.
    QAbstractItemModel* m = f.stringGrid()->model();
    EXPECT_EQ(m->rowCount(), 14);
    const char* headers[] = {"REC", "dB", "A/C", "Time", "Date"};
    const int widths[] = {42, 35, 29, 54, 60};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString(), QString::fromLatin1(headers[c]));
        // The date column is wider where the locale's dates need it (RecordedRowsFitTheirColumns).
        if (c == 4)
            EXPECT_GE(f.stringGrid()->columnWidth(c), widths[c]);
        else
            EXPECT_EQ(f.stringGrid()->columnWidth(c), widths[c]);
    }
    EXPECT_EQ(f.stringGrid()->rowHeight(0), 17);

    // Chart1 starts at x 0..300 and y 25..135. Its three graphs are blue, red and green, in index
    // order 0, 1 and 2.
    QCustomPlot* c1 = f.chart1();
    EXPECT_EQ(c1->xAxis->range().lower, 0);
    EXPECT_EQ(c1->xAxis->range().upper, 300);
    EXPECT_EQ(c1->yAxis->range().lower, 25);
    EXPECT_EQ(c1->yAxis->range().upper, 135);
    EXPECT_EQ(c1->graph(0)->pen().color(), QColor(0, 0, 255));
    EXPECT_EQ(c1->graph(1)->pen().color(), QColor(255, 0, 0));
    EXPECT_EQ(c1->graph(2)->pen().color(), QColor(0, 128, 0));

    // There is one tooltip per tool button, in index order 0..7. Later tests click index 3 to
    // switch pages and index 6 to print.
    const char* hints[] = {"打开文件", "保存文件", "在线记录", "切换页面", "设置仪表", "SD卡操作", "打印图表", "关于"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(f.toolButton(i)->toolTip(), QString::fromUtf8(hints[i]));

    // A fresh form is not recording, holds no samples and shows page A, and its timer runs at a
    // 1000 ms interval.
    EXPECT_FALSE(st().Recording);
    EXPECT_EQ(st().SampleCount, 0u);
    EXPECT_TRUE(st().PageAShown);
    EXPECT_TRUE(Find<QWidget>(&f, "PanelA")->isVisible());
    EXPECT_FALSE(Find<QWidget>(&f, "PanelB")->isVisible());
    EXPECT_TRUE(dialogs.shown.empty());  // no meter: nothing said
    EXPECT_TRUE(f.timer1s().interval() == 1000);
}

TEST_F(WindowTest, RecordedRowsFitTheirColumns)
{
    // Under the C locale the date has a month name ("13 Dec 2026"); no cell may be cut.
    MakeForm();
    // The four dates differ in day and month, so only the date column changes width from row to
    // row. Every row gets the same level and time.
    const QDate dates[] = {{2026, 12, 13}, {2026, 5, 30}, {2026, 9, 28}, {2026, 3, 4}};
    for (const QDate d : dates) Record(59.8, QTime(14, 3, 27), d);
    QTableView* grid = form->stringGrid();
    const QFontMetrics metrics(grid->font());
    // The rows are read as 0..3 because the recorded rows fill the grid from the top. Each cell's
    // text advance in the grid's font must be strictly less than its column's width.
    for (int r = 0; r < int(std::size(dates)); ++r) {
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            const QString text = grid->model()->index(r, c).data().toString();
            EXPECT_LT(metrics.horizontalAdvance(text), grid->columnWidth(c)) << text.toStdString();
        }
    }
}

TEST_F(WindowTest, MissingMinPictureStopsTheStart)
{
    // The picture is removed before construction, so the constructor itself must throw UiError,
    // and the message must name the path. Reaching FAIL means the form was built without it.
    QFile::remove(dir.path() + QStringLiteral("/ico/min.bmp"));
    try {
        // The form is built directly with the dialog and clock seams, rather than through
        // MakeForm, so the exception lands in this try block.
        TFormMain f(FormSeams{&dialogs, &clock});
        FAIL() << "constructed without ico/min.bmp";
    } catch (const UiError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("/ico/min.bmp"))) << e.what();
    }
}

TEST_F(WindowTest, MaximiseAndRestore)
{
    MakeForm();
    TFormMain& f = *form;
    const QRect avail = f.screen()->availableGeometry();
    // Maximising fills the screen's available area less 30 pixels of height. The mask is rebuilt
    // to the new size, and the layout rules are checked again at the new W and H.
    f.SpeedButtonMaxMinClick();
    EXPECT_TRUE(f.maximised());
    EXPECT_EQ(f.size(), QSize(avail.width(), avail.height() - 30));
    EXPECT_EQ(f.mask().boundingRect().size(), f.size());
    ExpectArranged(f);

    // Restoring gives 865x626, not 857x592. QRect::bottom() is top + height - 1, so Panel_Stat at
    // y 596 with height 30 ends at 625.
    f.SpeedButtonMaxMinClick();
    EXPECT_FALSE(f.maximised());
    EXPECT_EQ(f.size(), QSize(865, 626));  // not the start size
    ExpectArranged(f);
    EXPECT_EQ(Geo(&f, "Panel_Stat").bottom(), 625);
}

TEST_F(WindowTest, MissingMaxPictureKeepsTheOldLayout)
{
    MakeForm();
    // The picture is removed after the form is built, so the failure happens inside the click
    // handler. It must produce exactly one Error dialog naming the file, and PanelMain must keep
    // its geometry.
    QFile::remove(dir.path() + QStringLiteral("/ico/max.bmp"));
    const QRect mainPanel = Geo(form.get(), "PanelMain");
    QTest::mouseClick(Find<QToolButton>(form.get(), "SpeedButtonMaxMin"), Qt::LeftButton);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("max.bmp")));
    EXPECT_EQ(dialogs.shown[0].icon, Icon::Error);
    EXPECT_EQ(Geo(form.get(), "PanelMain"), mainPanel);  // the rest of the handler was skipped
    // The next restore succeeds and arranges again.
    form->SpeedButtonMaxMinClick();
    EXPECT_EQ(form->size(), QSize(865, 626));
    ExpectArranged(*form);
}

TEST_F(WindowTest, TwoPageSwitchesReturnToPageAUnchanged)
{
    MakeForm();
    TFormMain& f = *form;
    // The views are cleared and given exactly one sample, and the level text is set directly.
    // ShowState then puts both on the widgets, and row 0, column 1 of the table is kept for
    // comparison after the two switches.
    ClearViews(st());
    Sample t;
    t.level = 59.8f;
    t.setTime(QTime(14, 3, 27));
    t.setDate(QDate(2011, 5, 6));
    AddSampleToViews(st(), 1, t);
    f.readout().Label_DB = QStringLiteral(" 59.8");
    f.ShowState();
    const QString cell = f.stringGrid()->model()->index(0, 1).data().toString();

    // Tool button 3 flips PageAShown and swaps which panel is visible, and page B must obey the
    // same layout rules. After the second click the row count, the cell, the label and the graph's
    // point count must be unchanged, so a switch neither clears nor rebuilds the views.
    QTest::mouseClick(f.toolButton(3), Qt::LeftButton);
    EXPECT_FALSE(st().PageAShown);
    EXPECT_FALSE(Find<QWidget>(&f, "PanelA")->isVisible());
    EXPECT_TRUE(Find<QWidget>(&f, "PanelB")->isVisible());
    ExpectArranged(f);
    QTest::mouseClick(f.toolButton(3), Qt::LeftButton);
    EXPECT_TRUE(st().PageAShown);
    EXPECT_TRUE(Find<QWidget>(&f, "PanelA")->isVisible());
    EXPECT_FALSE(Find<QWidget>(&f, "PanelB")->isVisible());
    EXPECT_EQ(f.stringGrid()->model()->rowCount(), 1);
    EXPECT_EQ(f.stringGrid()->model()->index(0, 1).data().toString(), cell);
    EXPECT_EQ(Find<QLabel>(&f, "Label_DB")->text(), QStringLiteral(" 59.8"));
    EXPECT_EQ(f.chart1()->graph(0)->data()->size(), 1);
}

TEST_F(WindowTest, OnlyALeftPressOnTheBareStripDrags)
{
    MakeForm();
    // ImageTop is a DragStrip. A right-button press on it must not start a drag.
    auto* strip = Find<DragStrip>(form.get(), "ImageTop");
    ASSERT_NE(strip, nullptr);
    const QPoint start = form->pos();
    QTest::mousePress(strip, Qt::RightButton, {}, QPoint(300, 10));
    EXPECT_FALSE(strip->dragging());
    QTest::mouseRelease(strip, Qt::RightButton, {}, QPoint(300, 10));
    // A press on the title text reaches the window, not the strip.
    QTest::mousePress(Find<QLabel>(form.get(), "Label1"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(strip->dragging());
    QTest::mouseRelease(Find<QLabel>(form.get(), "Label1"), Qt::LeftButton, {}, QPoint(5, 5));

    // Offscreen has no window manager to take the drag: the strip moves the window itself.
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(300, 10));
    ASSERT_TRUE(strip->dragging());
    // The move is sent directly, with the left button held and no button changing. From (300, 10)
    // to (340, 30) is an offset of (40, 20), and the window must move by exactly that.
    QMouseEvent move(QEvent::MouseMove, QPointF(340, 30), strip->mapToGlobal(QPointF(340, 30)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &move);
    EXPECT_EQ(form->pos(), start + QPoint(40, 20));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(340, 30));
    EXPECT_FALSE(strip->dragging());
}

TEST_F(WindowTest, TickWithoutMeterShowsTheLinkStateAndRearmsTheTimer)
{
    MakeForm();
    // The timer handler is called directly with no meter attached. It must show the unlinked text,
    // stay enabled at 1000 ms, fill TextYear and raise no dialog.
    form->Timer1STimer();
    EXPECT_EQ(Find<QLabel>(form.get(), "LabelUSBState")->text(), UsbUnlinkedText());
    EXPECT_TRUE(form->timer1s().enabled());
    EXPECT_EQ(form->timer1s().interval(), 1000);
    EXPECT_EQ(st().TextYear, QStringLiteral("2011"));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(WindowTest, TimerSeamReallyStopsTheQtTimer)
{
    int fired = 0;
    // This runs against the real event loop. At a 5 ms interval, a 40 ms wait lets the timer fire
    // at least once. After it is disabled, the count must stay the same over another 40 ms, so
    // disabling stops the Qt timer itself and not just a flag.
    QtTimer t([&] { ++fired; });
    t.setInterval(5);
    t.setEnabled(true);
    EXPECT_TRUE(t.enabled());
    QTest::qWait(40);
    EXPECT_GT(fired, 0);
    t.setEnabled(false);
    const int before = fired;
    QTest::qWait(40);
    EXPECT_EQ(fired, before);
    EXPECT_FALSE(t.enabled());
}

TEST_F(WindowTest, PrintingWithoutPrinterSaysSoAndTheProgramGoesOn)
{
    MakeForm();
    // The test skips when a default printer exists, because the path under test is the no-printer
    // message.
    if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this machine has a printer";
    QTest::mouseClick(form->toolButton(6), Qt::LeftButton);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("There is no default printer currently selected."));
    EXPECT_EQ(dialogs.shown[0].caption, AppTitle);
    EXPECT_EQ(dialogs.shown[0].icon, Icon::Error);
    // The page switch still works after the error box: PageAShown flips.
    form->ToolButton_AtoBClick();  // still working
    EXPECT_FALSE(st().PageAShown);
}

class Thrower : public QObject {
public:
    // Throws UiError on QEvent::User and passes every other event to QObject.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) throw UiError(QString::fromUtf8("坏了"));
        return QObject::event(e);
    }
};

TEST(Application, ErrorEscapingAHandlerIsShownAndEndsOnlyThatHandler)
{
    auto* app = static_cast<PelzoApplication*>(qApp);
    QStringList shown;
    app->setErrorReporter([&](const QString& t) { shown << t; });
    Thrower thrower;
    // Two events are posted and handled in one processEvents call. The reporter must get the
    // message twice, so the first exception ended only its own handler and the second event was
    // still delivered.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, QStringList({QString::fromUtf8("坏了"), QString::fromUtf8("坏了")}));
    // The reporter goes back to ShowErrorBox because the application object outlives this test and
    // the lambda captures a local list.
    app->setErrorReporter(ShowErrorBox);
}

}  // namespace
}  // namespace pelzo::test
