// The texts and the bar that the main window shows of the live reading: the level readouts of
// both pages, the range marks, A/C and FAST/SLOW, the link state and the chart's summary line.
// Plain data, made from the typed sample after each tick; the widgets only show it.
#pragma once

#include "core/mainstate.h"
#include "monitor/monitor.h"

#include <QString>

namespace pelzo {

struct Bar {
    double value = 120;
    Rgb color = MakeRgb(0, 255, 0);
};

struct Readout {
    QString LabelUSBState = QStringLiteral("USB LINK");
    QString Label_DB = QStringLiteral(" 30.0");
    QString Label_LcdStart = QStringLiteral("30");
    QString Label_LcdEnd = QStringLiteral("130");
    QString LabelAC = QStringLiteral("A");
    QString LabelFS;
    QString Label4 = QStringLiteral("129.9");
    QString ChartTool_Txt;
    Bar Series1;  // the one bar of page B
};

// After a tick: the link state; when the tick took a sample, the readouts of it (st.Live).
void UpdateReadout(Readout& r, const MainState& st, const TickResult& tick);

// The chart's summary line of the last sample taken: its date, time and level and the running
// maximum and minimum.
QString SummaryText(const MainState& st);

}  // namespace pelzo
