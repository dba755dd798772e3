/*
 * The meter card's dialog: build() lays out fixed-pixel widgets, and fill() mounts the volume,
 * lists the root directory, shows the space figures, pie and one row per listed entry. Each row
 * keeps its index into fs_.EntryTable() under Qt::UserRole, and nameOf() turns that index back
 * into the entry's 11 DIR_Name bytes for every action. Copy and open act on the ticked rows, or on
 * CurrentEntry when none are ticked, and refuse the first row (rootEntry_). Delete acts on
 * CurrentEntry alone. Open copies into the application folder, sets OpenFileName only after a
 * whole copy, and closes the dialog.
 */
#include "sdcard/ui/cardwindow.h"

#include "sdcard/cardcopy.h"
#include "sdcard/cardtexts.h"
#include "core/tr.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

namespace pelzo {

namespace {

const QColor Fuchsia(0xFF, 0x00, 0xFF);
const QColor Blue(0x00, 0x00, 0xFF);
const QColor SliceBorder(0x80, 0x80, 0xC0);  // 0xC08080 in the 0x00BBGGRR form

// adjustSize() fits the label to its text at creation; labels made with empty text must be resized
// again after setText, as fill() does.
QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y)
{
    auto* l = new QLabel(text, parent);
    l->move(x, y);
    l->adjustSize();
    return l;
}

QPushButton* MakeButton(QWidget* parent, const QString& text, QRect r, bool enabled = true)
{
    auto* b = new QPushButton(text, parent);
    b->setGeometry(r);
    b->setEnabled(enabled);
    return b;
}

// Without setAutoFillBackground the palette's Window colour is never painted, so the square would
// show no colour.
QFrame* MakeSquare(QWidget* parent, QRect r, const QColor& color)
{
    auto* f = new QFrame(parent);
    f->setGeometry(r);
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, color);
    f->setPalette(p);
    f->setFrameShape(QFrame::Box);
    return f;
}

// 12 x 12 to match the list's icon size; the half-pixel coordinates put the 1-pixel antialiased
// pen on pixel centres so edges stay sharp.
QPixmap CardIcon()
{
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x40, 0x40, 0x80));
    p.setBrush(QColor(0xF0, 0xF0, 0xFF));
    p.drawRect(QRectF(1.5, 0.5, 9, 11));
    p.drawLine(QPointF(3.5, 4), QPointF(8.5, 4));
    p.drawLine(QPointF(3.5, 6.5), QPointF(8.5, 6.5));
    return pm;
}

}  // namespace

SdPie::SdPie(QWidget* parent) : QWidget(parent) {}

// Out-of-range shares are clamped (130 becomes 100, -5 becomes 0); nullopt leaves paintEvent
// drawing nothing.
void SdPie::setShares(std::optional<int> freeShare)
{
    free_ = freeShare ? std::optional<int>(std::clamp(*freeShare, 0, 100)) : std::nullopt;
    update();
}

void SdPie::paintEvent(QPaintEvent*)
{
    if (!free_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Radii 55 x 25 seen from above at a slant: a flat ellipse with a shaded rim below it.
    const QRectF top(width() / 2.0 - 55, 1, 110, 50);
    // For the 58-pixel-high chart set in build(), depth is 58 - 2 - 50 = 6 rim layers below the
    // top ellipse.
    const int depth = std::max(0, height() - 2 - 50);
    // Qt's pie angles are in sixteenths of a degree, so 20 degrees is 320.
    const int start = 20 * 16;  // rotated 20 degrees
    // Multiplying before dividing keeps precision: a free share of 25 gives 25 * 5760 / 100 =
    // 1440, a quarter turn.
    const int freeSpan = *free_ * 360 * 16 / 100;
    p.setPen(SliceBorder);
    // Layers are drawn from the deepest upward, so each one covers the one below and only the
    // lower edges show as the shaded rim.
    for (int d = depth; d > 0; --d) {
        const QRectF r = top.translated(0, d);
        p.setBrush(Fuchsia.darker(140));
        // A slice is skipped when its span is zero: no free slice at 0%, no used slice at 100%.
        if (freeSpan) p.drawPie(r, start, freeSpan);
        p.setBrush(Blue.darker(140));
        if (freeSpan < 360 * 16) p.drawPie(r, start + freeSpan, 360 * 16 - freeSpan);
    }
    p.setBrush(Fuchsia);
    // The top face goes last so it lies over every rim layer.
    if (freeSpan) p.drawPie(top, start, freeSpan);
    p.setBrush(Blue);
    if (freeSpan < 360 * 16) p.drawPie(top, start + freeSpan, 360 * 16 - freeSpan);
}

// fs_ keeps a reference to card_ as its sector device, so card_ must already be constructed when
// fs_ is.
CardWindow::CardWindow(CommandContext& c, QWidget* owner) : QDialog(owner), c_(c), card_(c.usb), fs_(card_)
{
    build();
    fill();
}

void CardWindow::build()
{
    setWindowTitle(QStringLiteral("Micro SD Card"));
    // Every child below is placed in absolute pixels for this fixed size.
    setFixedSize(747, 439);

    GroupBox1 = new QGroupBox(UiText::tr(" 仪表SD卡文件列表 "), this);
    GroupBox1->setGeometry(8, 8, 433, 425);
    ListView1 = new QTreeWidget(GroupBox1);
    ListView1->setGeometry(7, 24, 418, 393);
    ListView1->setColumnCount(4);
    ListView1->setHeaderLabels({UiText::tr("                      名        称"), UiText::tr("大小"),
                                UiText::tr("日期"), UiText::tr("时间")});
    const int widths[] = {155, 80, 80, 80};
    for (int i = 0; i < 4; ++i) ListView1->setColumnWidth(i, widths[i]);
    for (int i = 1; i < 4; ++i) ListView1->headerItem()->setTextAlignment(i, Qt::AlignRight | Qt::AlignVCenter);
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setIconSize(QSize(12, 12));
    ListView1->setUniformRowHeights(true);
    // While deleteClicked() removes rows, selection signals fire; without this guard CurrentEntry
    // could move to another row mid-loop, and that loop compares each row against CurrentEntry.
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!removing_) selectionChanged();
    });
    Label_ListCut = MakeLabel(GroupBox1, MsgListCut(), 10, 6);
    // The label is first created so its width is known, then moved to sit right-aligned 10 pixels
    // inside the 433-pixel-wide group box.
    Label_ListCut->move(433 - Label_ListCut->width() - 10, 6);
    Label_ListCut->hide();

    GroupBox2 = new QGroupBox(UiText::tr(" SD卡信息 "), this);
    GroupBox2->setGeometry(448, 8, 289, 233);
    MakeLabel(GroupBox2, UiText::tr("类型:"), 8, 24);
    MakeLabel(GroupBox2, UiText::tr("Micro SD 卡"), 88, 24);
    MakeLabel(GroupBox2, UiText::tr("文件系统:"), 8, 48);
    Label_FATTYPE = MakeLabel(GroupBox2, QString(), 88, 48);
    for (int y : {70, 120}) {
        auto* bevel = new QFrame(GroupBox2);
        bevel->setFrameShape(QFrame::HLine);
        bevel->setFrameShadow(QFrame::Sunken);
        bevel->setGeometry(8, y, 273, 2);
    }
    MakeSquare(GroupBox2, QRect(10, 80, 12, 12), Blue);
    MakeLabel(GroupBox2, UiText::tr("已用空间: "), 32, 79);
    Label_UsedSpaceBity = MakeLabel(GroupBox2, QString(), 98, 79);
    MakeLabel(GroupBox2, UiText::tr("字节 "), 176, 79);
    Label_UsedSpaceMB = MakeLabel(GroupBox2, QString(), 223, 79);
    MakeLabel(GroupBox2, QStringLiteral("MB"), 263, 79);
    MakeSquare(GroupBox2, QRect(10, 100, 12, 12), Fuchsia);
    MakeLabel(GroupBox2, UiText::tr("可用空间: "), 32, 100);
    Label_FreeSpaceBity = MakeLabel(GroupBox2, QString(), 98, 100);
    MakeLabel(GroupBox2, UiText::tr("字节"), 176, 100);
    Label_FreeSpaceMB = MakeLabel(GroupBox2, QString(), 223, 100);
    MakeLabel(GroupBox2, QStringLiteral("MB"), 263, 100);
    MakeLabel(GroupBox2, UiText::tr("容量:"), 16, 128);
    Label_ALLSpaceBity = MakeLabel(GroupBox2, QString(), 98, 128);
    MakeLabel(GroupBox2, UiText::tr("字节"), 176, 128);
    Label_ALLSpaceMB = MakeLabel(GroupBox2, QString(), 223, 128);
    Label_ALLSpaceMB->setAlignment(Qt::AlignHCenter);
    MakeLabel(GroupBox2, QStringLiteral("MB"), 264, 128);
    Chart1 = new SdPie(GroupBox2);
    Chart1->setGeometry(64, 152, 112, 58);
    MakeLabel(GroupBox2, UiText::tr("SD 卡"), 16, 208);
    // The format, delete-all and copy-all buttons are created disabled and are never connected to
    // a handler.
    formatButton = MakeButton(GroupBox2, UiText::tr("格式化SD卡"), QRect(184, 200, 87, 25), false);

    GroupBox3 = new QGroupBox(UiText::tr("文件操作 "), this);
    GroupBox3->setGeometry(448, 248, 289, 145);
    deleteButton = MakeButton(GroupBox3, UiText::tr("删除选择文件"), QRect(16, 24, 121, 25));
    copyButton = MakeButton(GroupBox3, UiText::tr("上传选择文件"), QRect(16, 64, 123, 25));
    deleteAllButton = MakeButton(GroupBox3, UiText::tr("删除全部文件"), QRect(152, 24, 121, 25), false);
    copyAllButton = MakeButton(GroupBox3, UiText::tr("上传全部文件"), QRect(152, 64, 121, 25), false);
    openButton = MakeButton(GroupBox3, UiText::tr("打开选择文件"), QRect(16, 104, 257, 25));
    closeButton = MakeButton(this, UiText::tr("关闭"), QRect(655, 406, 65, 25));
    // With auto-default off, Enter in the dialog does not press any of these buttons.
    for (QPushButton* b : {deleteButton, copyButton, openButton, closeButton}) b->setAutoDefault(false);
    connect(deleteButton, &QPushButton::clicked, this, &CardWindow::deleteClicked);
    connect(copyButton, &QPushButton::clicked, this, &CardWindow::copyClicked);
    connect(openButton, &QPushButton::clicked, this, &CardWindow::openClicked);
    connect(closeButton, &QPushButton::clicked, this, &CardWindow::closeClicked);
}

void CardWindow::fill()
{
    bool mounted = false;
    // The listing runs only after a successful mount; both run inside the wait progress, and the
    // status of whichever ran last is told afterwards, even on failure.
    c_.dialogs.withProgress(ProgressKind::Await, [&] {
        mounted = fs_.MountVolume() == MountOk;
        if (mounted) fs_.ListRootDir();
    });
    TellCardStep(c_, fs_.status());
    // A volume that did not mount shows no name and no figures rather than stale ones.
    Label_FATTYPE->setText(mounted ? FatTypeText : QString());
    if (mounted) {
        const SpaceFigures f = MakeSpaceFigures(fs_.volume());
        Label_FreeSpaceBity->setText(f.freeBytesText);
        Label_FreeSpaceMB->setText(f.freeMbText);
        Label_UsedSpaceBity->setText(f.usedBytesText);
        Label_UsedSpaceMB->setText(f.usedMbText);
        Label_ALLSpaceBity->setText(f.totalBytesText);
        Label_ALLSpaceMB->setText(f.totalMbText);
        Chart1->setShares(f.freeShare);
    } else {
        for (QLabel* l : {Label_FreeSpaceBity, Label_FreeSpaceMB, Label_UsedSpaceBity, Label_UsedSpaceMB,
                          Label_ALLSpaceBity, Label_ALLSpaceMB})
            l->clear();
        Chart1->setShares(std::nullopt);
    }
    // The labels were sized for empty text in build(), so they are resized to their new figures
    // here.
    for (QLabel* l : {Label_FATTYPE, Label_FreeSpaceBity, Label_FreeSpaceMB, Label_UsedSpaceBity, Label_UsedSpaceMB,
                      Label_ALLSpaceBity, Label_ALLSpaceMB})
        l->adjustSize();
    const QPixmap icon = CardIcon();
    // Each row's entry is an index into EntryTable(), which nameOf() resolves later.
    const std::vector<CardRow> rows = CardRows(fs_.EntryTable());
    for (const CardRow& row : rows) addRow(row);
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) ListView1->topLevelItem(i)->setIcon(0, icon);
    Label_ListCut->setVisible(fs_.listCut());
    // With no rows rootEntry_ is 0. CurrentEntry starts on the root row, so an action before any
    // selection meets the root refusals.
    rootEntry_ = rows.empty() ? 0 : rows.front().entry;
    CurrentEntry = rootEntry_;
}

void CardWindow::addRow(const CardRow& row)
{
    auto* item = new QTreeWidgetItem(ListView1, QStringList(row.texts.begin(), row.texts.end()));
    item->setData(0, Qt::UserRole, row.entry);
    // Ticks are read by chosenEntries() and outrank the selection.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    for (int col = 1; col < 4; ++col) item->setTextAlignment(col, Qt::AlignRight | Qt::AlignVCenter);
}

// When nothing is selected, CurrentEntry keeps its previous value.
void CardWindow::selectionChanged()
{
    // The first selected row in list order stands for the picked file.
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ListView1->topLevelItem(i);
        if (item->isSelected()) {
            CurrentEntry = item->data(0, Qt::UserRole).toInt();
            return;
        }
    }
}

Name11 CardWindow::nameOf(int entry) const
{
    const auto& table = fs_.EntryTable();
    // An index outside the table yields a default-constructed Name11 rather than reading out of
    // bounds.
    if (entry < 0 || size_t(entry) >= table.size()) return Name11{};
    return EntryName(table[size_t(entry)]);
}

// Ticked entries come back in list order; with none ticked, the single CurrentEntry.
std::vector<int> CardWindow::chosenEntries() const
{
    // A ticked row is a choice the user made on purpose; it wins over where the selection is.
    std::vector<int> ticked;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = ListView1->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked) ticked.push_back(item->data(0, Qt::UserRole).toInt());
    }
    if (!ticked.empty()) return ticked;
    return {CurrentEntry};
}

// Returns true, after warning with `text`, when the root row is among the entries; callers then
// stop.
bool CardWindow::refuseRoot(const std::vector<int>& entries, const QString& text)
{
    // The root row is no file: on the meter's cards it stands for the volume label, which has
    // no contents, and a copy of it would only leave an empty file named after the label.
    if (std::find(entries.begin(), entries.end(), rootEntry_) == entries.end()) return false;
    c_.dialogs.message(WarningMessage(text, Cancel));
    return true;
}

void CardWindow::deleteClicked()
{
    // Deletion ignores ticked rows and acts on CurrentEntry only, after its own root check and a
    // Yes/No confirmation.
    if (CurrentEntry == rootEntry_) {
        c_.dialogs.message(WarningMessage(MsgCannotDeleteRoot(), Cancel));
        return;
    }
    if (c_.dialogs.message(WarningMessage(MsgReallyDelete(), Yes | No)) != Yes) return;
    const Name11 name = currentName();
    bool deleted = false;
    c_.dialogs.withProgress(ProgressKind::Await, [&] { deleted = fs_.DeleteCardFile(name); });
    TellCardStep(c_, fs_.status());
    if (!deleted) return;
    // Only the row of the file that went; other selected rows still stand for files on the card.
    removing_ = true;
    // Walking backwards keeps the remaining indexes valid while takeTopLevelItem() removes rows.
    for (int i = ListView1->topLevelItemCount() - 1; i >= 0; --i)
        if (ListView1->topLevelItem(i)->data(0, Qt::UserRole).toInt() == CurrentEntry) delete ListView1->takeTopLevelItem(i);
    removing_ = false;
}

bool CardWindow::copyEntryTo(int entry, const QString& target)
{
    // The copy is wrapped in the wait progress, and its progress callback rewrites the dialog text
    // as "done / size bytes". The step's status is told either way; the result is true only when
    // the whole file arrived.
    const CardCopy copy = CopyCardEntryToFile(
        fs_, nameOf(entry), target,
        [this](uint64_t done, uint64_t size) {
            c_.dialogs.progressText(UiText::tr("%1 / %2 字节").arg(done).arg(size));
        },
        [this](const std::function<void()>& transfer) { c_.dialogs.withProgress(ProgressKind::Await, transfer); });
    TellCardStep(c_, copy.status);
    return copy.complete;
}

void CardWindow::copyClicked()
{
    const std::vector<int> entries = chosenEntries();
    if (refuseRoot(entries, MsgCannotUploadRoot())) return;
    if (entries.size() > 1) {
        copyIntoFolder(entries);
        return;
    }
    const Name11 name = nameOf(entries.front());
    // The dotted name's text from index 9 (after eight name bytes and the dot) and its first eight
    // bytes are passed to the save dialog. The extension is appended to the chosen path
    // afterwards.
    const std::optional<SaveChoice> choice =
        c_.dialogs.saveFileNamed(CardText(DottedName(name).sliced(9)), CardText(DottedName(name).first(8)));
    if (!choice) return;
    copyEntryTo(entries.front(), choice->path + QLatin1Char('.') + CardExtension(name));
}

void CardWindow::copyIntoFolder(const std::vector<int>& entries)
{
    const std::optional<QString> folder = c_.dialogs.pickFolder();
    // A cancelled or empty folder choice ends quietly.
    if (!folder || folder->isEmpty()) return;
    QStringList done, notDone;
    for (int entry : entries) {
        // Each under its own name, as `pelzo card get` names a file it puts into a folder.
        const QString fileName = CardFileName(nameOf(entry), /*keepBlanks=*/false);
        const QString target = QDir(*folder).filePath(fileName);
        const QFileInfo there(target);
        // A dangling symlink reports exists() as false, so isSymLink() is checked too. Either one
        // asks for confirmation before replacing.
        const auto mayWrite = [&] { return !(there.exists() || there.isSymLink()) || ConfirmReplace(c_.dialogs, target); };
        // Once the link went, the card cannot be read any more, and the link has said so once.
        if (c_.usb.hasHandle() && mayWrite() && copyEntryTo(entry, target))
            done << fileName;
        else
            notDone << fileName;
    }
    QString told = MsgUploadedTo(QDir::toNativeSeparators(*folder));
    // A "-" line stands for no file done.
    told += done.isEmpty() ? QStringLiteral("\n-") : QLatin1Char('\n') + done.join(QLatin1Char('\n'));
    if (!notDone.isEmpty()) told += QStringLiteral("\n\n") + MsgNotUploaded() + QLatin1Char('\n') + notDone.join(QLatin1Char('\n'));
    c_.dialogs.message(PlainMessage(told));
}

void CardWindow::openClicked()
{
    const std::vector<int> entries = chosenEntries();
    if (refuseRoot(entries, MsgCannotOpenRoot())) return;
    // The main window shows one recording.
    if (entries.size() > 1) {
        c_.dialogs.message(WarningMessage(MsgOpenOneFile(), Cancel));
        return;
    }
    // The target in the application folder keeps the blanks of the card name.
    const QString target = c_.st.AppDir + QLatin1Char('/') + CardFileName(nameOf(entries.front()), /*keepBlanks=*/true);
    // Only a whole copy goes to the main window.
    if (!copyEntryTo(entries.front(), target)) return;
    // Set only after a complete copy; the code that ran the dialog opens this file once the dialog
    // closes.
    c_.st.OpenFileName = target;
    close();
}

}  // namespace pelzo
