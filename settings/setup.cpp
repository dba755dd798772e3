/*
 * Turns the meter's settings byte into fields and back, runs the settings command around a dialog
 * the caller supplies, and builds and sends the clock blocks. RunSettingsCommand reads the byte
 * into MainState before the dialog. It writes the byte back afterwards only when the dialog
 * changed it, and restores the old value when that write fails. Each USB step is followed by
 * TellLinkStatus, so a lost link is reported straight away.
 */
#include "settings/setup.h"

namespace pelzo {

namespace {

// Blank or non-numeric text gives 0, as QString::toInt returns on failure.
int TextNumber(const QString& text) { return text.trimmed().toInt(); }

// A request that lost the link is told right after it, before the command goes on.
void TellLinkStatus(CommandContext& c)
{
    if (const auto m = LinkMessage(c.usb.takeStatus())) c.dialogs.message(*m);
}

}  // namespace

const std::array<QString, RangeCount>& RangeItems()
{
    static const std::array<QString, RangeCount> items{
        QStringLiteral("1. 30----- 80 DB"), QStringLiteral("2. 40----- 90 DB"), QStringLiteral("3. 50-----100 DB"),
        QStringLiteral("4. 60-----110 DB"), QStringLiteral("5. 70-----120 DB"), QStringLiteral("6. 80-----130 DB"),
        QStringLiteral("7. 30-----130 DB"),
    };
    return items;
}

SetupFields DecodeSetup(uint8_t setup)
{
    // Example: 0x2B decodes to range 3, C weighting (0x08) and max hold (0x20), with slow off.
    return {setup & SetupRangeMask, bool(setup & SetupCWeighting), bool(setup & SetupSlow), bool(setup & SetupMaxHold)};
}

uint8_t EncodeSetup(const SetupFields& f)
{
    uint8_t b = uint8_t(f.range & SetupRangeMask);
    if (f.cWeighting) b |= SetupCWeighting;
    if (f.slow) b |= SetupSlow;
    if (f.maxHold) b |= SetupMaxHold;
    return b;
}

void RunSettingsCommand(CommandContext& c, const std::function<void()>& runDialog)
{
    TimerOff off(c.timer1s);
    MainState& st = c.st;
    if (!st.UsbLinked) {
        c.dialogs.message(PlainMessage(MsgMeterNotLinked()));
        return;
    }
    if (const auto read = ReadSetupByte(c.usb)) st.MeterSetup = *read;
    TellLinkStatus(c);
    const uint8_t before = st.MeterSetup;
    runDialog();
    if (st.MeterSetup == before) return;
    // A byte the meter never took is not its setting.
    if (!WriteSetupByte(c.usb, st.MeterSetup)) st.MeterSetup = before;
    TellLinkStatus(c);
}

RequestBlock DateBlock(const MainState& st)
{
    // Only the last two digits of the year text are sent, so a year text ending in 37 gives
    // Bcd(37) = 0x37.
    const int year = st.TextYear.trimmed().right(2).toInt();
    return ClockBlock(ClockPart::Date, Bcd(year), Bcd(TextNumber(st.TextMonth)), Bcd(TextNumber(st.TextDay)));
}

RequestBlock TimeBlock(const MainState& st)
{
    return ClockBlock(ClockPart::Time, Bcd(TextNumber(st.TextHour)), Bcd(TextNumber(st.TextMinute)),
                      Bcd(TextNumber(st.TextSecond)));
}

ClockSyncBlocks SyncMeterClock(CommandContext& c)
{
    MainState& st = c.st;
    RefreshClockTexts(st, c.clock);
    ClockSyncBlocks sent;
    if (!st.UsbLinked) return sent;
    sent.date = DateBlock(st);
    sent.time = TimeBlock(st);
    sent.sent = true;
    SetClock(c.usb, sent.date);
    // Half a second lies between the two blocks, and the time block sent after the pause is the
    // one built before it.
    c.usb.Sleep(500);
    SetClock(c.usb, sent.time);
    return sent;
}

}  // namespace pelzo
