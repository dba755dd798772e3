// The survey's markers on the assessment window's chart page: excluded stretches shaded, other
// stretches lightly, points as lines, each labelled with its category; a drag over the chart
// selects a stretch for "Mark…".
#pragma once

#include <QObject>

namespace pelzo {

class SurveyChart;
class SurveyPanel;

class ChartMarks final : public QObject {
    Q_OBJECT
public:
    ChartMarks(SurveyChart* chart, SurveyPanel* panel);
    // Lays the markers and the selection over the chart anew.
    void show();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double stampAt(double x) const;
    SurveyChart* chart_;
    SurveyPanel* panel_;
    double anchor_ = 0;
    bool dragging_ = false;
};

}  // namespace pelzo
