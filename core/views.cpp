#include "core/views.h"

namespace pelzo {

void ClearViews(MainState& st)
{
    st.Grid.clearRows();
    st.SampleCount = 0;
    st.Series_rec.clear();
    st.Series_max.clear();
    st.Series_min.clear();
    st.Stats.clear();
}

namespace {

void AddStatistics(MainState& st, float v, bool first)
{
    if (first) {
        st.MaxLevel = v;
        st.MinLevel = v;
    }
    if (v > st.MaxLevel) st.MaxLevel = v;
    if (v < st.MinLevel) st.MinLevel = v;
    st.Series_rec.add(v);
    st.Series_max.add(st.MaxLevel);
    st.Series_min.add(st.MinLevel);
    st.Stats.add(v);
}

}  // namespace

void AddSampleToViews(MainState& st, uint32_t n, float v, const ReadingTexts& texts)
{
    const char weighting = texts.Weighting == QLatin1String("C") ? 'C' : 'A';
    if (texts.tenths >= 0 && texts.timeValue.isValid() && texts.dateValue.isValid()) {
        st.Grid.setSampleRow(int(n), texts.tenths, weighting, texts.timeValue, texts.dateValue);
    } else {
        st.Grid.setCell(0, int(n), IntText(n));
        st.Grid.setCell(1, int(n), texts.Level);
        st.Grid.setCell(2, int(n), texts.Weighting);
        st.Grid.setCell(3, int(n), texts.Time);
        st.Grid.setCell(4, int(n), texts.Date);
    }
    st.Grid.setRowCount(st.Grid.rowCount() + 1);
    AddStatistics(st, v, n == 1);
}

void AddFileValue(MainState& st, float v, bool first) { AddStatistics(st, v, first); }

void AddLiveSampleToViews(MainState& st, uint32_t n, float v, const ReadingTexts& texts)
{
    AddSampleToViews(st, n, v, texts);
    if (n > 290) {
        st.Axis.min += 1;
        st.Axis.max += 1;
    }
}

}  // namespace pelzo
