/*
 * Draws the survey chart layer by layer with QPainter. A ChartFrame maps seconds and levels onto
 * its plot rectangle. Separate painters add the level grid, the times at both ends, shaded
 * stretches such as gaps, the LAeq,T bars of the intervals and the Leq limit lines by period.
 * Levels pass through ChartLevel, so a NaN or a wild value lands within ChartLow to ChartHigh.
 * SurveySpan and IntervalLevels give the ranges a frame is fitted to, and the painters only read
 * the frame and the survey.
 */
#include "assess/surveychart.h"

#include "assess/report.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pelzo::assess {

// A NaN level is drawn at the floor of the chart.
double ChartLevel(double level) { return std::isnan(level) ? ChartLow : std::clamp(level, ChartLow, ChartHigh); }

double ChartFrame::x(double t) const
{
    // At least one second, so a frame whose ends meet does not divide by zero.
    const double span = std::max(1.0, double(to - from));
    return plot.left() + plot.width() * (t - double(from.utc)) / span;
}

double ChartFrame::y(double level) const
{
    const double range = std::max(1.0, top - bottom);
    // Subtracted from the bottom, because screen y grows downward.
    return plot.bottom() - plot.height() * (ChartLevel(level) - bottom) / range;
}

void ChartFrame::fitLevels(double lo, double hi)
{
    // Held to levels a chart can show, so a wild level neither makes the grid endless nor
    // squeezes the real levels into a line.
    lo = ChartLevel(lo);
    hi = ChartLevel(hi);
    // Rounded out to whole tens with at least 1 dB to spare: hi 73.2 gives 80 and lo 41.5 gives
    // 40, while hi 79.5 gives 90.
    top = std::ceil((hi + 1) / 10) * 10;
    bottom = std::floor((lo - 1) / 10) * 10;
}

std::optional<std::pair<Stamp, Stamp>> SurveySpan(const Survey& s)
{
    std::optional<std::pair<Stamp, Stamp>> span;
    for (const SurveyRecording& r : s.recordings()) {
        // Recordings without samples have no start or end and widen nothing.
        if (!r.start || !r.end) continue;
        if (!span) span = std::make_pair(*r.start, *r.end);
        span->first = std::min(span->first, *r.start);
        span->second = std::max(span->second, *r.end);
    }
    return span;
}

void PaintGrid(QPainter& p, const ChartFrame& f)
{
    const QPen grid(QColor(150, 150, 150), 0);
    p.setPen(grid);
    p.setBrush(Qt::NoBrush);
    p.drawRect(f.plot);
    const double span = f.top - f.bottom;
    double step = 10;
    // Grid lines every 10 dB, coarsened while more than 12 would show: a 300 dB range goes from 10
    // to 20 to 50.
    for (double s : {20.0, 50.0, 100.0})
        if (span / step > 12) step = s;
    const double first = std::ceil(f.bottom / step) * step;
    // The small epsilon lets a top on the step get its own line: bottom 40, top 80 and step 10
    // give 5 lines.
    const int lines = int(std::floor((f.top - first) / step + 1e-9)) + 1;
    const double h = QFontMetricsF(p.font(), p.device()).height();
    for (int k = 0; k < lines; ++k) {
        const double l = first + k * step;
        p.setPen(grid);
        p.drawLine(QPointF(f.plot.left(), f.y(l)), QPointF(f.plot.right(), f.y(l)));
        p.setPen(Qt::black);
        // Labels sit right-aligned in the margin left of the plot, 3 px from its edge.
        p.drawText(QRectF(0, f.y(l) - h / 2, f.plot.left() - 3, h), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(l, 'f', 0));
    }
}

void PaintTimeEnds(QPainter& p, const ChartFrame& f)
{
    const double h = QFontMetricsF(p.font(), p.device()).height();
    const double ty = f.plot.bottom() + 2;
    p.setPen(Qt::black);
    p.drawText(QRectF(f.plot.left(), ty, f.plot.width() / 2, h), Qt::AlignLeft, TimeText(f.from));
    // The start time fills the left half of the plot, and the end time the right half.
    p.drawText(QRectF(f.plot.center().x(), ty, f.plot.width() / 2, h), Qt::AlignRight, TimeText(f.to));
}

void PaintStretches(QPainter& p, const ChartFrame& f, size_t count, const std::function<TimeStretch(size_t)>& at,
                    const QColor& colour)
{
    std::optional<QRectF> stripe;
    auto flush = [&] {
        if (stripe) p.fillRect(stripe->intersected(f.plot), colour);
    };
    for (size_t i = 0; i < count; ++i) {
        const TimeStretch s = at(i);
        // Each stretch is at least one pixel wide, so a gap of one second still shows.
        const double x0 = f.x(s.start), x1 = std::max(f.x(s.end), x0 + 1);
        if (x1 < f.plot.left() || x0 > f.plot.right()) continue;
        // A stretch starting within a pixel of the current stripe joins it, so many short
        // neighbours are filled once. This relies on stretches coming in order of start, as gaps
        // do, each beginning at the survey's latest end so far.
        if (stripe && x0 <= stripe->right() + 1) {
            stripe->setRight(std::max(stripe->right(), x1));
            continue;
        }
        flush();
        stripe = QRectF(x0, f.plot.top(), x1 - x0, f.plot.height());
    }
    flush();
}

void PaintGaps(QPainter& p, const ChartFrame& f, const Survey& s)
{
    const auto& gaps = s.gaps();
    PaintStretches(p, f, gaps.size(), [&](size_t i) { return TimeStretch{gaps[i].start, gaps[i].end}; },
                   QColor(120, 120, 120, 90));
}

void PaintIntervals(QPainter& p, const ChartFrame& f, const Survey& s, double opacity)
{
    const size_t n = s.intervalCount();
    if (n == 0) return;
    const QColor plain(70, 130, 200, int(170 * opacity)), over(220, 50, 50, int(200 * opacity));
    const int64_t length = int64_t(s.setup().intervalMinutes) * 60;
    // The finished rows in place and the open one made once.
    const std::vector<IntervalRow>& closed = s.closedIntervals();
    // The open row is built once here, rather than each time interval() is read.
    const std::optional<IntervalRow> open = n > closed.size() ? std::optional<IntervalRow>(s.interval(n - 1)) : std::nullopt;
    auto row = [&](size_t i) -> const IntervalRow& { return i < closed.size() ? closed[i] : *open; };
    // The width in pixels of one interval decides between a bar per interval and a column per
    // pixel.
    const double barWidth = f.x(f.from + length) - f.x(f.from);
    const double base = f.plot.bottom();
    if (barWidth >= 2) {
        for (size_t i = 0; i < n; ++i) {
            const IntervalRow& r = row(i);
            const double x0 = std::max(f.plot.left(), f.x(r.start));
            const double x1 = std::min(f.plot.right(), f.x(r.start + length));
            if (x1 <= x0) continue;
            const double y = std::max(f.plot.top(), f.y(r.leq));
            // Bars leave half a pixel between neighbours but are at least one pixel wide; only
            // LAeq over its limit turns a bar red.
            p.fillRect(QRectF(x0, y, std::max(1.0, x1 - x0 - 0.5), base - y), r.overLeq ? over : plain);
        }
        return;
    }
    // Narrow bars: the highest per pixel column (of those a clip leaves to draw).
    const int columns = std::max(1, int(std::ceil(f.plot.width())));
    // Columns left of the clip are skipped; the extra column keeps a bar that starts just before
    // the clip.
    const int firstColumn = p.hasClipping() ? std::clamp(int(std::floor(p.clipBoundingRect().left() - f.plot.left())) - 1, 0, columns) : 0;
    std::vector<double> top(size_t(columns), -HUGE_VAL);
    std::vector<char> isOver(size_t(columns), 0);
    for (size_t i = 0; i < n; ++i) {
        const IntervalRow& r = row(i);
        // A narrow bar goes to the column holding its start.
        const int c = int(std::floor(f.x(r.start) - f.plot.left()));
        if (c < firstColumn || c >= columns) continue;
        top[size_t(c)] = std::max(top[size_t(c)], r.leq);
        // A column is red if any of its intervals is over.
        if (r.overLeq) isOver[size_t(c)] = 1;
    }
    for (int c = firstColumn; c < columns; ++c) {
        if (top[size_t(c)] == -HUGE_VAL) continue;
        const double y = std::max(f.plot.top(), f.y(top[size_t(c)]));
        p.fillRect(QRectF(f.plot.left() + c, y, 1, base - y), isOver[size_t(c)] ? over : plain);
    }
}

void PaintLimits(QPainter& p, const ChartFrame& f, const SurveySetup& setup)
{
    if (!setup.limits.any() || f.to <= f.from) return;
    // Periods change on whole hours; over a span too long for an hour's step to show, a
    // coarser step keeps the work to a few steps per pixel.
    const double perPixel = double(f.to - f.from) / std::max(1.0, f.plot.width());
    // With 30 days on 600 px, a pixel is 4320 s and the step stays one hour. A year on 600 px
    // makes 52,560 s a pixel, and the step becomes 8 hours.
    const int64_t step = std::max<int64_t>(3600, int64_t(std::ceil(perPixel / 3600.0 / 2)) * 3600);
    bool named[3] = {false, false, false};
    auto draw = [&](Period period, Stamp a, Stamp b) {
        const auto limit = setup.limits.leq[size_t(period)];
        // Only the LAeq limits are drawn; a period without one draws no line.
        if (!limit) return;
        const double y = f.y(*limit);
        p.setPen(QPen(QColor(200, 0, 0), 1.2));
        p.drawLine(QPointF(f.x(a), y), QPointF(f.x(b), y));
        // Each period is labelled once, at the start of its first run.
        if (!named[size_t(period)]) {
            named[size_t(period)] = true;
            p.drawText(QPointF(f.x(a) + 2, y - 2),
                       Assessment::tr("%1 限值 %2 dB").arg(PeriodText(period), DbText(*limit)));
        }
    };
    // Walks from the hour the span starts in, so the run in force at from is known.
    Stamp h = FloorLocal(f.from, 3600);  // the hour the span starts in
    Stamp runStart = f.from;
    Period run = setup.periods.of(HourOf(h));
    for (; h < f.to; h += step) {
        const Period now = setup.periods.of(HourOf(h));
        if (now != run) {
            // A run ends where the period changes; runStart is already clamped to from, so the
            // first run starts at the frame's edge.
            draw(run, runStart, std::max(runStart, h));
            run = now;
            runStart = std::max(h, f.from);
        }
    }
    // The last run reaches the end of the frame.
    draw(run, runStart, f.to);
}

std::pair<double, double> IntervalLevels(const Survey& s)
{
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    auto take = [&](double leq) {
        lo = std::min(lo, ChartLevel(leq));
        hi = std::max(hi, ChartLevel(leq));
    };
    for (const IntervalRow& r : s.closedIntervals()) take(r.leq);
    if (s.intervalCount() > s.closedIntervals().size()) take(s.interval(s.intervalCount() - 1).leq);
    // Set LAeq limits widen the range, so their lines fit on the chart.
    for (const auto& l : s.setup().limits.leq) {
        if (!l) continue;
        lo = std::min(lo, ChartLevel(*l));
        hi = std::max(hi, ChartLevel(*l));
    }
    // With no intervals and no limits, a default range of 30 to 90 dB is used.
    if (lo > hi) return {30, 90};
    // The bars stand on the floor of the chart: room below the quietest.
    return {std::min(lo - 10, hi - 20), hi};
}

}  // namespace pelzo::assess
