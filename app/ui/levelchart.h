// The level chart of page A: the level, the running maximum and the running minimum against the
// sample number, a cross-hair that follows the mouse, the summary text in its corner, a left-drag
// zoom rectangle and a right-drag pan, both along the time axis only.
#pragma once

#include "app/ui/charts.h"
#include "core/mainstate.h"

#include <qcustomplot.h>

#include <array>

namespace pelzo {

class LevelChart final : public QCustomPlot {
    Q_OBJECT
public:
    // The chart follows `st`: its series, colours and axis. Whatever the user does
    // to the time axis is written back into the state, so the tick scrolls on from there.
    LevelChart(MainState& st, QWidget* parent);

    // Takes over what changed in the state and the summary line; draws only when something did
    // and the chart is on the shown page (a chart on the hidden page is drawn when its page
    // comes back).
    void showState(bool onShownPage, const QString& summary);
    // Gives each graph the pen of its colour in the state.
    void applyColours();

    QCPItemText* summaryText() const { return summary_; }
    const std::array<SeriesMirror, 3>& mirrors() const { return mirrors_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    MainState& st_;
    CrossHair* crossHair_ = nullptr;
    QCPItemText* summary_ = nullptr;
    std::array<SeriesMirror, 3> mirrors_;
    Rgb shownColours_[3] = {0, 0, 0};
    bool dirty_ = true;
    bool panning_ = false;
    double panFrom_ = 0;
    QCPRange panRange_;
};

}  // namespace pelzo
