/*
 * Builds a Sample from one row's cells: weighting C only for a trimmed "C", otherwise A; the date
 * text is parsed only when it changes.
 */
#include "files/rowsample.h"

#include "core/texts.h"

namespace pelzo {

Sample RowSampleReader::read(float level, const QString& weighting, const QString& time, const QString& date)
{
    Sample s;
    s.level = level;
    s.weighting = weighting.trimmed() == QLatin1String("C") ? Weighting::C : Weighting::A;
    s.setTime(ParseTimeText(time));
    // Storing a null date as empty keeps later null-date rows from being parsed again.
    if (date != lastDateText_ || lastDateText_.isNull()) {
        lastDateText_ = date.isNull() ? QStringLiteral("") : date;
        lastDate_ = ParseDateText(date);
    }
    s.setDate(lastDate_);
    return s;
}

}  // namespace pelzo
