/*
 * Every tick sets the link text, but only a tick that took a sample fills the level, range,
 * weighting and speed texts, the page B bar and the summary line from st.Live. A tick without a
 * sample leaves the last reading showing.
 */
#include "app/ui/readout.h"

#include "core/texts.h"
#include "core/tr.h"

#include <array>
#include <cmath>

namespace pelzo {

namespace {

struct RangeLabel {
    const char* start;
    const char* end;
};
// Indexed by the sample's range. Every end mark is three characters wide, so the ones below 100
// carry a leading space.
constexpr std::array<RangeLabel, 7> RangeLabels{{
    {"30", " 80"}, {"40", " 90"}, {"50", "100"}, {"60", "110"}, {"70", "120"}, {"80", "130"}, {"30", "130"},
}};

QString LevelText(const Sample& s) { return TenthsText(TenthsOf(s.level)); }
// Truncates toward zero, so 89.9 shows as 89 and -0.5 as 0.
QString Cut(float v) { return IntText((long long)std::trunc(double(v))); }

void ShowReading(Readout& r, const Sample& s)
{
    const QString level = LevelText(s);
    // A four-character level text gets a leading space so that it fills five characters.
    r.Label_DB = level.size() == 4 ? QStringLiteral(" ") + level : level;
    // A range outside the table leaves the marks as they were.
    if (s.range >= 0 && s.range < int(RangeLabels.size())) {
        r.Label_LcdStart = QString::fromLatin1(RangeLabels[size_t(s.range)].start);
        r.Label_LcdEnd = QString::fromLatin1(RangeLabels[size_t(s.range)].end);
    }
    r.LabelAC = QString::fromLatin1(WeightingText(s.weighting));
    r.LabelFS = QString::fromLatin1(SpeedText(s.speed));
}

}  // namespace

void UpdateReadout(Readout& r, const MainState& st, const TickResult& tick)
{
    r.LabelUSBState = tick.linked ? UsbLinkedText() : UsbUnlinkedText();
    if (!tick.sampled) return;
    ShowReading(r, st.Live);
    r.Label4 = r.Label_DB;
    r.Series1.value = st.Live.level;
    r.Series1.color = MakeRgb(255, 0, 0);
    r.ChartTool_Txt = SummaryText(st);
}

QString SummaryText(const MainState& st)
{
    const Sample& s = st.Live;
    return UiText::tr("日期: ") + ShortDateText(s.date()) + UiText::tr("  时间: ") + LongTimeText(s.time()) +
           UiText::tr("  数值: ") + LevelText(s) + UiText::tr(" 分贝") +
           UiText::tr("  最大值: ") + Cut(st.Samples.max()) + UiText::tr(" 分贝") +
           UiText::tr("  最小值: ") + Cut(st.Samples.min()) + UiText::tr(" 分贝");
}

}  // namespace pelzo
