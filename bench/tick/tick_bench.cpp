// One tick of a recording that already holds 604,800 samples (a week at one a second), or any
// other count (a month: 2,592,000): the tick's request to the virtual meter and its record file
// write, the window taking over the new state, and the immediate repaint of the table and the
// chart. Goals: at most 5 ms median and 10 ms at the 99th percentile of UI-thread time, and at
// most 1 ms more with the assessment window open, on its tables or on its chart page.
// With --open N: opening a record file of N samples into the window, goal for a month at most
// 0.25 s of UI thread and a peak of at most 200 MB.
#include "app/ui/application.h"
#include "assess/ui/assesswindow.h"
#include "assess/ui/surveychart.h"
#include "core/views.h"
#include "app/ui/formmain.h"
#include "files/openfile.h"
#include "monitor/monitor.h"
#include "vmeter/preload.h"
#include "vmeter/sanitizer_defaults.h"
#include "vmeter/virtualmeter.h"

#include <QDir>
#include <QFile>
#include "bench/support/recording.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <qcustomplot.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <vector>

PELZO_ASAN_DEFAULTS
PELZO_LSAN_LIBUSB_SUPPRESSIONS

namespace {

using pelzo::bench::PeakMb;
using pelzo::bench::WriteRecording;

uint32_t Recorded = 604800;
constexpr int Ticks = 200;
constexpr double GoalMs = 5.0;
constexpr double AssessGoalMs = 1.0;  // more than the plain tick
constexpr double GoalP99Ms = 10.0;
constexpr double GoalOpenS = 0.25;
constexpr double GoalPeakMb = 200;



// The window needs its button picture; the bench works in a folder of its own.
bool PrepareFolder(const QString& dir)
{
    QDir().mkpath(dir + QStringLiteral("/ico"));
    QImage img(31, 18, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img.save(dir + QStringLiteral("/ico/min.bmp")) && QDir::setCurrent(dir);
}

// One sample a second up to now, so the ticks go on from there: the assessment's hours,
// intervals and chart span the whole recording.
void FillRecording(pelzo::MainState& st)
{
    pelzo::Sample t;
    const QDateTime start = QDateTime::currentDateTime().addSecs(-qint64(Recorded));
    const qint64 first = start.time().msecsSinceStartOfDay() / 1000;
    st.Grid.beginBulk();
    st.Samples.reserve(Recorded);
    for (uint32_t n = 1; n <= Recorded; ++n) {
        const qint64 second = first + n;
        t.setTime(QTime::fromMSecsSinceStartOfDay(int(second % 86400) * 1000));
        t.setDate(start.date().addDays(second / 86400));
        t.level = float(450 + int(n % 300)) / 10.0f;
        st.SampleCount = n;
        pelzo::AddSampleToViews(st, n, t);
    }
    st.Grid.endBulk();
    st.Axis.min = double(Recorded) - 290;
    st.Axis.max = double(Recorded) + 10;
}

// CPU time of this thread: what the tick costs the UI thread, whatever else the machine runs
// (the meter's answers come from another thread, and a busy machine would only add waiting).
double ThreadMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Opening a record file into the window: the load, the window taking it over and the first
// repaint of table and chart.
int OpenBench(pelzo::TFormMain& form, const QString& dir, uint32_t n)
{
    const QString path = dir + QStringLiteral("/BE6O0000.pzo");
    if (!WriteRecording(path, n)) {
        std::fprintf(stderr, "open bench: cannot write %s\n", qPrintable(path));
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = ThreadMs();
    form.state().OpenFileName = path;
    pelzo::OpenFileIntoViews(form.core());
    const double load = double(clock.nsecsElapsed()) / 1e9;
    form.ShowState();
    const double shown = double(clock.nsecsElapsed()) / 1e9;
    QCoreApplication::processEvents();
    form.chart1()->replot(QCustomPlot::rpImmediateRefresh);
    const double s = double(clock.nsecsElapsed()) / 1e9;
    const double cpu = (ThreadMs() - cpu0) / 1e3;
    std::printf("  load %.3f s, window takes it over %.3f s, first repaint %.3f s (wall clock); UI thread %.3f s\n", load,
                shown - load, s - shown, cpu);
    const double peak = PeakMb();
    if (form.state().SampleCount != n) {
        std::fprintf(stderr, "open bench: %u of %u rows loaded\n", form.state().SampleCount, n);
        return 1;
    }
    // The UI thread's own time is the figure: on a busy machine the wall clock only adds waiting.
    const bool ok = cpu <= GoalOpenS && peak <= GoalPeakMb;
    std::printf("open a record file of %u samples into the window: UI thread %.3f s (goal <= %.2f s), peak %.0f MB "
                "(goal <= %.0f MB)\n", n, cpu, GoalOpenS, peak, GoalPeakMb);
    std::printf("  %s\n", ok ? "OK" : "MISSED");
    return ok ? 0 : 1;
}

struct Figures {
    bool ok = false;
    double median = 0, p99 = 0, max = 0, wallMedian = 0;
    double parts[3] = {0, 0, 0};
};

// Ticks against the meter, each followed by the window taking over the state and the repaint.
Figures MeasureTicks(pelzo::TFormMain& form)
{
    Figures f;
    std::vector<double> ms;
    std::vector<double> wall;
    const uint32_t before = form.state().SampleCount;
    for (int i = 0; i < Ticks; ++i) {
        QElapsedTimer clock;
        clock.start();
        const double t0 = ThreadMs();
        pelzo::Tick(form.core());
        const double t1 = ThreadMs() - t0;
        form.ShowState();
        const double t2 = ThreadMs() - t0;
        QCoreApplication::processEvents();  // the queued replot and the repaints it asked for
        const double t3 = ThreadMs() - t0;
        f.parts[0] += t1 / Ticks, f.parts[1] += (t2 - t1) / Ticks, f.parts[2] += (t3 - t2) / Ticks;
        ms.push_back(t3);
        wall.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    const uint32_t taken = form.state().SampleCount - before;
    if (taken != uint32_t(Ticks)) {
        std::fprintf(stderr, "tick bench: %u of %d ticks took a sample\n", taken, Ticks);
        return f;
    }
    std::sort(ms.begin(), ms.end());
    std::sort(wall.begin(), wall.end());
    f.median = ms[ms.size() / 2];
    f.p99 = ms[(ms.size() * 99 + 99) / 100 - 1];
    f.max = ms.back();
    f.wallMedian = wall[wall.size() / 2];
    f.ok = true;
    return f;
}

// The assessment window's own work per tick: after the tick (and what it asked of the main
// window), the window takes the new sample and repaints what changed: on the chart page the
// strip of the newest seconds, and its labels.
// Measured on its own, as the difference of two runs of whole ticks drowns in the machine's
// noise.
double MeasureWindow(pelzo::TFormMain& form, pelzo::AssessWindow& window)
{
    std::vector<double> ms;
    for (int i = 0; i < Ticks; ++i) {
        pelzo::Tick(form.core());
        QCoreApplication::processEvents();  // what the tick asked of the main window
        const double t0 = ThreadMs();
        window.refresh();
        QCoreApplication::processEvents();  // the window's repaints: the chart's strip, the labels
        ms.push_back(ThreadMs() - t0);
        form.ShowState();
        QCoreApplication::processEvents();
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

void Report(const QString& what, const Figures& f)
{
    std::printf("%s with %u samples recorded: UI thread median %.2f ms (goal <= %.1f), 99th percentile %.2f ms "
                "(goal <= %.1f), max %.2f, over %d ticks\n",
                qPrintable(what), Recorded, f.median, GoalMs, f.p99, GoalP99Ms, f.max, Ticks);
    std::printf("  of which: tick logic and meter %.2f, views %.2f, drawing %.2f; wall clock median %.2f ms\n",
                f.parts[0], f.parts[1], f.parts[2], f.wallMedian);
}

}  // namespace

int main(int argc, char** argv)
{
    pelzo::vmeter::EnsurePreloaded(argv);
    bool open = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--open") == 0) open = true;
        else Recorded = uint32_t(std::atoi(argv[i]));  // another size, to compare
    }
    QTemporaryDir home;
    const QByteArray runtime = home.path().toUtf8() + "/run";
    QDir().mkpath(QString::fromUtf8(runtime));
    ::chmod(runtime.constData(), 0700);
    setenv("HOME", home.path().toUtf8().constData(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    pelzo::PelzoApplication app(argc, argv);
    pelzo::SetUpApplication(app);
    QTemporaryDir work;
    if (!PrepareFolder(work.path())) {
        std::fprintf(stderr, "tick bench: cannot prepare %s\n", qPrintable(work.path()));
        return 1;
    }

    pelzo::vmeter::VirtualMeter meter;
    meter.setLevels({55.5, 61.2, 48.9, 70.3});
    pelzo::TFormMain form;
    form.timer1s().setEnabled(false);  // the bench ticks
    form.FormCreate();
    form.show();
    if (open) return OpenBench(form, work.path(), Recorded);
    form.ToolButton3Click();  // start recording: new record file, empty views
    if (!form.state().Recording) {
        std::fprintf(stderr, "tick bench: the recording did not start\n");
        return 1;
    }
    FillRecording(form.state());
    form.ShowState();
    QCoreApplication::processEvents();
    form.chart1()->replot(QCustomPlot::rpImmediateRefresh);

    const Figures plain = MeasureTicks(form);
    if (!plain.ok) return 1;
    Report(QStringLiteral("tick"), plain);
    // The same with the assessment window open: it catches up once, then takes a sample a tick.
    form.assessLink()->open();
    QCoreApplication::processEvents();
    const Figures assessed = MeasureTicks(form);
    if (!assessed.ok) return 1;
    Report(QStringLiteral("tick with the assessment shown"), assessed);
    const double extra = assessed.median - plain.median;
    std::printf("  the assessment adds %.2f ms (goal <= %.1f ms)\n", extra, AssessGoalMs);
    // Its chart page: the level over time, events, gaps, interval bars, redrawn at each tick.
    pelzo::AssessWindow* window = form.assessLink()->window();
    window->findChild<QTabWidget*>(QStringLiteral("Pages"))->setCurrentWidget(window->chart());
    QCoreApplication::processEvents();
    const Figures charted = MeasureTicks(form);
    if (!charted.ok) return 1;
    Report(QStringLiteral("tick with the assessment's chart page shown"), charted);
    const double chartExtra = MeasureWindow(form, *window);
    std::printf("  the assessment window on its chart page takes %.2f ms of each tick (median; goal <= %.1f ms)\n",
                chartExtra, AssessGoalMs);
    const bool ok = plain.median <= GoalMs && plain.p99 <= GoalP99Ms && extra <= AssessGoalMs && chartExtra <= AssessGoalMs;
    std::printf("  %s\n", ok ? "OK" : "TOO SLOW");
    return ok ? 0 : 1;
}
