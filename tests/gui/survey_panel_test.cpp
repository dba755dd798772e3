// The survey panel beside the assessment: markers set while recording and saved beside the
// record file, marked stretches through the real dialog, calibrator checks typed in or read
// from ten live seconds, and surveys opened through the dialog seam.
#include "tests/gui/fixture.h"

#include "assess/ui/surveypanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <map>
#include <set>

namespace pelzo::test {
namespace {

// Builds the main form first, then a SurveyPanel over the shared state st() and the fake dialog
// seam `dialogs`, so every test can drive the panel and read what it showed or asked through
// `dialogs`.
class SurveyPanelTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        MakeForm();
        // No parent widget is given, so the unique_ptr alone owns the panel and decides when it is
        // destroyed.
        panel = std::make_unique<SurveyPanel>(st(), dialogs, nullptr);
    }
    void TearDown() override
    {
        // The panel was built from st() and `dialogs`, which the base fixture provides; releasing
        // it first means it is gone before the base teardown runs.
        panel.reset();
        WindowTest::TearDown();
    }
    // A recording runs into the record file `name`, which holds a few bytes already.
    QString StartRecording(const char* name = "QLAM4625.pzo")
    {
        // The record file must exist with some bytes before the panel sees the recording; the
        // tests later expect its survey at the same path with the ending `.pzs`.
        const QString file = dir.filePath(QLatin1String(name));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PZO-recording");
        f.close();
        // Both fields are set, and the file name comes before the flag, so a refresh never sees
        // recording on without a file.
        st().RecFileName = file;
        st().Recording = true;
        return file;
    }
    // One recorded second: Record stores the level at `t`, and refresh lets the panel take that
    // second as its latest.
    void Tick(double level, QTime t)
    {
        Record(level, t);
        panel->refresh();
    }
    // On a load failure the check fails with the path in the message, and an empty SurveyDoc comes
    // back so the caller's own checks fail too.
    assess::SurveyDoc Saved(const QString& path)
    {
        assess::SurveyDoc doc;
        EXPECT_TRUE(assess::LoadSurvey(path, doc).ok()) << path.toStdString();
        return doc;
    }
    // Whole seconds on 2026-03-04: 23:00:01 gives 82801 seconds since midnight, and the
    // milliseconds are cut off by the integer division.
    static assess::Stamp At(QTime t) { return assess::StampOf(QDate(2026, 3, 4).toJulianDay(), t.msecsSinceStartOfDay() / 1000); }

    // Recreated for every test in SetUp and released in TearDown.
    std::unique_ptr<SurveyPanel> panel;
};

TEST_F(SurveyPanelTest, MarkNowSetsAPointThenEndsItAsAStretchSavedBesideTheRecordFile)
{
    EXPECT_FALSE(Find<QPushButton>(panel.get(), "MarkNow")->isEnabled());  // nothing recording
    const QString rec = StartRecording();
    Tick(60, QTime(23, 0, 0));
    Tick(61, QTime(23, 0, 1));
    const QString beside = dir.filePath(QStringLiteral("QLAM4625.pzs"));
    EXPECT_FALSE(QFile::exists(beside));  // nothing written before the first change

    // The point starts at the latest ticked second, 23:00:01, not at the clock time of the click.
    QTest::mouseClick(Find<QPushButton>(panel.get(), "MarkNow"), Qt::LeftButton);
    EXPECT_TRUE(Find<QPushButton>(panel.get(), "MarkNow")->isChecked());
    assess::SurveyDoc doc = Saved(beside);
    ASSERT_EQ(doc.marks.size(), 1u);
    EXPECT_EQ(doc.marks[0].start, At(QTime(23, 0, 1)));
    EXPECT_FALSE(doc.marks[0].end);  // a point until pressed again
    ASSERT_EQ(doc.recordings.size(), 1u);
    // The recording is stored by its bare file name, relative to the survey that lies beside it.
    EXPECT_EQ(doc.recordings[0].path, QStringLiteral("QLAM4625.pzo"));

    Tick(62, QTime(23, 0, 2));
    Tick(63, QTime(23, 0, 3));
    {
        QFile grow(rec);  // the file grows as the recording goes on
        ASSERT_TRUE(grow.open(QIODevice::Append));
        grow.write("-more");
    }
    // Pressing again closes the open point: the last tick was 23:00:03, so the end is 23:00:04,
    // one second past its start.
    QTest::mouseClick(Find<QPushButton>(panel.get(), "MarkNow"), Qt::LeftButton);
    EXPECT_FALSE(Find<QPushButton>(panel.get(), "MarkNow")->isChecked());
    doc = Saved(beside);
    ASSERT_EQ(doc.marks.size(), 1u);
    EXPECT_EQ(doc.marks[0].start, At(QTime(23, 0, 1)));
    ASSERT_TRUE(doc.marks[0].end);
    EXPECT_EQ(*doc.marks[0].end, At(QTime(23, 0, 4)));  // up to the end of the latest second
    EXPECT_EQ(Find<QListWidget>(panel.get(), "MarkList")->count(), 1);

    // The next recording begins a survey of its own beside its record file.
    st().Recording = false;
    panel->refresh();
    StartRecording("QLAM4700.pzo");
    Tick(64, QTime(23, 7, 0));
    QTest::mouseClick(Find<QPushButton>(panel.get(), "MarkNow"), Qt::LeftButton);
    EXPECT_EQ(Saved(dir.filePath(QStringLiteral("QLAM4700.pzs"))).marks.size(), 1u);
    EXPECT_EQ(Saved(dir.filePath(QStringLiteral("QLAM4700.pzs"))).recordings.size(), 1u);
    // The first survey is left with its single mark, untouched by the second recording.
    EXPECT_EQ(Saved(beside).marks.size(), 1u);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(SurveyPanelTest, MarkAskedThroughTheDialogMarksTheSelectedStretchAndExcludesIt)
{
    StartRecording();
    // Six seconds, 23:00:00 to 23:00:05, each with its own level, 60 to 65.
    for (int s = 0; s < 6; ++s) Tick(60 + s, QTime(23, 0, s));
    panel->setSelection(std::pair{At(QTime(23, 0, 1)), At(QTime(23, 0, 4))});
    int changes = 0;
    // Counts marksChanged so the check below can show that one mark sends the signal once.
    QObject::connect(panel.get(), &SurveyPanel::marksChanged, [&] { ++changes; });
    // Answers the real mark dialog when it opens modally: the category is picked by its item data,
    // and the note is given with spaces around it.
    OnNextModal([](QWidget* modal) {
        auto* d = qobject_cast<QDialog*>(modal);
        ASSERT_NE(d, nullptr);
        auto* category = Find<QComboBox>(d, "Category");
        category->setCurrentIndex(category->findData(QStringLiteral("weather")));
        Find<QLineEdit>(d, "Note")->setText(QStringLiteral(" wind "));
        Find<QCheckBox>(d, "Exclude")->setChecked(true);
        d->accept();
    });
    QTest::mouseClick(Find<QPushButton>(panel.get(), "Mark"), Qt::LeftButton);
    EXPECT_EQ(changes, 1);
    const assess::SurveyDoc doc = Saved(dir.filePath(QStringLiteral("QLAM4625.pzs")));
    ASSERT_EQ(doc.marks.size(), 1u);
    EXPECT_EQ(doc.marks[0].category, QStringLiteral("weather"));
    // The note was entered as " wind " and is saved trimmed.
    EXPECT_EQ(doc.marks[0].note, QStringLiteral("wind"));
    EXPECT_TRUE(doc.marks[0].exclude);
    EXPECT_EQ(doc.marks[0].start, At(QTime(23, 0, 1)));
    EXPECT_EQ(doc.marks[0].end, At(QTime(23, 0, 4)));
    EXPECT_FALSE(panel->selection());  // the selection is used up

    // Without a selection it marks the latest second, which cannot be excluded.
    panel->askMark = [](bool stretch) {
        EXPECT_FALSE(stretch);
        // The choice asks for exclusion, yet the saved point mark is not excluded, as checked
        // below.
        return std::optional<MarkChoice>(MarkChoice{QStringLiteral("traffic"), QString(), true});
    };
    panel->mark();
    // In marksInOrder the stretch starting at 23:00:01 comes before the new point at 23:00:05, the
    // latest tick.
    const auto marks = Saved(dir.filePath(QStringLiteral("QLAM4625.pzs"))).marksInOrder();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[1].start, At(QTime(23, 0, 5)));
    EXPECT_FALSE(marks[1].end);
    EXPECT_FALSE(marks[1].exclude);

    // Removing the first row rewrites the survey beside the recording at once, leaving one mark in
    // the file.
    Find<QListWidget>(panel.get(), "MarkList")->setCurrentRow(0);
    panel->removeSelected();
    EXPECT_EQ(Saved(dir.filePath(QStringLiteral("QLAM4625.pzs"))).marks.size(), 1u);
}

TEST_F(SurveyPanelTest, CalibrationCheckTypedInOrReadFromTenLiveSeconds)
{
    StartRecording();
    Tick(50, QTime(22, 0, 0));
    const QString beside = dir.filePath(QStringLiteral("QLAM4625.pzs"));

    // A typed check: reference 94.0, before the measurement, measured 93.9. It is saved as soon as
    // it is chosen.
    panel->askCalibration = [] { return std::optional<CalibrationChoice>(CalibrationChoice{94.0, false, 93.9}); };
    panel->calibrate();
    ASSERT_EQ(Saved(beside).checks.size(), 1u);

    // The next ten seconds, not the ones before the check began.
    panel->askCalibration = [] { return std::optional<CalibrationChoice>(CalibrationChoice{114.0, true, std::nullopt}); };
    panel->calibrate();
    // reading() counts the seconds gathered so far; the 22:00:00 tick came before the check and
    // does not count.
    EXPECT_EQ(panel->reading(), 0);
    const double levels[] = {113.9, 114.0, 114.1, 114.2, 114.0, 113.8, 114.0, 114.1, 114.3, 113.9};
    for (int i = 0; i < 9; ++i) Tick(levels[i], QTime(22, 0, 1 + i));
    EXPECT_EQ(panel->reading(), 9);
    // Nothing is saved while the reading is still short of ten seconds.
    EXPECT_EQ(Saved(beside).checks.size(), 1u);
    Tick(levels[9], QTime(22, 0, 10));
    // The tenth second completes the reading, and reading() becomes empty.
    EXPECT_FALSE(panel->reading());

    const assess::SurveyDoc doc = Saved(beside);
    ASSERT_EQ(doc.checks.size(), 2u);
    struct Want {
        double reference, measured;
        bool after, live;
    };
    // 114.03 is the plain average of the ten levels, 1140.3 / 10, and the tolerance is 1e-9.
    const Want want[] = {{94.0, 93.9, false, false}, {114.0, 114.03, true, true}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(doc.checks[i].reference, want[i].reference);
        EXPECT_NEAR(doc.checks[i].measured, want[i].measured, 1e-9);
        EXPECT_EQ(doc.checks[i].after, want[i].after);
        EXPECT_EQ(doc.checks[i].live, want[i].live);
    }
    // The live check is stamped with its tenth second, 22:00:10.
    EXPECT_EQ(doc.checks[1].when, At(QTime(22, 0, 10)));
    EXPECT_TRUE(Find<QLabel>(panel.get(), "SurveyState")->text().contains(QStringLiteral("114.0")));
}

TEST_F(SurveyPanelTest, TheRealCalibrationDialogGivesItsChoice)
{
    // Checks the real dialog's defaults, and that the measured box is enabled only once `typed` is
    // checked.
    CalibrationDialog d(nullptr);
    EXPECT_DOUBLE_EQ(d.choice().reference, 94.0);
    EXPECT_FALSE(d.choice().after);
    EXPECT_FALSE(d.choice().typed);
    EXPECT_FALSE(d.measured()->isEnabled());
    d.after()->setChecked(true);
    d.typed()->setChecked(true);
    EXPECT_TRUE(d.measured()->isEnabled());
    d.measured()->setValue(93.6);
    EXPECT_TRUE(d.choice().after);
    // With `typed` checked the choice carries the entered 93.6; with it unchecked the choice
    // carries no value.
    EXPECT_DOUBLE_EQ(d.choice().typed.value_or(0), 93.6);
}

TEST_F(SurveyPanelTest, ALiveReadingWithoutARecordingIsRefusedWithOneMessage)
{
    // A default choice asks for a live reading, and here nothing is recording.
    panel->askCalibration = [] { return std::optional<CalibrationChoice>(CalibrationChoice{}); };
    panel->calibrate();
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_FALSE(panel->reading());
}

TEST_F(SurveyPanelTest, OpenSurveyListsItsMarkersAndADamagedOneIsLeftAsItIs)
{
    assess::SurveyDoc doc;
    assess::StoredMark m;
    // A stretch mark with id 4, excluded, saved as a good survey.
    m.id = 4;
    m.start = At(QTime(23, 15, 0));
    m.end = At(QTime(23, 20, 0));
    m.category = QStringLiteral("music");
    m.note = QStringLiteral("neighbour");
    m.exclude = true;
    doc.marks.push_back(m);
    const QString good = dir.filePath(QStringLiteral("good.pzs"));
    ASSERT_TRUE(assess::SaveSurvey(good, doc));

    const QString damaged = dir.filePath(QStringLiteral("damaged.pzs"));
    // Adding ",," after the "markers" key makes bytes that the loader must reject.
    const QByteArray broken = assess::SurveyBytes(doc).replace("\"markers\"", "\"markers\" ,,");
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(broken);
    }
    // The answers are used in order: the first open takes the good survey, the second the damaged
    // one.
    dialogs.openAnswers = {good, damaged};
    QTest::mouseClick(Find<QPushButton>(panel.get(), "OpenSurvey"), Qt::LeftButton);
    auto* list = Find<QListWidget>(panel.get(), "MarkList");
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(list->item(0)->text().contains(assess::CategoryText(QStringLiteral("music"))));
    EXPECT_TRUE(list->item(0)->text().contains(QStringLiteral("neighbour")));
    EXPECT_TRUE(dialogs.shown.empty());

    QTest::mouseClick(Find<QPushButton>(panel.get(), "OpenSurvey"), Qt::LeftButton);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    // One message names the damaged file; the good survey stays open, and the damaged file keeps
    // its bytes.
    EXPECT_TRUE(dialogs.shown[0].text.contains(damaged));
    EXPECT_EQ(list->count(), 1);  // the survey open before stays
    EXPECT_EQ(panel->session().path(), good);
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), broken);

    // Saved elsewhere through the dialog, with its ending added.
    dialogs.saveAnswers = {SaveChoice{dir.filePath(QStringLiteral("copy")), 1}};
    QTest::mouseClick(Find<QPushButton>(panel.get(), "SaveSurvey"), Qt::LeftButton);
    EXPECT_EQ(Saved(dir.filePath(QStringLiteral("copy.pzs"))).marks.size(), 1u);
}

// Settings changed while recording: alone they begin no survey file; once the survey lies
// beside the record file, a change is saved at once, and the window's settings ride along with
// every save.
TEST_F(SurveyPanelTest, SettingsChangedWhileRecordingGoIntoTheSurveyOnceItIsWritten)
{
    StartRecording();
    Tick(60, QTime(23, 0, 0));
    const QString beside = dir.filePath(QStringLiteral("QLAM4625.pzs"));
    // Threshold 72, as the saved survey shows below.
    assess::EventRule rule{72, 4};
    assess::SurveySetup setup;
    setup.intervalMinutes = 10;
    // While recording, settings alone do not create the survey beside the record file.
    panel->keepSettings(rule, setup, true);
    EXPECT_FALSE(QFile::exists(beside));

    // The first mark creates the file, and the settings kept earlier are saved with it.
    QTest::mouseClick(Find<QPushButton>(panel.get(), "MarkNow"), Qt::LeftButton);
    EXPECT_EQ(Saved(beside).settings.threshold, 72.0);
    EXPECT_EQ(Saved(beside).settings.intervalMinutes, 10);

    setup.limits.leq[size_t(assess::Period::Night)] = 45;
    // Now that the file exists, this call rewrites it right away, and the mark is kept.
    panel->keepSettings(rule, setup, true);
    const assess::SurveyDoc doc = Saved(beside);
    EXPECT_EQ(doc.settings.limits.leq[size_t(assess::Period::Night)], 45.0);
    EXPECT_EQ(doc.marks.size(), 1u);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('|')).toStdString();
}

// Another program (`pelzo survey mark`, a hand edit) changes the survey the window records
// into: its markers stay, ids stay unique, and the window's own stretch still ends right.
TEST_F(SurveyPanelTest, MarkersAnotherProgramAddsWhileRecordingStay)
{
    const QString beside = dir.filePath(QStringLiteral("QLAM4625.pzs"));
    // A survey of that name lies there already, with a site and a marker of its own.
    assess::SurveyDoc there;
    there.site = QStringLiteral("Hof 3");
    assess::StoredMark old;
    old.id = 1;
    old.start = At(QTime(22, 0, 0));
    old.category = QStringLiteral("rail");
    there.marks.push_back(old);
    ASSERT_TRUE(assess::CreateSurvey(beside, there));
    // Stands in for another program: it edits the file itself and takes the next free id from what
    // the file holds.
    const auto byHand = [&](const char* note, QTime t) {
        const assess::SurveyEditResult r = assess::EditSurvey(beside, [&](assess::SurveyDoc& d) {
            assess::StoredMark m;
            m.id = d.nextMarkId();
            m.start = At(t);
            m.category = QStringLiteral("traffic");
            m.note = QLatin1String(note);
            d.marks.push_back(m);
            return true;
        });
        ASSERT_TRUE(r.ok()) << assess::SurveyEditText(beside, r).toStdString();
    };

    StartRecording();
    Tick(60, QTime(23, 0, 0));
    Tick(61, QTime(23, 0, 1));
    QTest::mouseClick(Find<QPushButton>(panel.get(), "MarkNow"), Qt::LeftButton);  // id 2, open
    byHand("bus", QTime(23, 0, 1));                                                // id 3
    Tick(62, QTime(23, 0, 2));
    QTest::mouseClick(Find<QPushButton>(panel.get(), "MarkNow"), Qt::LeftButton);  // ends 2
    QTest::mouseClick(Find<QPushButton>(panel.get(), "MarkNow"), Qt::LeftButton);  // id 4, open
    byHand("truck", QTime(23, 0, 2));                                              // id 5
    // A stretch over 23:00:00 to 23:00:02, marked through the askMark replacement and not
    // excluded.
    panel->setSelection(std::pair{At(QTime(23, 0, 0)), At(QTime(23, 0, 2))});
    panel->askMark = [](bool) { return MarkChoice{QStringLiteral("voices"), QStringLiteral("talk"), false}; };
    QTest::mouseClick(Find<QPushButton>(panel.get(), "Mark"), Qt::LeftButton);  // id 6
    Tick(63, QTime(23, 0, 3));
    QTest::mouseClick(Find<QPushButton>(panel.get(), "MarkNow"), Qt::LeftButton);  // ends 4

    const assess::SurveyDoc doc = Saved(beside);
    EXPECT_EQ(doc.site, QStringLiteral("Hof 3"));
    std::map<int, assess::StoredMark> byId;
    // Keying by id shows a duplicate as a failed emplace.
    for (const assess::StoredMark& m : doc.marks) EXPECT_TRUE(byId.emplace(m.id, m).second) << "id " << m.id << " twice";
    ASSERT_EQ(byId.size(), 6u);
    EXPECT_EQ(byId[1].category, QStringLiteral("rail"));
    EXPECT_EQ(byId[3].note, QStringLiteral("bus"));
    EXPECT_EQ(byId[5].note, QStringLiteral("truck"));
    EXPECT_EQ(byId[6].note, QStringLiteral("talk"));
    ASSERT_TRUE(byId[2].end);
    // When id 2 was ended, the last tick was 23:00:02, so its end is 23:00:03.
    EXPECT_EQ(*byId[2].end, At(QTime(23, 0, 3)));
    ASSERT_TRUE(byId[4].end);
    // After the tick at 23:00:03, id 4 ends at 23:00:04.
    EXPECT_EQ(*byId[4].end, At(QTime(23, 0, 4)));
    EXPECT_EQ(doc.recordings.size(), 1u);
    // The window lists what the file holds, and removes a marker another program made.
    auto* list = Find<QListWidget>(panel.get(), "MarkList");
    // The panel lists all six marks from the file, including the two added by hand.
    EXPECT_EQ(list->count(), 6);
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toInt() == 5) list->setCurrentRow(i);
    QTest::mouseClick(Find<QPushButton>(panel.get(), "RemoveMark"), Qt::LeftButton);
    EXPECT_EQ(Saved(beside).marks.size(), 5u);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('|')).toStdString();
}

// A survey opened and changed in the window while another program changes its file: saved to
// the same file, both changes are in it; saved elsewhere, the window's survey is.
TEST_F(SurveyPanelTest, SavingTheOpenSurveyKeepsWhatAnotherProgramAddedMeanwhile)
{
    const QString path = dir.filePath(QStringLiteral("open.pzs"));
    assess::SurveyDoc doc;
    assess::StoredMark first;
    first.id = 1;
    first.start = At(QTime(22, 0, 0));
    first.category = QStringLiteral("rail");
    doc.marks.push_back(first);
    // The file holds one mark before the window opens it.
    ASSERT_TRUE(assess::CreateSurvey(path, doc));
    dialogs.openAnswers = {path};
    QTest::mouseClick(Find<QPushButton>(panel.get(), "OpenSurvey"), Qt::LeftButton);
    panel->setSelection(std::pair{At(QTime(22, 5, 0)), At(QTime(22, 6, 0))});
    panel->askMark = [](bool) { return MarkChoice{QStringLiteral("music"), QStringLiteral("window"), true}; };
    QTest::mouseClick(Find<QPushButton>(panel.get(), "Mark"), Qt::LeftButton);
    // With no recording the new mark stays in the window, and the file still has one mark.
    ASSERT_EQ(Saved(path).marks.size(), 1u);  // nothing recording: written when saved

    // Adds a mark straight to the file after the window opened it, so the file and the window now
    // differ.
    ASSERT_TRUE(assess::EditSurvey(path, [&](assess::SurveyDoc& d) {
                    assess::StoredMark m;
                    m.id = d.nextMarkId();
                    m.start = At(QTime(22, 10, 0));
                    m.category = QStringLiteral("traffic");
                    m.note = QStringLiteral("outside");
                    d.marks.push_back(m);
                    return true;
                }).ok());
    dialogs.saveAnswers = {SaveChoice{path, 1}};
    QTest::mouseClick(Find<QPushButton>(panel.get(), "SaveSurvey"), Qt::LeftButton);
    const assess::SurveyDoc saved = Saved(path);
    // Saving to the same path keeps both: the first mark, the window's "window" mark and the
    // outside "outside" mark, three with distinct ids.
    ASSERT_EQ(saved.marks.size(), 3u);
    std::set<int> ids;
    QStringList notes;
    for (const assess::StoredMark& m : saved.marks) {
        ids.insert(m.id);
        notes << m.note;
    }
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_TRUE(notes.contains(QStringLiteral("outside")));
    EXPECT_TRUE(notes.contains(QStringLiteral("window")));
    // After the save the panel lists all three marks.
    EXPECT_EQ(Find<QListWidget>(panel.get(), "MarkList")->count(), 3);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('|')).toStdString();
}

}  // namespace
}  // namespace pelzo::test
