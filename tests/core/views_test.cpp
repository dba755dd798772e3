/*
 * Exercises how samples reach MainState's views: the grid of text cells, the Samples recording
 * with its running maximum and minimum, and the rec, max and min series. AddSampleToViews keeps
 * these in step and ClearViews empties them together. Further tests drive recording start and stop
 * and the opening of a .pzo file through the fixture's core, then check its st, timer and dialogs.
 * Grid cells are addressed column first, then row, with row 0 the header.
 */
#include "core/mainstate.h"
#include "core/views.h"
#include "files/openfile.h"
#include "files/record.h"
#include "monitor/monitor.h"
#include "tests/support/testseams.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <vector>

using namespace pelzo;
using namespace pelzo::test;

namespace {

// Builds a sample of tenths / 10 dB with fixed weighting, speed, range, time and date, so only the
// level differs between the samples a test adds.
Sample Texts(int tenths)
{
    Sample s;
    s.level = float(tenths) / 10.0f;
    s.weighting = Weighting::A;
    s.speed = Speed::Fast;
    s.range = 6;
    s.setTime(QTime(10, 0, 0));
    s.setDate(QDate(2026, 12, 10));
    return s;
}

using Fixture = CoreFixture;

}  // namespace

TEST(Views, StartValues)
{
    MainState st;
    EXPECT_FALSE(st.Recording);
    EXPECT_EQ(st.SampleCount, 0u);
    EXPECT_EQ(st.ColorRec, MakeRgb(0, 0, 255));
    EXPECT_EQ(st.ColorMax, MakeRgb(255, 0, 0));
    EXPECT_EQ(st.ColorMin, MakeRgb(0, 128, 0));
    EXPECT_EQ(st.MeterSetup, 0);
    EXPECT_TRUE(st.TextYear.isEmpty() && st.TextSecond.isEmpty());
    EXPECT_TRUE(st.Samples.empty());
    EXPECT_EQ(st.Axis.min, 0);
    EXPECT_EQ(st.Axis.max, 300);
    EXPECT_EQ(st.Grid.cell(0, 0), "REC");
    EXPECT_EQ(st.Grid.cell(4, 0), "Date");
}

// The sample number given to AddSampleToViews is its grid row, so four samples plus the header
// make five rows. Column 0 holds the number, and columns 1 to 4 hold level, weighting, time and
// date text. The series hold the float levels widened to double, hence double(55.5f).
TEST(Views, RunningMaximumAndMinimum)
{
    MainState st;
    EXPECT_EQ(st.Grid.rowCount(), 15);  // the table's start size
    ClearViews(st);
    const int levels[] = {500, 555, 500, 499};
    const float maxs[] = {50.0f, 55.5f, 55.5f, 55.5f};
    const float mins[] = {50.0f, 50.0f, 50.0f, 49.9f};
    for (int i = 0; i < 4; ++i) {
        AddSampleToViews(st, uint32_t(i + 1), Texts(levels[i]));
        EXPECT_FLOAT_EQ(st.Samples.max(), maxs[i]);
        EXPECT_FLOAT_EQ(st.Samples.min(), mins[i]);
    }
    EXPECT_EQ(st.Grid.rowCount(), 5);
    EXPECT_EQ(st.Series_rec.count(), 4u);
    EXPECT_EQ(st.Series_max[3], double(55.5f));
    EXPECT_EQ(st.Series_min[3], double(49.9f));
    EXPECT_EQ(st.Grid.cell(0, 2), "2");
    EXPECT_EQ(st.Grid.cell(1, 2), "55.5");
    EXPECT_EQ(st.Grid.cell(2, 2), "A");
    EXPECT_EQ(st.Grid.cell(3, 2), LongTimeText(QTime(10, 0, 0)));
    EXPECT_EQ(st.Grid.cell(4, 2), ShortDateText(QDate(2026, 12, 10)));

    // A new first sample sets both again, whatever came before.
    st.SampleCount = 4;
    // ClearViews is expected to zero SampleCount, so the count is set beforehand to make that
    // visible; afterwards the grid keeps only the header row.
    ClearViews(st);
    EXPECT_EQ(st.SampleCount, 0u);
    EXPECT_EQ(st.Grid.rowCount(), 1);
    EXPECT_TRUE(st.Grid.cell(1, 1).isEmpty());
    EXPECT_EQ(st.Grid.cell(1, 0), "dB");
    EXPECT_EQ(st.Series_rec.count(), 0u);
    EXPECT_TRUE(st.Samples.empty());
    AddSampleToViews(st, 1, Texts(600));
    EXPECT_FLOAT_EQ(st.Samples.max(), 60.0f);
    EXPECT_FLOAT_EQ(st.Samples.min(), 60.0f);
}

// The running lines are drawn from their corners: a straight line through them, on to the last
// sample, must give the running extreme at every sample, whatever way the levels go.
TEST(Views, RunningLineCornersTraceEverySample)
{
    // For straight lines to give flat stretches, a change needs a corner at the sample before it
    // as well as at itself. For example, the running maximum over 500, 500, 500, 700 is 50, 50,
    // 50, 70. That needs corners (0, 50), (2, 50) and (3, 70), or sample 1 would interpolate to
    // about 56.7.
    const std::vector<std::vector<int>> cases = {
        {500},
        {500, 500, 500},
        {500, 555, 500, 499},
        {400, 410, 420, 430, 440},        // a change at every sample
        {600, 590, 580, 570},             // the minimum falls at every sample
        {500, 500, 500, 700, 700, 300},   // long flat stretches before a change
        {500, 501, 500, 500, 500, 502, 502, 502, 502, 499},
    };
    for (const auto& levels : cases) {
        Recording rec;
        for (size_t k = 0; k < levels.size(); ++k) rec.add(Texts(levels[k]), uint32_t(k + 1));
        for (const Recording::Running* running : {&rec.runningMax(), &rec.runningMin()}) {
            std::vector<std::pair<size_t, double>> points;
            running->corners(0, rec.count(), [&](size_t k, double y) { points.emplace_back(k, y); });
            // No corner is expected after the last change, so the flat tail up to the final sample
            // is closed here with last().
            if (running->lastChange() + 1 < rec.count()) points.emplace_back(rec.count() - 1, running->last());
            ASSERT_EQ(points.front().first, 0u);
            ASSERT_EQ(points.back().first, rec.count() - 1);
            // seg moves to the first point at or after k. Points start at 0, so when that point
            // lies beyond k, seg is at least 1 and seg - 1 is valid.
            for (size_t k = 0, seg = 0; k < rec.count(); ++k) {
                while (points[seg].first < k) ++seg;
                double y = points[seg].second;
                if (points[seg].first != k) {
                    const auto& [k0, y0] = points[seg - 1];
                    const auto& [k1, y1] = points[seg];
                    y = y0 + (y1 - y0) * double(k - k0) / double(k1 - k0);
                }
                // Compared exactly: on a flat stretch both ends hold the same double, so the
                // interpolation returns it unchanged.
                EXPECT_EQ(y, double(running->upTo(k))) << "sample " << k << " of " << levels.size();
            }
            // Sample indices must rise strictly: a corner given twice would make k1 - k0 zero in
            // the interpolation.
            for (size_t i = 1; i < points.size(); ++i) EXPECT_LT(points[i - 1].first, points[i].first);
        }
    }
}

// An edited cell shows the edit while its neighbours still come from the sample. ClearViews drops
// the edit and keeps the header.
TEST(Views, EditedCellsAreKeptAndHeaderSurvivesClear)
{
    MainState st;
    AddSampleToViews(st, 1, Texts(598));
    st.Grid.setCell(1, 1, "edited");
    EXPECT_EQ(st.Grid.cell(1, 1), "edited");
    EXPECT_EQ(st.Grid.cell(2, 1), "A");
    st.SampleCount = 1;
    ClearViews(st);
    EXPECT_TRUE(st.Grid.cell(1, 1).isEmpty());
    EXPECT_EQ(st.Grid.cell(0, 0), "REC");
}

TEST(Recording, StartWithoutMeterKeepsAnEmptyFile)
{
    QTemporaryDir dir;
    Fixture f;
    f.st.AppDir = dir.path();
    // The first call starts recording and the second stops it. The expected name is the one
    // MakeRecordName gives for the clock texts 2011-5-6 14:03:27.
    ToggleRecording(f.core);
    ASSERT_TRUE(f.st.Recording);
    // The name comes from today even before the first tick.
    EXPECT_EQ(QFileInfo(f.st.RecFileName).fileName(), "BE6O0327.pzo");
    // No meter on this machine's bus under test: ticks record nothing and show no message.
    const TickResult r = Tick(f.core);
    EXPECT_FALSE(r.linked);
    EXPECT_EQ(f.st.SampleCount, 0u);
    EXPECT_TRUE(f.timer.enabled());
    EXPECT_EQ(QFileInfo(f.st.RecFileName).size(), 0);
    EXPECT_TRUE(f.dialogs.shown.empty());
    ToggleRecording(f.core);
    EXPECT_FALSE(f.st.Recording);
    EXPECT_TRUE(f.st.RecFile);  // stays open for a save
}

TEST(Recording, UnwritableFolderDoesNotStart)
{
    Fixture f;
    f.st.AppDir = "/nonexistent";
    ToggleRecording(f.core);
    EXPECT_FALSE(f.st.Recording);
    EXPECT_EQ(f.dialogs.shown.size(), 1u);
}

TEST(OpenRecord, LoadsRowsWithNameDate)
{
    QTemporaryDir dir;
    Fixture f;
    const QString path = dir.filePath("be6o0327.pzo");
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Twelve bytes make three words and the two extra bytes are dropped, giving three samples
        // in rows 1 to 3 under the header. Level, weighting and time come from each word, the date
        // from the file name, whose lower case is accepted.
        out.write(QByteArray::fromHex("2a2d3273ffffffff0a000000") + "\x01\x02");
    }
    f.st.OpenFileName = path;
    OpenFileIntoViews(f.core);
    EXPECT_EQ(f.st.OpenFileName, path);
    EXPECT_EQ(f.st.SampleCount, 3u);
    EXPECT_EQ(f.st.Grid.rowCount(), 4);
    const QString date = ShortDateText(QDate(2011, 5, 6));
    EXPECT_EQ(f.st.Grid.cell(1, 1), "59.8");
    EXPECT_EQ(f.st.Grid.cell(2, 1), "C");
    EXPECT_EQ(f.st.Grid.cell(3, 1), LongTimeText(QTime(14, 25, 36)));
    EXPECT_EQ(f.st.Grid.cell(4, 3), date);
    EXPECT_EQ(f.st.Grid.cell(1, 3), "31.0");
    EXPECT_FLOAT_EQ(f.st.Samples.max(), 132.3f);
    EXPECT_FLOAT_EQ(f.st.Samples.min(), 31.0f);
    EXPECT_EQ(f.st.Series_min.count(), 3u);
    EXPECT_TRUE(f.dialogs.shown.empty());
}

TEST(OpenRecord, Failures)
{
    QTemporaryDir dir;
    {
        Fixture f;
        f.st.OpenFileName = dir.filePath("BBU00000.pzo");  // 30 February
        // An empty file is enough, since the failure comes from the date in the name.
        QFile(f.st.OpenFileName).open(QIODevice::WriteOnly);
        OpenFileIntoViews(f.core);
        ASSERT_EQ(f.dialogs.shown.size(), 1u);
        EXPECT_EQ(f.dialogs.shown[0].text, "Invalid argument to date encode.");
        EXPECT_EQ(f.dialogs.shown[0].icon, Icon::Error);
    }
    {
        Fixture f;
        f.st.OpenFileName = dir.filePath("BE6O0327.pzo");  // does not exist
        // One sample in the views beforehand shows that a read failure still empties them down to
        // the header row.
        AddSampleToViews(f.st, 1, Texts(500));
        f.st.SampleCount = 1;
        OpenFileIntoViews(f.core);
        ASSERT_EQ(f.dialogs.shown.size(), 1u);
        EXPECT_EQ(f.dialogs.shown[0].text, " 不能读取文件 ");
        EXPECT_EQ(f.dialogs.shown[0].caption, "警告信息");
        EXPECT_EQ(f.dialogs.shown[0].buttons, Ok | Cancel);
        EXPECT_EQ(f.st.Grid.rowCount(), 1);  // emptied
    }
    {
        // The first "." of the name gives kind "201": nothing happens.
        Fixture f;
        // With a kind other than pzo, OpenFileIntoViews leaves the views as they were and shows
        // nothing.
        f.st.OpenFileName = dir.filePath("rec.2011.pzo");
        AddSampleToViews(f.st, 1, Texts(500));
        f.st.SampleCount = 1;
        OpenFileIntoViews(f.core);
        EXPECT_TRUE(f.dialogs.shown.empty());
        EXPECT_EQ(f.st.SampleCount, 1u);
    }
}

TEST(FileKind, FirstDotOfTheFileName)
{
    // The kind is the three characters after the first dot of the file name, not of its folders,
    // lower-cased. With no dot, it is the first three characters of the name.
    EXPECT_EQ(FileKindText("BE6O0327.PZO"), "pzo");
    EXPECT_EQ(FileKindText("abc.xlsx"), "xls");
    EXPECT_EQ(FileKindText("abc.txt.bak"), "txt");
    EXPECT_EQ(FileKindText("/a/rec.2011/x.pzo"), "pzo");
    EXPECT_EQ(FileKindText("/a/rec.2011.pzo"), "201");
    EXPECT_EQ(FileKindText("PZOfile"), "pzo");
}

TEST(Recording, RowsOfSamplesAndTheirCells)
{
    MainState st;
    // Rows 1 and 2 are samples, row 3 a row of text only, row 4 a sample again: from then on
    // the recording lists the rows of its samples.
    AddSampleToViews(st, 1, Texts(500));
    AddSampleToViews(st, 2, Texts(555));
    st.Grid.setCell(1, 3, "note");
    // The grid row is the number passed here, so the third sample, index 2, sits in row 4 after
    // the text-only row 3.
    AddSampleToViews(st, 4, Texts(499));
    const struct {
        uint32_t row;
        const char* level;  // nullptr: no sample in that row
    } cases[] = {{0, nullptr}, {1, "50.0"}, {2, "55.5"}, {3, nullptr}, {4, "49.9"}, {5, nullptr}};
    for (const auto& c : cases) {
        // sampleAtRow gives nullptr for the header, for a text-only row and for a row past the
        // end.
        const Sample* s = st.Samples.sampleAtRow(c.row);
        EXPECT_EQ(s != nullptr, c.level != nullptr) << c.row;
        if (s) EXPECT_EQ(TenthsText(TenthsOf(s->level)), c.level) << c.row;
    }
    EXPECT_EQ(st.Samples.rowOf(2), 4u);
    EXPECT_EQ(st.Grid.cell(1, 3), "note");
    EXPECT_EQ(st.Grid.cell(1, 4), "49.9");

    // An edited cell hides only itself; a row whose cells are all emptied stays empty and never
    // shows its sample again.
    st.Grid.setCell(3, 2, "edited");
    EXPECT_EQ(st.Grid.cell(3, 2), "edited");
    EXPECT_EQ(st.Grid.cell(1, 2), "55.5");
    // After one edit, sampleRow reports false for row 2, though its other cells still show the
    // sample.
    EXPECT_FALSE(st.Grid.sampleRow(2));
    for (int col = 0; col < StringGrid::ColCount; ++col) st.Grid.setCell(col, 1, QString());
    for (int col = 0; col < StringGrid::ColCount; ++col) EXPECT_TRUE(st.Grid.cell(col, 1).isEmpty()) << col;
    EXPECT_TRUE(st.Grid.sampleRow(4));
}
