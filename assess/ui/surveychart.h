// The assessment window's chart page: the level over time (highest and lowest per pixel
// column), the threshold line, the events, the shaded gaps, the LAeq,T bars with the limit
// lines, and overlays that other views lay over it (shaded stretches, point markers). It draws
// from the window's survey and only while shown. The picture is kept: the time axis runs a
// little past the end, so while a recording grows only the strip where its newest seconds lie
// is drawn again; a paint goes over a few thousand buckets, however long the survey.
#pragma once

#include "assess/surveychart.h"
#include "assess/viewsurvey.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace pelzo {

class SurveyChart final : public QWidget {
    Q_OBJECT
public:
    // Something laid over the chart: a shaded stretch of time, or a marker line where start ==
    // end; the label is written at its top left.
    struct Overlay {
        assess::TimeStretch stretch;
        QColor colour;
        QString label;
    };

    SurveyChart(const assess::ViewsSurvey& survey, QWidget* parent);
    // The survey took new samples (`restarted`: it was fed again from the start): redrawn when
    // shown, now or when it comes into view.
    void follow(bool restarted = true);
    void setOverlays(std::vector<Overlay> overlays);
    const std::vector<Overlay>& overlays() const { return overlays_; }
    // The time and level axes of the last paint.
    const assess::ChartFrame& frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // The frame the survey needs now in a widget of this size.
    assess::ChartFrame frameNow() const;
    void render(QPainter& p);
    void paintEnvelope(QPainter& p);
    void paintOverlays(QPainter& p);

    const assess::ViewsSurvey& survey_;
    std::vector<Overlay> overlays_;
    assess::ChartFrame frame_;
    QImage picture_;
    bool whole_ = true;  // the picture must be drawn anew in full
    std::optional<double> stripFrom_;  // else from this x to the right edge
    assess::Stamp drawnEnd_;  // the survey's end when last drawn
    int64_t envelopeSeconds_ = 0;
    std::vector<double> columnHi_, columnLo_;  // reused from paint to paint
};

}  // namespace pelzo
