// Loading a week-long record file into the views, and writing and reading back a day as a text
// file. Prints the figures and whether they meet the goals; exits 1 when one is missed.
#include "tests/support/testseams.h"
#include "core/views.h"
#include "core/mainstate.h"
#include "files/openfile.h"
#include "files/text.h"
#include "meter/appusb.h"
#include "monitor/monitor.h"

#include "bench/support/recording.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace {

using pelzo::bench::PeakMb;
using pelzo::bench::WriteRecording;

using namespace pelzo;

// Answers every box with its first button and keeps what was shown.
using QuietDialogs = pelzo::test::ScriptedDialogs;

// The fixed pauses are the desk's, not the work's: left out of the figures.
class NoPause final : public Pause {
public:
    // Every pause returns at once, so the figures hold only the loading, writing and reading.
    void pause(int) override {}
};

// The members are built in the order they are declared. usb and core take references to the
// members above them, so those must stay declared first.
struct Bench {
    MainState st;
    QuietDialogs dialogs;
    SystemClock clock;
    NoPause pause;
    PlainTimer timer;
    Appusb usb{pause};
    CommandContext core{st, usb, dialogs, clock, timer, pause};
};


// Wall time of one call of f in seconds, from the timer's nanoseconds.
double Seconds(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e9;
}

// Prints one aligned line with the figure, its goal and ok or MISSED. It returns whether the goal
// was met, and main collects the result with &=.
bool Report(const char* what, double value, const char* unit, double goal)
{
    const bool ok = value <= goal;
    std::printf("%-44s %9.3f %-3s (goal <= %g) %s\n", what, value, unit, goal, ok ? "ok" : "MISSED");
    return ok;
}

}  // namespace

int main()
{
    QTemporaryDir dir;
    const QString week = dir.filePath(QStringLiteral("BE6O0000.pzo"));
    const QString day = dir.filePath(QStringLiteral("BE6P0000.pzo"));
    const QString text = dir.filePath(QStringLiteral("day.txt"));
    // The week is 7 × 86,400 rows. A file that cannot be written, like a load that fails below,
    // ends the run with 2 rather than the 1 for a missed goal.
    if (!WriteRecording(week, 604800) || !WriteRecording(day, 86400)) {
        std::fprintf(stderr, "cannot write the test files in %s\n", qPrintable(dir.path()));
        return 2;
    }
    bool ok = true;
    {
        // Each measurement gets a fresh Bench, so the text file work starts from empty views and
        // not the week.
        Bench b;
        const double before = PeakMb();
        b.st.OpenFileName = week;
        const double s = Seconds([&] { OpenFileIntoViews(b.core); });
        const double peak = PeakMb();
        // Any dialog shown counts as a failed load, even when the row count is right.
        if (b.st.SampleCount != 604800 || !b.dialogs.shown.empty()) {
            std::fprintf(stderr, "the week did not load (%u rows)\n", b.st.SampleCount);
            return 2;
        }
        ok &= Report("open week-long record file (604,800 rows)", s, "s", 1.0);
        ok &= Report("  peak memory of the process", peak, "MB", 150);
        // The load's own share is the peak after it minus the peak read just before it.
        std::printf("%-44s %9.3f MB (before the load: %.1f MB)\n", "  of which the load", peak - before, before);
    }
    {
        Bench b;
        b.st.OpenFileName = day;
        OpenFileIntoViews(b.core);
        const double w = Seconds([&] { WriteTextFile(b.core, text); });
        const qint64 bytes = QFile(text).size();
        // The views are cleared so the row check counts only what the text file gave back.
        ClearViews(b.st);
        const double r = Seconds([&] { ReadTextFile(b.core, text); });
        if (b.st.SampleCount != 86400 || !b.dialogs.shown.empty()) {
            std::fprintf(stderr, "the text file did not read back (%u rows)\n", b.st.SampleCount);
            return 2;
        }
        ok &= Report("write text file (86,400 rows)", w, "s", 1.0);
        ok &= Report("read text file back (86,400 rows)", r, "s", 1.0);
        std::printf("%-44s %9.3f MB\n", "  text file size", double(bytes) / 1e6);
        // This peak covers the process so far, including the week loaded in the first block.
        std::printf("%-44s %9.3f MB\n", "  peak memory of the process", PeakMb());
    }
    return ok ? 0 : 1;
}
