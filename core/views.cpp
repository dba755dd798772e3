/*
 * Turns each sample into a table row and adds it to the samples, for live recordings and loaded
 * files alike. ClearViews empties the table, resets the sample count and starts a new set of
 * samples from the given origin; each added sample then adds one row.
 */
#include "core/views.h"

#include "core/texts.h"

namespace pelzo {

void ClearViews(MainState& st, Recording::Origin origin, const QString& path)
{
    st.Grid.clearRows();
    st.SampleCount = 0;
    st.Samples.clear(origin, path);
}

void AddSampleToViews(MainState& st, uint32_t n, const Sample& s)
{
    st.Samples.add(s, n);
    const int tenths = TenthsOf(s.level);
    const QTime time = s.time();
    const QDate date = s.date();
    // The grid draws the row from the sample itself only when the tenths are between 0 and
    // INT16_MAX and the time and date are valid; any other sample gets its five cells as texts.
    if (tenths >= 0 && tenths <= INT16_MAX && time.isValid() && date.isValid()) {
        st.Grid.showSampleRow(int(n));
    } else {
        const char weighting = *WeightingText(s.weighting);
        st.Grid.setCell(0, int(n), IntText(n));
        // A level with negative tenths is written as its shortest number text.
        st.Grid.setCell(1, int(n), tenths >= 0 ? TenthsText(tenths) : ShortestNumberText(double(s.level)));
        st.Grid.setCell(2, int(n), QString(QLatin1Char(weighting)));
        st.Grid.setCell(3, int(n), time.isValid() ? LongTimeText(time) : QString());
        st.Grid.setCell(4, int(n), date.isValid() ? ShortDateText(date) : QString());
    }
    st.Grid.setRowCount(st.Grid.rowCount() + 1);
}

void AddLiveSampleToViews(MainState& st, uint32_t n, const Sample& s)
{
    AddSampleToViews(st, n, s);
    // From n = 291 on, each sample moves both ends of the axis up by one, so its width stays the
    // same.
    if (n > 290) {
        st.Axis.min += 1;
        st.Axis.max += 1;
    }
}

}  // namespace pelzo
