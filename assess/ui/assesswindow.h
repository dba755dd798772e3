// The assessment window: the tables of the noise assessment, kept current tick by tick, with the
// event threshold, the shortest event, the alarm and the "save report" button; the survey (the
// interval length, limits per period, recordings added from files, a rolling LAeq,T) and its
// chart. It opens from a click on the statistics of the main window's status strip.
#pragma once

#include "core/context.h"
#include "core/mainstate.h"
#include "core/seams.h"
#include "assess/report.h"
#include "assess/viewsurvey.h"

#include <array>

#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTableWidget;

namespace pelzo {

class SurveyChart;
class SurveyPanel;

// The hourly table, the event list or the survey's intervals, read straight from the survey.
class AssessRowsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Kind { Hours, Events, Intervals };
    AssessRowsModel(const assess::ViewsSurvey& survey, Kind kind, QObject* parent);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    // Follows the accumulator: new rows inserted, the last known one redrawn; all anew after a reset.
    void follow(bool reset);

private:
    size_t count() const;
    QStringList cells(size_t row) const;
    const assess::ViewsSurvey& survey_;
    Kind kind_;
    int shown_ = 0;
};

class AssessWindow final : public QWidget {
    Q_OBJECT
public:
    // `files`, when given, loads the recordings added from files (into a state of their own:
    // the views stay as they are) with its meter link, clock and pauses.
    AssessWindow(const MainState& st, Dialogs& dialogs, QWidget* parent, CommandContext* files = nullptr);

    // Takes the new samples of the views and shows the result.
    void refresh();
    double threshold() const;
    const assess::Accumulator& accumulator() const { return vs_.accumulator(); }
    const assess::ViewsSurvey& survey() const { return vs_; }
    SurveyChart* chart() const { return chart_; }
    SurveyPanel* surveyPanel() const { return panel_; }
    void saveReport();
    // The noise diary of the survey as CSV, through the save dialog.
    void saveDiary();
    // Asks for recordings through the open dialog and judges them with the views' recording.
    void addRecordings();

private:
    // The event rule the threshold and shortest-event boxes show.
    assess::EventRule shownRule() const;
    void ruleChanged();
    void setupChanged();
    // The opened survey's settings in the controls and the figures.
    void surveyOpened();
    void showTables(bool restarted);
    void showSummary(bool fit);
    void showSurvey(bool restarted);
    void showAlarm();
    void showRolling();

    const MainState& st_;
    Dialogs& dialogs_;
    CommandContext* files_;
    assess::ViewsSurvey vs_;
    QString source_;  // the file the samples came from
    QStringList addedPaths_;  // the files added, as chosen
    QComboBox* interval_ = nullptr;
    std::array<QLineEdit*, 6> limits_{};  // LAeq,T of day, evening, night; then Lmax
    QPushButton* add_ = nullptr;
    QLabel* rolling_ = nullptr;
    QLabel* overlap_ = nullptr;  // the views' recording overlaps an added one
    SurveyChart* chart_ = nullptr;
    SurveyPanel* panel_ = nullptr;
    std::vector<QTableWidget*> surveyTables_;  // recordings, coverage, verdicts, gaps
    AssessRowsModel* intervals_ = nullptr;
    size_t gapsShown_ = SIZE_MAX;
    enum { TablePage, SurveyPage, ChartPage };
    QTabWidget* pages_ = nullptr;
    bool tablesStale_ = false;  // the table page's tables wait for the page to be shown
    bool surveyStale_ = true;   // the survey page's tables wait for the page to be shown
    QDoubleSpinBox* threshold_ = nullptr;
    QSpinBox* minSeconds_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* alarm_ = nullptr;
    std::vector<QTableWidget*> tables_;  // recording, levels, exposure, dose, periods
    AssessRowsModel* hours_ = nullptr;
    AssessRowsModel* events_ = nullptr;
    QLabel* eventTitle_ = nullptr;
    QLabel* leftOut_ = nullptr;  // the count of rows the tables leave out
    bool fitted_ = false;  // the columns were fitted to figures since the samples started over
};

// Makes the status strip's statistics label open the window, and puts the alarm into its text.
class AssessLink final : public QObject {
    Q_OBJECT
public:
    AssessLink(QLabel* label, CommandContext& core, QWidget* owner);
    // The statistics line with the alarm in front while one is on; an open window catches up.
    QString statusLine(const QString& stats);
    void open();
    AssessWindow* window() const { return window_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* label_;
    CommandContext& core_;
    QWidget* owner_;
    QPointer<AssessWindow> window_;
};

}  // namespace pelzo
