// The assessment window's survey while the window records from the virtual meter through the
// real libusb: "Mark now" pressed twice and a calibrator check read from ten live seconds go
// into the survey beside the record file, which the report then takes.
#include "tests/gui/meterfixture.h"
#include "tests/support/process.h"

#include "assess/ui/assesswindow.h"
#include "assess/ui/surveypanel.h"
#include "vmeter/virtualmeter.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <usb.h>

namespace pelzo::test {
namespace {

class SurveyMeterTest : public MeterWindowTest {
protected:
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            clock.t = clock.t.addSecs(1);
            form->Timer1STimer();
        }
    }
};

TEST_F(SurveyMeterTest, MarkNowTwiceAndALiveCalibrationCheckAreSavedBesideTheRecordFile)
{
    // Seven quiet seconds, then the calibrator's tone.
    std::vector<double> levels(30, 94.1);
    for (int i = 0; i < 7; ++i) levels[size_t(i)] = 60.0 + i;
    vm->setLevels(levels);
    MakeForm();
    QTest::mouseClick(form->toolButton(2), Qt::LeftButton);
    ASSERT_TRUE(st().Recording);
    QTest::mouseClick(Find<QLabel>(form.get(), "LabelStats"), Qt::LeftButton);
    AssessWindow* w = form->assessLink()->window();
    ASSERT_NE(w, nullptr);
    auto* markNow = Find<QPushButton>(w, "MarkNow");

    Ticks(3);
    QTest::mouseClick(markNow, Qt::LeftButton);
    Ticks(4);
    QTest::mouseClick(markNow, Qt::LeftButton);
    // The calibrator on from here: the next ten seconds.
    w->surveyPanel()->askCalibration = [] { return std::optional<CalibrationChoice>(CalibrationChoice{94.0, false, std::nullopt}); };
    QTest::mouseClick(Find<QPushButton>(w, "CalibrationCheck"), Qt::LeftButton);
    Ticks(15);
    const QString rec = st().RecFileName;
    QTest::mouseClick(form->toolButton(2), Qt::LeftButton);
    ASSERT_FALSE(st().Recording);

    const QFileInfo info(rec);
    const QString survey = info.dir().filePath(info.completeBaseName() + QStringLiteral(".pzs"));
    assess::SurveyDoc doc;
    ASSERT_TRUE(assess::LoadSurvey(survey, doc).ok()) << survey.toStdString();
    ASSERT_EQ(doc.marks.size(), 1u);
    ASSERT_TRUE(doc.marks[0].end);
    EXPECT_EQ(doc.marks[0].seconds(), 5u);  // from the third second to the end of the seventh
    ASSERT_EQ(doc.recordings.size(), 1u);
    EXPECT_EQ(doc.recordings[0].path, info.fileName());
    ASSERT_EQ(doc.checks.size(), 1u);
    EXPECT_TRUE(doc.checks[0].live);
    EXPECT_FALSE(doc.checks[0].after);
    EXPECT_NEAR(doc.checks[0].measured, 94.1, 0.001);  // none of the quieter seconds before

    // The record file grew on after the last save: the report takes it all the same.
    const ProcessRun run = RunProcess(QStringLiteral(PELZO_CLI), {QStringLiteral("report"), survey, QStringLiteral("--json")});
    ASSERT_EQ(run.status, 0) << run.errText().toStdString();
    const QJsonObject report = QJsonDocument::fromJson(run.out).object();
    ASSERT_EQ(report[QLatin1String("markers")].toArray().size(), 1);
    EXPECT_TRUE(report[QLatin1String("markers")].toArray()[0].toObject()[QLatin1String("Leq")].isDouble());
    EXPECT_TRUE(report[QLatin1String("calibration")].toObject()[QLatin1String("before")].isDouble());
}

}  // namespace
}  // namespace pelzo::test
