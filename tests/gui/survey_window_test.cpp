// The survey in the assessment window: a stretch dragged over the chart and marked as excluded
// leaves the window's figures as `pelzo report SURVEY` gives them, and the chart shows the
// markers and the shaded exclusion.
#include "tests/assess/recordfixture.h"
#include "tests/gui/fixture.h"
#include "tests/support/process.h"

#include "assess/ui/surveychart.h"
#include "assess/ui/surveypanel.h"
#include "files/openfile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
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
        const QPoint a(int(chart->frame().x(double(from))), y), b(int(chart->frame().x(double(to))), y);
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
    EXPECT_NEAR(double(panel->selection()->first), double(t0 + 600), 5);
    EXPECT_NEAR(double(panel->selection()->second), double(t0 + 720), 5);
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
    const int xIn = int(f.x(double(t0 + 660))), xOut = int(f.x(double(t0 + 300)));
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

}  // namespace
}  // namespace pelzo::test
