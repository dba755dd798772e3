// The state the main window holds for everyone, by role: the link, the live reading, the
// recording, the table and chart, the readout texts and the colours. Plain data that the logic
// writes; the widgets only show it.
#pragma once

#include "core/grid.h"
#include "core/seams.h"
#include "core/texts.h"
#include "core/stats.h"

#include <QDateTime>

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace pelzo {

class RecordFileHandle;

// One line series: point k sits at x = k. `generation` grows on every clear, so a view that
// mirrors the points knows when to start over.
struct Series {
    std::vector<double> y;
    uint64_t generation = 0;
    void clear() { y.clear(); y.shrink_to_fit(); ++generation; }
    void add(double v) { y.push_back(v); }
    size_t count() const { return y.size(); }
};

struct AxisRange {
    double min = 0;
    double max = 300;
};

struct Bar {
    double value = 120;
    Rgb color = MakeRgb(0, 255, 0);
};

struct MainState {
    MainState();
    ~MainState();
    MainState(const MainState&) = delete;
    MainState& operator=(const MainState&) = delete;

    // Link: the meter and its settings byte.
    bool UsbLinked = false;
    uint8_t MeterSetup = 0;

    // Live reading: the last reply, the clock when it came, and their texts.
    uint32_t ReadingRaw = 0;
    QDateTime LocalNow;
    QString TextYear, TextMonth, TextDay, TextHour, TextMinute, TextSecond;
    uint32_t CurSample = 0;  // the reading as a sample word
    ReadingTexts LiveTexts;
    ReadingTexts FileTexts;  // a sample of a loaded file

    // Recording: the live record file and the files the commands work on.
    bool Recording = false;
    std::unique_ptr<RecordFileHandle> RecFile;  // the live record file, or none
    QString RecFileName;
    uint32_t SampleCount = 0;
    QString AppDir;
    QString OpenFileName;

    // Table and chart: the samples in the views and what is made of them.
    StringGrid Grid;
    Series Series_rec, Series_max, Series_min;
    AxisRange Axis;  // horizontal axis of the level chart
    float MaxLevel = 0;
    float MinLevel = 0;
    LevelStats Stats;  // acoustic statistics of the samples in the views
    QString ChartTool_Txt;
    bool PageAShown = true;
    Bar Series1;  // the one bar of page B

    // Readout texts.
    QString LabelUSBState = QStringLiteral("USB LINK");
    QString Label_DB = QStringLiteral(" 30.0");
    QString Label_LcdStart = QStringLiteral("30");
    QString Label_LcdEnd = QStringLiteral("130");
    QString LabelAC = QStringLiteral("A");
    QString LabelFS;
    QString Label4 = QStringLiteral("129.9");

    // Colours of the chart's series.
    Rgb ColorRec = MakeRgb(0, 0, 255);
    Rgb ColorMax = MakeRgb(255, 0, 0);
    Rgb ColorMin = MakeRgb(0, 128, 0);
};

}  // namespace pelzo
