// pelzo clock-sync: sets the meter's clock from the computer's, as the dialog's clock button does.
#include "cli/cli.h"
#include "cli/commandline.h"

#include "settings/setup.h"

namespace pelzo::cli {

namespace {

// Takes no arguments: any word after clock-sync is reported as an unexpected argument, with exit
// status 2.
const char* const ClockSyncUsage =
    "usage: pelzo clock-sync\n"
    "\n"
    "Sends the computer's local date and, half a second later, its time of day to the meter\n"
    "(request 5, BCD fields) and prints what was sent.\n"
    "\n"
    "For tests only: PELZO_FAKE_NOW=YYYY-MM-DDTHH:MM:SS replaces the computer's clock.\n";

// A clock stopped at one moment, for tests.
class FixedClock final : public Clock {
public:
    // now() returns the given moment on every call, so a run under PELZO_FAKE_NOW prints the same
    // thing each time.
    explicit FixedClock(QDateTime t) : t_(std::move(t)) {}
    QDateTime now() override { return t_; }

private:
    QDateTime t_;
};

// Four bytes, each as two lower-case hex digits separated by spaces, so a byte of 5 prints as
// "05".
QString Hex(const RequestBlock& b)
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(b[0], 2, 16, QLatin1Char('0'))
        .arg(b[1], 2, 16, QLatin1Char('0'))
        .arg(b[2], 2, 16, QLatin1Char('0'))
        .arg(b[3], 2, 16, QLatin1Char('0'));
}

}  // namespace

int CmdClockSync(Context& c, const QStringList& args)
{
    CommandLine line(QStringLiteral("clock-sync"), ClockSyncUsage, {}, {});
    if (const auto done = line.read(args)) return *done;
    std::optional<QDateTime> fakeNow;
    // A PELZO_FAKE_NOW that names no moment ends with exit status 2.
    if (!ReadFakeNow("clock-sync", fakeNow)) return 2;
    std::optional<FixedClock> fixed;
    if (fakeNow) fixed.emplace(*fakeNow);
    // A local core lets the fixed clock replace c.clock for this run only. fixed is declared
    // first, so it outlives core.
    CommandContext core{c.st, c.usb, c.dialogs, fixed ? static_cast<Clock&>(*fixed) : c.clock, c.timer, c.pause};

    c.st.UsbLinked = c.usb.OpenMeter() == MeterOpened;
    if (!c.st.UsbLinked) {
        c.dialogs.message(PlainMessage(MsgMeterNotLinked()));
        return 1;
    }
    // Any message from the sync or from the link check gives exit status 1, and nothing goes to
    // standard output.
    const int before = c.dialogs.shown();
    const ClockSyncBlocks sent = SyncMeterClock(core);
    TellLinkStatus(c);
    if (c.dialogs.shown() > before) return 1;
    // Prints the date and time fields held in c.st after the sync, next to the blocks that were
    // sent.
    Out(QStringLiteral("date\t%1-%2-%3\t%4").arg(c.st.TextYear, c.st.TextMonth, c.st.TextDay, Hex(sent.date)));
    Out(QStringLiteral("time\t%1:%2:%3\t%4").arg(c.st.TextHour, c.st.TextMinute, c.st.TextSecond, Hex(sent.time)));
    return 0;
}

}  // namespace pelzo::cli
