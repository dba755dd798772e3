/*
 * Builds and drives the frameless main window. It has a title strip that drags the window, a row
 * of eight tool buttons and a status strip. Page A holds the level readout, the sample table over
 * the state's grid and the level chart; page B holds one bar and big digits, and only one page is
 * shown at a time. Every control is placed by hand in ArrangeControls from the window's size. A
 * one-second timer runs TickCommand, and each button's command runs through Handle, which turns
 * any exception into an error message and then calls ShowState to copy the readout and state into
 * the widgets.
 */
#include "app/ui/formmain.h"

#include "app/ui/aboutwindow.h"
#include "app/ui/application.h"
#include "app/ui/printchart.h"
#include "core/texts.h"
#include "core/tr.h"
#include "files/commands.h"
#include "sdcard/ui/cardwindow.h"
#include "settings/ui/settingsdialog.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace pelzo {

namespace {

const QColor FormBlue(0, 102, 204);     // the desk's hot-track colour
const QColor SkyBlue(166, 202, 240);
const QColor Teal(0, 128, 128);
const QColor PageBBlue(185, 209, 234);  // the desk's gradient active caption colour
const QColor BtnFace(240, 240, 240);
const QString HeavyFamily = QStringLiteral("Noto Sans CJK SC");

// The window opens at the start size, but leaving the maximised state restores the second size,
// not the size the window had before.
constexpr int StartWidth = 857;
constexpr int StartHeight = 592;
constexpr int RestoreWidth = 865;
constexpr int RestoreHeight = 626;

// Starts from the application font, so the family set at start-up is kept and only size and style
// change.
QFont PixelFont(int px, bool bold = false, bool italic = false)
{
    QFont f = QApplication::font();
    f.setPixelSize(px);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

QFont HeavyFont(int px, bool italic = false)
{
    QFont f(HeavyFamily);
    // Pixel sizes must be positive. ArrangeControls asks for 0 or less when page B is 180 pixels
    // wide or narrower, and then gets 1.
    f.setPixelSize(std::max(px, 1));
    f.setWeight(QFont::Black);
    f.setItalic(italic);
    return f;
}

void Fill(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    // Without auto-fill the palette's Window colour would not be painted behind the widget.
    w->setAutoFillBackground(true);
}

void TextColour(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

QWidget* Panel(QWidget* parent, const char* name)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, const QFont& font, const QColor& colour)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(font);
    TextColour(l, colour);
    l->adjustSize();
    return l;
}

// Run-time pictures that may be missing: an empty pixmap then.
QPixmap OptionalPicture(const QString& appDir, const QString& name)
{
    return QPixmap(appDir + QStringLiteral("/ico/") + name);
}

QRegion RoundRectRegion(int w, int h)
{
    QPainterPath path;
    // The rounded path is flattened into a polygon because the region is built from a polygon, not
    // from curves.
    path.addRoundedRect(QRectF(0, 0, w, h), 7.5, 7.5);  // corners: ellipses of 15 x 15
    return QRegion(path.toFillPolygon().toPolygon());
}

void SetLabel(QLabel* label, const QString& text, bool fit)
{
    // Unchanged text returns early, so a tick that changes nothing causes no relayout; fit resizes
    // the label to its new text.
    if (label->text() == text) return;
    label->setText(text);
    if (fit) label->adjustSize();
}

}  // namespace

// ---- title strip -------------------------------------------------------------------------

void DragStrip::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;  // other buttons: nothing
    QWidget* top = window();
    QWindow* handle = top->windowHandle();
    // The system move hands the drag to the window manager. If that is refused, grab_ keeps the
    // press point relative to the frame's corner. Example: a press at (500, 300) with the frame at
    // (400, 280) gives (100, 20), and moving the mouse to (600, 350) places the window at (500,
    // 330).
    if (handle && handle->startSystemMove()) return;
    // No window manager to hand the drag to: follow the mouse ourselves.
    dragging_ = true;
    grab_ = e->globalPosition().toPoint() - top->frameGeometry().topLeft();
}

void DragStrip::mouseMoveEvent(QMouseEvent* e)
{
    if (dragging_ && (e->buttons() & Qt::LeftButton)) window()->move(e->globalPosition().toPoint() - grab_);
}

void DragStrip::mouseReleaseEvent(QMouseEvent* e)
{
    // Only the left button's release ends a manual drag; releasing another button leaves it
    // running.
    if (e->button() == Qt::LeftButton) dragging_ = false;
}

// ---- construction ------------------------------------------------------------------------

TFormMain::TFormMain(FormSeams seams)
    : qtDialogs_(seams.dialogs ? nullptr : std::make_unique<QtDialogs>(pause_, QDir::currentPath())),
      dialogs_(seams.dialogs ? *seams.dialogs : *qtDialogs_),
      clock_(seams.clock ? *seams.clock : systemClock_),
      usb_(pause_),
      timer_([this] { Timer1STimer(); }),
      core_{st_, usb_, dialogs_, clock_, timer_, pause_}
{
    // 1. The controls.
    setObjectName(QStringLiteral("FormMain"));
    // Frameless: the title strip, its three buttons and the rounded mask from SetWindowRegion take
    // the place of the window manager's frame.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Pelzo Sound Link"));
    setWindowIcon(QIcon(OptionalPicture(QDir::currentPath(), QStringLiteral("pelzo.png"))));
    Fill(this, FormBlue);
    resize(StartWidth, StartHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(StartWidth / 2, StartHeight / 2));
    // qtDialogs_ exists only when no dialogs were injected, and then dialogs_ refers to it. This
    // relies on qtDialogs_ being initialised before dialogs_, and it is told its owner once the
    // window exists.
    if (qtDialogs_) qtDialogs_->setOwner(this);

    // Memo1 lies behind the pages, never seen.
    memo1_ = new QPlainTextEdit(this);
    memo1_->setObjectName(QStringLiteral("Memo1"));
    memo1_->setGeometry(16, 304, 777, 89);

    BuildTitleStrip();
    BuildToolbar();
    BuildStatusStrip();
    panelMain_ = Panel(this, "PanelMain");
    Fill(panelMain_, BtnFace);
    BuildPageA();
    BuildPageB();
    // The drag strip and the unseen memo go to the bottom of the stacking order, so the controls
    // laid over them get the clicks.
    imageTop_->lower();
    memo1_->lower();

    // 2.-4. Texts, AppDir and the clock.
    st_.RecFileName.clear();
    st_.AppDir = QDir::currentPath();
    if (qtDialogs_) qtDialogs_->setAppDir(st_.AppDir);
    // The clock may be injected, so the start time comes from it and not straight from the system.
    st_.LocalNow = clock_.now();
    // 5. One try to open the meter; nothing is shown either way.
    st_.UsbLinked = usb_.OpenMeter() == MeterOpened;
    // 6. Page A.
    st_.Recording = false;
    st_.PageAShown = true;
    panelA_->setVisible(true);
    panelB_->setVisible(false);
    // 7. Series colours.
    st_.ColorRec = MakeRgb(0, 0, 255);
    st_.ColorMax = MakeRgb(255, 0, 0);
    st_.ColorMin = MakeRgb(0, 128, 0);
    chart1_->applyColours();
    // 8. The time axis.
    st_.Axis.max = 300;
    st_.Axis.min = 0;
    // 9. The window button's picture; without it the program cannot start.
    LoadMaxMinPicture(QStringLiteral("/ico/min.bmp"));
    // 10.
    ArrangeControls();
    // ShowState needs every control built and placed, so it comes after ArrangeControls.
    ShowState();

    // Every 1000 ms the timer calls Timer1STimer, which runs TickCommand.
    timer_.setInterval(1000);
    timer_.setEnabled(true);
}

TFormMain::~TFormMain()
{
    // Stopped first, so no tick runs while the members are being destroyed after this body.
    timer_.setEnabled(false);
}

void TFormMain::BuildTitleStrip()
{
    imageTop_ = new DragStrip(this);
    imageTop_->setObjectName(QStringLiteral("ImageTop"));
    label1_ = Label(this, "Label1", QStringLiteral("Pelzo sound link "), PixelFont(16, true), Qt::white);
    label1_->move(17, 2);
    // A button whose picture name is empty or whose file will not load shows the white fallback
    // text. The maximise button gets neither here, because LoadMaxMinPicture sets its icon later.
    const auto chromeButton = [this](const char* name, const QString& picture, const QString& fallback) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIconSize(QSize(31, 18));
        const QPixmap pm = picture.isEmpty() ? QPixmap() : OptionalPicture(QDir::currentPath(), picture);
        if (pm.isNull()) {
            b->setText(fallback);
            TextColour(b, Qt::white);
            QPalette p = b->palette();
            p.setColor(QPalette::ButtonText, Qt::white);
            b->setPalette(p);
        } else {
            b->setIcon(QIcon(pm));
        }
        return b;
    };
    speedButtonMinim_ = chromeButton("SpeedButtonMinim", QStringLiteral("minimise.png"), QString::fromUtf8("—"));
    speedButtonMaxMin_ = chromeButton("SpeedButtonMaxMin", QString(), QString());
    speedButtonClose_ = chromeButton("SpeedButtonClose", QStringLiteral("close.png"), QString::fromUtf8("✕"));
    // Each click runs through Handle, so a thrown error becomes a message and the screen is
    // refreshed afterwards.
    connect(speedButtonMinim_, &QToolButton::clicked, this, [this] { Handle([this] { SpeedButtonMinimClick(); }); });
    connect(speedButtonMaxMin_, &QToolButton::clicked, this, [this] { Handle([this] { SpeedButtonMaxMinClick(); }); });
    connect(speedButtonClose_, &QToolButton::clicked, this, [this] { Handle([this] { SpeedButtonCloseClick(); }); });
}

void TFormMain::BuildToolbar()
{
    imageToole_ = Panel(this, "ImageToole");
    toolBar1_ = Panel(this, "ToolBar1");
    Fill(toolBar1_, FormBlue);
    auto* row = new QHBoxLayout(toolBar1_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    struct Entry {
        const char* name;
        const char* hint;
        void (TFormMain::*handler)();
    };
    // The hint strings are only marked for translation here; UiText::tr translates them as each
    // button is made.
    const Entry entries[8] = {
        {"ToolButton1", QT_TRANSLATE_NOOP("UiText", "打开文件"), &TFormMain::ToolButton1Click},
        {"ToolButton2", QT_TRANSLATE_NOOP("UiText", "保存文件"), &TFormMain::ToolButton2Click},
        {"ToolButton3", QT_TRANSLATE_NOOP("UiText", "在线记录"), &TFormMain::ToolButton3Click},
        {"ToolButton_AtoB", QT_TRANSLATE_NOOP("UiText", "切换页面"), &TFormMain::ToolButton_AtoBClick},
        {"ToolButton5", QT_TRANSLATE_NOOP("UiText", "设置仪表"), &TFormMain::ToolButton5Click},
        {"ToolButton6", QT_TRANSLATE_NOOP("UiText", "SD卡操作"), &TFormMain::ToolButton6Click},
        {"ToolButton4", QT_TRANSLATE_NOOP("UiText", "打印图表"), &TFormMain::ToolButton4Click},
        {"ToolButton7", QT_TRANSLATE_NOOP("UiText", "关于"), &TFormMain::ToolButton7Click},
    };
    for (int i = 0; i < 8; ++i) {
        auto* b = new QToolButton(toolBar1_);
        b->setObjectName(QString::fromLatin1(entries[i].name));
        b->setAutoRaise(true);
        b->setFixedSize(79, 79);
        b->setIconSize(QSize(72, 72));
        const QString hint = UiText::tr(entries[i].hint);
        b->setToolTip(hint);
        // Pictures are numbered by place in this list, toolbar0.png to toolbar7.png, not by the
        // button's name. Reordering the entries changes which picture each button gets.
        const QPixmap pm = OptionalPicture(QDir::currentPath(), QStringLiteral("toolbar%1.png").arg(i));
        if (pm.isNull()) {
            b->setText(hint);  // no picture installed: the hint stands in
            QPalette p = b->palette();
            p.setColor(QPalette::ButtonText, Qt::white);
            b->setPalette(p);
        } else {
            b->setIcon(QIcon(pm));
        }
        const auto handler = entries[i].handler;
        // The handlers call Handle themselves, so the connection invokes them directly.
        connect(b, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
        row->addWidget(b);
        toolButtons_[size_t(i)] = b;
    }
    // The stretch keeps the buttons packed at the left of the strip.
    row->addStretch(1);
    image2_ = new QLabel(this);
    image2_->setObjectName(QStringLiteral("Image2"));
    image2_->setPixmap(OptionalPicture(QDir::currentPath(), QStringLiteral("logo.png")));
    image2_->setGeometry(0, 40, 153, 49);
}

void TFormMain::BuildStatusStrip()
{
    panelStat_ = Panel(this, "Panel_Stat");
    Fill(panelStat_, FormBlue);
    labelUSBState_ = Label(panelStat_, "LabelUSBState", readout_.LabelUSBState, PixelFont(11), Qt::white);
    labelUSBState_->move(16, 6);
    // The acoustic statistics of the samples in the views, beside the link state; its box is
    // set by ArrangeControls.
    labelStats_ = Label(panelStat_, "LabelStats", QString(), PixelFont(11), Qt::white);
    assessLink_ = new AssessLink(labelStats_, core_, this);
}

void TFormMain::BuildPageA()
{
    panelA_ = Panel(panelMain_, "PanelA");
    Fill(panelA_, BtnFace);
    panelA_LU_ = Panel(panelA_, "PanelA_LU");
    Fill(panelA_LU_, SkyBlue);
    panelA_LD_ = Panel(panelA_, "PanelA_LD");
    panelA_R_ = Panel(panelA_, "PanelA_R");
    BuildReadout(panelA_LU_);

    grid_ = new GridView(panelA_LD_);
    grid_->setObjectName(QStringLiteral("StringGrid"));
    model_ = new GridModel(st_.Grid, grid_);
    grid_->setModel(model_);
    grid_->setFont(PixelFont(11));
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->verticalHeader()->setMinimumSectionSize(17);
    grid_->verticalHeader()->setDefaultSectionSize(17);
    // Scrolled by pixels, the table does not look up the place of its first shown row among all
    // the rows after every appended one (a month holds 2.6 million); the wheel still moves it by
    // whole rows.
    grid_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid_->verticalScrollBar()->setSingleStep(grid_->verticalHeader()->defaultSectionSize());
    grid_->horizontalHeader()->setMinimumSectionSize(10);
    grid_->horizontalHeader()->setSectionsMovable(true);
    grid_->horizontalHeader()->setHighlightSections(false);
    grid_->horizontalHeader()->setFixedHeight(18);
    // Starting widths in pixels, in the grid's column order REC, dB, A/C, Time, Date; the last two
    // may be widened below.
    int widths[StringGrid::ColCount] = {42, 35, 29, 54, 60};
    // A locale with a 12-hour clock ("10:58:58 PM") needs more than the 24-hour time the column
    // was made for.
    const QFontMetrics metrics(grid_->font());
    // A morning and an evening time are both measured, so an AM/PM marker of either length fits,
    // with 8 pixels of padding on top.
    for (const QTime t : {QTime(10, 58, 58), QTime(22, 58, 58)})
        widths[3] = std::max(widths[3], metrics.horizontalAdvance(LongTimeText(t)) + 8);
    // So does a date with a month name ("13 Dec 2026" under the C locale): the column takes the
    // widest of the year's months.
    for (int month = 1; month <= 12; ++month)
        widths[4] = std::max(widths[4], metrics.horizontalAdvance(ShortDateText(QDate(2026, month, 28))) + 8);
    for (int c = 0; c < StringGrid::ColCount; ++c) grid_->setColumnWidth(c, widths[c]);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setShowGrid(true);
    grid_->setTabKeyNavigation(true);
    grid_->setWordWrap(false);
    // Any key press, not only the edit key or a double click, opens a cell's editor.
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);

    chart1_ = new LevelChart(st_, panelA_R_);
}

void TFormMain::BuildReadout(QWidget* panel)
{
    auto* image1 = new QLabel(panel);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setPixmap(OptionalPicture(QDir::currentPath(), QStringLiteral("scale.png")));
    image1->setGeometry(0, 29, 250, 65);
    const QFont small = PixelFont(13, true);
    labelLcdStart_ = Label(panel, "Label_LcdStart", readout_.Label_LcdStart, small, Teal);
    labelLcdStart_->move(5, 31);
    labelLcdEnd_ = Label(panel, "Label_LcdEnd", readout_.Label_LcdEnd, small, Teal);
    labelLcdEnd_->move(221, 29);
    labelDB_ = Label(panel, "Label_DB", readout_.Label_DB, HeavyFont(60), Teal);
    labelDB_->setAlignment(Qt::AlignCenter);
    labelDB_->setGeometry(32, 85, 160, 85);
    labelAC_ = Label(panel, "LabelAC", readout_.LabelAC, small, Teal);
    labelAC_->move(217, 113);
    Label(panel, "Label2", QStringLiteral("dB"), small, Teal)->move(212, 143);
    Label(panel, "Label3", QStringLiteral("SPL"), small, Teal)->move(4, 147);
    labelFS_ = Label(panel, "LabelFS", readout_.LabelFS, small, Teal);
    labelFS_->move(104, 164);
}

void TFormMain::BuildPageB()
{
    panelB_ = Panel(panelMain_, "PanelB");
    Fill(panelB_, PageBBlue);

    chart2_ = new QCustomPlot(panelB_);
    chart2_->setObjectName(QStringLiteral("Chart2"));
    chart2_->setBackground(PageBBlue);
    chart2_->legend->setVisible(false);
    chart2_->xAxis->setVisible(false);
    // With the single bar at key 0 and width 1, this range makes the bar fill the plot's width.
    chart2_->xAxis->setRange(-0.5, 0.5);
    QCPAxis* y = chart2_->yAxis;
    y->setRange(25, 135);
    y->setTickLabelColor(Qt::white);
    y->setTickLabelFont(PixelFont(8));
    y->setBasePen(QPen(Qt::white));
    y->setTickPen(QPen(Qt::white));
    y->setSubTickPen(QPen(Qt::white));
    y->grid()->setVisible(false);
    // Only the left margin is sized automatically, to fit the tick labels; ApplyChart2Margins sets
    // the other three.
    chart2_->axisRect()->setAutoMargins(QCP::msLeft);
    series1_ = new QCPBars(chart2_->xAxis, y);
    series1_->setName(QStringLiteral("Series1"));
    series1_->setWidth(1.0);  // the bar fills its slot
    series1_->setPen(QPen(Qt::yellow));

    // This size is replaced in ArrangeControls by one derived from page B's width.
    label4_ = Label(panelB_, "Label4", readout_.Label4, HeavyFont(228), Qt::white);
    label4_->move(104, 56);
    label6_ = Label(panelB_, "Label6", QStringLiteral("dB"), HeavyFont(64, true), Qt::white);
    label6_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label6_->resize(200, 90);
}

void TFormMain::FormCreate()
{
    ArrangeControls();
    SetWindowRegion();
    ArrangeControls();
    // Row 0 writes go to the grid's header and notify the listener like any cell change.
    st_.Grid.setCell(0, 0, QStringLiteral("REC"));
    st_.Grid.setCell(1, 0, QStringLiteral("dB"));
    st_.Grid.setCell(2, 0, QStringLiteral("A/C"));
    st_.Grid.setCell(3, 0, QStringLiteral("Time"));
    st_.Grid.setCell(4, 0, QStringLiteral("Date"));
}

// ---- layout ------------------------------------------------------------------------------

void TFormMain::ArrangeControls()
{
    // Every geometry below is a fixed pixel offset from the window's current width W and height H,
    // so the layout is only right once this has run after a size change.
    const int W = width();
    const int H = height();
    imageTop_->setGeometry(0, 0, W, 25);
    imageToole_->setGeometry(10, 25, 652, 75);
    toolBar1_->setGeometry(10, 25, 647, 79);
    image2_->move(W - 169, image2_->y());
    panelStat_->setGeometry(0, H - 30, W, 30);
    // A fixed box: the statistics change with every sample, and fitting the label each time costs
    // a text layout per tick.
    labelStats_->setGeometry(170, 6, std::max(0, W - 186), labelStats_->fontMetrics().height() + 2);
    // H - 140 leaves room for the 110 pixels above the main panel and the 30-pixel status strip
    // below it.
    panelMain_->setGeometry(2, 110, W - 5, H - 140);
    speedButtonClose_->setGeometry(W - 50, 2, 35, 22);
    speedButtonMaxMin_->setGeometry(W - 85, 2, 35, 22);
    speedButtonMinim_->setGeometry(W - 120, 2, 35, 22);
    // Both pages fill the main panel.
    panelA_->setGeometry(0, 0, panelMain_->width(), panelMain_->height());
    panelB_->setGeometry(0, 0, panelMain_->width(), panelMain_->height());
    const int wA = panelA_->width();
    const int hA = panelA_->height();
    // Page A: a 250-pixel left column split at 185 pixels into readout and table, with the chart
    // taking the rest.
    panelA_LU_->setGeometry(0, 0, 250, 185);
    panelA_LD_->setGeometry(0, 185, 250, hA - 185);
    panelA_R_->setGeometry(250, 0, wA - 250, hA);
    grid_->setGeometry(0, 0, panelA_LD_->width(), panelA_LD_->height());
    chart1_->setGeometry(0, 0, panelA_R_->width(), panelA_R_->height());
    const int wB = panelB_->width();
    const int hB = panelB_->height();
    // The bar chart keeps its position and a fixed width of 105; only its height follows the page.
    chart2_->setGeometry(chart2_->x(), chart2_->y(), 105, hB);
    ApplyChart2Margins();
    // The digit size follows page B's width: at 860 pixels, (860 - 180) * 0.34 = 231.2, truncated
    // to 231.
    label4_->setFont(HeavyFont(int(std::trunc((wB - 180) * 0.34))));
    label4_->adjustSize();
    label6_->move(wB - 150, hB - 137);
    // Raised last, so the strip, toolbar and panels placed over the same area do not cover the
    // title, window buttons or logo.
    for (QWidget* w : {static_cast<QWidget*>(label1_), static_cast<QWidget*>(speedButtonMinim_),
                       static_cast<QWidget*>(speedButtonMaxMin_), static_cast<QWidget*>(speedButtonClose_),
                       static_cast<QWidget*>(image2_)})
        w->raise();
}

void TFormMain::ApplyChart2Margins()
{
    // Margins in percent of the chart: 5 top, 5 bottom, 0 left (the axis needs its own), 15 right.
    const int h = chart2_->height();
    const int w = chart2_->width();
    QMargins m = chart2_->axisRect()->margins();
    // At a height of 400 and the fixed width of 105 this gives 20 at top and bottom, and 15 on the
    // right (105 * 15 / 100 = 15.75, truncated).
    m.setTop(h * 5 / 100);
    m.setBottom(h * 5 / 100);
    m.setRight(w * 15 / 100);
    chart2_->axisRect()->setMargins(m);
    // New margins change the plot, so the bar chart is marked for ShowState to redraw.
    chart2Dirty_ = true;
}

void TFormMain::SetWindowRegion() { setMask(RoundRectRegion(width(), height())); }

void TFormMain::LoadMaxMinPicture(const QString& fixedPart)
{
    const QString path = st_.AppDir + fixedPart;
    QPixmap pm;
    if (!pm.load(path)) {
        const QString native = QDir::toNativeSeparators(path);
        // One text for a file that exists but is no readable picture, another for an absent file;
        // the path is shown with native separators.
        throw UiError(QFileInfo::exists(path) ? QStringLiteral("The picture \"%1\" cannot be read.").arg(native)
                                              : QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(native));
    }
    speedButtonMaxMin_->setIcon(QIcon(pm));
    // The icon never grows past 33 x 20, while a smaller picture keeps its own size.
    speedButtonMaxMin_->setIconSize(pm.size().boundedTo(QSize(33, 20)));
}

// ---- state to screen ---------------------------------------------------------------------

void TFormMain::ShowState()
{
    SetLabel(labelUSBState_, readout_.LabelUSBState, true);
    // The line is built fresh on each call. SetLabel's equality test spares an unchanged line a
    // relayout, and fit stays off because ArrangeControls fixes the box.
    SetLabel(labelStats_, assessLink_->statusLine(StatsLine(st_.Samples.stats())), false);
    SetLabel(labelDB_, readout_.Label_DB, false);
    SetLabel(labelLcdStart_, readout_.Label_LcdStart, true);
    SetLabel(labelLcdEnd_, readout_.Label_LcdEnd, true);
    SetLabel(labelAC_, readout_.LabelAC, true);
    SetLabel(labelFS_, readout_.LabelFS, true);
    SetLabel(label4_, readout_.Label4, true);

    // The bar is rebuilt only when its value or colour differs from what was last drawn.
    if (shownBarValue_ != readout_.Series1.value || shownBarColor_ != readout_.Series1.color) {
        shownBarValue_ = readout_.Series1.value;
        shownBarColor_ = readout_.Series1.color;
        ShowBar(series1_, shownBarValue_, shownBarColor_);
        chart2Dirty_ = true;
    }
    panelA_->setVisible(st_.PageAShown);
    panelB_->setVisible(!st_.PageAShown);
    chart1_->showState(st_.PageAShown, readout_.ChartTool_Txt);
    // The bar chart on the hidden page is drawn when its page comes back.
    if (chart2Dirty_ && !st_.PageAShown) {
        // A queued replot is merged with other queued ones and drawn once from the event loop.
        chart2_->replot(QCustomPlot::rpQueuedReplot);
        chart2Dirty_ = false;
    }
}

// ---- handlers ----------------------------------------------------------------------------

template <typename F>
void TFormMain::Handle(F&& handler)
{
    try {
        handler();
    } catch (...) {
        // Ends only this handler; the program goes on.
        dialogs_.message(CaptionedMessage(ErrorText(std::current_exception()), AppTitle, Ok, Icon::Error));
    }
    // ShowState runs whether the handler finished or threw, so the screen shows whatever state the
    // handler left behind.
    ShowState();
}

// The old-named handlers, each the name of a control's event, forward to the command they run.
void TFormMain::Timer1STimer() { TickCommand(); }
void TFormMain::ToolButton1Click() { Handle([this] { pelzo::OpenFileCommand(core_); }); }
void TFormMain::ToolButton2Click() { Handle([this] { pelzo::SaveFileCommand(core_); }); }
void TFormMain::ToolButton3Click() { Handle([this] { pelzo::ToggleRecording(core_); }); }
void TFormMain::ToolButton_AtoBClick() { Handle([this] { ToggleBigDigitPage(); }); }
void TFormMain::ToolButton5Click() { Handle([this] { pelzo::SettingsCommand(core_, this); }); }
void TFormMain::ToolButton6Click() { Handle([this] { pelzo::CardCommand(core_, this); }); }
void TFormMain::ToolButton4Click() { Handle([this] { PrintChartCommand(); }); }
void TFormMain::ToolButton7Click() { Handle([this] { AboutCommand(); }); }
void TFormMain::SpeedButtonCloseClick() { close(); }
void TFormMain::SpeedButtonMinimClick() { showMinimized(); }
void TFormMain::SpeedButtonMaxMinClick() { ToggleMaximised(); }

// ---- commands ----------------------------------------------------------------------------

void TFormMain::TickCommand()
{
    bool finished = false;
    Handle([&] {
        // finished is set only after UpdateReadout returns, so it records whether Tick and the
        // readout update completed.
        UpdateReadout(readout_, st_, pelzo::Tick(core_));
        finished = true;
        // An error raised while showing the link message does not re-enable the timer, because
        // finished is already true.
        if (const auto m = LinkMessage(usb_.takeStatus())) dialogs_.message(*m);
    });
    // A tick that broke off must not leave the monitoring switched off for good.
    if (!finished) timer_.setEnabled(true);
}

void TFormMain::ToggleBigDigitPage()
{
    // Flips the page and arranges again, since the page sizes and the digit font come from
    // ArrangeControls.
    st_.PageAShown = !st_.PageAShown;
    panelA_->setVisible(st_.PageAShown);
    panelB_->setVisible(!st_.PageAShown);
    ArrangeControls();
}

void TFormMain::PrintChartCommand() { PrintChart(*chart1_); }

void TFormMain::AboutCommand()
{
    // Modal: exec returns when the about window closes, and the window is destroyed as this scope
    // ends.
    AboutWindow about(this);
    about.exec();
}

void TFormMain::ToggleMaximised()
{
    // Restoring uses the fixed restore size at the remembered position, not the size the window
    // had before.
    if (maximised_) {
        maximised_ = false;
        if (isMaximized()) showNormal();
        setGeometry(QRect(normalPos_, QSize(RestoreWidth, RestoreHeight)));
        LoadMaxMinPicture(QStringLiteral("/ico/min.bmp"));
    } else {
        normalPos_ = pos();
        maximised_ = true;
        // Set by hand: a window manager would not let a maximised window be 30 pixels shorter.
        const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        // With no screen the fallback keeps the current size: height() + 30, less the 30 taken off
        // below.
        const QRect avail = s ? s->availableGeometry() : QRect(0, 0, width(), height() + 30);
        setGeometry(avail.x(), avail.y(), avail.width(), avail.height() - 30);
        // The picture is loaded after the geometry has changed, so a missing file throws with the
        // window already resized; Handle then shows the error.
        LoadMaxMinPicture(QStringLiteral("/ico/max.bmp"));
    }
    // The mask is built from the new size, so it is remade before the controls are arranged for
    // that size.
    SetWindowRegion();
    ArrangeControls();
}

}  // namespace pelzo
