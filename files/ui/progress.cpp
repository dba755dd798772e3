/*
 * Shows a small application-modal dialog that plays a looping clip while slow work runs. The base
 * class builds the label and movie and refuses both close and Escape, so the caller must hide or
 * destroy the window itself. Each subclass fixes the caption, clip, loop frame, size and clip
 * position, then centres itself. CreateProgressWindow picks the subclass by kind.
 */
#include "files/ui/progress.h"
#include "core/tr.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMovie>
#include <QScreen>

namespace pelzo {

namespace {

void CentreOnDesktop(QWidget* w)
{
    // With no primary screen the window simply stays where it was placed.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect avail = screen->availableGeometry();
    // Moves the top-left corner so the window's middle meets the screen's middle: a 290 x 77
    // window on an area centred at (960, 520) goes to (815, 482). The size must already be set,
    // which is why each constructor calls this last.
    w->move(avail.center() - QPoint(w->width() / 2, w->height() / 2));
}

}  // namespace

ProgressWindow::ProgressWindow(QWidget* owner, const QString& caption, const QString& clipPath, int stopFrame)
    : QDialog(owner), animate1_(new QLabel(this)), movie_(new QMovie(clipPath, QByteArray(), this)), stopFrame_(stopFrame)
{
    setWindowTitle(caption);
    setProperty("caption", caption);  // the title again after progress texts
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Blocks input to every other window while the work runs, without a nested exec().
    setWindowModality(Qt::ApplicationModal);
    animate1_->setObjectName(QStringLiteral("Animate1"));
    animate1_->setAlignment(Qt::AlignCenter);
    animate1_->setMovie(movie_);
    // Keeps decoded frames so the jump back to frame 0 can be served from the cache.
    movie_->setCacheMode(QMovie::CacheAll);
    // Frames after the stop frame are not part of the loop.
    connect(movie_, &QMovie::frameChanged, this, [this](int frame) {
        // A stop frame of zero or less plays the whole clip. With 24, frames 0 to 24 loop, and
        // reaching frame 25 jumps back to 0.
        if (stopFrame_ > 0 && frame > stopFrame_) movie_->jumpToFrame(0);
    });
}

ProgressWindow::~ProgressWindow() = default;

void ProgressWindow::placeAnimation(int x, int y, int w, int h) { animate1_->setGeometry(x, y, w, h); }

void ProgressWindow::startAnimation()
{
    // A clip that cannot be read is never started, and the label stays empty.
    if (movie_->isValid()) movie_->start();
}

void ProgressWindow::stopAnimation() { movie_->stop(); }

bool ProgressWindow::animating() const { return movie_->state() == QMovie::Running; }

void ProgressWindow::closeEvent(QCloseEvent* e) { e->ignore(); }

SaveProgressWindow::SaveProgressWindow(QWidget* owner, const QString& appDir)
    : ProgressWindow(owner, QStringLiteral("Save File"), appDir + QStringLiteral("/ico/exchange.gif"), 24)
{
    setObjectName(QStringLiteral("FormSave"));
    setFixedSize(290, 77);
    placeAnimation(8, 8, 272, 60);
    CentreOnDesktop(this);
}

OpenProgressWindow::OpenProgressWindow(QWidget* owner, const QString& appDir)
    : ProgressWindow(owner, QStringLiteral("Open File"), appDir + QStringLiteral("/ico/Open.gif"), 16)
{
    setObjectName(QStringLiteral("Form_MOpen"));
    setFixedSize(275, 67);
    placeAnimation(8, 16, 260, 40);
    CentreOnDesktop(this);
}

WaitWindow::WaitWindow(QWidget* owner, const QString& appDir)
    : ProgressWindow(owner, UiText::tr("正在处理数据,请等待."), appDir + QStringLiteral("/ico/palmpilot.gif"), 19)
{
    setObjectName(QStringLiteral("Form_await"));
    // Outer 296 x 109 with a sizeable border: about 288 x 78 inside.
    resize(288, 78);
    setSizeGripEnabled(true);
    placeAnimation(8, 8, 272, 60);
    CentreOnDesktop(this);
}

std::unique_ptr<ProgressWindow> CreateProgressWindow(ProgressKind kind, QWidget* owner, const QString& appDir)
{
    switch (kind) {
    case ProgressKind::Save: return std::make_unique<SaveProgressWindow>(owner, appDir);
    case ProgressKind::Open: return std::make_unique<OpenProgressWindow>(owner, appDir);
    case ProgressKind::Await: return std::make_unique<WaitWindow>(owner, appDir);
    }
    // Reached only for a value outside the listed kinds, which gets the wait window.
    return std::make_unique<WaitWindow>(owner, appDir);
}

}  // namespace pelzo
