// Live monitoring and recording: the one-second tick and the recording command, as logic over
// the shared state.
#pragma once

#include "core/context.h"
#include "meter/appusb.h"
#include "core/tr.h"

#include <QStringList>

namespace pelzo {

inline QString UsbLinkedText() { return UiText::tr(" USB 连接        "); }
inline QString UsbUnlinkedText() { return UiText::tr(" USB 未连接      "); }

// Reads the local clock into LocalNow and the six clock texts.
void RefreshClockTexts(MainState& st, Clock& clock);
// ReadingRaw at the clock's LocalNow as the sample Live and the record file's word CurSample.
void DecodeLive(MainState& st);

// Start or stop the on-line recording. A new record file takes a name at which none of the
// files `freeBeside` would be (see CreateRecFile).
void ToggleRecording(CommandContext& c, const QStringList& freeBeside = {});

struct TickResult {
    bool linked = false;
    bool sampled = false;
};
TickResult Tick(CommandContext& c);
// One reading outside a recording, for a plain live view: fills Live, records nothing. False
// when the request failed.
bool LivePoll(CommandContext& c);

}  // namespace pelzo
