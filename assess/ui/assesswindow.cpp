/*
 * Builds the noise-assessment window over the samples the views hold or record, and the
 * status-strip link that opens it. Each refresh asks the ViewsSurvey vs_ to catch up with the main
 * state, then updates only what changed: summary tables, hour and event rows, the survey page, the
 * chart, the alarm and the rolling LAeq. A page that is not shown is marked stale and made when it
 * comes into view. AssessRowsModel exposes a growing list of hours, events or intervals to a table
 * view, announcing rows through follow. The rule and setup controls feed vs_ and the survey
 * panel's session through keepSettings, and an opened survey sets the controls back.
 */
#include "assess/ui/assesswindow.h"

#include "assess/ui/chartmarks.h"
#include "assess/ui/surveychart.h"
#include "assess/ui/surveypanel.h"
#include "assess/surveyreport.h"
#include "core/atomicfile.h"
#include "core/texts.h"
#include "files/kinds.h"
#include "files/openfile.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace pelzo {

using assess::Assessment;
using assess::SurveyText;

// ---- rows model -----------------------------------------------------------------------------

AssessRowsModel::AssessRowsModel(const assess::ViewsSurvey& survey, Kind kind, QObject* parent)
    : QAbstractTableModel(parent), survey_(survey), kind_(kind)
{
}

// Hour and event rows come from the accumulator, interval rows from the survey; the Intervals case
// leaves the switch for the last return.
size_t AssessRowsModel::count() const
{
    switch (kind_) {
    case Kind::Hours: return survey_.accumulator().hourCount();
    case Kind::Events: return survey_.accumulator().eventCount();
    case Kind::Intervals: break;
    }
    return survey_.survey().intervalCount();
}

QStringList AssessRowsModel::cells(size_t row) const
{
    switch (kind_) {
    case Kind::Hours: return assess::HourCells(survey_.accumulator().hour(row));
    case Kind::Events: return assess::EventCells(survey_.accumulator().event(row));
    case Kind::Intervals: break;
    }
    return assess::IntervalCells(survey_.survey().interval(row));
}

// The view sees shown_ rows, not count(): rows that arrived since the last follow stay hidden
// until follow announces them, so no row is reported before it is inserted.
int AssessRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

int AssessRowsModel::columnCount(const QModelIndex& parent) const
{
    // Hours and events have six columns; intervals have as many as IntervalHeaders names.
    return parent.isValid() ? 0 : kind_ == Kind::Intervals ? int(assess::IntervalHeaders().size()) : 6;
}

QVariant AssessRowsModel::data(const QModelIndex& index, int role) const
{
    // Both bounds are checked because count() can drop below shown_ before the follow that resets
    // the model; such rows read as empty.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= shown_ || size_t(index.row()) >= count())
        return {};
    return cells(size_t(index.row())).value(index.column());
}

QVariant AssessRowsModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole) return {};
    // Row headers number from 1.
    if (o == Qt::Vertical) return section + 1;
    switch (kind_) {
    case Kind::Hours: return assess::HourHeaders().value(section);
    case Kind::Events: return assess::EventHeaders().value(section);
    case Kind::Intervals: break;
    }
    return assess::IntervalHeaders().value(section);
}

// Resets when asked or when rows were lost. Otherwise the last shown row is redrawn, as it may
// still be filling, and the new rows are inserted after it. Example: shown_ 3 and count 5 redraw
// row 2, insert rows 3 and 4, and leave shown_ at 5.
void AssessRowsModel::follow(bool reset)
{
    const int now = int(count());
    if (reset || now < shown_) {
        beginResetModel();
        shown_ = now;
        endResetModel();
        return;
    }
    if (shown_ > 0) emit dataChanged(index(shown_ - 1, 0), index(shown_ - 1, columnCount() - 1));
    if (now > shown_) {
        beginInsertRows({}, shown_, now - 1);
        shown_ = now;
        endInsertRows();
    }
}

// ---- window ---------------------------------------------------------------------------------

namespace {

// A read-only table without selection or row numbers, its last column taking the spare width.
QTableWidget* SmallTable(QWidget* parent, const char* name)
{
    auto* t = new QTableWidget(parent);
    t->setObjectName(QLatin1String(name));
    t->verticalHeader()->hide();
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->horizontalHeader()->setStretchLastSection(true);
    t->verticalHeader()->setDefaultSectionSize(20);
    return t;
}

// Cells are set only where their text changed, so a tick redraws little; columns are fitted
// to their texts only when asked (a fit per tick would measure every cell each second).
void ShowTable(QTableWidget* w, const assess::Table& t, bool fit)
{
    // The title goes to the enclosing group box, which only Boxed gives.
    if (auto* box = qobject_cast<QGroupBox*>(w->parentWidget()); box && box->title() != t.title) box->setTitle(t.title);
    // Headers are set only when the column count changes.
    if (w->columnCount() != t.headers.size()) {
        w->setColumnCount(int(t.headers.size()));
        w->setHorizontalHeaderLabels(t.headers);
    }
    if (w->rowCount() != int(t.rows.size())) w->setRowCount(int(t.rows.size()));
    for (int r = 0; r < int(t.rows.size()); ++r) {
        for (int c = 0; c < int(t.rows[size_t(r)].size()); ++c) {
            const QString& text = t.rows[size_t(r)][c];
            QTableWidgetItem* item = w->item(r, c);
            // An item is made the first time its cell is filled and reused after, so later ticks
            // only set texts that differ.
            if (!item) {
                w->setItem(r, c, new QTableWidgetItem(text));
            } else if (item->text() != text) {
                item->setText(text);
            }
        }
    }
    if (fit) w->resizeColumnsToContents();
}

// A small table in a box that carries its title.
QGroupBox* Boxed(QTableWidget* t)
{
    // The box takes the table's current parent, so the table must have one. The table then moves
    // into the box, where ShowTable finds the box to title.
    auto* box = new QGroupBox(t->parentWidget());
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(4, 4, 4, 4);
    t->setParent(box);
    l->addWidget(t);
    return box;
}

// Rows keep a fixed 20 px height, columns share the width, and a click selects a whole row.
QTableView* RowsView(QWidget* parent, const char* name, AssessRowsModel* model)
{
    auto* v = new QTableView(parent);
    v->setObjectName(QLatin1String(name));
    v->setModel(model);
    v->verticalHeader()->setDefaultSectionSize(20);
    v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    v->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    return v;
}

}  // namespace

namespace {

// Counts the messages of a load, so the window knows the load failed; the loader told the
// user why.
class CountingDialogs final : public Dialogs {
public:
    // Every call goes on to inner_; message also counts, so after a load the caller can tell
    // whether anything was reported.
    explicit CountingDialogs(Dialogs& inner) : inner_(inner) {}
    int shown = 0;
    int message(const Message& m) override
    {
        ++shown;
        return inner_.message(m);
    }
    std::optional<QString> openFile(const QString& filter) override { return inner_.openFile(filter); }
    std::optional<QStringList> openFiles(const QString& filter) override { return inner_.openFiles(filter); }
    std::optional<SaveChoice> saveFile(const QString& filter) override { return inner_.saveFile(filter); }
    std::optional<SaveChoice> saveFileNamed(const QString& filter, const QString& initialName) override
    {
        return inner_.saveFileNamed(filter, initialName);
    }
    std::optional<QString> saveOwnFile(const QString& nameFilter, const QString& initialName) override
    {
        return inner_.saveOwnFile(nameFilter, initialName);
    }
    std::optional<QString> pickFolder() override { return inner_.pickFolder(); }
    std::optional<Rgb> pickColor(Rgb initial) override { return inner_.pickColor(initial); }
    void withProgress(ProgressKind kind, const std::function<void()>& work) override { inner_.withProgress(kind, work); }
    void progressText(const QString& text) override { inner_.progressText(text); }

private:
    Dialogs& inner_;
};

// A limit as typed: in the number format of the user's locale ("55,5" in German) or with a
// point; nothing when it is no level by the one rule for given levels.
std::optional<double> LimitOfText(const QString& text)
{
    // The locale is tried first, rejecting its group separator, and C second. Example in German:
    // "55,5" reads as 55.5 by the locale. "55.5" fails there because the point is a group
    // separator, and C then reads it as 55.5.
    QLocale local;
    local.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    double v = local.toDouble(text, &ok);
    if (!ok) v = QLocale::c().toDouble(text, &ok);
    // Text that parses but fails IsGivenLevel gives nothing, as unreadable text does.
    if (!ok || !IsGivenLevel(v)) return std::nullopt;
    return v;
}

// Shortest digits, without group separators and in the locale's format, so the text reads back
// through LimitOfText: 55.5 shows as "55,5" in German.
QString LimitText(double v)
{
    QLocale local;
    local.setNumberOptions(QLocale::OmitGroupSeparator);
    return local.toString(v, 'g', QLocale::FloatingPointShortest);
}

// The limit behind box `i` of the six: LAeq,T of day, evening and night, then their Lmax.
template <class L>
auto& LimitOfBox(L& limits, size_t i)
{
    // Boxes 0 to 2 are leq and 3 to 5 are lmax, so box 4 is lmax[1], the evening Lmax. The
    // template gives a const or a mutable reference, matching the limits passed in.
    return i < 3 ? limits.leq[i] : limits.lmax[i - 3];
}

QLineEdit* LimitBox(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaximumWidth(52);
    // The dash shows in an empty box, which stands for no limit.
    e->setPlaceholderText(QStringLiteral("—"));
    return e;
}

}  // namespace

AssessWindow::AssessWindow(const MainState& st, Dialogs& dialogs, QWidget* parent, CommandContext* files)
    : QWidget(parent, Qt::Window), st_(st), dialogs_(dialogs), files_(files)
{
    setObjectName(QStringLiteral("AssessWindow"));
    setWindowTitle(Assessment::tr("噪声评估"));
    resize(1020, 740);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(Assessment::tr("阈值 (dB)"), this));
    threshold_ = new QDoubleSpinBox(this);
    threshold_->setObjectName(QStringLiteral("Threshold"));
    threshold_->setRange(0, 200);
    threshold_->setDecimals(1);
    threshold_->setSingleStep(1);
    // The controls start from vs_'s rule and setup, so they show what the figures are made with.
    threshold_->setValue(vs_.rule().threshold);
    threshold_->setKeyboardTracking(false);  // one rescan per value, not per key
    top->addWidget(threshold_);
    top->addSpacing(12);
    top->addWidget(new QLabel(Assessment::tr("最短持续时间 (秒)"), this));
    minSeconds_ = new QSpinBox(this);
    minSeconds_->setObjectName(QStringLiteral("MinSeconds"));
    // From one second to one day.
    minSeconds_->setRange(1, 24 * 3600);
    minSeconds_->setValue(vs_.rule().minSeconds);
    minSeconds_->setKeyboardTracking(false);
    top->addWidget(minSeconds_);
    top->addSpacing(12);
    save_ = new QPushButton(Assessment::tr("保存报告"), this);
    save_->setObjectName(QStringLiteral("SaveReport"));
    top->addWidget(save_);
    auto* diary = new QPushButton(SurveyText::tr("保存日记…"), this);
    diary->setObjectName(QStringLiteral("SaveDiary"));
    top->addWidget(diary);
    connect(diary, &QPushButton::clicked, this, [this] { saveDiary(); });
    top->addSpacing(12);
    rolling_ = new QLabel(this);
    rolling_->setObjectName(QStringLiteral("RollingLeq"));
    top->addWidget(rolling_);
    top->addStretch(1);

    // The survey's choices: the interval length, the limits per period (empty: none), the
    // recordings added from files. Nothing of it is kept for the next start.
    auto* survey = new QHBoxLayout;
    survey->addWidget(new QLabel(Assessment::tr("间隔"), this));
    interval_ = new QComboBox(this);
    interval_->setObjectName(QStringLiteral("Interval"));
    // Each item carries its minutes as data. findData then picks vs_'s interval, or no item (index
    // -1) when that length is not among IntervalMinutes.
    for (const int minutes : assess::IntervalMinutes) interval_->addItem(Assessment::tr("%1 分钟").arg(minutes), minutes);
    interval_->setCurrentIndex(interval_->findData(vs_.setup().intervalMinutes));
    survey->addWidget(interval_);
    survey->addSpacing(12);
    // The names follow LimitOfBox's order: three LAeq,T boxes, then three Lmax.
    const char* names[] = {"LimitDay", "LimitEvening", "LimitNight", "LimitDayMax", "LimitEveningMax", "LimitNightMax"};
    for (size_t i = 0; i < limits_.size(); ++i) {
        // A heading goes before boxes 0 and 3, and a period label before each box, chosen by i %
        // 3.
        if (i % 3 == 0)
            survey->addWidget(new QLabel(i == 0 ? Assessment::tr("限值 LAeq,T") : Assessment::tr("限值 Lmax"), this));
        survey->addWidget(new QLabel(assess::PeriodText(assess::Periods[i % 3]), this));
        limits_[i] = LimitBox(this, QLatin1String(names[i]));
        survey->addWidget(limits_[i]);
    }
    survey->addSpacing(12);
    add_ = new QPushButton(Assessment::tr("添加记录…"), this);
    add_->setObjectName(QStringLiteral("AddRecordings"));
    // Adding recordings needs the command context that loads files; without one the button stays
    // disabled.
    add_->setEnabled(files_ != nullptr);
    survey->addWidget(add_);
    survey->addStretch(1);

    alarm_ = new QLabel(this);
    alarm_->setObjectName(QStringLiteral("Alarm"));
    alarm_->setStyleSheet(QStringLiteral("QLabel { color: white; background: #c00000; font-weight: bold; padding: 4px; }"));
    alarm_->hide();
    // The views may come to hold a recording that overlaps an added one (another file opened).
    overlap_ = new QLabel(this);
    overlap_->setObjectName(QStringLiteral("Overlap"));
    overlap_->setStyleSheet(QStringLiteral("QLabel { color: #c00000; font-weight: bold; }"));
    overlap_->hide();

    auto* pages = new QTabWidget(this);
    pages_ = pages;
    pages->setObjectName(QStringLiteral("Pages"));
    auto* tablePage = new QWidget(pages);
    const char* tableNames[] = {"RecordingTable", "LevelTable", "ExposureTable", "DoseTable", "PeriodTable"};
    // tables_ keeps the order of tableNames. The grid puts the recording, level and period tables
    // above, and exposure and dose below, dose spanning two columns.
    for (const char* n : tableNames) tables_.push_back(SmallTable(tablePage, n));
    auto* grid = new QGridLayout;
    grid->addWidget(Boxed(tables_[0]), 0, 0);
    grid->addWidget(Boxed(tables_[1]), 0, 1);
    grid->addWidget(Boxed(tables_[4]), 0, 2);
    grid->addWidget(Boxed(tables_[2]), 1, 0);
    grid->addWidget(Boxed(tables_[3]), 1, 1, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    // The three models read the same vs_, each by its own kind.
    hours_ = new AssessRowsModel(vs_, AssessRowsModel::Kind::Hours, this);
    events_ = new AssessRowsModel(vs_, AssessRowsModel::Kind::Events, this);
    intervals_ = new AssessRowsModel(vs_, AssessRowsModel::Kind::Intervals, this);
    auto* tabs = new QTabWidget(tablePage);
    tabs->setObjectName(QStringLiteral("Tabs"));
    tabs->addTab(RowsView(tabs, "HourTable", hours_), Assessment::tr("每小时"));
    auto* eventPage = new QWidget(tabs);
    auto* eventLayout = new QVBoxLayout(eventPage);
    eventTitle_ = new QLabel(eventPage);
    eventTitle_->setObjectName(QStringLiteral("EventTitle"));
    eventLayout->addWidget(eventTitle_);
    eventLayout->addWidget(RowsView(eventPage, "EventTable", events_));
    tabs->addTab(eventPage, Assessment::tr("事件"));
    tabs->addTab(RowsView(tabs, "IntervalTable", intervals_), Assessment::tr("间隔"));
    auto* tableLayout = new QVBoxLayout(tablePage);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->addLayout(grid, 4);
    tableLayout->addWidget(tabs, 2);
    pages->addTab(tablePage, Assessment::tr("表格"));

    // The survey's own tables: the recordings, the coverage, the verdicts and the gaps.
    auto* surveyPage = new QWidget(pages);
    const char* surveyNames[] = {"SurveyRecordingTable", "CoverageTable", "VerdictTable", "GapTable"};
    for (const char* n : surveyNames) surveyTables_.push_back(SmallTable(surveyPage, n));
    auto* surveyGrid = new QGridLayout(surveyPage);
    surveyGrid->addWidget(Boxed(surveyTables_[0]), 0, 0, 1, 2);
    surveyGrid->addWidget(Boxed(surveyTables_[1]), 1, 0);
    surveyGrid->addWidget(Boxed(surveyTables_[2]), 1, 1);
    surveyGrid->addWidget(Boxed(surveyTables_[3]), 2, 0, 1, 2);
    pages->addTab(surveyPage, Assessment::tr("调查"));

    chart_ = new SurveyChart(vs_, pages);
    pages->addTab(chart_, Assessment::tr("图表"));
    // A page's tables that waited while it was not shown catch up when it is.
    connect(pages, &QTabWidget::currentChanged, this, [this](int page) {
        // The table page is made as restarted, so its columns fit again; the survey page's stale
        // flag is folded in inside showSurvey.
        if (page == TablePage && tablesStale_) showTables(true);
        if (page == SurveyPage && surveyStale_) showSurvey(false);
    });

    leftOut_ = new QLabel(this);
    leftOut_->setObjectName(QStringLiteral("LeftOut"));
    leftOut_->hide();

    auto* note = new QLabel(assess::PeakNote(), this);
    note->setObjectName(QStringLiteral("PeakNote"));
    note->setWordWrap(true);

    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(survey);
    main->addWidget(alarm_);
    main->addWidget(overlap_);
    main->addWidget(pages, 1);
    // The survey file: markers, exclusions and checks; its markers lie over the chart, and its
    // exclusions leave their seconds out of every figure.
    panel_ = new SurveyPanel(st_, dialogs_, this);
    panel_->setMaximumHeight(150);
    main->addWidget(panel_);
    auto* marks = new ChartMarks(chart_, panel_);
    connect(panel_, &SurveyPanel::marksChanged, this, [this] {
        // The notes go into vs_ before the refresh, so this refresh's figures, tables and chart
        // already use them.
        vs_.setNotes(panel_->session().doc().notes());
        refresh();
    });
    marks->show();
    main->addWidget(leftOut_);
    main->addWidget(note);

    connect(threshold_, &QDoubleSpinBox::valueChanged, this, [this] { ruleChanged(); });
    connect(minSeconds_, &QSpinBox::valueChanged, this, [this] { ruleChanged(); });
    connect(save_, &QPushButton::clicked, this, [this] { saveReport(); });
    connect(interval_, &QComboBox::currentIndexChanged, this, [this] { setupChanged(); });
    for (QLineEdit* e : limits_) connect(e, &QLineEdit::editingFinished, this, [this] { setupChanged(); });
    connect(add_, &QPushButton::clicked, this, [this] { addRecordings(); });
    connect(panel_, &SurveyPanel::surveyOpened, this, [this] { surveyOpened(); });
    // The session learns the starting settings without a save; a survey written later carries
    // them.
    panel_->keepSettings(vs_.rule(), vs_.setup(), false);
    // The first refresh fills everything, since the first summary table is still empty.
    refresh();
}

double AssessWindow::threshold() const { return threshold_->value(); }

// The rule as the two controls show it now, which vs_ may not have taken yet.
assess::EventRule AssessWindow::shownRule() const { return assess::EventRule{threshold_->value(), minSeconds_->value()}; }

void AssessWindow::refresh()
{
    panel_->refresh();
    // The views' file: the record file while recording, the open file otherwise.
    const QString file = st_.Recording ? st_.RecFileName : st_.OpenFileName;
    const assess::CatchUp r = vs_.catchUp(st_, QFileInfo(file).fileName());
    // source_ and the overlap warning change only when catch-up started over; the warning names
    // the two recordings by their indices into recordings().
    if (r.restarted) source_ = file;
    if (r.restarted) {
        const auto both = vs_.survey().overlap();
        const auto& recs = vs_.survey().recordings();
        overlap_->setText(both ? Assessment::tr("%1 与 %2 的时间重叠，重叠的秒数被计了两次。")
                                     .arg(recs[both->first].file, recs[both->second].file)
                               : QString());
        overlap_->setVisible(bool(both));
    }
    // Tables, survey page and chart are redone only when catch-up changed something, or while the
    // recording table is still empty; restarted makes them start over instead of following.
    if (r.changed() || tables_[0]->rowCount() == 0) {
        showTables(r.restarted);
        showSurvey(r.restarted);
        chart_->follow(r.restarted);
    }
    // The alarm and the rolling LAeq are checked at every call, whether or not catch-up changed
    // anything.
    showAlarm();
    showRolling();
}

void AssessWindow::showTables(bool restarted)
{
    // Made only while their page is shown, and when it comes into view.
    if (pages_->currentIndex() != TablePage) {
        // The flag makes the page switch build the tables once, as restarted.
        tablesStale_ = true;
        return;
    }
    restarted = restarted || tablesStale_;
    tablesStale_ = false;
    // Columns fit their texts when the samples start over and once the first figures came.
    const bool fit = restarted || (!fitted_ && accumulator().samples() > 0);
    // fitted_ turns true only once samples exist, so a fit on an empty start is followed by one
    // more. Example: a restart with no samples fits and leaves fitted_ false; the first call with
    // samples fits again and sets it.
    if (fit) fitted_ = accumulator().samples() > 0;
    showSummary(fit);
    hours_->follow(restarted);
    events_->follow(restarted);
}

void AssessWindow::showSummary(bool fit)
{
    const assess::Accumulator& acc = accumulator();
    const assess::Summary s = acc.summary();
    // The recording table is headed by source_'s file name, set at the last restart.
    ShowTable(tables_[0], assess::RecordingTable(QFileInfo(source_).fileName(), s), fit);
    ShowTable(tables_[1], assess::LevelTable(s), fit);
    ShowTable(tables_[2], assess::ExposureTable(s), fit);
    ShowTable(tables_[3], assess::DoseTable(s), fit);
    ShowTable(tables_[4], assess::PeriodTable(s), fit);
    const QString title = assess::EventTitle(acc.rule());
    // Labels are set only when their text differs, as ShowTable does for cells.
    if (eventTitle_->text() != title) eventTitle_->setText(title);
    // Rows beyond the tables' limit are only counted; the window says how many.
    QStringList leftOut;
    if (acc.hoursLeftOut()) leftOut << Assessment::tr("每小时") + QStringLiteral(" — ") + assess::LeftOutText(acc.hoursLeftOut());
    if (acc.eventsLeftOut()) leftOut << Assessment::tr("事件") + QStringLiteral(" — ") + assess::LeftOutText(acc.eventsLeftOut());
    const QString text = leftOut.join(QStringLiteral("   "));
    if (leftOut_->text() != text) leftOut_->setText(text);
    // setVisible is called only when the visibility, judged relative to this window, must change.
    if (leftOut_->isVisibleTo(this) != !text.isEmpty()) leftOut_->setVisible(!text.isEmpty());
}

void AssessWindow::showSurvey(bool restarted)
{
    const assess::Survey& s = vs_.survey();
    // The interval rows follow even while the survey page is hidden, because their view lies on
    // the table page's tabs.
    intervals_->follow(restarted);
    // The survey page's tables go over every interval: made only while the page is shown, and
    // when it comes into view.
    if (pages_->currentIndex() != SurveyPage) {
        surveyStale_ = true;
        return;
    }
    restarted = restarted || surveyStale_;
    surveyStale_ = false;
    ShowTable(surveyTables_[0], assess::SurveyRecordingTable(s), restarted);
    ShowTable(surveyTables_[1], assess::CoverageTable(s), restarted);
    ShowTable(surveyTables_[2], assess::VerdictTable(s), restarted);
    // The gap list changes only when a gap comes: it is not made afresh at every tick.
    if (restarted || gapsShown_ != s.gaps().size()) {
        gapsShown_ = s.gaps().size();
        ShowTable(surveyTables_[3], assess::GapTable(s), true);
    }
}

void AssessWindow::showRolling()
{
    const auto leq = vs_.rolling().leq();
    // The minutes shown are the setup's interval length.
    const QString text = Assessment::tr("最近 %1 分钟 LAeq：%2 dB").arg(vs_.setup().intervalMinutes).arg(assess::DbText(leq));
    if (rolling_->text() != text) rolling_->setText(text);
}

void AssessWindow::showAlarm()
{
    // AlarmLevel reads the main state against the threshold control's value; no level clears and
    // hides the banner.
    const auto level = assess::AlarmLevel(st_, threshold());
    const QString text = level ? assess::AlarmText(*level, threshold()) : QString();
    if (alarm_->text() != text) alarm_->setText(text);
    if (alarm_->isVisibleTo(this) != bool(level)) alarm_->setVisible(bool(level));
}

void AssessWindow::ruleChanged()
{
    // vs_ takes the rule first. keepSettings with save true writes it at once into a survey file
    // that exists, but only while a recording runs, as the session's changed() shows.
    vs_.setRule(shownRule());
    panel_->keepSettings(vs_.rule(), vs_.setup(), true);
    refresh();
}

void AssessWindow::surveyOpened()
{
    // What the survey does not hold is as `pelzo report` takes it: the defaults, and no limits.
    assess::EventRule rule;
    assess::SurveySetup setup;
    // Settings the survey file lacks keep the defaults of rule and setup.
    assess::ApplySettings(panel_->session().doc().settings, rule, setup);
    {
        // Blocked so that setting the controls does not call ruleChanged or setupChanged, which
        // would save the settings back into the survey they came from.
        const QSignalBlocker blockThreshold(threshold_), blockMinSeconds(minSeconds_), blockInterval(interval_);
        threshold_->setValue(rule.threshold);
        minSeconds_->setValue(rule.minSeconds);
        interval_->setCurrentIndex(interval_->findData(setup.intervalMinutes));
        for (size_t i = 0; i < limits_.size(); ++i) {
            const auto& limit = LimitOfBox(setup.limits, i);
            // A missing limit gives an empty box; a limit shows in the locale's number format.
            limits_[i]->setText(limit ? LimitText(*limit) : QString());
            // Any red mark left by an earlier bad entry goes.
            limits_[i]->setStyleSheet(QString());
        }
    }
    // The rule is read back from the controls, so a value the spin boxes clamp or round is the one
    // vs_ takes.
    vs_.setRule(shownRule());
    vs_.setSetup(setup);
    // No save: the opened survey already holds these settings.
    panel_->keepSettings(vs_.rule(), vs_.setup(), false);
}

void AssessWindow::setupChanged()
{
    // Starting from vs_'s setup keeps any field these controls do not set.
    assess::SurveySetup setup = vs_.setup();
    setup.intervalMinutes = interval_->currentData().toInt();
    for (size_t i = 0; i < limits_.size(); ++i) {
        // An empty box is no limit; a box that holds no number is marked and judges nothing.
        const QString text = limits_[i]->text().trimmed();
        auto& limit = LimitOfBox(setup.limits, i);
        limit = LimitOfText(text);
        // Bad only when something is typed yet gives no level; its limit stays none.
        const bool bad = !text.isEmpty() && !limit;
        limits_[i]->setStyleSheet(bad ? QStringLiteral("QLineEdit { background: #ffd0d0; }") : QString());
    }
    // With nothing changed there is no save and no refresh, though the boxes have been marked all
    // the same.
    if (setup.intervalMinutes == vs_.setup().intervalMinutes && setup.limits.leq == vs_.setup().limits.leq &&
        setup.limits.lmax == vs_.setup().limits.lmax)
        return;
    vs_.setSetup(setup);
    panel_->keepSettings(vs_.rule(), vs_.setup(), true);
    refresh();
}

void AssessWindow::addRecordings()
{
    if (!files_) return;
    // A refusal stops the whole batch, so nothing of it is added.
    const auto paths = dialogs_.openFiles(OpenFilter());
    if (!paths || paths->isEmpty()) return;
    std::vector<assess::LoadedRecording> loaded;
    for (const QString& path : *paths) {
        if (!KindToOpen(path)) {
            dialogs_.message(PlainMessage(Assessment::tr("不是记录文件、文本文件或电子表格: ") + path));
            return;
        }
        // Each file into a state of its own, as the open command loads it; the views stay.
        MainState own;
        // Only the app folder and the file name are set; the loaded samples stay in own and are
        // passed to MakeLoaded.
        own.AppDir = files_->st.AppDir;
        own.OpenFileName = path;
        PlainTimer timer;
        CountingDialogs counting(dialogs_);
        // The context shares files_'s USB, clock and pause, but has its own timer and the counting
        // dialogs.
        CommandContext c{own, files_->usb, counting, files_->clock, timer, files_->pause};
        OpenFileIntoViews(c);
        if (counting.shown > 0) return;  // the load said why
        loaded.push_back(assess::MakeLoaded(QFileInfo(path).fileName(), own.Samples.samples()));
    }
    const QString views = QFileInfo(st_.Recording ? st_.RecFileName : st_.OpenFileName).fileName();
    // On overlap, the two file names come back and nothing of the batch is added.
    if (const auto both = vs_.add(std::move(loaded), st_, views)) {
        dialogs_.message(PlainMessage(
            Assessment::tr("%1 与 %2 的时间重叠，一次调查中每一秒只能计一次，未添加。").arg(both->first, both->second)));
        return;
    }
    // Paths are remembered only after a successful add; both save guards compare against them.
    addedPaths_ << *paths;
    refresh();
}

void AssessWindow::saveReport()
{
    const std::optional<QString> chosen = AskSavePath(dialogs_, Assessment::tr("PDF 报告 (*.pdf)"), QStringLiteral(".pdf"));
    if (!chosen) return;
    const QString& path = *chosen;
    // Refreshed before writing, so the report holds the latest figures.
    refresh();
    // None of the recordings judged may be replaced by the report.
    for (const QString& added : addedPaths_) {
        if (!assess::SameFile(path, added)) continue;
        dialogs_.message(PlainMessage(Assessment::tr("报告不能覆盖记录文件本身: ") + path));
        return;
    }
    // The survey goes in too; WriteReportPdf itself answers SameAsInput for the views' own input
    // file.
    switch (assess::WriteReportPdf(path, source_, accumulator(), &vs_.survey())) {
    case assess::PdfWrite::Written: break;
    case assess::PdfWrite::SameAsInput:
        dialogs_.message(PlainMessage(Assessment::tr("报告不能覆盖记录文件本身: ") + path));
        break;
    case assess::PdfWrite::Failed:
        dialogs_.message(PlainMessage(Assessment::tr("无法写入报告文件: ") + path));
        break;
    }
}

void AssessWindow::saveDiary()
{
    const std::optional<QString> chosen =
        AskSavePath(dialogs_, SurveyText::tr("噪声日记 CSV (*.csv)"), QStringLiteral(".csv"));
    if (!chosen) return;
    const QString& path = *chosen;
    refresh();
    // The diary never takes the place of a recording or of the survey it comes from.
    for (const QString& kept : addedPaths_ + QStringList{panel_->session().path(), st_.Recording ? st_.RecFileName : st_.OpenFileName}) {
        if (kept.isEmpty() || !assess::SameFile(path, kept)) continue;
        dialogs_.message(PlainMessage(SurveyText::tr("日记不能覆盖记录文件或调查文件: ") + path));
        return;
    }
    // The CSV is written whole, under default ReplaceRules.
    const WriteStatus written = WriteWholeFile(path, assess::DiaryCsv(vs_.survey()), ReplaceRules{});
    if (!written) dialogs_.message(PlainMessage(SurveyText::tr("无法写入日记文件: ") + path));
}

// ---- link from the status strip -------------------------------------------------------------

AssessLink::AssessLink(QLabel* label, CommandContext& core, QWidget* owner)
    : QObject(owner), label_(label), core_(core), owner_(owner)
{
    // The label gets this filter and a hand cursor, so a click on it acts like a link.
    label_->installEventFilter(this);
    label_->setCursor(Qt::PointingHandCursor);
    label_->setToolTip(Assessment::tr("点击打开噪声评估"));
}

void AssessLink::open()
{
    // The window is made on the first open with the core context, so it can add recordings; later
    // opens show the same window again.
    if (!window_) window_ = new AssessWindow(core_.st, core_.dialogs, owner_, &core_);
    window_->refresh();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

QString AssessLink::statusLine(const QString& stats)
{
    // A visible window refreshes with each status line, so it follows the ticks that produce them.
    if (window_ && window_->isVisible()) window_->refresh();
    // Without a window, the alarm uses the default rule's threshold.
    const double threshold = window_ ? window_->threshold() : assess::EventRule{}.threshold;
    const auto level = assess::AlarmLevel(core_.st, threshold);
    if (!level) return stats;
    // When there is a level, the alarm text goes before the statistics.
    return assess::AlarmText(*level, threshold) + QStringLiteral("   ") + stats;
}

bool AssessLink::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release on the label opens the window and is consumed.
    if (watched == label_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        open();
        return true;
    }
    // Every other event goes to the base filter.
    return QObject::eventFilter(watched, event);
}

}  // namespace pelzo
