// The assessment window's chart page: the level over time (highest and lowest per pixel
// column), the threshold line, the events, the shaded gaps, the LAeq,T bars with the limit
// lines, and overlays that other views lay over it (shaded stretches, point markers). It draws
// from the window's survey and only while shown; a tick that changes the survey costs a
// request to repaint, and the paint goes over a few thousand buckets, however long the survey.
#pragma once

#include "assess/surveychart.h"
#include "assess/viewsurvey.h"

#include <QColor>
#include <QString>
#include <QWidget>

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
    // The survey changed: redrawn when shown (now or when it comes into view).
    void follow();
    void setOverlays(std::vector<Overlay> overlays);
    const std::vector<Overlay>& overlays() const { return overlays_; }
    // The time and level axes of the last paint.
    const assess::ChartFrame& frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void paintEnvelope(QPainter& p);
    void paintOverlays(QPainter& p);

    const assess::ViewsSurvey& survey_;
    std::vector<Overlay> overlays_;
    assess::ChartFrame frame_;
    std::vector<double> columnHi_, columnLo_;  // reused from paint to paint
};

}  // namespace pelzo
