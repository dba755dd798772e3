/*
 * Holds the survey session beside the assessment views and keeps it in step with the window's
 * samples. refresh() points the session at the running recording or at the opened file, then
 * followSamples() walks the samples not yet taken, updating the latest second and feeding a live
 * calibrator reading until it yields a check. Every change to the session passes through saved(),
 * which rebuilds the marker list and the state line, emits marksChanged and reports a failed
 * write. The two questions are public std::function members set to modal dialogs here, so they can
 * be replaced before use.
 */
#include "assess/ui/surveypanel.h"

#include "assess/report.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelzo {

using assess::SurveyText;

namespace {

// The open dialog's filter of survey files ("label|patterns"): S.PZS is a survey as s.pzs is.
QString SurveyFilter() { return SurveyText::tr("调查文件 (*.pzs)") + QStringLiteral("|*.pzs;*.PZS"); }

// The parent widget owns the button; the object name lets it be looked up by name.
QPushButton* PanelButton(QWidget* parent, const QString& text, const char* name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

}  // namespace

SurveyPanel::SurveyPanel(const MainState& st, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), st_(st), dialogs_(dialogs)
{
    setObjectName(QStringLiteral("SurveyPanel"));
    // The dialog lives on the stack and runs modally; a rejected dialog yields nothing, and the
    // callers then return without changing anything.
    askMark = [this](bool stretch) -> std::optional<MarkChoice> {
        MarkDialog d(stretch, this);
        if (d.exec() != QDialog::Accepted) return std::nullopt;
        return d.choice();
    };
    askCalibration = [this]() -> std::optional<CalibrationChoice> {
        CalibrationDialog d(this);
        if (d.exec() != QDialog::Accepted) return std::nullopt;
        return d.choice();
    };

    auto* open = PanelButton(this, SurveyText::tr("打开调查…"), "OpenSurvey");
    auto* save = PanelButton(this, SurveyText::tr("保存调查…"), "SaveSurvey");
    markNow_ = PanelButton(this, SurveyText::tr("立即标记"), "MarkNow");
    // Checked while a "mark now" waits for its end.
    markNow_->setCheckable(true);
    mark_ = PanelButton(this, SurveyText::tr("标记…"), "Mark");
    calibrate_ = PanelButton(this, SurveyText::tr("校准检查…"), "CalibrationCheck");
    remove_ = PanelButton(this, SurveyText::tr("删除标记"), "RemoveMark");
    marks_ = new QListWidget(this);
    marks_->setObjectName(QStringLiteral("MarkList"));
    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("SurveyState"));
    state_->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : std::initializer_list<QPushButton*>{open, save, markNow_, mark_, calibrate_, remove_}) buttons->addWidget(b);
    buttons->addStretch(1);
    auto* l = new QVBoxLayout(this);
    l->addLayout(buttons);
    l->addWidget(marks_, 1);
    l->addWidget(state_);

    connect(open, &QPushButton::clicked, this, [this] { openSurvey(); });
    connect(save, &QPushButton::clicked, this, [this] { saveSurvey(); });
    connect(markNow_, &QPushButton::clicked, this, [this] { markNow(); });
    connect(mark_, &QPushButton::clicked, this, [this] { mark(); });
    connect(calibrate_, &QPushButton::clicked, this, [this] { calibrate(); });
    connect(remove_, &QPushButton::clicked, this, [this] { removeSelected(); });
    // Sets the buttons' enabled states and the state line once before the panel is shown.
    refresh();
}

std::optional<int> SurveyPanel::reading() const
{
    if (!reading_) return std::nullopt;
    return reading_->levels.count();
}

void SurveyPanel::followSamples()
{
    const Recording& rec = st_.Samples;
    // A new generation, or fewer samples than already taken, means the recording was replaced or
    // restarted: count, clock and latest second start over and every sample is read again. E.g.
    // taken_ 300 and a count of 12 walks all twelve anew.
    if (generation_ != rec.generation() || rec.count() < taken_) {
        generation_ = rec.generation();
        taken_ = 0;
        clock_ = {};
        latest_.reset();
    }
    for (; taken_ < rec.count(); ++taken_) {
        // The clock turns each sample into its stamp; the latest second is always the last
        // sample's.
        latest_ = clock_(rec[taken_]);
        // take() reports when the reading holds its last level; only then is the check stored with
        // the mean, stamped at that sample's second, and the reading ends. Samples count toward it
        // only while recording.
        if (reading_ && st_.Recording && reading_->levels.take(rec[taken_].level)) {
            assess::StoredCheck check;
            check.reference = reading_->choice.reference;
            check.after = reading_->choice.after;
            check.measured = reading_->levels.mean();
            check.when = *latest_;
            check.live = true;
            reading_.reset();
            saved(session_.addCheck(check));
        }
    }
}

void SurveyPanel::refresh()
{
    // While recording the session follows the record file, otherwise the file opened in the views.
    const QString live = st_.Recording ? st_.RecFileName : QString();
    session_.setViewsFile(st_.Recording ? QString() : st_.OpenFileName);
    // Only a change of the running recording drops a reading and rebuilds the list, so repeated
    // refreshes leave the list alone.
    if (live != session_.liveRecording()) {
        session_.setLiveRecording(live);
        // A reading needs the samples of a recording that runs.
        if (live.isEmpty()) reading_.reset();
        // A new recording may have begun a survey of its own.
        showMarks();
        emit marksChanged();
    }
    followSamples();
    // Mark now needs a running recording and a latest second; its checked state shows whether the
    // session holds a mark still waiting for its end.
    markNow_->setEnabled(st_.Recording && latest_);
    markNow_->setChecked(session_.openMark().has_value());
    // Mark… marks either the latest second or the selected stretch, so either one enables it.
    mark_->setEnabled(latest_ || selection_);
    // Only one live reading can run at a time.
    calibrate_->setEnabled(!reading_);
    showState();
}

void SurveyPanel::setSelection(std::optional<std::pair<assess::Stamp, assess::Stamp>> stretch)
{
    // An empty or reversed stretch counts as no selection; e.g. start 100 and end 100 is dropped.
    if (stretch && stretch->second <= stretch->first) stretch.reset();
    selection_ = stretch;
    mark_->setEnabled(latest_ || selection_);
}

void SurveyPanel::saved(bool ok)
{
    showMarks();
    showState();
    emit marksChanged();
    // The list and the state line are refreshed whether or not the write worked; only a failure
    // shows a message.
    if (!ok) dialogs_.message(PlainMessage(SurveyText::tr("无法写入调查文件: ") + session_.path()));
}

void SurveyPanel::openSurvey()
{
    const auto path = dialogs_.openFile(SurveyFilter());
    // A cancelled dialog or an empty path does nothing.
    if (!path || path->isEmpty()) return;
    QString problem;
    // Only a refusal stops here, leaving the current survey and selection as they were; otherwise
    // the old selection belonged to the previous survey and is dropped.
    if (session_.open(*path, problem) == assess::SurveySession::Opened::Refused) {
        dialogs_.message(PlainMessage(problem));
        return;
    }
    selection_.reset();
    // surveyOpened comes before marksChanged, so the window takes the new survey's settings before
    // the figures follow its markers.
    emit surveyOpened();
    showMarks();
    refresh();
    emit marksChanged();
}

void SurveyPanel::keepSettings(const assess::EventRule& rule, const assess::SurveySetup& setup, bool changed)
{
    // Only a change by the user redraws the state line; a failed write is reported either way.
    const bool ok = session_.keepSettings(rule, setup, changed);
    if (changed) showState();
    if (!ok) dialogs_.message(PlainMessage(SurveyText::tr("无法写入调查文件: ") + session_.path()));
}

void SurveyPanel::saveSurvey()
{
    // The survey's current path is offered as the starting name.
    const std::optional<QString> chosen =
        AskSavePath(dialogs_, SurveyText::tr("调查文件 (*.pzs)"), QLatin1String(assess::SurveyExt), session_.path());
    if (!chosen) return;
    const QString& path = *chosen;
    if (!session_.saveAs(path)) {
        dialogs_.message(PlainMessage(SurveyText::tr("无法写入调查文件: ") + path));
    } else {
        // Saved into its own file, the survey took what another program added there meanwhile.
        showMarks();
        emit marksChanged();
    }
    showState();
}

void SurveyPanel::markNow()
{
    // Refreshing first makes the recording state and the latest second current at the moment of
    // the click.
    refresh();
    if (!st_.Recording || !latest_) return;
    bool ok = true;
    // The session reports a failed write through ok; the button then shows whether a mark is still
    // open.
    session_.markNow(*latest_, ok);
    markNow_->setChecked(session_.openMark().has_value());
    saved(ok);
}

void SurveyPanel::mark()
{
    refresh();
    // A copy is taken because selection_ is reset before the mark is saved.
    const auto stretch = selection_;
    if (!stretch && !latest_) return;
    const auto choice = askMark(stretch.has_value());
    if (!choice) return;
    assess::StoredMark m;
    m.start = stretch ? stretch->first : *latest_;
    // A stretch of one second is stored as a single moment without end: start 100 and end 101
    // gives no end, end 102 gives end 102.
    if (stretch && stretch->second > stretch->first + 1) m.end = stretch->second;
    m.category = choice->category;
    m.note = choice->note;
    // Exclusion applies only to a stretch, even if a replaced askMark returns it for a moment.
    m.exclude = stretch && choice->exclude;
    selection_.reset();
    saved(session_.addMark(std::move(m)));
}

void SurveyPanel::calibrate()
{
    const auto choice = askCalibration();
    if (!choice) return;
    // A typed value becomes a check at once, stamped with the current wall-clock moment rather
    // than a sample's second.
    if (choice->typed) {
        assess::StoredCheck check;
        check.reference = choice->reference;
        check.after = choice->after;
        check.measured = *choice->typed;
        check.when = assess::StampOfMoment(QDateTime::currentDateTime());
        saved(session_.addCheck(check));
        return;
    }
    // A live reading needs incoming samples, so it is refused while not recording.
    if (!st_.Recording) {
        dialogs_.message(PlainMessage(SurveyText::tr("从仪表读取校准值需要正在记录")));
        return;
    }
    // The seconds from now on; the samples already taken came before the calibrator was on.
    refresh();
    // refresh() has already taken every present sample, so this empty reading only receives later
    // ones; followSamples stores the check once it is full.
    reading_ = Reading{*choice, {}};
    calibrate_->setEnabled(false);
    showState();
}

void SurveyPanel::removeSelected()
{
    const QListWidgetItem* item = marks_->currentItem();
    if (!item) return;
    // Each item carries its mark's id as user data, so removal goes by id whatever the list's
    // order.
    saved(session_.removeMark(item->data(Qt::UserRole).toInt()));
}

void SurveyPanel::showMarks()
{
    // The current mark's id is remembered so the same mark stays selected after the list is
    // rebuilt.
    const int current = marks_->currentItem() ? marks_->currentItem()->data(Qt::UserRole).toInt() : 0;
    marks_->clear();
    for (const assess::StoredMark& m : session_.doc().marksInOrder()) {
        QString when = WallText(m.start);
        if (m.end) when += QStringLiteral(" – ") + WallText(*m.end);
        // Each line holds the id, the moment or range, the category's text, then the note and the
        // exclusion when present, joined by two spaces.
        QStringList parts{QStringLiteral("%1").arg(m.id), when, assess::CategoryText(m.category)};
        if (!m.note.isEmpty()) parts << m.note;
        if (m.exclude) parts << SurveyText::tr("排除");
        auto* item = new QListWidgetItem(parts.join(QStringLiteral("  ")), marks_);
        item->setData(Qt::UserRole, m.id);
        if (m.id == current) marks_->setCurrentItem(item);
    }
}

void SurveyPanel::showState()
{
    QStringList parts;
    if (!session_.path().isEmpty()) parts << session_.path();
    if (reading_) parts << SurveyText::tr("校准读取中 %1/%2").arg(reading_->levels.count()).arg(assess::CalibrationReading::Readings);
    // The verdict is judged over all stored checks; with none, no calibration text is shown.
    std::vector<assess::CalibrationCheck> checks(session_.doc().checks.begin(), session_.doc().checks.end());
    if (!checks.empty()) {
        const assess::CalibrationVerdict v = assess::JudgeCalibration(checks);
        // A missing drift shows a dash; a present one prints with two decimals.
        QString text = SurveyText::tr("校准 前 %1 dB  后 %2 dB  漂移 %3 dB")
                           .arg(assess::DbText(v.before), assess::DbText(v.after),
                                v.drift ? QString::number(*v.drift, 'f', 2) : QStringLiteral("—"));
        if (v.flagged) text += QStringLiteral("  ") + SurveyText::tr("超出 0.5 dB，结果不确定");
        parts << text;
    }
    const QString text = parts.join(QStringLiteral("   "));
    // The label is set only when its text differs, so repeated refreshes in the same state leave
    // it untouched.
    if (state_->text() != text) state_->setText(text);
}

}  // namespace pelzo
