/*
 * Builds the page-A chart on QCustomPlot: three line graphs that mirror the state's recorded,
 * maximum and minimum series, a title row, a cross-hair and a summary text in the lower left
 * corner. showState pulls colours, series data, the time-axis range and the summary from
 * MainState, notes whether anything changed, and replots only when the chart is on the shown page;
 * dirty_ keeps a missed redraw for a later call. Every change of the x range, whether by the
 * wheel, the zoom rectangle, the right-button pan or showState itself, is written back into
 * st_.Axis, so the next comparison in showState finds nothing to undo.
 */
#include "app/ui/levelchart.h"

#include <QApplication>
#include <QMouseEvent>

#include <algorithm>

namespace pelzo {

namespace {

// Keeps the application font's family but sets the size in pixels, not points.
QFont PixelFont(int px, bool bold = false)
{
    QFont f = QApplication::font();
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

}  // namespace

LevelChart::LevelChart(MainState& st, QWidget* parent) : QCustomPlot(parent), st_(st)
{
    setObjectName(QStringLiteral("Chart1"));
    setNoAntialiasingOnDrag(true);
    setPlottingHint(QCP::phCacheLabels, true);
    // Line series without antialiasing, each drawn as one polyline, so a tick redraws quickly.
    setPlottingHint(QCP::phFastPolylines, false);
    setNotAntialiasedElements(QCP::aePlottables | QCP::aeGrid | QCP::aeAxes);
    // Pushes the axis rect down to row 1, so the title added next sits in row 0 above the plot.
    plotLayout()->insertRow(0);
    auto* title = new QCPTextElement(this, QStringLiteral("SPL Graph Analyzing"), PixelFont(12, true));
    title->setTextColor(QColor(0, 0, 128));
    plotLayout()->addElement(0, 0, title);
    legend->setVisible(false);

    QCPAxis* x = xAxis;
    QCPAxis* y = yAxis;
    // Starting ranges only; the first showState replaces the x range with st_.Axis.
    x->setRange(0, 300);
    x->setTickLabelFont(PixelFont(10));
    y->setRange(25, 135);
    y->setTickLabelFont(PixelFont(10));
    y->setLabel(QStringLiteral("SPL Unit DB"));
    y->setLabelColor(Qt::red);
    y->setLabelFont(PixelFont(12));

    // Panning and zoom along the time axis only; the zoom rectangle is red.
    QCPAxisRect* rect = axisRect();
    rect->setRangeDrag(Qt::Horizontal);
    rect->setRangeZoom(Qt::Horizontal);
    // No vertical axis is given, so neither zoom nor drag can move the 25 to 135 level range.
    rect->setRangeZoomAxes(x, nullptr);
    rect->setRangeDragAxes(x, nullptr);
    // Only wheel zoom is switched on; QCustomPlot's own drag is off, and panning is the
    // right-button code below.
    setInteractions(QCP::iRangeZoom);
    setSelectionRectMode(QCP::srmZoom);
    selectionRect()->setPen(QPen(Qt::red));
    selectionRect()->setBrush(Qt::NoBrush);
    // The state owns the axis: whatever the user does to it, the tick scrolls on from there.
    connect(x, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this](const QCPRange& r) {
        st_.Axis.min = r.lower;
        st_.Axis.max = r.upper;
    });

    // The order here fixes graph indices 0, 1, 2 and must match the colour order in applyColours.
    const Series* series[3] = {&st_.Series_rec, &st_.Series_max, &st_.Series_min};
    for (size_t i = 0; i < 3; ++i) {
        QCPGraph* g = addGraph(x, y);
        g->setAdaptiveSampling(true);
        g->setLineStyle(QCPGraph::lsLine);
        g->setScatterStyle(QCPScatterStyle::ssNone);
        // Each mirror ties its graph to one series; showState calls sync on it to copy what
        // changed.
        mirrors_[i].attach(g, *series[i]);
    }
    graph(0)->setName(QStringLiteral("Series_rec"));
    graph(1)->setName(QStringLiteral("Series_max"));
    graph(2)->setName(QStringLiteral("Series_min"));

    crossHair_ = new CrossHair(this, x, y, QColor(255, 128, 64));
    setMouseTracking(true);

    summary_ = new QCPItemText(this);
    summary_->setObjectName(QStringLiteral("ChartTool_Txt"));
    // Ratio (0, 1) is the axis rect's bottom left corner; with bottom-left alignment the text
    // grows up and to the right from there.
    summary_->position->setType(QCPItemPosition::ptAxisRectRatio);
    summary_->position->setCoords(0, 1);
    summary_->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
    summary_->setTextAlignment(Qt::AlignLeft);
    summary_->setPadding(QMargins(4, 10, 11, 4));
    summary_->setColor(QColor(255, 0, 128));
    summary_->setFont(PixelFont(12));
    summary_->setBrush(Qt::NoBrush);
    summary_->setPen(Qt::NoPen);
    summary_->setClipToAxisRect(false);
    summary_->setSelectable(false);
}

void LevelChart::applyColours()
{
    // Sets a pen only when the state's colour differs from the one last applied, so an unchanged
    // colour costs nothing per tick.
    const Rgb colours[3] = {st_.ColorRec, st_.ColorMax, st_.ColorMin};
    for (size_t i = 0; i < 3; ++i) {
        if (shownColours_[i] == colours[i]) continue;
        shownColours_[i] = colours[i];
        mirrors_[i].graph()->setPen(QPen(QColor::fromRgb(colours[i])));
    }
}

void LevelChart::showState(bool onShownPage, const QString& summary)
{
    bool changed = false;
    applyColours();
    for (SeriesMirror& m : mirrors_) changed |= m.sync();
    // An exact comparison works because the rangeChanged handler copies every range the axis takes
    // into st_.Axis.
    if (xAxis->range().lower != st_.Axis.min || xAxis->range().upper != st_.Axis.max) {
        xAxis->setRange(st_.Axis.min, st_.Axis.max);
        changed = true;
    }
    if (summary_->text() != summary) {
        summary_->setText(summary);
        changed = true;
    }
    dirty_ |= changed;
    // A hidden page leaves dirty_ set, and the redraw happens on the first call made while the
    // page is shown; the queued replot merges with other replot requests in the same event-loop
    // turn.
    if (dirty_ && onShownPage) {
        replot(QCustomPlot::rpQueuedReplot);
        dirty_ = false;
    }
}

// The right button pans the time axis; the left one draws the zoom rectangle.
void LevelChart::mousePressEvent(QMouseEvent* e)
{
    // Records where the pan started and the range at that moment; the press is not passed on, so
    // it starts no selection.
    if (e->button() == Qt::RightButton) {
        panFrom_ = e->position().x();
        panRange_ = xAxis->range();
        panning_ = true;
        return;
    }
    QCustomPlot::mousePressEvent(e);
}

void LevelChart::mouseMoveEvent(QMouseEvent* e)
{
    crossHair_->moveTo(e->position());
    if (panning_ && (e->buttons() & Qt::RightButton)) {
        // Example: a range of 0..300 over 600 pixels gives 0.5 per pixel; moving 40 pixels left
        // gives a shift of +20 and a range of 20..320. The max guards against a zero-width axis
        // rect.
        const double perPixel = panRange_.size() / std::max(1, axisRect()->width());
        const double shift = (panFrom_ - e->position().x()) * perPixel;
        // This fires rangeChanged, so the new range goes into st_.Axis as well.
        xAxis->setRange(panRange_.lower + shift, panRange_.upper + shift);
        replot(QCustomPlot::rpQueuedReplot);
    }
    QCustomPlot::mouseMoveEvent(e);
}

void LevelChart::mouseReleaseEvent(QMouseEvent* e)
{
    // Only a right release that ends a pan is swallowed; every other release goes to QCustomPlot.
    if (e->button() == Qt::RightButton && panning_) {
        panning_ = false;
        return;
    }
    QCustomPlot::mouseReleaseEvent(e);
}

void LevelChart::leaveEvent(QEvent* e)
{
    // Without this the cross-hair would stay at its last spot once the mouse leaves the chart.
    crossHair_->hide();
    QCustomPlot::leaveEvent(e);
}

}  // namespace pelzo
