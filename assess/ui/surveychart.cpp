#include "assess/ui/surveychart.h"

#include "assess/report.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pelzo {

using assess::Assessment;

SurveyChart::SurveyChart(const assess::ViewsSurvey& survey, QWidget* parent) : QWidget(parent), survey_(survey)
{
    setObjectName(QStringLiteral("SurveyChart"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 200);
}

void SurveyChart::follow()
{
    // A hidden chart is drawn when it comes into view.
    if (isVisible()) update();
}

void SurveyChart::setOverlays(std::vector<Overlay> overlays)
{
    overlays_ = std::move(overlays);
    follow();
}

void SurveyChart::paintEnvelope(QPainter& p)
{
    const assess::TimeEnvelope& env = survey_.envelope();
    if (!env.origin || env.hi.empty()) return;
    const int columns = std::max(1, int(std::ceil(frame_.plot.width())));
    columnHi_.assign(size_t(columns), -HUGE_VAL);
    columnLo_.assign(size_t(columns), HUGE_VAL);
    const double left = frame_.plot.left();
    for (size_t i = 0; i < env.hi.size(); ++i) {
        if (std::isnan(env.hi[i])) continue;
        const assess::Stamp t0 = *env.origin + assess::Stamp(i) * env.seconds;
        const int c0 = std::clamp(int(std::floor(frame_.x(double(t0)) - left)), 0, columns - 1);
        const int c1 = std::clamp(int(std::ceil(frame_.x(double(t0 + env.seconds)) - left)) - 1, c0, columns - 1);
        for (int c = c0; c <= c1; ++c) {
            columnHi_[size_t(c)] = std::max(columnHi_[size_t(c)], double(env.hi[i]));
            columnLo_[size_t(c)] = std::min(columnLo_[size_t(c)], double(env.lo[i]));
        }
    }
    std::vector<QLineF> lines;
    lines.reserve(size_t(columns));
    for (int c = 0; c < columns; ++c) {
        if (columnHi_[size_t(c)] < columnLo_[size_t(c)]) continue;
        const double x = left + c + 0.5;
        lines.emplace_back(x, frame_.y(columnHi_[size_t(c)]), x, frame_.y(columnLo_[size_t(c)]) + 1);
    }
    p.setPen(QPen(QColor(0, 0, 170), 1));
    p.drawLines(lines.data(), int(lines.size()));
}

void SurveyChart::paintOverlays(QPainter& p)
{
    for (const Overlay& o : overlays_) {
        assess::PaintStretches(p, frame_, 1, [&](size_t) { return o.stretch; }, o.colour);
        if (!o.label.isEmpty()) {
            p.setPen(o.colour.darker(200));
            p.drawText(QPointF(frame_.x(double(o.stretch.start)) + 2, frame_.plot.top() + p.fontMetrics().ascent() + 1), o.label);
        }
    }
}

void SurveyChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    QFont small = font();
    small.setPointSizeF(8);
    p.setFont(small);
    const QFontMetricsF m(small);
    frame_.plot = QRectF(40, 8, std::max(10.0, width() - 50.0), std::max(10.0, height() - 14 - 2 * m.height()));

    const assess::Survey& s = survey_.survey();
    const assess::Accumulator& acc = survey_.accumulator();
    const double threshold = acc.rule().threshold;
    const auto span = assess::SurveySpan(s);
    frame_.from = span ? span->first : 0;
    frame_.to = span ? span->second : 1;
    // The levels: the envelope's, the threshold, the bars' and the limits'.
    auto [lo, hi] = assess::IntervalLevels(s);
    lo = std::min(lo, assess::ChartLevel(threshold));
    hi = std::max(hi, assess::ChartLevel(threshold));
    const assess::TimeEnvelope& env = survey_.envelope();
    for (size_t i = 0; i < env.hi.size(); ++i) {
        if (std::isnan(env.hi[i])) continue;
        hi = std::max(hi, assess::ChartLevel(env.hi[i]));
        lo = std::min(lo, assess::ChartLevel(env.lo[i]));
    }
    frame_.fitLevels(lo, hi);

    if (span) {
        assess::PaintGaps(p, frame_, s);
        assess::PaintStretches(
            p, frame_, acc.eventCount(),
            [&](size_t i) {
                const assess::Event& e = acc.event(i);
                return assess::TimeStretch{e.start, e.end};
            },
            QColor(255, 120, 60, 90));
        assess::PaintIntervals(p, frame_, s, 0.35);
        paintEnvelope(p);
    }
    const double ty = frame_.y(threshold);
    p.setPen(QPen(QColor(220, 0, 0), 1, Qt::DashLine));
    p.drawLine(QPointF(frame_.plot.left(), ty), QPointF(frame_.plot.right(), ty));
    p.setPen(QColor(200, 0, 0));
    p.drawText(QPointF(frame_.plot.left() + 3, ty - 2), Assessment::tr("阈值 %1 dB").arg(assess::DbText(threshold)));
    if (span) {
        assess::PaintLimits(p, frame_, s.setup());
        paintOverlays(p);
    }
    assess::PaintGrid(p, frame_);
    if (span) assess::PaintTimeEnds(p, frame_);
    p.setPen(Qt::black);
    p.drawText(QRectF(frame_.plot.left(), frame_.plot.bottom() + 2 + m.height(), frame_.plot.width(), m.height()),
               Qt::AlignHCenter, Assessment::tr("声级 (dB)，柱：LAeq,T，橙色：事件，灰色：间断"));
}

}  // namespace pelzo
