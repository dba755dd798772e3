#include "sdcard/cardcheck.h"

namespace pelzo {

CardCheck CheckCardPresent(Appusb& usb)
{
    const SetupReply r = RequestSetup(usb);
    if (r.got < 0) return CardCheck::Failed;
    // No byte back says nothing about a card: judged as none.
    if (r.got < 1 || !CardPresent(r.setup)) return CardCheck::Absent;
    return CardCheck::Present;
}

CardStatus CardCheckStatus(CardCheck check)
{
    if (check == CardCheck::Absent) return {CardFailure::NoCard, {}};
    return {};
}

}  // namespace pelzo
