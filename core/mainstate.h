// The state the main window holds for everyone, by role: the link, the live reading, the
// recording, the table and chart, the readout texts and the colours. Plain data that the logic
// writes; the widgets only show it.
#pragma once

#include "core/grid.h"
#include "core/recording.h"
#include "core/sample.h"
#include "core/seams.h"

#include <QDateTime>

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace pelzo {

class RecordFileHandle;

struct AxisRange {
    double min = 0;
    double max = 300;
};

struct MainState {
    MainState();
    ~MainState();
    MainState(const MainState&) = delete;
    MainState& operator=(const MainState&) = delete;

    // Link: the meter and its settings byte.
    bool UsbLinked = false;
    uint8_t MeterSetup = 0;

    // Live reading: the last reply, the clock when it came (and its texts, which the meter's
    // clock is set from), the reading as a sample and as a record file's word.
    uint32_t ReadingRaw = 0;
    QDateTime LocalNow;
    QString TextYear, TextMonth, TextDay, TextHour, TextMinute, TextSecond;
    Sample Live;
    uint32_t CurSample = 0;

    // Recording: the live record file and the files the commands work on.
    bool Recording = false;
    std::unique_ptr<RecordFileHandle> RecFile;  // the live record file, or none
    QString RecFileName;
    uint32_t SampleCount = 0;
    QString AppDir;
    QString OpenFileName;

    // Table and chart: the samples in the views, the table's rows and the chart's lines.
    // SampleCount is the table row of the last sample (rows without a sample may lie between).
    pelzo::Recording Samples;
    StringGrid Grid;
    Series Series_rec{Samples, Series::Line::Level};
    Series Series_max{Samples, Series::Line::RunningMax};
    Series Series_min{Samples, Series::Line::RunningMin};
    AxisRange Axis;  // horizontal axis of the level chart
    bool PageAShown = true;

    // Colours of the chart's series.
    Rgb ColorRec = MakeRgb(0, 0, 255);
    Rgb ColorMax = MakeRgb(255, 0, 0);
    Rgb ColorMin = MakeRgb(0, 128, 0);
};

}  // namespace pelzo
