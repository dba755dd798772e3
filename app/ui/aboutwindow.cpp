/*
 * Builds the fixed-size about dialog. A banner picture is read from ico/banner.png under the
 * current directory, and the model and notice labels sit at fixed pixel positions. An underlined
 * link label reports a left click through LinkLabel, and the dialog then opens the site through
 * the desktop's URL handler.
 */
#include "app/ui/aboutwindow.h"
#include "core/tr.h"

#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QMouseEvent>
#include <QUrl>

namespace pelzo {

void LinkLabel::mousePressEvent(QMouseEvent* e)
{
    // The press still goes on to QLabel afterwards, so the base behaviour is kept for every mouse
    // button.
    if (e->button() == Qt::LeftButton) emit clicked();
    QLabel::mousePressEvent(e);
}

namespace {

// Makes a label with a pixel-sized font and a text colour, sized to fit its text; the dialog owns
// it as its parent.
QLabel* Text(QWidget* parent, const char* name, const QString& text, int px, bool bold, const QColor& colour)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    l->adjustSize();
    return l;
}

}  // namespace

AboutWindow::AboutWindow(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("F_Help"));
    setWindowTitle(UiText::tr("帮助"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(433, 283);

    auto* image1 = new QLabel(this);
    image1->setObjectName(QStringLiteral("Image1"));
    // A missing or unreadable file gives an empty pixmap, and the banner area stays blank.
    image1->setPixmap(QPixmap(QDir::currentPath() + QStringLiteral("/ico/banner.png")));
    image1->setGeometry(0, 0, 433, 193);
    const QColor navy(0, 0, 128);
    Text(this, "Label2", UiText::tr("型号: "), 16, true, navy)->move(24, 120);
    Text(this, "Label_Mode", QStringLiteral("SL-2040(C)"), 16, true, navy)->move(88, 120);
    auto* bevel1 = new QFrame(this);
    bevel1->setObjectName(QStringLiteral("Bevel1"));
    bevel1->setFrameShape(QFrame::HLine);
    bevel1->setFrameShadow(QFrame::Sunken);
    bevel1->setGeometry(0, 200, 441, 2);
    Text(this, "Label1", UiText::tr("Pelzo 声学仪器有限公司  版权所有  保留所有权利"), 12, true, Qt::black)->move(56, 208);

    label3_ = new LinkLabel(WebAddress, this);
    label3_->setObjectName(QStringLiteral("Label3"));
    QFont f = label3_->font();
    f.setPixelSize(16);
    f.setUnderline(true);
    label3_->setFont(f);
    label3_->adjustSize();
    label3_->move(136, 232);
    connect(label3_, &LinkLabel::clicked, this, &AboutWindow::openSite);
    // FormCreate styles label3_, so it has to run after that label is made.
    FormCreate();
}

void AboutWindow::FormCreate()
{
    label3_->setCursor(Qt::PointingHandCursor);
    QPalette p = label3_->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    label3_->setPalette(p);
}

QString AboutWindow::LinkTarget() { return WebAddress + QLatin1Char('/'); }

// fromUserInput adds a scheme to the bare www address, so it opens as a web link.
void AboutWindow::openSite()
{
    // The outcome is not looked at: a link that cannot be opened says nothing.
    QDesktopServices::openUrl(QUrl::fromUserInput(LinkTarget()));
}

}  // namespace pelzo
