// The first step of every card command: is a card in the meter?
#pragma once

#include "meter/requests.h"
#include "sdcard/cardstatus.h"

namespace pelzo {

// Absent: the bit is clear or no byte came back (the command tells CardFailure::NoCard).
// Failed: the request failed; a lost link is the link's status.
enum class CardCheck { Present, Absent, Failed };

// The settings byte and its card-present bit.
CardCheck CheckCardPresent(Appusb& usb);

// The status a command tells for the check: NoCard for Absent, none otherwise.
CardStatus CardCheckStatus(CardCheck check);

}  // namespace pelzo
