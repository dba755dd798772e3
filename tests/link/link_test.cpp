/*
 * Drives the meter link and the recording commands against a VirtualMeter. The Link tests open the
 * meter through Appusb, make control requests and check the setups the virtual meter traces. The
 * Recorder tests drive Tick and ToggleRecording through a CommandContext and check the readouts,
 * the sample grid, the chart series and the record file. Link state is read and cleared with
 * takeStatus. The lost-link message is shown only when the code that ran the request passes that
 * status to LinkMessage.
 */
#include "app/ui/readout.h"
#include "core/mainstate.h"
#include "meter/words.h"
#include "meter/appusb.h"
#include "files/record.h"
#include "monitor/monitor.h"
#include "tests/support/testseams.h"
#include "vmeter/virtualmeter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <usb.h>

using namespace pelzo;
using namespace pelzo::test;
using pelzo::vmeter::VirtualMeter;

namespace {

// Members are built in declaration order, so pause exists before usb is constructed on it.
struct Link : ::testing::Test {
    VirtualMeter vm;
    ScriptedDialogs dialogs;
    RecordingPause pause;
    Appusb usb{pause};

    // An IN request for 4 bytes with the block {1, 0, 0, 0}. The tests expect the byte count on
    // success and a negative value on failure.
    int Request4(std::array<uint8_t, 4>& reply) { return usb.MeterRequest(DirIn, 4, RequestBlock{1, 0, 0, 0}, reply); }
};

// The first device libusb lists with the meter's ids, as bus/device numbers.
std::pair<int, int> FirstMeterInBusOrder()
{
    // libusb-0.1 needs init, then the bus scan, then the device scan before the bus list can be
    // walked.
    usb_init();
    usb_find_busses();
    usb_find_devices();
    for (struct usb_bus* bus = usb_get_busses(); bus; bus = bus->next)
        for (struct usb_device* dev = bus->devices; dev; dev = dev->next)
            if (dev->descriptor.idVendor == MeterVid && dev->descriptor.idProduct == MeterPid)
                return {std::atoi(bus->dirname), std::atoi(dev->filename)};
    // {0, 0} when no listed device has both ids.
    return {0, 0};
}

}  // namespace

// An IN request returns the level as a little-endian word: 59.8 dB gives 598 − 300 = 298. Setup
// type 0xC0 is a vendor request from device to host, and 0x40 is the same from host to device.
TEST_F(Link, OpensTheMeterAndTransfers)
{
    ASSERT_EQ(usb.OpenMeter(), MeterOpened);
    vm.setLevels({59.8});
    std::array<uint8_t, 4> reply{};
    EXPECT_EQ(Request4(reply), 4);
    EXPECT_EQ(reply[0] | reply[1] << 8, 598 - 300);
    const auto t = vm.trace();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].setup.type, 0xC0);
    // OUT direction: type 0x40; the block's bytes form wValue and wIndex little-endian.
    std::array<uint8_t, 4> data{};
    // Block {0x00, 0x80, 0x80, 0x01}: bytes 0–1 give wValue 0x8000 and bytes 2–3 give wIndex
    // 0x0180.
    EXPECT_EQ(usb.MeterRequest(DirOut, 81, RequestBlock{0x00, 0x80, 0x80, 0x01}, data), 4);
    const auto t2 = vm.trace();
    ASSERT_EQ(t2.size(), 2u);
    EXPECT_EQ(t2[1].setup.type, 0x40);
    EXPECT_EQ(t2[1].setup.value, 0x8000);
    EXPECT_EQ(t2[1].setup.index, 0x0180);
    // Nothing here produced a dialog, since link messages come only through LinkMessage.
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(Link, OtherProductIsPassedOverAndTheFirstMeterWins)
{
    // With the meter unplugged, the only device present has the meter's vendor id but another
    // product. Opening finds nothing and holds no handle.
    vm.unplug();
    vm.addDevice(MeterVid, 0x05DD);
    EXPECT_EQ(usb.OpenMeter(), MeterNotFound);
    EXPECT_FALSE(usb.hasHandle());

    vm.plug();
    // A second matching device is added, and the request must reach whichever one libusb lists
    // first.
    const vmeter::DeviceId second = vm.addDevice(MeterVid, MeterPid, 2);
    ASSERT_EQ(usb.OpenMeter(), MeterOpened);
    const auto [bus, dev] = FirstMeterInBusOrder();
    std::array<uint8_t, 4> reply{};
    ASSERT_GE(Request4(reply), 0);
    const auto t = vm.trace();
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back().bus, bus);
    EXPECT_EQ(t.back().device, dev);
    (void)second;
}

TEST_F(Link, ReopeningKeepsOneHandle)
{
    // Fifty opens in a row each succeed and still leave one working link.
    for (int i = 0; i < 50; ++i) ASSERT_EQ(usb.OpenMeter(), MeterOpened);
    std::array<uint8_t, 4> reply{};
    EXPECT_EQ(Request4(reply), 4);
    usb.CloseMeter();
    usb.CloseMeter();  // a second close does nothing
    EXPECT_FALSE(usb.hasHandle());
}

TEST_F(Link, FailedRequestLosesTheLinkOnceAndDropsTheHandle)
{
    // A command shows what the link reports after its requests.
    const auto tell = [&] {
        if (const auto m = LinkMessage(usb.takeStatus())) dialogs.message(*m);
    };
    ASSERT_EQ(usb.OpenMeter(), MeterOpened);
    std::array<uint8_t, 4> reply{};
    EXPECT_EQ(Request4(reply), 4);
    tell();
    EXPECT_TRUE(dialogs.shown.empty());
    // Makes the transfer after all those made so far fail, which is the next request.
    vm.failTransfer(vm.transferCount() + 1);
    EXPECT_LT(Request4(reply), 0);
    tell();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    // The one dialog carries the lost-link text under the application title, and the handle is
    // gone.
    EXPECT_EQ(dialogs.shown[0].text, MsgUsbLost());
    EXPECT_EQ(dialogs.shown[0].caption, AppTitle);
    EXPECT_FALSE(usb.hasHandle());
    // Later requests make no transfer and lose nothing more until the meter is opened again.
    const unsigned transfers = vm.transferCount();
    EXPECT_LT(Request4(reply), 0);
    // Kept: without a handle the request fails, but no new loss is reported.
    EXPECT_EQ(usb.takeStatus(), LinkStatus::Kept);
    EXPECT_EQ(vm.transferCount(), transfers);
    EXPECT_EQ(dialogs.shown.size(), 1u);
    ASSERT_EQ(usb.OpenMeter(), MeterOpened);
    EXPECT_EQ(Request4(reply), 4);
}

TEST_F(Link, UnpluggedMeterIsNotFound)
{
    ASSERT_EQ(usb.OpenMeter(), MeterOpened);
    vm.unplug();
    std::array<uint8_t, 4> reply{};
    EXPECT_LT(Request4(reply), 0);  // the held handle reaches a meter that is gone
    // The loss is reported once as Lost. While the meter is gone, reopening finds nothing until it
    // is plugged back.
    EXPECT_EQ(usb.takeStatus(), LinkStatus::Lost);
    EXPECT_EQ(usb.OpenMeter(), MeterNotFound);
    vm.plug();
    EXPECT_EQ(usb.OpenMeter(), MeterOpened);
}

namespace {

// core takes references to st, usb, dialogs, clock, timer and pause, all of which are built before
// it by declaration order. The temporary directory becomes AppDir, so record files land there and
// go with it.
struct Recorder : Link {
    QTemporaryDir dir;
    MainState st;
    FixedClock clock;
    PlainTimer timer;
    CommandContext core{st, usb, dialogs, clock, timer, pause};
    Recorder() { st.AppDir = dir.path(); }
};

}  // namespace

TEST_F(Recorder, ThreeTicksFillEveryView)
{
    vm.setLevels({59.8, 100.0, 31.0});
    vm.setSettings(0x0B);  // range 3, C weighting
    // The window's readouts, made from the state after each tick as the window does.
    Readout shown;
    // Before recording, a tick only checks the link: the label shows it linked and no request
    // reaches the meter.
    UpdateReadout(shown, st, Tick(core));
    EXPECT_EQ(shown.LabelUSBState, UsbLinkedText());
    EXPECT_TRUE(vm.trace().empty());  // connected but not recording: no reading requested

    ToggleRecording(core);
    ASSERT_TRUE(st.Recording);
    // Each level is shown right-aligned in five characters with one decimal.
    const char* readouts[] = {" 59.8", "100.0", " 31.0"};
    for (int i = 0; i < 3; ++i) {
        const TickResult r = Tick(core);
        EXPECT_TRUE(r.sampled);
        UpdateReadout(shown, st, r);
        EXPECT_EQ(shown.Label_DB, readouts[i]);
        EXPECT_EQ(shown.Label4, readouts[i]);
        EXPECT_TRUE(timer.enabled());
    }
    ToggleRecording(core);
    EXPECT_FALSE(st.Recording);
    EXPECT_EQ(st.SampleCount, 3u);
    // The grid has one more row than there are samples.
    EXPECT_EQ(st.Grid.rowCount(), 4);
    EXPECT_EQ(st.Series_rec.count(), 3u);
    EXPECT_EQ(shown.Label_LcdStart, "60");
    EXPECT_EQ(shown.Label_LcdEnd, "110");
    EXPECT_EQ(shown.LabelAC, "C");
    EXPECT_EQ(shown.LabelFS, "FAST");
    EXPECT_EQ(shown.Series1.value, double(31.0f));
    EXPECT_FLOAT_EQ(st.Samples.max(), 100.0f);
    EXPECT_FLOAT_EQ(st.Samples.min(), 31.0f);
    EXPECT_TRUE(shown.ChartTool_Txt.contains(QString::fromUtf8("  数值: 31.0 分贝  最大值: 100 分贝  最小值: 31 分贝")));
    // Three samples of 4 bytes each make 12 bytes.
    EXPECT_EQ(QFileInfo(st.RecFileName).size(), 12);
    // The clock texts of the tick go into each word's time of day.
    const auto words = ReadRecordFile(st.RecFileName);
    ASSERT_TRUE(words);
    // The first word has settings 0x0B shifted above bit 10 over the level 298, with the fixed
    // clock's time fields.
    EXPECT_EQ((*words)[0], ComposeSample(0x0B << 10 | (598 - 300), 14, 3, 27));
}

TEST_F(Recorder, FailedReadingRecordsNothingAndRearms)
{
    ToggleRecording(core);
    Tick(core);
    vm.failTransfer(vm.transferCount() + 1);
    const TickResult r = Tick(core);
    // A failed request adds no sample, so the count stays at 1, yet the timer is armed again.
    EXPECT_FALSE(r.sampled);
    EXPECT_EQ(st.SampleCount, 1u);
    EXPECT_TRUE(timer.enabled());
    EXPECT_EQ(usb.takeStatus(), LinkStatus::Lost);  // for the command that ticked to tell
    Tick(core);  // reconnects and goes on with sample 2
    EXPECT_EQ(st.SampleCount, 2u);
    // Numbering goes on at 2 with no gap for the failed tick.
    EXPECT_EQ(st.Grid.cell(0, 2), "2");
}

// The axis spans 300 samples. It stays at 0–300 through sample 290, and sample 291 moves both ends
// up by one.
TEST_F(Recorder, AxisScrollsFromSample291)
{
    ToggleRecording(core);
    for (int i = 0; i < 290; ++i) Tick(core);
    EXPECT_EQ(st.Axis.min, 0);
    EXPECT_EQ(st.Axis.max, 300);
    Tick(core);
    EXPECT_EQ(st.Axis.min, 1);
    EXPECT_EQ(st.Axis.max, 301);
}
