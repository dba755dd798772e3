// Export of 1,000 rows into a copy of the template, from nothing running to the office gone;
// then the import of that file. Goal for the export: at most 6 s.
#include "files/automation.h"
#include "core/views.h"
#include "files/spreadsheet.h"
#include "monitor/monitor.h"
#include "tests/support/testseams.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace pelzo;

namespace {

constexpr int Rows = 1000;
constexpr double GoalSeconds = 6.0;

// The real pauses, added up so the figure can be given without them too.
class TimedPause final : public Pause {
public:
    // Milliseconds of every pause asked for, summed. The export's figure is read from it, and it
    // is set back to zero before the import.
    long long total = 0;
    void pause(int ms) override
    {
        total += ms;
        // The pause is still slept for real, so the export's wall time includes it; the sum only
        // lets the printed line show how much of that time it was.
        SleepPause().pause(ms);
    }
};

void Fill(MainState& st)
{
    // The rows are numbered from 1, one second apart from 10:00:01. The level is (400 + 7n mod
    // 700) / 10, so it stays within 40.0 to 109.9 dB; for example, n = 1 gives 40.7.
    for (int n = 1; n <= Rows; ++n) {
        Sample r;
        r.level = float(400 + (n * 7) % 700) / 10.0f;
        r.setTime(QTime(10, 0, 0).addSecs(n));
        r.setDate(QDate(2011, 5, 6));
        // SampleCount is raised to n before the row is added, so at the end it equals Rows, which
        // the import check compares against.
        st.SampleCount = uint32_t(n);
        AddSampleToViews(st, uint32_t(n), r);
    }
}

}  // namespace

int main()
{
    QTemporaryDir dir;
    MainState st;
    st.AppDir = dir.path();
    QFile::copy(QStringLiteral(PELZO_RUNDIR "/Export.pelzo"), dir.filePath(QStringLiteral("Export.pelzo")));
    test::ScriptedDialogs dialogs;
    test::FixedClock clock;
    TimedPause pause;
    PlainTimer timer;
    Appusb usb{pause};
    CommandContext core{st, usb, dialogs, clock, timer, pause};
    OfficeSetup office = DefaultOfficeSetup();
    office.plugin = QStringLiteral(PELZO_RUNDIR "/libpelzo_calc.so");
    Fill(st);

    const QString xls = dir.filePath(QStringLiteral("bench.xls"));
    QElapsedTimer t;
    t.start();
    ExportSpreadsheet(core, xls, office);
    const double exportS = double(t.nsecsElapsed()) / 1e9;
    const double exportPause = double(pause.total) / 1000.0;
    // A failed export only shows as a dialog, which the scripted dialogs record instead of waiting
    // on.
    if (!dialogs.shown.empty()) {
        std::printf("calc: export failed: %s\n", dialogs.texts().join(u'|').toUtf8().constData());
        return 1;
    }

    pause.total = 0;
    // The views are emptied so that after the import SampleCount counts only the rows read back
    // from the file.
    ClearViews(st);
    t.restart();
    ImportSpreadsheet(core, xls, office);
    const double importS = double(t.nsecsElapsed()) / 1e9;
    const bool importOk = dialogs.shown.empty() && st.SampleCount == Rows;

    std::printf("calc: export of %d rows %.2f s (office start included; %.2f s of it the fixed pause) goal <= %.1f s: %s\n", Rows, exportS,
                exportPause, GoalSeconds, exportS <= GoalSeconds ? "ok" : "MISSED");
    std::printf("calc: import of %d rows %.2f s%s\n", Rows, importS, importOk ? "" : " (FAILED)");
    return exportS <= GoalSeconds && importOk ? 0 : 1;
}
