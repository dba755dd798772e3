// pelzo settings: the meter's settings byte, read and changed as the settings dialog does.
#include "cli/cli.h"
#include "cli/commandline.h"

#include "settings/setup.h"

#include <optional>

namespace pelzo::cli {

namespace {

const char* const SettingsUsage =
    "usage: pelzo settings [--range 0-6] [--weighting A|C] [--speed fast|slow] [--max-hold on|off]\n"
    "\n"
    "Reads the meter's settings (request 2) and prints them. With options, builds the new settings\n"
    "as confirming the settings dialog with those changes does (the card-present bit is never\n"
    "carried), writes them to the meter (request 3) when they differ from the byte read, and\n"
    "prints the settings again.\n"
    "\n"
    "  --range N         measuring range index:\n"
    "                      0  30- 80 dB   1  40- 90 dB   2  50-100 dB   3  60-110 dB\n"
    "                      4  70-120 dB   5  80-130 dB   6  30-130 dB\n"
    "  --weighting A|C   frequency weighting\n"
    "  --speed fast|slow time weighting\n"
    "  --max-hold on|off maximum hold\n";

// Each field is set only when its option was given; an unset field means the meter's own value is
// kept.
struct Changes {
    std::optional<int> range;
    std::optional<bool> cWeighting;
    std::optional<bool> slow;
    std::optional<bool> maxHold;
    // False when no option was given, which makes the command only read and print the settings.
    bool any() const { return range || cWeighting || slow || maxHold; }
};

// The command takes four valued options and no positional arguments, so the last list is empty.
CommandLine SettingsLine()
{
    return CommandLine(QStringLiteral("settings"), SettingsUsage,
                       {Valued(QStringLiteral("range"), QStringLiteral("N")),
                        Valued(QStringLiteral("weighting"), QStringLiteral("A|C")),
                        Valued(QStringLiteral("speed"), QStringLiteral("fast|slow")),
                        Valued(QStringLiteral("max-hold"), QStringLiteral("on|off"))},
                       {});
}

// One of two words (case-insensitive) as false/true.
std::optional<bool> Choice(const QString& value, const char* no, const char* yes)
{
    // The comparison ignores case, so "c", "FAST" or "On" are taken as "C", "fast" and "on".
    if (value.compare(QLatin1String(no), Qt::CaseInsensitive) == 0) return false;
    if (value.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0) return true;
    return std::nullopt;
}

std::optional<int> RangeOf(const QString& value)
{
    bool ok = false;
    const int r = value.toInt(&ok);
    // Anything that is not a whole number (such as "x"), is negative, or is at or past RangeCount
    // gives no value, and the caller reports the option as bad.
    if (!ok || r < 0 || r >= RangeCount) return std::nullopt;
    return r;
}

// Fills `out` from a line that was read; on a value that does not fit, that option's name.
std::optional<QString> ReadChanges(const CommandLine& line, Changes& out)
{
    struct TwoWords {
        const char* option;
        const char* no;
        const char* yes;
        std::optional<bool> Changes::*field;
    };
    // The first word of each row gives false and the second gives true. For example, --weighting A
    // clears cWeighting and --max-hold on sets maxHold.
    static const TwoWords twoWords[] = {
        {"weighting", "A", "C", &Changes::cWeighting},
        {"speed", "fast", "slow", &Changes::slow},
        {"max-hold", "off", "on", &Changes::maxHold},
    };
    const QString range = QStringLiteral("range");
    // The range is checked before the word options, so when several values are bad, --range is the
    // one reported.
    if (line.isSet(range)) {
        out.range = RangeOf(line.value(range));
        if (!out.range) return range;
    }
    for (const TwoWords& w : twoWords) {
        const QString option = QLatin1String(w.option);
        if (!line.isSet(option)) continue;
        // The member pointer stores into the row's field. A word that fits neither choice stores
        // nullopt, and the next line turns that into the reported option name.
        out.*w.field = Choice(line.value(option), w.no, w.yes);
        if (!(out.*w.field)) return option;
    }
    return std::nullopt;
}

// Works on a copy of the decoded fields; only the changes that were given replace a field, and
// every other field keeps the value read from the meter.
SetupFields Apply(SetupFields f, const Changes& ch)
{
    if (ch.range) f.range = *ch.range;
    if (ch.cWeighting) f.cWeighting = *ch.cWeighting;
    if (ch.slow) f.slow = *ch.slow;
    if (ch.maxHold) f.maxHold = *ch.maxHold;
    return f;
}

void PrintSettings(uint8_t b)
{
    const SetupFields f = DecodeSetup(b);
    // A decoded range index outside the known items is still printed as its number, with "(none)"
    // in place of its text.
    const QString range = f.range < RangeCount ? RangeItems()[size_t(f.range)] : QStringLiteral("(none)");
    // The byte is printed as two zero-padded hex digits, so 5 prints as 0x05.
    Out(QStringLiteral("byte\t0x%1").arg(b, 2, 16, QLatin1Char('0')));
    Out(QStringLiteral("range\t%1\t%2").arg(f.range).arg(range));
    Out(QStringLiteral("weighting\t") + (f.cWeighting ? QLatin1Char('C') : QLatin1Char('A')));
    Out(QStringLiteral("speed\t") + (f.slow ? QLatin1String("slow") : QLatin1String("fast")));
    Out(QStringLiteral("max-hold\t") + (f.maxHold ? QLatin1String("on") : QLatin1String("off")));
    // The card state comes from the raw byte, not from the decoded fields.
    Out(QStringLiteral("card\t") + (CardPresent(b) ? QLatin1String("present") : QLatin1String("absent")));
}

}  // namespace

int CmdSettings(Context& c, const QStringList& args)
{
    CommandLine line = SettingsLine();
    // A value here means reading the line already ended the command, with that exit status.
    if (const auto done = line.read(args)) return *done;
    Changes changes;
    // A value that does not fit is reported under its option's name.
    if (const auto bad = ReadChanges(line, changes)) return line.badValue(*bad);
    MainState& st = c.st;
    // The link state is recorded in the shared state before it is tested, so it also holds when
    // the meter did not open.
    st.UsbLinked = c.usb.OpenMeter() == MeterOpened;
    if (!st.UsbLinked) {
        c.dialogs.message(PlainMessage(MsgMeterNotLinked()));
        return 1;
    }
    const auto read = ReadSetupByte(c.usb);
    // The link status is told after the read whether or not it worked.
    TellLinkStatus(c);
    if (!read) return 1;
    st.MeterSetup = *read;
    if (!changes.any()) {
        PrintSettings(st.MeterSetup);
        return 0;
    }
    // The new byte is built by decoding the byte read, laying the given changes over it and
    // encoding the result.
    const uint8_t wanted = EncodeSetup(Apply(DecodeSetup(st.MeterSetup), changes));
    // When nothing actually changes, no write is made; for example, --speed fast on a meter that
    // is already fast.
    if (wanted != st.MeterSetup) {
        const bool written = WriteSetupByte(c.usb, wanted);
        TellLinkStatus(c);
        if (!written) return 1;
        // The stored byte is replaced only after a successful write, so a failed write leaves the
        // byte as it was read.
        st.MeterSetup = wanted;
    }
    PrintSettings(st.MeterSetup);
    return 0;
}

}  // namespace pelzo::cli
