/*
 * SurveyChart draws the survey's gaps, events, interval bars, level envelope, threshold, limits
 * and overlays into an image cached at device pixel size, and each paint copies the exposed part
 * of that image to the widget. follow, run after new samples arrive, decides between a full redraw
 * and a strip from the earliest second that could have changed. The two share whole_, stripFrom_,
 * drawnEnd_ and envelopeSeconds_ with paintEvent. paintEvent works out the frame again, renders
 * into the image under a clip for a strip, and records what was drawn for the next follow.
 */
#include "assess/ui/surveychart.h"

#include "assess/report.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pelzo {

using assess::Assessment;

// Opaque painting is possible because each paint fully covers the exposed rectangle from the
// image.
SurveyChart::SurveyChart(const assess::ViewsSurvey& survey, QWidget* parent) : QWidget(parent), survey_(survey)
{
    setObjectName(QStringLiteral("SurveyChart"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 200);
}

namespace {

// Any differing field moves the mapping from seconds and levels to pixels, so the cached image no
// longer fits.
bool SameFrame(const assess::ChartFrame& a, const assess::ChartFrame& b)
{
    return a.plot == b.plot && a.from == b.from && a.to == b.to && a.bottom == b.bottom && a.top == b.top;
}

QFont SmallFont(const QFont& base)
{
    QFont small = base;
    small.setPointSizeF(8);
    return small;
}

}  // namespace

assess::ChartFrame SurveyChart::frameNow() const
{
    assess::ChartFrame f;
    const QFontMetricsF m(SmallFont(font()));
    // The floors of 10 keep the plot positive on a tiny widget; the bottom margin leaves two lines
    // of small text.
    f.plot = QRectF(40, 8, std::max(10.0, width() - 50.0), std::max(10.0, height() - 14 - 2 * m.height()));
    const assess::Survey& s = survey_.survey();
    if (const auto span = assess::SurveySpan(s)) {
        // The axis ends a little past the end, on a step of 1/64 of the span or more, so it
        // stays put over many ticks.
        f.from = span->first;
        const int64_t length = std::max<int64_t>(1, span->second - span->first);
        // Example: a span of 10000 s doubles the step 60 → 120 → 240, since 240·64 ≥ 10000. The
        // axis then ends 42·240 = 10080 s past the start and moves only after the data passes
        // that.
        int64_t step = 60;
        while (step * 64 < length) step *= 2;
        f.to = f.from + (length + step - 1) / step * step;
    }
    // The levels: the envelope's, the threshold, the bars' and the limits'.
    const double threshold = survey_.accumulator().rule().threshold;
    auto [lo, hi] = assess::IntervalLevels(s);
    // The threshold widens the range so its dashed line always falls inside the plot.
    lo = std::min(lo, assess::ChartLevel(threshold));
    hi = std::max(hi, assess::ChartLevel(threshold));
    const assess::TimeEnvelope& env = survey_.envelope();
    for (size_t i = 0; i < env.hi.size(); ++i) {
        // NaN buckets hold no samples and do not widen the range.
        if (std::isnan(env.hi[i])) continue;
        hi = std::max(hi, assess::ChartLevel(env.hi[i]));
        lo = std::min(lo, assess::ChartLevel(env.lo[i]));
    }
    f.fitLevels(lo, hi);
    return f;
}

void SurveyChart::follow(bool restarted)
{
    // A hidden chart is drawn in full when it comes into view.
    if (!isVisible()) {
        whole_ = true;
        return;
    }
    const assess::TimeEnvelope& env = survey_.envelope();
    // A full redraw is needed on restart, on a pending full draw, on a new bucket width or on a
    // new frame, since old pixels would then sit at the wrong places.
    if (restarted || whole_ || env.seconds != envelopeSeconds_ || !SameFrame(frameNow(), frame_)) {
        whole_ = true;
        update();
        return;
    }
    // Only the seconds from the earliest one that changed: the open interval's bar, the
    // newest bucket of the envelope, an event still going on, a gap up to the new samples.
    assess::Stamp from = drawnEnd_;
    const assess::Survey& s = survey_.survey();
    if (const size_t n = s.intervalCount()) from = std::min(from, s.interval(n - 1).start);
    if (env.origin && !env.hi.empty()) from = std::min(from, *env.origin + int64_t(env.hi.size() - 1) * env.seconds);
    const assess::Accumulator& acc = survey_.accumulator();
    if (const size_t n = acc.eventCount()) {
        const assess::Event& e = acc.event(n - 1);
        // An event ending at or after the last drawn end may have grown, so it is drawn again from
        // its start.
        if (e.end >= drawnEnd_) from = std::min(from, e.start);
    }
    // The strip starts 2 pixels left of the earliest changed second so the column holding it is
    // drawn again whole. Several calls before one paint merge into the leftmost strip.
    const double x = std::max(0.0, std::floor(frame_.x(from)) - 2);
    stripFrom_ = std::min(stripFrom_.value_or(x), x);
    update(QRect(int(x), 0, width() - int(x), height()));
}

void SurveyChart::setOverlays(std::vector<Overlay> overlays)
{
    overlays_ = std::move(overlays);
    // Overlays can lie anywhere on the axis, so any change redraws everything.
    whole_ = true;
    if (isVisible()) update();
}

void SurveyChart::resizeEvent(QResizeEvent*) { whole_ = true; }

void SurveyChart::showEvent(QShowEvent*) { whole_ = true; }

void SurveyChart::paintEnvelope(QPainter& p)
{
    const assess::TimeEnvelope& env = survey_.envelope();
    if (!env.origin || env.hi.empty()) return;
    const int columns = std::max(1, int(std::ceil(frame_.plot.width())));
    // Each pixel column keeps the highest top and lowest bottom of its buckets. The infinite
    // starts leave untouched columns with hi below lo, so they are skipped.
    columnHi_.assign(size_t(columns), -HUGE_VAL);
    columnLo_.assign(size_t(columns), HUGE_VAL);
    const double left = frame_.plot.left();
    // Under a clip (the strip of the newest seconds) only the buckets from its left edge on.
    size_t first = 0;
    int firstColumn = 0;
    if (p.hasClipping()) {
        const double clipLeft = p.clipBoundingRect().left();
        // Under a clip, work starts one pixel left of it. Example: with 10 s buckets and the clip
        // edge 125 s after the origin, the loop starts at bucket 12.
        firstColumn = std::clamp(int(std::floor(clipLeft - left)) - 1, 0, columns);
        const double t = double(frame_.from.utc) + (clipLeft - 1 - left) / frame_.plot.width() * double(frame_.to - frame_.from);
        if (t > double(env.origin->utc)) first = size_t((t - double(env.origin->utc)) / double(env.seconds));
    }
    for (size_t i = first; i < env.hi.size(); ++i) {
        if (std::isnan(env.hi[i])) continue;
        const assess::Stamp t0 = *env.origin + int64_t(i) * env.seconds;
        const int c0 = std::clamp(int(std::floor(frame_.x(t0) - left)), 0, columns - 1);
        // A bucket spans at least one column. Buckets narrower than a pixel pile into a single
        // column, keeping its extremes.
        const int c1 = std::clamp(int(std::ceil(frame_.x(t0 + env.seconds) - left)) - 1, c0, columns - 1);
        for (int c = c0; c <= c1; ++c) {
            columnHi_[size_t(c)] = std::max(columnHi_[size_t(c)], double(env.hi[i]));
            columnLo_[size_t(c)] = std::min(columnLo_[size_t(c)], double(env.lo[i]));
        }
    }
    std::vector<QLineF> lines;
    lines.reserve(size_t(columns));
    for (int c = firstColumn; c < columns; ++c) {
        if (columnHi_[size_t(c)] < columnLo_[size_t(c)]) continue;
        const double x = left + c + 0.5;
        // The half-pixel x keeps the one-pixel line sharp, and the +1 lets a flat column still
        // show one pixel.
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
            // The label sits 2 pixels right of the stretch's start, just below the top of the
            // plot.
            p.drawText(QPointF(frame_.x(o.stretch.start) + 2, frame_.plot.top() + p.fontMetrics().ascent() + 1), o.label);
        }
    }
}

void SurveyChart::paintEvent(QPaintEvent* e)
{
    const qreal dpr = devicePixelRatioF();
    // The image is in device pixels with the ratio set, so it stays sharp on high-density screens
    // while drawing uses widget coordinates.
    const QSize pixels = size() * dpr;
    if (picture_.size() != pixels) {
        picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        picture_.setDevicePixelRatio(dpr);
        whole_ = true;
    }
    const assess::ChartFrame now = frameNow();
    if (!SameFrame(now, frame_)) whole_ = true;
    if (whole_ || stripFrom_) {
        frame_ = now;
        QPainter ip(&picture_);
        // Under the clip, the white fill and the drawing reach only the strip; the rest of the
        // image keeps the earlier pixels.
        if (!whole_) ip.setClipRect(QRectF(*stripFrom_, 0, width() - *stripFrom_, height()));
        render(ip);
        whole_ = false;
        stripFrom_.reset();
        const auto span = assess::SurveySpan(survey_.survey());
        // These values let the next follow tell what changed since this draw.
        drawnEnd_ = span ? span->second : assess::Stamp{};
        envelopeSeconds_ = survey_.envelope().seconds;
    }
    QPainter p(this);
    // The exposed rectangle is scaled by the ratio to pick the matching device pixels.
    p.drawImage(QRectF(e->rect()), picture_, QRectF(QPointF(e->rect().topLeft()) * dpr, QSizeF(e->rect().size()) * dpr));
}

void SurveyChart::render(QPainter& p)
{
    p.fillRect(rect(), Qt::white);
    const QFont small = SmallFont(font());
    p.setFont(small);
    const QFontMetricsF m(small);
    const assess::Survey& s = survey_.survey();
    const assess::Accumulator& acc = survey_.accumulator();
    const double threshold = acc.rule().threshold;
    const auto span = assess::SurveySpan(s);
    // Later layers cover earlier ones: gaps, then events, bars and envelope. The threshold line is
    // drawn even before any samples.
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
    // The grid comes after the data, so it stays visible over bars and shading.
    assess::PaintGrid(p, frame_);
    if (span) assess::PaintTimeEnds(p, frame_);
    p.setPen(Qt::black);
    p.drawText(QRectF(frame_.plot.left(), frame_.plot.bottom() + 2 + m.height(), frame_.plot.width(), m.height()),
               Qt::AlignHCenter, Assessment::tr("声级 (dB)，柱：LAeq,T，橙色：事件，灰色：间断"));
}

}  // namespace pelzo
