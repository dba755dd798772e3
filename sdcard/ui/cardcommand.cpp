// The SD card command of the main window's toolbar.
#include "sdcard/ui/cardwindow.h"

#include "files/openfile.h"
#include "sdcard/cardcheck.h"
#include "sdcard/cardtexts.h"

#include <QWidget>

namespace pelzo {

namespace {

struct WaitCursor {
    explicit WaitCursor(QWidget* w) : widget(w)
    {
        if (widget) widget->setCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (widget) widget->unsetCursor();
    }
    QWidget* widget;
};

}  // namespace

void TellCardStep(CommandContext& c, const CardStatus& status)
{
    for (const Message& m : CardStepMessages(c.usb, status)) c.dialogs.message(m);
}

void CardCommand(CommandContext& c, QWidget* owner)
{
    TimerOff timerOff(c.timer1s);  // from the first step to the last
    // A failed read of the settings byte has dropped the link: no window over a dead link.
    if (c.st.UsbLinked) {
        const CardCheck check = CheckCardPresent(c.usb);
        TellCardStep(c, CardCheckStatus(check));
        if (check != CardCheck::Present) return;
    }
    c.st.OpenFileName.clear();
    if (!c.st.UsbLinked) {
        c.dialogs.message(PlainMessage(MsgUsbNotLinked()));
        return;
    }
    WaitCursor cursor(owner);
    {
        CardWindow window(c, owner);
        window.exec();
    }
    if (!c.st.OpenFileName.isEmpty()) OpenFileIntoViews(c);
}

}  // namespace pelzo
