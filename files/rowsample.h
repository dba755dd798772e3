// A table row's cells (from a text file or a spreadsheet) read back as a sample: the level as
// every loader reads it, "C" or else A, the time of day and the date when their texts can be
// read. A row whose level cell is no level is no sample.
#pragma once

#include "core/sample.h"

#include <QDate>
#include <QString>

#include <optional>

namespace pelzo {

class RowSampleReader {
public:
    // `level` already read by ParseLevel.
    Sample read(float level, const QString& weighting, const QString& time, const QString& date);

private:
    // Rows of a day repeat their date: its text is read once.
    QString lastDateText_;
    QDate lastDate_;
};

}  // namespace pelzo
