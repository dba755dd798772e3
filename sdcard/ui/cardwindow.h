// The SD card window: the card's space figures and pie, its root directory, and delete, upload
// and open on the picked file. All card work runs inside the wait window; widgets are filled
// only after the work has returned.
#pragma once

#include "monitor/monitor.h"
#include "sdcard/cardtexts.h"
#include "sdcard/fat32.h"
#include "sdcard/sector.h"
#include "core/tr.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace pelzo {

inline QString MsgListCut() { return UiText::tr("只列出了前 500 项"); }

// The two-slice pie: the free share in fuchsia, the used share in blue.
class SdPie final : public QWidget {
    Q_OBJECT
public:
    explicit SdPie(QWidget* parent);
    void setShares(std::optional<int> freeShare);
    std::optional<int> freeShare() const { return free_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<int> free_;
};

class CardWindow final : public QDialog {
    Q_OBJECT
public:
    // Fills itself: mounts the volume and lists the root directory.
    CardWindow(CommandContext& c, QWidget* owner);

    void selectionChanged();
    void deleteClicked();  // deletes the picked file from the card
    // Upload and open act on the ticked rows, or on the picked row when none is ticked; the
    // root row "..." is refused.
    void copyClicked();    // one file to a name the user gives, several into a folder the user picks
    void openClicked();    // copies one file beside the program and opens it in the main window
    void closeClicked() { close(); }

    // The entry of the entry table the commands act on, NoEntry for a root row of its own.
    int CurrentEntry = 0;
    QGroupBox *GroupBox1, *GroupBox2, *GroupBox3;
    QTreeWidget* ListView1;
    QLabel *Label_FATTYPE, *Label_UsedSpaceBity, *Label_UsedSpaceMB, *Label_FreeSpaceBity, *Label_FreeSpaceMB,
        *Label_ALLSpaceBity, *Label_ALLSpaceMB, *Label_ListCut;
    SdPie* Chart1;
    // Formatting and the two whole-card commands are shown but never enabled.
    QPushButton *formatButton, *deleteButton, *copyButton, *deleteAllButton, *copyAllButton, *openButton, *closeButton;

private:
    void build();
    void fill();
    void addRow(const CardRow& row);
    // The entries upload and open act on, in list order.
    std::vector<int> chosenEntries() const;
    // Warns with `text` and answers true when `entries` hold the root row.
    bool refuseRoot(const std::vector<int>& entries, const QString& text);
    void copyIntoFolder(const std::vector<int>& entries);
    // Copies `entry` into `target`; true when the whole file arrived.
    bool copyEntryTo(int entry, const QString& target);
    Name11 nameOf(int entry) const;
    Name11 currentName() const { return nameOf(CurrentEntry); }

    CommandContext& c_;
    MeterCard card_;
    Fat32 fs_;
    bool removing_ = false;
    int rootEntry_ = 0;  // what the root row stands for
};

// Shows what a card step of the window ended with (CardStepMessages).
void TellCardStep(CommandContext& c, const CardStatus& status = {});

// The card command: checks for a card, then shows the card window owned by `owner`.
void CardCommand(CommandContext& c, QWidget* owner);

}  // namespace pelzo
