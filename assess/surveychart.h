// Drawing a survey over time with a QPainter: the pieces the PDF's interval chart and the
// window's chart page share (time and level axes, shaded stretches, LAeq,T bars, limit lines).
// Each piece draws at most a few shapes per pixel column, however long the survey is.
#pragma once

#include "assess/assessment.h"
#include "assess/survey.h"

#include <QColor>
#include <QRectF>

#include <functional>
#include <optional>
#include <utility>

class QPainter;

namespace pelzo::assess {

// The levels a chart can show: what the level counts hold, with room for a threshold line.
inline constexpr double ChartLow = -100, ChartHigh = 300;
double ChartLevel(double level);

// A stretch of time [start, end) on a chart: a gap, an event, an exclusion, a marker (start ==
// end draws a line one pixel wide).
struct TimeStretch {
    Stamp start, end;
};

// A stretch of time and a range of levels mapped onto a rectangle.
struct ChartFrame {
    QRectF plot;
    Stamp from, to{1, 0};  // the time across the plot
    double bottom = 0, top = 100;  // dB, multiples of 10
    // `t` in seconds since 1970 UTC, or a stamp.
    double x(double t) const;
    double x(Stamp t) const { return x(double(t.utc)); }
    double y(double level) const;
    // Bottom and top: 10 dB steps around the levels from `lo` to `hi` (each held to what a
    // chart shows).
    void fitLevels(double lo, double hi);
};

// From the first start to the last end of the survey's recordings; none before a sample.
std::optional<std::pair<Stamp, Stamp>> SurveySpan(const Survey& s);

// The frame, its grid every 10 dB (or 20, 50, 100 over a wide range) with the levels at the left.
void PaintGrid(QPainter& p, const ChartFrame& f);
// The times at both ends under the plot.
void PaintTimeEnds(QPainter& p, const ChartFrame& f);
// `count` stretches (in order of their start) shaded over the plot's height; stretches that
// meet on the same pixel are drawn as one.
void PaintStretches(QPainter& p, const ChartFrame& f, size_t count, const std::function<TimeStretch(size_t)>& at,
                    const QColor& colour);
// The survey's listed gaps, shaded grey.
void PaintGaps(QPainter& p, const ChartFrame& f, const Survey& s);
// A bar per interval up to its LAeq,T, red when it is over its limit. Where bars are narrower
// than a pixel, each pixel column shows the highest of its intervals. `opacity` lightens them
// where they lie under other lines.
void PaintIntervals(QPainter& p, const ChartFrame& f, const Survey& s, double opacity = 1);
// Each period's LAeq,T limit as a line over the hours of that period (none for a period
// without a limit), named once at its first stretch.
void PaintLimits(QPainter& p, const ChartFrame& f, const SurveySetup& setup);
// The lowest and highest level the survey's bars and limits need.
std::pair<double, double> IntervalLevels(const Survey& s);

}  // namespace pelzo::assess
