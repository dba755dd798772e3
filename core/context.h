// What a command works with: the shared state, the meter link and the seams. One per main
// window (or command-line run).
#pragma once

#include "core/mainstate.h"
#include "core/seams.h"

namespace pelzo {

class Appusb;

struct CommandContext {
    MainState& st;
    Appusb& usb;
    Dialogs& dialogs;
    Clock& clock;
    Timer& timer1s;
    Pause& pause;  // the fixed pauses around file work (the link has its own for the card)
};

}  // namespace pelzo
