/*
 * Qt versions of the seams the core calls through: a pause, the dialogs and a one-second timer.
 * QtDialogs turns the core's Message and its button bits into a QMessageBox and back, converts
 * filter strings of "description|pattern" pairs into Qt name filters, and opens file, folder and
 * colour dialogs in the current folder. withProgress and progressText share the pause's pumping
 * flag and current_: while work runs, pauses spin an event loop and progress text updates the
 * window title and repaints; a nested call puts the outer window back in current_ when it ends.
 */
#include "app/ui/qtseams.h"

#include "files/ui/progress.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>

#include <thread>

namespace pelzo {

void PumpingPause::pause(int ms)
{
    // Without pumping the thread just sleeps and nothing repaints; with pumping a local event loop
    // runs until the single-shot timer quits it, so the window stays responsive. A negative ms
    // counts as zero.
    if (!pumping()) {
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(std::max(ms, 0), &loop, &QEventLoop::quit);
    loop.exec();
}

QStringList QtNameFilters(const QString& delphiFilter)
{
    // Example: "Text|*.txt;*.csv|All|*.*" becomes "Text (*.txt *.csv)" and "All (*.*)"; a last
    // description without a pattern is dropped.
    const QStringList items = delphiFilter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < items.size(); i += 2) {
        QString pattern = items[i + 1];
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << items[i] + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    return out;
}

namespace {

QMessageBox::Icon QtIcon(Icon icon)
{
    switch (icon) {
    case Icon::None: return QMessageBox::NoIcon;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Information: return QMessageBox::Information;
    }
    // Reached only for a value outside the listed enumerators.
    return QMessageBox::NoIcon;
}

struct ButtonPair {
    int ours;
    QMessageBox::StandardButton qt;
};
// This order sets the order of the buttons in the box and which one FirstButton prefers.
constexpr ButtonPair ButtonMap[] = {
    {Yes, QMessageBox::Yes}, {No, QMessageBox::No}, {Ok, QMessageBox::Ok}, {Cancel, QMessageBox::Cancel}};

int FirstButton(int buttons)
{
    for (const ButtonPair& b : ButtonMap)
        if (buttons & b.ours) return b.ours;
    return Ok;
}

}  // namespace

int QtDialogs::message(const Message& m)
{
    // No button bits at all means a box with Ok alone.
    const int buttons = m.buttons ? m.buttons : Ok;
    QMessageBox box(QtIcon(m.icon), m.caption.isEmpty() ? AppTitle : m.caption, m.text, QMessageBox::NoButton,
                    m.ownerless ? nullptr : owner_.data());
    for (const ButtonPair& b : ButtonMap)
        if (buttons & b.ours) box.addButton(b.qt);
    box.exec();
    const auto pressed = box.standardButton(box.clickedButton());
    for (const ButtonPair& b : ButtonMap)
        if (pressed == b.qt) return b.ours;
    // Closed without a button: the box's escape answer.
    return (buttons & Cancel) ? Cancel : (buttons & No) ? No : FirstButton(buttons);
}

std::optional<QString> QtDialogs::openFile(const QString& filter)
{
    QFileDialog dlg(owner_, QString(), QDir::currentPath());
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::AnyFile);  // a name that does not exist is accepted
    dlg.setOption(QFileDialog::HideNameFilterDetails);
    dlg.setNameFilters(QtNameFilters(filter));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    return dlg.selectedFiles().constFirst();
}

std::optional<QStringList> QtDialogs::openFiles(const QString& filter)
{
    QFileDialog dlg(owner_, QString(), QDir::currentPath());
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFiles);
    dlg.setOption(QFileDialog::HideNameFilterDetails);
    dlg.setNameFilters(QtNameFilters(filter));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    return dlg.selectedFiles();
}

std::optional<SaveChoice> QtDialogs::saveFile(const QString& filter) { return saveFileNamed(filter, QString()); }

std::optional<SaveChoice> QtDialogs::saveFileNamed(const QString& filter, const QString& initialName)
{
    QFileDialog dlg(owner_, QString(), QDir::currentPath());
    if (!initialName.isEmpty()) dlg.selectFile(initialName);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    dlg.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = QtNameFilters(filter);
    dlg.setNameFilters(filters);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    // With the details hidden the dialog may hand back the description alone.
    const QString selected = dlg.selectedNameFilter();
    // index is the 1-based position of the chosen filter, 0 while none matched; "CSV" matches "CSV
    // (*.csv)" through the prefix test. No match falls back to the first filter.
    int index = 0;
    for (qsizetype i = 0; i < filters.size() && !index; ++i)
        if (filters[i] == selected || filters[i].startsWith(selected + QStringLiteral(" ("))) index = int(i) + 1;
    return SaveChoice{dlg.selectedFiles().constFirst(), index > 0 ? index : 1};
}

std::optional<QString> QtDialogs::saveOwnFile(const QString& nameFilter, const QString& initialName)
{
    QFileDialog dlg(owner_, QString(), QDir::currentPath());
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    // The caller asks before replacing, once the ending is on the name and in the program's
    // own language.
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    // The filter is used as given, not converted by QtNameFilters.
    dlg.setNameFilters({nameFilter});
    if (!initialName.isEmpty()) dlg.selectFile(initialName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    return dlg.selectedFiles().constFirst();
}

std::optional<QString> QtDialogs::pickFolder()
{
    QFileDialog dlg(owner_, QString(), QDir::currentPath());
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    return dlg.selectedFiles().constFirst();
}

std::optional<Rgb> QtDialogs::pickColor(Rgb initial)
{
    // The caller keeps the colour last confirmed in its own dialog.
    QColorDialog dlg(QColor::fromRgb(initial), owner_);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.selectedColor().rgb();
}

void QtDialogs::withProgress(ProgressKind kind, const std::function<void()>& work)
{
    std::unique_ptr<ProgressWindow> win = CreateProgressWindow(kind, owner_, appDir_);
    win->show();
    win->startAnimation();
    // A single round of events so the window and its animation are painted before work blocks the
    // thread.
    QCoreApplication::processEvents();  // the window is on screen before the work starts

    // Whatever way the work ends, the window goes and the pauses sleep again.
    struct Scope {
        PumpingPause& pause;
        ProgressWindow& win;
        ~Scope()
        {
            pause.setPumping(false);
            win.stopAnimation();
            win.hide();
        }
    } scope{pause_, *win};
    pause_.setPumping(true);
    // QPointer turns null if that window is deleted, so current_ never points at a freed window.
    QPointer<ProgressWindow> previous = current_;
    current_ = win.get();
    struct Restore {
        QPointer<ProgressWindow>& cur;
        QPointer<ProgressWindow> prev;
        ~Restore() { cur = prev; }
    } restore{current_, previous};
    work();
}

void QtDialogs::progressText(const QString& text)
{
    // Long work reports here between its steps: show how far it has come, and repaint.
    if (current_) current_->setWindowTitle(current_->property("caption").toString() + QStringLiteral("   ") + text);
    if (pause_.pumping()) QCoreApplication::processEvents();
}

QtTimer::QtTimer(std::function<void()> onTimeout)
{
    // The timer stays stopped until setEnabled(true).
    timer_.setInterval(1000);
    QObject::connect(&timer_, &QTimer::timeout, std::move(onTimeout));
}

void QtTimer::setEnabled(bool on)
{
    // QTimer::start on a running timer restarts the full second from now.
    if (on)
        timer_.start();
    else
        timer_.stop();
}

}  // namespace pelzo
