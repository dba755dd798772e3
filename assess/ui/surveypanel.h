// The survey beside the assessment: "Open survey…", "Save survey…", "Mark now", "Mark…",
// "Calibration check…", the list of markers and the calibration's verdict. It follows the views'
// samples: a recording that runs takes the survey beside its record file, saved after every
// change, and a calibrator check reads ten of its seconds.
#pragma once

#include "assess/feeder.h"
#include "assess/surveysession.h"
#include "assess/ui/surveydialogs.h"
#include "core/mainstate.h"
#include "core/seams.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QListWidget;
class QPushButton;

namespace pelzo {

class SurveyPanel final : public QWidget {
    Q_OBJECT
public:
    SurveyPanel(const MainState& st, Dialogs& dialogs, QWidget* parent);

    // The questions of "Mark…" and "Calibration check…"; by default the dialogs, modal.
    std::function<std::optional<MarkChoice>(bool stretch)> askMark;
    std::function<std::optional<CalibrationChoice>()> askCalibration;

    // Takes the views' new samples: the recording's start and stop, the latest second, a live
    // calibrator reading.
    void refresh();
    // The stretch selected on the chart, [start, end); "Mark…" marks it.
    void setSelection(std::optional<std::pair<assess::Stamp, assess::Stamp>> stretch);
    const std::optional<std::pair<assess::Stamp, assess::Stamp>>& selection() const { return selection_; }
    const assess::SurveySession& session() const { return session_; }
    // The latest sample's second.
    std::optional<assess::Stamp> latest() const { return latest_; }
    // How many of the ten seconds a live calibrator reading has; nothing when none runs.
    std::optional<int> reading() const;

    // The window's settings for the survey's next save; `changed` when the user changed them,
    // which saves at once while recording.
    void keepSettings(const assess::EventRule& rule, const assess::SurveySetup& setup, bool changed);

    void openSurvey();
    void saveSurvey();
    void markNow();
    void mark();
    void calibrate();
    void removeSelected();

signals:
    // Another survey opened: the window takes its settings.
    void surveyOpened();
    // The markers or exclusions changed, or another survey opened: the figures follow.
    void marksChanged();

private:
    void followSamples();
    void saved(bool ok);
    void showMarks();
    void showState();

    const MainState& st_;
    Dialogs& dialogs_;
    assess::SurveySession session_;
    std::optional<uint64_t> generation_;
    size_t taken_ = 0;
    assess::SampleClock clock_;
    std::optional<assess::Stamp> latest_;
    std::optional<std::pair<assess::Stamp, assess::Stamp>> selection_;
    struct Reading {
        CalibrationChoice choice;
        assess::CalibrationReading levels;
    };
    std::optional<Reading> reading_;
    QPushButton* markNow_ = nullptr;
    QPushButton* mark_ = nullptr;
    QPushButton* calibrate_ = nullptr;
    QPushButton* remove_ = nullptr;
    QListWidget* marks_ = nullptr;
    QLabel* state_ = nullptr;
};

}  // namespace pelzo
