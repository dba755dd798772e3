// The station on a full folder, with the virtual meter in this process: a real tmpfs of 64 KiB
// filled up (root only).
#include "meter/appusb.h"
#include "station/station.h"
#include "tests/station/stationfixture.h"
#include "tests/support/smalldisk.h"
#include "vmeter/virtualmeter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>


#include <thread>

using namespace pelzo;
using namespace pelzo::station;
using namespace pelzo::station::test;

namespace {

class FullFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!disk.mounted()) GTEST_SKIP() << "a tmpfs needs root";
        dir = disk.path();
    }
    pelzo::test::SmallDisk disk;
    QString dir;
};

}  // namespace

TEST_F(FullFolder, StopsMakingFilesTriesAgainSlowlyAndCountsTheSamplesLost)
{
    vmeter::VirtualMeter vm;
    vm.setLevels({55.0});
    // Ticks at about 1 to 5 s. The folder is full from the start; the clock moves 40 s on before
    // the third tick (a try, still full) and 80 s more before the fifth (a try, room again, freed
    // at 3.3 s); the second and fourth fall within the 30 s between tries.
    volatile std::sig_atomic_t stop = 0;
    JumpingClock clock({{2500, 40000}, {4500, 120000}}, 5500, stop);
    StationBase base(clock);
    auto& core = base.core;
    StationSetup setup;
    setup.dir = dir;
    QStringList errors;
    Station station(core, setup, [](const QString&) {}, [&](const QString& l) { errors << l; });
    ASSERT_FALSE(station.open().has_value());
    disk.fill();
    std::thread user([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3300));
        disk.free();
    });
    EXPECT_EQ(station.run(stop), 0);
    user.join();
    const QStringList lines = HealthLines(dir);
    const QString all = lines.join(QLatin1Char('\n'));
    const QStringList noRoom = Matching(lines, QStringLiteral("no room in ") + dir + QStringLiteral(": No space left on device"));
    EXPECT_EQ(noRoom.size(), 1u) << all.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("pelzo station: ") + noRoom.value(0))) << errors.join(QLatin1Char('\n')).toStdString();
    // Every reading the meter answered is a sample in the one file made, or counted as lost.
    size_t reads = 0;
    for (const auto& e : vm.trace())
        if (e.setup.request == 4 && e.result > 0) ++reads;
    const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*.pzo")}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << "no empty files left behind";
    const qint64 kept = files[0].size() / 4;
    EXPECT_GE(kept, 1);
    const QStringList again = Matching(lines, QStringLiteral("room again in ") + dir + QStringLiteral(": "));
    ASSERT_EQ(again.size(), 1u) << all.toStdString();
    const qint64 lost = again[0].section(QStringLiteral(": "), 1).section(QLatin1Char(' '), 0, 0).toLongLong();
    EXPECT_GE(lost, 3);
    EXPECT_EQ(size_t(kept + lost), reads) << all.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("recording to ") + files[0].fileName())) << all.toStdString();
}
