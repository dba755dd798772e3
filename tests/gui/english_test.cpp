// Every window under English: no text a person reads is left in Chinese. With PELZO_SHOT_DIR set,
// each window walked is also saved there as NAME-en.png (scripts/screenshots.sh uses that to look
// at the layout of windows that are hard to reach by clicking).
#include "tests/gui/fixture.h"
#include "tests/sdcard/cardfixture.h"

#include "app/ui/aboutwindow.h"
#include "app/ui/qtseams.h"
#include "assess/ui/assesswindow.h"
#include "files/commands.h"
#include "files/ui/progress.h"
#include "sdcard/cardtexts.h"
#include "sdcard/ui/cardwindow.h"
#include "settings/ui/settingsdialog.h"
#include "vmeter/virtualmeter.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTabBar>
#include <QTableView>
#include <QTest>

#include <usb.h>

namespace pelzo::test {
namespace {

bool IsChinese(char32_t c)
{
    return (c >= 0x3000 && c <= 0x303F)       // CJK punctuation
           || (c >= 0x3400 && c <= 0x4DBF)    // ideographs, extension A
           || (c >= 0x4E00 && c <= 0x9FFF)    // ideographs
           || (c >= 0xF900 && c <= 0xFAFF)    // compatibility ideographs
           || (c >= 0xFF00 && c <= 0xFFEF)    // full-width forms: ！，（）
           || (c >= 0x20000 && c <= 0x3FFFF);  // ideographs past the first plane
}

bool HasChinese(const QString& s)
{
    for (char32_t c : s.toUcs4())
        if (IsChinese(c)) return true;
    return false;
}

// The texts in `root` and everything below it, shown or not, that still hold Chinese, each as
// "object (class) what: text".
QStringList ChineseTexts(QWidget* root)
{
    QStringList found;
    auto check = [&](const QObject* o, const QString& what, const QString& text) {
        if (HasChinese(text))
            found << QStringLiteral("%1 (%2) %3: %4").arg(o->objectName(), QLatin1String(o->metaObject()->className()), what, text);
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        check(w, QStringLiteral("title"), w->windowTitle());
        check(w, QStringLiteral("tool tip"), w->toolTip());
        for (const QAction* a : w->actions()) check(a, QStringLiteral("action"), a->text() + a->toolTip());
        if (auto* l = qobject_cast<QLabel*>(w)) check(w, QStringLiteral("text"), l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(w)) check(w, QStringLiteral("text"), b->text());
        if (auto* g = qobject_cast<QGroupBox*>(w)) check(w, QStringLiteral("title"), g->title());
        if (auto* e = qobject_cast<QLineEdit*>(w)) check(w, QStringLiteral("text"), e->text() + e->placeholderText());
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) check(w, QStringLiteral("item %1").arg(i), c->itemText(i));
        if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i) check(w, QStringLiteral("tab %1").arg(i), t->tabText(i) + t->tabToolTip(i));
        if (auto* m = qobject_cast<QMessageBox*>(w)) {
            check(w, QStringLiteral("text"), m->text());
            check(w, QStringLiteral("informative text"), m->informativeText());
        }
        if (auto* h = qobject_cast<QHeaderView*>(w); h && h->model()) {
            for (int i = 0; i < h->count(); ++i)
                check(w, QStringLiteral("header %1").arg(i), h->model()->headerData(i, h->orientation()).toString());
        } else if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model()) {
            const QAbstractItemModel* m = v->model();
            for (int r = 0; r < m->rowCount(); ++r)
                for (int c = 0; c < m->columnCount(); ++c)
                    check(w, QStringLiteral("cell %1,%2").arg(r).arg(c), m->index(r, c).data().toString());
        }
    }
    return found;
}

void ExpectEnglish(QWidget* window, const char* shotName)
{
    ASSERT_NE(window, nullptr) << shotName;
    const QStringList found = ChineseTexts(window);
    EXPECT_TRUE(found.isEmpty()) << shotName << ":\n  " << found.join(QStringLiteral("\n  ")).toStdString();
    const QString shots = qEnvironmentVariable("PELZO_SHOT_DIR");
    if (!shots.isEmpty()) {
        QApplication::processEvents();
        window->grab().save(shots + QLatin1Char('/') + QLatin1String(shotName) + QStringLiteral("-en.png"));
    }
}

TEST(EnglishTexts, TheWalkFindsIdeographsPunctuationAndFullWidthForms)
{
    QWidget w;
    w.setWindowTitle(QStringLiteral("Settings"));
    auto* label = new QLabel(QStringLiteral("Range — 30~130 dB (A)"), &w);
    auto* box = new QGroupBox(QStringLiteral("Meter"), &w);
    EXPECT_TRUE(ChineseTexts(&w).isEmpty());
    label->setText(QString::fromUtf8("No card！"));    // full-width exclamation mark
    box->setTitle(QString::fromUtf8("Chart、"));       // ideographic comma
    label->setToolTip(QString::fromUtf8("打开"));
    label->setObjectName(QStringLiteral("Hint"));
    const QStringList found = ChineseTexts(&w);
    EXPECT_EQ(found.size(), 3) << found.join(u'\n').toStdString();
    EXPECT_TRUE(found.join(u'\n').contains(QString::fromUtf8("Hint (QLabel) tool tip: 打开")));
}

class EnglishWindowTest : public WindowTest {};

TEST_F(EnglishWindowTest, MainWindowBothPagesWhileRecordingOverTheThreshold)
{
    MakeForm();
    form->Timer1STimer();  // no meter: the link state says so
    ExpectEnglish(form.get(), "main-a-unlinked");
    Record(59.8, QTime(14, 3, 27));
    Record(91.2, QTime(22, 58, 58));  // the strip shows the alarm
    ExpectEnglish(form.get(), "main-a");
    // The English desktop's 12-hour clock ("10:58:58 PM") still fits the table's cells.
    QTableView* grid = form->stringGrid();
    const QFontMetrics metrics(grid->font());
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        const QString text = grid->model()->index(1, c).data().toString();
        EXPECT_LT(metrics.horizontalAdvance(text), grid->columnWidth(c)) << text.toStdString();
    }
    QTest::mouseClick(form->toolButton(3), Qt::LeftButton);
    ASSERT_FALSE(st().PageAShown);
    ExpectEnglish(form.get(), "main-b");
}

TEST_F(EnglishWindowTest, AssessmentWindowWithAnAlarmAndAnEvent)
{
    MakeForm();
    QTest::mouseClick(Find<QLabel>(form.get(), "LabelStats"), Qt::LeftButton);
    AssessWindow* w = form->assessLink()->window();
    ASSERT_NE(w, nullptr);
    Record(70.0, QTime(23, 59, 58));
    Record(90.0, QTime(23, 59, 59));
    Record(92.0, QTime(0, 0, 0));
    ASSERT_TRUE(Find<QLabel>(w, "Alarm")->isVisible());
    ExpectEnglish(w, "assessment");
}

TEST(EnglishDialogs, SettingsAndAboutWindows)
{
    CoreFixture f;
    QWidget owner;
    SettingsDialog settings(f.core, &owner);
    ExpectEnglish(&settings, "settings");
    AboutWindow about(nullptr);
    ExpectEnglish(&about, "about");
}

TEST(EnglishDialogs, MessageBoxesThroughTheQtSeam)
{
    PumpingPause pause;
    QtDialogs d(pause, QString());
    struct Case {
        Message message;
        const char* shot;
    };
    const Case cases[] = {
        {PlainMessage(MsgNoCard()), "message-nocard"},
        {WarningMessage(MsgStopRecordingFirst(), Cancel), "message-warning"},
        {ConfirmMessage(MsgSaveStopsRecording()), "message-confirm"},
        {CaptionedMessage(MsgCannotOpenFile(), CaptionInfoLeading(), Ok, Icon::Error), "message-captioned"},
    };
    for (const Case& c : cases) {
        bool seen = false;
        OnNextModal([&](QWidget* w) {
            seen = true;
            ExpectEnglish(w, c.shot);
            static_cast<QMessageBox*>(w)->buttons().first()->click();
        });
        d.message(c.message);
        EXPECT_TRUE(seen) << c.shot;
    }
}

TEST(EnglishDialogs, ProgressWindows)
{
    PumpingPause pause;
    QtDialogs d(pause, QStringLiteral(PELZO_RUNDIR));  // its clips, for the screenshots
    const std::pair<ProgressKind, const char*> kinds[] = {
        {ProgressKind::Save, "progress-save"}, {ProgressKind::Open, "progress-open"}, {ProgressKind::Await, "progress-await"}};
    for (const auto& [kind, shot] : kinds) {
        QPointer<ProgressWindow> seen;
        d.withProgress(kind, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* p = qobject_cast<ProgressWindow*>(w); p && p->isVisible()) seen = p;
            ExpectEnglish(seen.data(), shot);
        });
    }
}

TEST(EnglishDialogs, CardWindowOverTheVirtualMeter)
{
    {
        CardImage card(Layout::Plain, 1);
        vmeter::VirtualMeter vm;
        vm.attachCard(card.path().toStdString());
        CoreFixture f;
        QTemporaryDir appDir;
        f.st.AppDir = appDir.path();
        ASSERT_EQ(f.usb.OpenMeter(), MeterOpened);
        f.st.UsbLinked = true;
        CardWindow w(f.core, nullptr);
        ASSERT_GT(w.ListView1->topLevelItemCount(), 1);
        w.ListView1->topLevelItem(1)->setSelected(true);
        w.show();
        ExpectEnglish(&w, "card");
    }
    // libusb 0.1 keeps the devices it has seen: let it forget this meter.
    usb_find_busses();
    usb_find_devices();
}

}  // namespace
}  // namespace pelzo::test
