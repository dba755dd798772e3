// The survey in the assessment window: a stretch dragged over the chart and marked as excluded
// leaves the window's figures as `pelzo report SURVEY` gives them, and the chart shows the
// markers and the shaded exclusion.
#include "tests/assess/recordfixture.h"
#include "tests/gui/fixture.h"
#include "tests/support/process.h"

#include "assess/ui/surveychart.h"
#include "assess/ui/surveypanel.h"
#include "files/openfile.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

namespace pelzo::test {
namespace {

class SurveyWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        MakeForm();
    }
    AssessWindow* OpenWithFile(const QString& path)
    {
        st().Recording = false;
        st().OpenFileName = path;
        OpenFileIntoViews(form->core());
        form->ShowState();
        QTest::mouseClick(Find<QLabel>(form.get(), "LabelStats"), Qt::LeftButton);
        AssessWindow* w = form->assessLink()->window();
        w->resize(1000, 720);
        Find<QTabWidget>(w, "Pages")->setCurrentWidget(w->chart());
        w->chart()->grab();  // lays out its axes
        return w;
    }
    // Drags over the chart from the second `from` to the second `to`.
    static void Drag(SurveyChart* chart, assess::Stamp from, assess::Stamp to)
    {
        const int y = int(chart->frame().plot.center().y());
        const QPoint a(int(chart->frame().x(from)), y), b(int(chart->frame().x(to)), y);
        QTest::mousePress(chart, Qt::LeftButton, {}, a);
        QTest::mouseMove(chart, b);
        QTest::mouseRelease(chart, Qt::LeftButton, {}, b);
    }
    static QJsonObject Report(const QString& survey)
    {
        const ProcessRun run = RunProcess(QStringLiteral(PELZO_CLI), {QStringLiteral("report"), survey, QStringLiteral("--json")});
        EXPECT_EQ(run.status, 0) << run.errText().toStdString();
        return QJsonDocument::fromJson(run.out).object();
    }
};

TEST_F(SurveyWindowTest, AnExcludedStretchDraggedOnTheChartLeavesTheFiguresTheReportGives)
{
    const QDateTime start(QDate(2026, 3, 4), QTime(22, 0, 0));
    const QString rec = WriteRecord(dir.path(), start, {{50, 600}, {90, 120}, {55, 600}});
    AssessWindow* w = OpenWithFile(rec);
    const double before = w->accumulator().summary().leq.value_or(0);
    const assess::Stamp t0 = assess::StampOfMoment(start);

    // The loud two minutes, dragged over on the chart, marked as wind and excluded.
    Drag(w->chart(), t0 + 600, t0 + 720);
    SurveyPanel* panel = w->surveyPanel();
    ASSERT_TRUE(panel->selection());
    EXPECT_NEAR(double(panel->selection()->first.utc), double((t0 + 600).utc), 5);
    EXPECT_NEAR(double(panel->selection()->second.utc), double((t0 + 720).utc), 5);
    panel->askMark = [](bool stretch) {
        EXPECT_TRUE(stretch);
        return std::optional<MarkChoice>(MarkChoice{QStringLiteral("weather"), QStringLiteral("wind"), true});
    };
    QTest::mouseClick(Find<QPushButton>(w, "Mark"), Qt::LeftButton);
    const double after = w->accumulator().summary().leq.value_or(0);
    EXPECT_LT(after, before - 10);

    const QString survey = dir.filePath(QStringLiteral("night.pzs"));
    dialogs.saveAnswers.push_back(SaveChoice{survey, 1});
    QTest::mouseClick(Find<QPushButton>(w, "SaveSurvey"), Qt::LeftButton);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('|')).toStdString();
    const QJsonObject report = Report(survey);
    EXPECT_NEAR(report[QLatin1String("levels")].toObject()[QLatin1String("Leq")].toDouble(), after, 0.051);
    EXPECT_EQ(report[QLatin1String("excluded_seconds")].toInteger(), qint64(w->survey().survey().excludedSeconds()));
    EXPECT_GT(w->survey().survey().excludedSeconds(), 100u);

    // The chart shows the exclusion shaded and a point marker as a line, labelled.
    panel->setSelection(std::nullopt);
    panel->askMark = [](bool) { return std::optional<MarkChoice>(MarkChoice{QStringLiteral("rail"), QString(), false}); };
    panel->mark();  // the latest second
    ASSERT_EQ(w->chart()->overlays().size(), 2u);
    const QImage shot = w->grab().toImage();
    const QImage chart = w->chart()->grab().toImage();
    const auto& f = w->chart()->frame();
    const int xIn = int(f.x(t0 + 660)), xOut = int(f.x(t0 + 300));
    // Above the loud stretch's level the plot is plain background outside an exclusion and
    // tinted inside it.
    const int yHigh = int(f.y(f.top - 1));
    EXPECT_NE(chart.pixel(xIn, yHigh), chart.pixel(xOut, yHigh));
    EXPECT_FALSE(shot.isNull());
    EXPECT_GT(shot.width(), 500);
    // Not blank: the picture holds many colours.
    QSet<QRgb> colours;
    for (int yy = 0; yy < chart.height(); yy += 3)
        for (int xx = 0; xx < chart.width(); xx += 3) colours.insert(chart.pixel(xx, yy));
    EXPECT_GT(colours.size(), 10);
}

// A survey opened in the window brings its settings: the controls show them and the figures
// follow them as `pelzo report SURVEY` does; what the user then changes is what the survey
// saves, and a survey without settings brings the defaults back.
TEST_F(SurveyWindowTest, AnOpenedSurveysSettingsRuleTheWindowAndItsSavesKeepTheWindows)
{
    const QDateTime start(QDate(2026, 3, 4), QTime(18, 50, 0));
    const QString rec = WriteRecord(dir.path(), start, {{50, 600}, {80, 120}, {58, 1200}, {62, 600}});
    const QString survey = dir.filePath(QStringLiteral("evening.pzs"));
    assess::SurveyDoc doc;
    doc.recordings.push_back(*assess::RecordingEntry(survey, rec));
    doc.settings.threshold = 70;
    doc.settings.minSeconds = 60;
    doc.settings.intervalMinutes = 5;
    doc.settings.periods = assess::PeriodStarts{6, 18, 22};
    doc.settings.limits.leq[size_t(assess::Period::Evening)] = 55;
    doc.settings.limits.lmax[size_t(assess::Period::Evening)] = 75.5;
    ASSERT_TRUE(assess::SaveSurvey(survey, doc));
    const QString plain = dir.filePath(QStringLiteral("plain.pzs"));
    assess::SurveyDoc bare;
    bare.recordings = doc.recordings;
    ASSERT_TRUE(assess::SaveSurvey(plain, bare));

    AssessWindow* w = OpenWithFile(rec);
    dialogs.openAnswers.push_back(survey);
    QTest::mouseClick(Find<QPushButton>(w, "OpenSurvey"), Qt::LeftButton);
    ASSERT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Find<QDoubleSpinBox>(w, "Threshold")->value(), 70);
    EXPECT_EQ(Find<QSpinBox>(w, "MinSeconds")->value(), 60);
    EXPECT_EQ(Find<QComboBox>(w, "Interval")->currentData().toInt(), 5);
    const std::vector<std::pair<const char*, const char*>> boxes = {
        {"LimitDay", ""}, {"LimitEvening", "55"}, {"LimitNight", ""},
        {"LimitDayMax", ""}, {"LimitEveningMax", "75.5"}, {"LimitNightMax", ""}};
    for (const auto& [name, text] : boxes) EXPECT_EQ(Find<QLineEdit>(w, name)->text(), QLatin1String(text)) << name;

    // The window's figures are the report's, member by member.
    const auto sameAsReport = [&](const QString& path, const char* when) {
        const QJsonObject report = Report(path);
        const QJsonObject shown = QJsonDocument::fromJson(assess::ReportJson(w->accumulator(), w->survey().survey())).object();
        for (const char* key : {"threshold", "min_seconds", "events", "periods", "interval_seconds", "intervals",
                                "periods_start", "limits", "exceedances"})
            EXPECT_EQ(shown[QLatin1String(key)], report[QLatin1String(key)]) << when << ": " << key;
        return report;
    };
    const QJsonObject report = sameAsReport(survey, "opened");
    EXPECT_EQ(report[QLatin1String("events")].toArray().size(), 1);  // the two loud minutes
    EXPECT_GT(report[QLatin1String("exceedances")].toObject()[QLatin1String("evening")].toObject()[QLatin1String("over")].toInt(), 0);

    // Changed in the window, saved: the survey holds the window's settings, its own others too.
    auto* night = Find<QLineEdit>(w, "LimitNight");
    night->setText(QStringLiteral("45"));
    emit night->editingFinished();
    Find<QDoubleSpinBox>(w, "Threshold")->setValue(75);
    const QString copy = dir.filePath(QStringLiteral("copy.pzs"));
    dialogs.saveAnswers.push_back(SaveChoice{copy, 1});
    QTest::mouseClick(Find<QPushButton>(w, "SaveSurvey"), Qt::LeftButton);
    assess::SurveyDoc saved;
    ASSERT_TRUE(assess::LoadSurvey(copy, saved).ok());
    EXPECT_EQ(saved.settings.threshold, 75.0);
    EXPECT_EQ(saved.settings.minSeconds, 60);
    EXPECT_EQ(saved.settings.intervalMinutes, 5);
    EXPECT_EQ(saved.settings.periods, (assess::PeriodStarts{6, 18, 22}));
    EXPECT_EQ(saved.settings.limits.leq[size_t(assess::Period::Night)], 45.0);
    EXPECT_EQ(saved.settings.limits.leq[size_t(assess::Period::Evening)], 55.0);
    EXPECT_EQ(saved.settings.limits.lmax[size_t(assess::Period::Evening)], 75.5);
    EXPECT_FALSE(saved.settings.limits.leq[size_t(assess::Period::Day)]);
    sameAsReport(copy, "saved");

    // A survey without settings: the defaults and no limits, as the report takes it.
    dialogs.openAnswers.push_back(plain);
    QTest::mouseClick(Find<QPushButton>(w, "OpenSurvey"), Qt::LeftButton);
    EXPECT_EQ(Find<QDoubleSpinBox>(w, "Threshold")->value(), assess::EventRule{}.threshold);
    EXPECT_EQ(Find<QComboBox>(w, "Interval")->currentData().toInt(), assess::SurveySetup{}.intervalMinutes);
    for (const auto& [name, text] : boxes) EXPECT_TRUE(Find<QLineEdit>(w, name)->text().isEmpty()) << name;
    sameAsReport(plain, "without settings");
}

// Under a German locale the limit boxes show "75,5" and take a comma or a point; a box that
// holds no number, or no level, is marked and judges nothing.
TEST_F(SurveyWindowTest, LimitsAreShownAndTakenInTheUsersNumberFormat)
{
    struct DefaultLocale {
        QLocale before;
        ~DefaultLocale() { QLocale::setDefault(before); }
    } restore;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString rec = WriteRecord(dir.path(), QDateTime(QDate(2026, 3, 4), QTime(22, 0, 0)), {{50, 600}});
    const QString survey = dir.filePath(QStringLiteral("de.pzs"));
    assess::SurveyDoc doc;
    doc.recordings.push_back(*assess::RecordingEntry(survey, rec));
    doc.settings.limits.lmax[size_t(assess::Period::Night)] = 75.5;
    ASSERT_TRUE(assess::SaveSurvey(survey, doc));

    AssessWindow* w = OpenWithFile(rec);
    dialogs.openAnswers.push_back(survey);
    QTest::mouseClick(Find<QPushButton>(w, "OpenSurvey"), Qt::LeftButton);
    EXPECT_EQ(Find<QLineEdit>(w, "LimitNightMax")->text(), QStringLiteral("75,5"));

    const struct {
        const char* typed;
        std::optional<double> limit;
    } cases[] = {{"45,5", 45.5}, {"45.5", 45.5}, {"45", 45.0}, {"laut", std::nullopt}, {"", std::nullopt},
                 // A limit is a level from -100 to 300 dB, as everywhere else.
                 {"-100", -100.0}, {"300,5", std::nullopt}, {"1e308", std::nullopt}, {"1e-320", std::nullopt}};
    auto* night = Find<QLineEdit>(w, "LimitNight");
    for (const auto& c : cases) {
        night->setText(QLatin1String(c.typed));
        emit night->editingFinished();
        EXPECT_EQ(w->survey().setup().limits.leq[size_t(assess::Period::Night)], c.limit) << c.typed;
        EXPECT_EQ(night->styleSheet().isEmpty(), c.limit || !*c.typed) << c.typed;
    }
}

}  // namespace
}  // namespace pelzo::test
