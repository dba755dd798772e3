/*
 * Builds the settings dialog at fixed pixel positions and fills it from a copy of the meter's
 * settings byte and the three chart colours in MainState. On confirm it writes the byte the
 * controls stand for back into MainState. Colour picks go into MainState as soon as they are made,
 * so leaving with the exit button keeps them but drops range, weighting and hold changes.
 * SettingsCommand hands the dialog to RunSettingsCommand, which decides whether the new byte is
 * sent to the meter.
 */
#include "settings/ui/settingsdialog.h"

#include "settings/setup.h"
#include "core/tr.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

namespace pelzo {

namespace {

// Each text passes through UiText::tr here, so the QT_TRANSLATE_NOOP markers at the call sites
// only register the strings for translation.
QLabel* MakeLabel(QWidget* parent, int x, int y, const char* text)
{
    auto* l = new QLabel(UiText::tr(text), parent);
    l->move(x, y);
    l->adjustSize();
    return l;
}

QRadioButton* MakeRadio(QWidget* parent, int x, int y, const char* text)
{
    auto* r = new QRadioButton(UiText::tr(text), parent);
    r->move(x, y);
    r->adjustSize();
    return r;
}

QGroupBox* MakeGroup(QWidget* parent, int x, int y, int w, int h, const char* title)
{
    auto* g = new QGroupBox(UiText::tr(title), parent);
    g->setGeometry(x, y, w, h);
    return g;
}

// Buttons that only act when pressed: Enter in the dialog must not sync the clock.
QPushButton* MakeButton(QWidget* parent, int x, int y, int w, int h, const char* text)
{
    auto* b = new QPushButton(UiText::tr(text), parent);
    b->setGeometry(x, y, w, h);
    b->setAutoDefault(false);
    return b;
}

ColorShape* MakeShape(QWidget* parent, int x, int y)
{
    // The swatch size is fixed at 57 by 17 pixels; only its position varies.
    auto* s = new ColorShape(parent);
    s->setGeometry(x, y, 57, 17);
    return s;
}

}  // namespace

ColorShape::ColorShape(QWidget* parent) : QWidget(parent) {}

void ColorShape::setColor(Rgb c)
{
    color_ = c;
    update();
}

void ColorShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(Qt::black);
    p.setBrush(QColor::fromRgb(color_));
    // The rectangle is shrunk by one pixel on the right and bottom so the black outline stays
    // inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ColorShape::mousePressEvent(QMouseEvent* e)
{
    // Accepting the press keeps it from passing on to the group box behind the swatch.
    e->accept();
    emit pressed();
}

SettingsDialog::SettingsDialog(CommandContext& c, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      c_(c)
{
    // SetupCopy is taken before the controls are built; by then RunSettingsCommand has already
    // tried to refresh MeterSetup from the meter.
    SetupCopy = c_.st.MeterSetup;
    BuildControls();
    // FormCreate calls FillControls again, so the controls are filled twice with the same values.
    FillControls();
    FormCreate();
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::BuildControls()
{
    setWindowTitle(UiText::tr("设置"));
    // The layout uses absolute coordinates, so the window size and the 11-pixel font are fixed to
    // keep the controls fitting.
    setFixedSize(296, 262);
    QFont f = QApplication::font();
    f.setPixelSize(11);
    setFont(f);

    GroupBox1 = MakeGroup(this, 8, 5, 281, 137, QT_TRANSLATE_NOOP("UiText", " 仪表设置 "));
    rangeLabel = MakeLabel(GroupBox1, 16, 32, QT_TRANSLATE_NOOP("UiText", "测量档位: "));
    ComboBox1 = new QComboBox(GroupBox1);
    ComboBox1->setEditable(false);  // a pick-only list: no typed text, no empty choice
    // The item index equals the range bits, because RangeItems is ordered by that index.
    for (const QString& item : RangeItems()) ComboBox1->addItem(item);
    ComboBox1->move(93, 29);
    ComboBox1->resize(108, ComboBox1->sizeHint().height());
    SpeedButton_Clock = MakeButton(GroupBox1, 209, 29, 64, 39, QT_TRANSLATE_NOOP("UiText", "同步时钟"));

    GroupBox3 = MakeGroup(GroupBox1, 16, 57, 185, 33, "");
    Label5 = MakeLabel(GroupBox3, 8, 10, QT_TRANSLATE_NOOP("UiText", "加权模式: "));
    // The A/C pair and the Fast/Slow pair sit in separate group boxes, which makes each pair
    // exclusive on its own.
    RadioButton_A = MakeRadio(GroupBox3, 77, 9, "A");
    RadioButton_C = MakeRadio(GroupBox3, 132, 10, "C");

    GroupBox4 = MakeGroup(GroupBox1, 16, 94, 185, 32, "");
    Label6 = MakeLabel(GroupBox4, 8, 13, QT_TRANSLATE_NOOP("UiText", "测量速度: "));
    RadioButton_F = MakeRadio(GroupBox4, 77, 10, "Fast");
    RadioButton_S = MakeRadio(GroupBox4, 132, 10, "Slow");

    GroupBox5 = MakeGroup(GroupBox1, 208, 78, 65, 48, "   MAX ");
    CheckBox_Max = new QCheckBox(GroupBox5);
    CheckBox_Max->setTristate(false);
    CheckBox_Max->move(24, 20);
    CheckBox_Max->adjustSize();

    GroupBox2 = MakeGroup(this, 8, 148, 281, 81, QT_TRANSLATE_NOOP("UiText", " 曲线图设置 "));
    Label1 = MakeLabel(GroupBox2, 21, 24, QT_TRANSLATE_NOOP("UiText", "测量值   "));
    Shape1 = MakeShape(GroupBox2, 16, 48);
    Label2 = MakeLabel(GroupBox2, 116, 24, QT_TRANSLATE_NOOP("UiText", "最大值   "));
    Shape2 = MakeShape(GroupBox2, 112, 48);
    Label3 = MakeLabel(GroupBox2, 208, 24, QT_TRANSLATE_NOOP("UiText", "最小值   "));
    Shape3 = MakeShape(GroupBox2, 204, 48);

    SpeedButton1 = MakeButton(this, 32, 235, 73, 22, QT_TRANSLATE_NOOP("UiText", "确认退出"));
    SpeedButton2 = MakeButton(this, 192, 235, 73, 22, QT_TRANSLATE_NOOP("UiText", "退       出"));

    connect(Shape1, &ColorShape::pressed, this, &SettingsDialog::Shape1MouseDown);
    connect(Shape2, &ColorShape::pressed, this, &SettingsDialog::Shape2MouseDown);
    connect(Shape3, &ColorShape::pressed, this, &SettingsDialog::Shape3MouseDown);
    connect(SpeedButton1, &QPushButton::clicked, this, &SettingsDialog::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &SettingsDialog::SpeedButton2Click);
    connect(SpeedButton_Clock, &QPushButton::clicked, this, &SettingsDialog::SpeedButton_ClockClick);
}

void SettingsDialog::FormCreate() { FillControls(); }

void SettingsDialog::FillControls()
{
    const SetupFields s = DecodeSetup(SetupCopy);
    CheckBox_Max->setChecked(s.maxHold);
    (s.slow ? RadioButton_S : RadioButton_F)->setChecked(true);
    (s.cWeighting ? RadioButton_C : RadioButton_A)->setChecked(true);
    // An index no item names (7) selects nothing; confirming then keeps it as read.
    ComboBox1->setCurrentIndex(s.range < RangeCount ? s.range : -1);
    Shape1->setColor(c_.st.ColorRec);
    Shape2->setColor(c_.st.ColorMax);
    Shape3->setColor(c_.st.ColorMin);
}

void SettingsDialog::PickColor(Rgb& member, ColorShape* shape)
{
    // A cancelled picker changes nothing; a confirmed one sets the MainState colour at once,
    // before the dialog itself is confirmed.
    const std::optional<Rgb> picked = c_.dialogs.pickColor(lastPicked_);
    if (!picked) return;
    lastPicked_ = *picked;
    member = *picked;
    shape->setColor(*picked);
}

void SettingsDialog::Shape1MouseDown() { PickColor(c_.st.ColorRec, Shape1); }
void SettingsDialog::Shape2MouseDown() { PickColor(c_.st.ColorMax, Shape2); }
void SettingsDialog::Shape3MouseDown() { PickColor(c_.st.ColorMin, Shape3); }

uint8_t SettingsDialog::ControlsByte() const
{
    const int item = ComboBox1->currentIndex();
    SetupFields f;
    // When nothing is selected (index -1, from a range of 7), the range read from the meter is
    // kept instead of being lost.
    f.range = item >= 0 ? item : DecodeSetup(SetupCopy).range;
    f.cWeighting = RadioButton_C->isChecked();
    f.slow = RadioButton_S->isChecked();
    f.maxHold = CheckBox_Max->isChecked();
    return EncodeSetup(f);
}

void SettingsDialog::SpeedButton1Click()
{
    // Only the confirm button writes MeterSetup; RunSettingsCommand then sends it when it differs
    // from the byte that was read.
    c_.st.MeterSetup = ControlsByte();
    accept();
}

void SettingsDialog::SpeedButton2Click() { reject(); }

void SettingsDialog::SpeedButton_ClockClick()
{
    // The clock is synced at once from the dialog, whether the dialog is later confirmed or left;
    // the link status is then reported as for the other requests.
    SyncMeterClock(c_);
    if (const auto m = LinkMessage(c_.usb.takeStatus())) c_.dialogs.message(*m);
}

void SettingsCommand(CommandContext& c, QWidget* owner)
{
    // The dialog lives only inside the lambda, so it is built after the settings byte is read and
    // destroyed before the byte is written.
    RunSettingsCommand(c, [&] {
        SettingsDialog dialog(c, owner);
        dialog.exec();
    });
}

}  // namespace pelzo
