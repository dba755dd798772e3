#include "monitor/monitor.h"

#include "core/views.h"
#include "files/record.h"
#include "meter/requests.h"
#include "meter/words.h"
#include "core/tr.h"

#include <array>
#include <cmath>

namespace pelzo {

void RefreshClockTexts(MainState& st, Clock& clock)
{
    st.LocalNow = clock.now();
    const QDate d = st.LocalNow.date();
    const QTime t = st.LocalNow.time();
    st.TextYear = IntText(d.year());
    st.TextMonth = IntText(d.month());
    st.TextDay = IntText(d.day());
    st.TextHour = IntText(t.hour());
    st.TextMinute = IntText(t.minute());
    st.TextSecond = IntText(t.second());
}

void DecodeLive(MainState& st)
{
    const QDateTime& now = st.LocalNow;
    st.Live = SampleOfReading(st.ReadingRaw);
    st.Live.setTime(now.time());
    st.Live.setDate(now.date());
    st.CurSample = ComposeSample(st.ReadingRaw, now.time());
}

void ToggleRecording(CommandContext& c, const QStringList& freeBeside)
{
    MainState& st = c.st;
    if (st.Recording) {
        st.Recording = false;
        return;
    }
    // Right after start-up no tick has filled the clock texts yet; the name needs today's.
    if (st.TextYear.isEmpty()) RefreshClockTexts(st, c.clock);
    ClearViews(st, Recording::Origin::Meter);
    // Without a file nothing could be kept: the recording does not start.
    if (!CreateRecFile(st, c.dialogs, freeBeside)) return;
    st.Recording = true;
}

namespace {

bool RequestReading(CommandContext& c)
{
    // A failed or empty reply carries no reading.
    const auto word = ReadReading(c.usb);
    if (!word) return false;
    c.st.ReadingRaw = *word;
    return true;
}

// Steps after a good reading: record it and fill every view.
void TakeSample(CommandContext& c)
{
    MainState& st = c.st;
    DecodeLive(st);
    if (!AppendSample(st)) {
        st.Recording = false;
        c.dialogs.message(PlainMessage(MsgRecWriteFailed() + st.RecFileName));
        return;
    }
    AddLiveSampleToViews(st, st.SampleCount, st.Live);
}

}  // namespace

TickResult Tick(CommandContext& c)
{
    MainState& st = c.st;
    TickResult r;
    c.timer1s.setEnabled(false);
    RefreshClockTexts(st, c.clock);
    st.UsbLinked = c.usb.OpenMeter() == MeterOpened;
    r.linked = st.UsbLinked;
    // A failed request carries no reading: such a tick records nothing.
    if (st.UsbLinked && st.Recording && RequestReading(c)) {
        const uint32_t before = st.SampleCount;
        TakeSample(c);
        r.sampled = st.SampleCount != before;
    }
    c.timer1s.setInterval(1000);
    c.timer1s.setEnabled(true);
    return r;
}

bool LivePoll(CommandContext& c)
{
    if (!RequestReading(c)) return false;
    DecodeLive(c.st);
    return true;
}

}  // namespace pelzo
