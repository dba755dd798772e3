/*
 * ChartMarks lays the survey panel's marks and its current selection over the survey chart, and
 * turns mouse drags on the chart into a selection on the panel. The constructor makes it an event
 * filter on the chart and ties the panel's marksChanged signal to show. The event filter converts
 * pixel positions to seconds through stampAt, using the chart's current frame, hands the stretch
 * to the panel, then calls show to lay out the overlays again. The panel holds the selection and
 * the marks; ChartMarks keeps only the drag's anchor and whether a drag is under way.
 */
#include "assess/ui/chartmarks.h"

#include "assess/ui/surveychart.h"
#include "assess/ui/surveypanel.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace pelzo {

namespace {

const QColor ExcludedColour(200, 40, 40, 80);
const QColor StretchColour(40, 100, 220, 50);
const QColor PointColour(40, 100, 220);
const QColor SelectionColour(0, 150, 0, 60);

// Moves under this many pixels are a click, not a selection.
constexpr double LeastDrag = 3;

}  // namespace

ChartMarks::ChartMarks(SurveyChart* chart, SurveyPanel* panel) : QObject(chart), chart_(chart), panel_(panel)
{
    chart_->installEventFilter(this);
    chart_->setCursor(Qt::IBeamCursor);
    connect(panel_, &SurveyPanel::marksChanged, this, &ChartMarks::show);
}

// Maps a pixel column to seconds by its share of the plot's width; the clamp keeps drags past
// either edge at the axis ends. The width floor of 1 avoids dividing by zero. Example: plot left
// 40, width 200, x = 140 gives share 0.5, the axis midpoint.
double ChartMarks::stampAt(double x) const
{
    const assess::ChartFrame& f = chart_->frame();
    const double w = std::max(1.0, f.plot.width());
    const double share = std::clamp((x - f.plot.left()) / w, 0.0, 1.0);
    return double(f.from.utc) + share * double(f.to - f.from);
}

void ChartMarks::show()
{
    std::vector<SurveyChart::Overlay> overlays;
    for (const assess::StoredMark& m : panel_->session().doc().marksInOrder()) {
        // Exclusion decides the colour before the stretch-or-point test, so an excluded point is
        // also drawn red.
        const QColor colour = m.exclude ? ExcludedColour : m.end ? StretchColour : PointColour;
        // A point is drawn as a line at its second.
        overlays.push_back({{m.start, m.end.value_or(m.start)}, colour, assess::CategoryText(m.category)});
    }
    // The selection goes last, so it is painted over the marks.
    if (const auto& sel = panel_->selection()) overlays.push_back({{sel->first, sel->second}, SelectionColour, {}});
    chart_->setOverlays(std::move(overlays));
}

bool ChartMarks::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != chart_) return QObject::eventFilter(watched, event);
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QObject::eventFilter(watched, event);
    const auto* e = static_cast<QMouseEvent*>(event);
    const double x = e->position().x();
    // Only a left press starts a drag; the press is consumed so the chart does not see it.
    if (type == QEvent::MouseButtonPress && e->button() == Qt::LeftButton) {
        anchor_ = x;
        dragging_ = true;
        return true;
    }
    // Moves and releases with no drag under way go on to the chart untouched.
    if (!dragging_) return QObject::eventFilter(watched, event);
    if (type == QEvent::MouseButtonRelease) dragging_ = false;
    // A move of under 3 pixels from the anchor clears the selection, so a plain click removes it.
    if (std::abs(x - anchor_) < LeastDrag) {
        panel_->setSelection(std::nullopt);
    } else {
        // Flooring the start and ceiling the end makes the selection cover every second the drag
        // touched.
        const double a = stampAt(std::min(x, anchor_)), b = stampAt(std::max(x, anchor_));
        panel_->setSelection(std::pair{InFileZone(int64_t(std::floor(a))), InFileZone(int64_t(std::ceil(b)))});
    }
    show();
    return true;
}

}  // namespace pelzo
