// The desk side of the seams (real message boxes, file and colour dialogs, progress windows),
// the about window and printing.
#include "tests/gui/fixture.h"

#include "app/ui/aboutwindow.h"
#include "app/ui/printchart.h"
#include "app/ui/qtseams.h"
#include "files/ui/progress.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMovie>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <qcustomplot.h>

namespace pelzo::test {
namespace {

// Puts `path` into the dialog's name field as a user would. A shown dialog's selectFile leaves the
// field alone while it has the focus, as it has once the desk has activated the dialog.
void ChooseFile(QFileDialog* dlg, const QString& path)
{
    if (QWidget* focused = dlg->focusWidget()) focused->clearFocus();
    dlg->selectFile(path);
}

struct BoxCase {
    Message message;
    QString caption;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon;
    QMessageBox::StandardButton press;
    int answer;
};

// Each case arms OnNextModal before calling message, because message blocks inside the box's own
// event loop. The callback checks the box and clicks one button, which ends that loop and lets
// message return the mapped answer. The seen flag catches a call that returned without any box
// having been shown.
TEST(QtDialogsTest, MessageBoxesShowExactTextsCaptionsButtonsAndIcons)
{
    PumpingPause pause;
    QtDialogs d(pause, QString());
    // Captions differ by kind: a plain message carries AppTitle and no icon, a warning "Warning",
    // a confirmation "Confirm" with Yes and No. Captioned messages keep caption and text exactly
    // as given, leading spaces included, and Icon::Error shows as Critical.
    const BoxCase cases[] = {
        {PlainMessage(QString::fromUtf8("没有数据要保存!")), AppTitle, QMessageBox::Ok, QMessageBox::NoIcon,
         QMessageBox::Ok, Ok},
        {WarningMessage(QString::fromUtf8("正在记录数据,请先停止记录!"), Cancel), QStringLiteral("Warning"),
         QMessageBox::Cancel, QMessageBox::Warning, QMessageBox::Cancel, Cancel},
        {ConfirmMessage(QString::fromUtf8("保存文件将停止记录?")), QStringLiteral("Confirm"),
         QMessageBox::Yes | QMessageBox::No, QMessageBox::Question, QMessageBox::No, No},
        {CaptionedMessage(QString::fromUtf8(" 无法打开文件！"), QString::fromUtf8(" 信息"), Ok, Icon::Error),
         QString::fromUtf8(" 信息"), QMessageBox::Ok, QMessageBox::Critical, QMessageBox::Ok, Ok},
        {CaptionedMessage(QString::fromUtf8(" 不能读取文件 "), QString::fromUtf8("警告信息"), Ok | Cancel, Icon::None),
         QString::fromUtf8("警告信息"), QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoIcon,
         QMessageBox::Cancel, Cancel},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.message.text.toStdString());
        bool seen = false;
        OnNextModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // A failed ASSERT here returns from the callback only, before seen is set, so the
            // EXPECT_TRUE(seen) after message reports it as well.
            ASSERT_NE(box, nullptr);
            seen = true;
            EXPECT_EQ(box->text(), c.message.text);
            EXPECT_EQ(box->windowTitle(), c.caption);
            EXPECT_EQ(box->standardButtons(), c.buttons);
            EXPECT_EQ(box->icon(), c.icon);
            box->button(c.press)->click();
        });
        EXPECT_EQ(d.message(c.message), c.answer);
        EXPECT_TRUE(seen);
    }
}

TEST(QtDialogsTest, FiltersBecomeQtNameFilters)
{
    // The pipe form alternates description and pattern, so "记录原码文件[*.pzo]|*.pzo" becomes
    // "记录原码文件[*.pzo] (*.pzo)". Each description is kept as written, including its run of inner
    // spaces.
    const QString open = QString::fromUtf8("记录原码文件[*.pzo]|*.pzo|文本文件        [*.txt]|*.txt|电子表格文件[*.xls]|*.xls");
    EXPECT_EQ(QtNameFilters(open), QStringList({QString::fromUtf8("记录原码文件[*.pzo] (*.pzo)"),
                                                QString::fromUtf8("文本文件        [*.txt] (*.txt)"),
                                                QString::fromUtf8("电子表格文件[*.xls] (*.xls)")}));
    // Patterns joined by semicolons come out joined by spaces inside the parentheses: "*.a;*.b"
    // gives "(*.a *.b)".
    EXPECT_EQ(QtNameFilters(QStringLiteral("All|*.a;*.b")), QStringList({QStringLiteral("All (*.a *.b)")}));
    EXPECT_TRUE(QtNameFilters(QString()).isEmpty());
}

TEST(QtDialogsTest, SaveDialogReturnsThePathAsTypedAndTheFilterIndex)
{
    QTemporaryDir dir;
    PumpingPause pause;
    QtDialogs d(pause, dir.path());
    const QString target = dir.path() + QStringLiteral("/abc.txt");
    QFile existing(target);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));  // replaced without a question
    existing.close();
    OnNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        // Overwrite confirmation is switched off and no default suffix is set, so the dialog
        // neither asks nor changes the name; the chosen path comes back exactly as typed.
        EXPECT_TRUE(dlg->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_TRUE(dlg->defaultSuffix().isEmpty());
        ASSERT_EQ(dlg->nameFilters().size(), 3);
        // The second of three filters is chosen (index 1 in Qt's list) and reported below as
        // filterIndex 2, so saveFile counts filters from one.
        dlg->selectNameFilter(dlg->nameFilters()[1]);
        ChooseFile(dlg, target);
        static_cast<QDialog*>(dlg)->accept();
    });
    const auto choice = d.saveFile(QString::fromUtf8("记录原码文件[*.pzo]|*.pzo|文本文件[*.txt]|*.txt|电子表格文件[*.xls]|*.xls"));
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->path, target);
    EXPECT_EQ(choice->filterIndex, 2);
}

// The program's own save dialog shows its file type as given and asks nothing itself: the
// question before replacing comes once the ending is on the name.
TEST(QtDialogsTest, OwnSaveDialogShowsItsFileTypeAndFolderPickerTakesAFolder)
{
    QTemporaryDir dir;
    PumpingPause pause;
    QtDialogs d(pause, dir.path());
    const QString target = dir.path() + QStringLiteral("/report.pdf");
    OnNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->nameFilters(), QStringList{QStringLiteral("PDF (*.pdf)")});
        EXPECT_EQ(dlg->selectedNameFilter(), QStringLiteral("PDF (*.pdf)"));
        EXPECT_EQ(dlg->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(dlg->testOption(QFileDialog::DontConfirmOverwrite));
        ChooseFile(dlg, target);
        static_cast<QDialog*>(dlg)->accept();
    });
    // saveOwnFile takes a filter already in Qt's "name (*.ext)" form, with no pipe conversion, and
    // returns the chosen path unchanged.
    EXPECT_EQ(d.saveOwnFile(QStringLiteral("PDF (*.pdf)"), QString()), std::optional<QString>(target));

    OnNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(dlg->testOption(QFileDialog::ShowDirsOnly));
        dlg->setDirectory(dir.path());
        ChooseFile(dlg, dir.path());
        static_cast<QDialog*>(dlg)->accept();
    });
    const std::optional<QString> folder = d.pickFolder();
    ASSERT_TRUE(folder.has_value());
    // Both sides are compared as canonical paths, so the same folder spelled another way still
    // matches.
    EXPECT_EQ(QFileInfo(*folder).canonicalFilePath(), QFileInfo(dir.path()).canonicalFilePath());
}

TEST(QtDialogsTest, OpenDialogAcceptsANameThatDoesNotExist)
{
    QTemporaryDir dir;
    PumpingPause pause;
    QtDialogs d(pause, dir.path());
    const QString missing = dir.path() + QStringLiteral("/nothing.pzo");
    OnNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        // AnyFile mode is what lets a name that is not on disk be accepted; whether the file
        // exists is left to the caller.
        EXPECT_EQ(dlg->fileMode(), QFileDialog::AnyFile);
        ChooseFile(dlg, missing);
        static_cast<QDialog*>(dlg)->accept();
    });
    EXPECT_EQ(d.openFile(QStringLiteral("a|*.pzo")), std::optional<QString>(missing));
    // Rejecting the dialog turns into std::nullopt rather than an empty path.
    OnNextModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(d.openFile(QStringLiteral("a|*.pzo")), std::nullopt);
}

TEST(QtDialogsTest, SeveralFilesDialogTakesExistingFilesOnly)
{
    QTemporaryDir dir;
    PumpingPause pause;
    QtDialogs d(pause, dir.path());
    QStringList files;
    for (const char* name : {"a.pzo", "b.pzo"}) {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        files << f.fileName();
    }
    OnNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        // ExistingFiles mode allows several names but only ones that exist, which is why both
        // files are created first.
        EXPECT_EQ(dlg->fileMode(), QFileDialog::ExistingFiles);
        if (QWidget* focused = dlg->focusWidget()) focused->clearFocus();
        dlg->setDirectory(dir.path());
        // Several names are given in the dialog's quoted, space-separated form, relative to the
        // folder set just above; setDirectory must come first for them to resolve.
        dlg->selectFile(QStringLiteral("\"a.pzo\" \"b.pzo\""));
        static_cast<QDialog*>(dlg)->accept();
    });
    const auto chosen = d.openFiles(QStringLiteral("a|*.pzo"));
    ASSERT_TRUE(chosen.has_value());
    QStringList got = *chosen;
    // The order the dialog returns is not relied on. Sorting the result matches it against files,
    // which was built in a, b order.
    got.sort();
    EXPECT_EQ(got, files);
    OnNextModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(d.openFiles(QStringLiteral("a|*.pzo")), std::nullopt);
}

TEST(QtDialogsTest, ColourDialogOpensOnTheLastConfirmedColour)
{
    PumpingPause pause;
    QtDialogs d(pause, QString());
    QColor opened;
    OnNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QColorDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        // opened records the colour the dialog starts on, so the test can check it against the
        // caller's value.
        opened = dlg->currentColor();
        dlg->setCurrentColor(QColor(10, 20, 30));
        static_cast<QDialog*>(dlg)->accept();
    });
    EXPECT_EQ(d.pickColor(MakeRgb(255, 0, 0)), std::optional<Rgb>(MakeRgb(10, 20, 30)));
    EXPECT_EQ(opened, QColor(255, 0, 0));  // on the colour the caller kept
    OnNextModal([&](QWidget* w) {
        opened = static_cast<QColorDialog*>(w)->currentColor();
        static_cast<QDialog*>(w)->reject();
    });
    // The caller passes the colour confirmed in the previous call; the dialog opens on it, and a
    // rejected dialog yields nullopt.
    EXPECT_EQ(d.pickColor(MakeRgb(10, 20, 30)), std::nullopt);
    EXPECT_EQ(opened, QColor(10, 20, 30));
}

// One progress window kind, with the objectName of its top-level widget, its title and the
// geometry of its animation widget.
struct ProgressCase {
    ProgressKind kind;
    const char* name;
    QString caption;
    QRect animation;
};

TEST(ProgressTest, WindowsAnimateAndTheDeskKeepsRunningWhileWorkPauses)
{
    QTemporaryDir dir;
    PumpingPause pause;
    QtDialogs d(pause, dir.path());
    const ProgressCase cases[] = {
        {ProgressKind::Save, "FormSave", QStringLiteral("Save File"), QRect(8, 8, 272, 60)},
        {ProgressKind::Open, "Form_MOpen", QStringLiteral("Open File"), QRect(8, 16, 260, 40)},
        {ProgressKind::Await, "Form_await", QString::fromUtf8("正在处理数据,请等待."), QRect(8, 8, 272, 60)},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.name);
        // QPointer goes null once the window is deleted, so the check after withProgress accepts
        // either a deleted or a hidden window.
        QPointer<ProgressWindow> seen;  // the window is destroyed when the work ends
        int timerFired = 0;
        d.withProgress(c.kind, [&] {
            // withProgress does not hand the window to the work, so it is found among the visible
            // top-level widgets by object name.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String(c.name) && w->isVisible()) seen = qobject_cast<ProgressWindow*>(w);
            ASSERT_NE(seen.data(), nullptr);
            EXPECT_EQ(seen->windowTitle(), c.caption);
            EXPECT_EQ(seen->windowModality(), Qt::ApplicationModal);
            EXPECT_EQ(seen->animate1()->geometry(), c.animation);
            // Events are served during the work's pauses: timers fire, windows repaint.
            QTimer::singleShot(5, [&] { ++timerFired; });
            // While a progress window is up, pause serves events: the 5 ms timer fires inside the
            // 50 ms pause, so timerFired is already 1 when it returns.
            pause.pause(50);
            EXPECT_EQ(timerFired, 1);
        });
        EXPECT_TRUE(seen == nullptr || !seen->isVisible());
        EXPECT_FALSE(pause.pumping());
    }
    // Outside a progress window a pause serves nothing.
    int fired = 0;
    QTimer::singleShot(1, [&] { ++fired; });
    // With no progress window, pause just waits. The 1 ms timer stays pending through the 20 ms
    // and fires only at the explicit processEvents.
    pause.pause(20);
    EXPECT_EQ(fired, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 1);
}

TEST(ProgressTest, AFailingWorkStillTakesTheWindowAway)
{
    PumpingPause pause;
    QtDialogs d(pause, QString());
    // The exception passes through withProgress to the caller, and the checks after it show that
    // the window is gone and pumping has stopped on that path too.
    EXPECT_THROW(d.withProgress(ProgressKind::Save, [] { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_FALSE(pause.pumping());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<ProgressWindow*>(w) && w->isVisible());
}

TEST(ProgressTest, ClipPlaysFromTheIcoFolder)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + QStringLiteral("/ico"));
    // A three-frame GIF made with ImageMagick at test time.
    const QString gif = dir.path() + QStringLiteral("/ico/exchange.gif");
    // ImageMagick builds three solid 272x60 frames, the size of the save window's animation area,
    // and -loop 0 makes the GIF repeat. The path is single-quoted for the shell. If convert is
    // missing the test is skipped.
    const int rc = std::system(("convert -size 272x60 xc:red xc:green xc:blue -loop 0 '" + gif.toStdString() + "'").c_str());
    if (rc != 0 || !QFileInfo::exists(gif)) GTEST_SKIP() << "ImageMagick is not available";
    // The window is given the temporary folder as its base, and the clip is looked up there as
    // ico/exchange.gif.
    SaveProgressWindow w(nullptr, dir.path());
    w.startAnimation();
    EXPECT_TRUE(w.animating());
    w.stopAnimation();
    EXPECT_FALSE(w.animating());
}

TEST(AboutTest, AboutWindowShowsModelNoticeAndLink)
{
    AboutWindow help(nullptr);
    EXPECT_EQ(help.windowTitle(), QString::fromUtf8("帮助"));
    EXPECT_EQ(help.size(), QSize(433, 283));
    EXPECT_EQ(help.findChild<QLabel*>(QStringLiteral("Label_Mode"))->text(), QStringLiteral("SL-2040(C)"));
    EXPECT_EQ(help.findChild<QLabel*>(QStringLiteral("Label2"))->text(), QString::fromUtf8("型号: "));
    auto* link = help.findChild<QLabel*>(QStringLiteral("Label3"));
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    // The link target is the label's text with a trailing slash added.
    EXPECT_EQ(AboutWindow::LinkTarget(), link->text() + QLatin1Char('/'));
}

// Page and chart sizes in pixels, the printer's dots per inch on each axis, and the expected
// margins as whole percentages of the page side.
struct MarginCase {
    QSize page, chart;
    double dpiX, dpiY;
    int horizontal, vertical;
};

TEST(PrintTest, MarginsKeepTheChartsShape)
{
    // Wide chart on 1000x1400: width 70 % = 700 (15 % each side), height 700*400/600 = 467,
    // (1400-467)/2 = 466.5 → 33 %. With dpiY twice dpiX the height doubles to 933 → 17 %. A high
    // or square chart takes 70 % of the height instead.
    const MarginCase cases[] = {
        {{1000, 1400}, {600, 400}, 96, 96, 15, 33},   // wide: 700 x 467 printed, (1400-467)/2 = 33 %
        {{1000, 1400}, {600, 400}, 96, 192, 15, 17},  // twice the dots vertically: 933 high
        {{1000, 1400}, {400, 600}, 96, 96, 17, 15},   // high: 980 high, 653 wide
        {{1400, 1000}, {400, 600}, 96, 96, 33, 15},   // high on landscape: 700 high, 467 wide
        {{1000, 1000}, {500, 500}, 96, 96, 15, 15},   // square counts as high
    };
    for (const MarginCase& c : cases) {
        const PrintMargins m = ProportionalMargins(c.page, c.chart, c.dpiX, c.dpiY);
        EXPECT_EQ(m.horizontal, c.horizontal) << c.page.width() << "x" << c.page.height();
        EXPECT_EQ(m.vertical, c.vertical) << c.page.width() << "x" << c.page.height();
    }
    // The rectangle comes from the rounded percentages: left 15 % of 1000 = 150, top 33 % of 1400
    // = 462, height 1400 - 2*462 = 476, not the exact 467.
    EXPECT_EQ(ChartPrintRect({1000, 1400}, {600, 400}, 96, 96), QRect(150, 462, 700, 476));
}

TEST(PrintTest, ChartPrintsAsOnePageJob)
{
    QTemporaryDir dir;
    QCustomPlot chart;
    chart.resize(600, 400);
    chart.addGraph()->addData(QVector<double>{0, 1, 2}, QVector<double>{50, 60, 55});
    // A screen-resolution printer writing PDF lets the job run to a file with no real printer.
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.path() + QStringLiteral("/chart.pdf"));
    PrintChartOn(printer, chart);
    EXPECT_EQ(printer.docName(), QStringLiteral("Chart1"));
    // A file over 500 bytes shows that a page with the chart was written, not just an empty
    // document.
    EXPECT_GT(QFileInfo(dir.path() + QStringLiteral("/chart.pdf")).size(), 500);
}

}  // namespace
}  // namespace pelzo::test
