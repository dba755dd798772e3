// A card listing and the copy of a 16 KiB file through the real libusb against the virtual
// meter, with the protocol's real pauses: the wall time may exceed the sum of the pauses by at
// most 2 %. Exits 1 when a figure misses that goal.
#include "tests/support/testseams.h"
#include "sdcard/cardcheck.h"
#include "sdcard/fat32.h"
#include "sdcard/sector.h"
#include "vmeter/preload.h"
#include "vmeter/sanitizer_defaults.h"
#include "vmeter/virtualmeter.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>

PELZO_ASAN_DEFAULTS
PELZO_LSAN_LIBUSB_SUPPRESSIONS

namespace {

using namespace pelzo;

// Sleeps as production does and adds up what the protocol asked for.
class SummingPause final : public Pause {
public:
    long long total = 0;
    void pause(int ms) override
    {
        total += ms;
        inner_.pause(ms);
    }

private:
    SleepPause inner_;
};

constexpr double Goal = 1.02;

bool Report(const char* what, qint64 wallMs, long long pauseMs)
{
    const double ratio = pauseMs ? double(wallMs) / double(pauseMs) : 0;
    const bool ok = pauseMs > 0 && ratio <= Goal;
    std::printf("%-30s wall %7lld ms   pauses %7lld ms   ratio %.4f (goal <= %.2f) %s\n", what, (long long)wallMs,
                pauseMs, ratio, Goal, ok ? "ok" : "MISSED");
    return ok;
}

bool MakeCard(const QString& dir)
{
    // 8 sectors per cluster, as cards of this size come formatted; the file spans 4 clusters.
    const QString cmd = QStringLiteral(
                            "cd '%1' && truncate -s 300M card.img && mkfs.fat -F 32 -s 8 -n PELZO card.img >/dev/null && "
                            "head -c 16384 /dev/urandom > REC00001.PZO && "
                            "MTOOLS_SKIP_CHECK=1 mcopy -i card.img REC00001.PZO ::")
                            .arg(dir);
    return std::system(cmd.toLocal8Bit().constData()) == 0;
}

}  // namespace

int main(int, char** argv)
{
    vmeter::EnsurePreloaded(argv);
    QTemporaryDir dir;
    if (!MakeCard(dir.path())) {
        std::fprintf(stderr, "sdcard_bench: cannot make the card image\n");
        return 1;
    }
    vmeter::VirtualMeter vm;
    vm.attachCard(dir.filePath("card.img").toStdString());
    SummingPause pause;
    Appusb usb(pause);
    if (usb.OpenMeter() != MeterOpened || CheckCardPresent(usb) != CardCheck::Present) {
        std::fprintf(stderr, "sdcard_bench: no meter or no card\n");
        return 1;
    }
    MeterCard card(usb);
    Fat32 fs(card);
    bool ok = true;

    // The listing is short: the best of a few runs keeps other processes' noise out of it.
    QElapsedTimer t;
    qint64 best = -1;
    long long bestPauses = 0;
    bool mounted = true;
    for (int run = 0; run < 5; ++run) {
        pause.total = 0;
        t.restart();
        mounted &= fs.MountVolume() == MountOk;
        fs.ListRootDir();
        const qint64 wall = t.elapsed();
        if (best < 0 || wall < best) best = wall, bestPauses = pause.total;
    }
    ok &= Report("mount and listing (best of 5)", best, bestPauses);
    ok &= mounted && fs.EntryCount() == 2;

    QBuffer out;
    out.open(QIODevice::ReadWrite);
    pause.total = 0;
    t.restart();
    fs.CopyCardFile("REC00001.PZO", out);
    ok &= Report("copy of a 16 KiB file", t.elapsed(), pause.total);
    QFile src(dir.filePath("REC00001.PZO"));
    src.open(QIODevice::ReadOnly);
    const bool same = fs.complete() && out.data() == src.readAll();
    if (!same) std::printf("copy differs from the card file\n");
    // Nothing for a command to tell: no failure met and the link kept.
    ok &= same && fs.status().ok() && usb.takeStatus() == LinkStatus::Kept;
    return ok ? 0 : 1;
}
