// The table of readings as plain data: five columns, header row 0, one row per sample.
// A row of a sample keeps nothing of its own: its cells are the sample's texts, made on demand
// from the recording, so a month of samples costs the table nothing. Rows may still hold compact
// values or texts of their own (a loaded text file, an edited cell), which then win.
#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QTime>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace pelzo {

class Recording;

class GridListener {
public:
    virtual ~GridListener() = default;
    virtual void gridRowCountChanged(int oldCount, int newCount) = 0;
    virtual void gridCellsChanged(int firstRow, int lastRow) = 0;
    virtual void gridReset() = 0;
};

// The compact values of a row that shows a whole sample.
struct SampleRowValues {
    int tenths;
    char weighting;
    int msecs;       // time of day
    int julianDay;
};

class StringGrid {
public:
    static constexpr int ColCount = 5;

    StringGrid();

    int rowCount() const { return rowCount_; }
    void setRowCount(int n);

    QString cell(int col, int row) const;
    void setCell(int col, int row, const QString& text);
    // The same with the text as UTF-8 bytes (a loader's cell), without a QString on the way.
    void setCellUtf8(int col, int row, QByteArrayView utf8);

    // The recording whose samples the rows show where they hold nothing of their own.
    void setSamples(const Recording* samples) { samples_ = samples; }
    // Row `row` shows the recording's sample of that row (its level in whole tenths, its time and
    // date known): whatever the row held of its own goes.
    void showSampleRow(int row);

    // The row's compact values when it holds a whole sample row and no text of its own.
    std::optional<SampleRowValues> sampleRow(int row) const;

    // Empties all cells of rows >= 1 and drops the rows, as one change.
    void clearRows();

    // Room for `n` rows, so a load of a known size does not grow the storage step by step.
    void reserveRows(int n) { if (n > 0 && size_t(n) > rows_.capacity()) rows_.reserve(size_t(n)); }
    // Room for `rows` rows whose cells are texts of their own, `chars` UTF-16 units in all.
    void reserveTexts(int rows, size_t chars);

    void setListener(GridListener* l) { listener_ = l; }
    // Suspends notifications; the end sends one reset.
    void beginBulk();
    void endBulk();

private:
    // 16 bytes: a week of samples in 10 MB, the largest record file's 16 million in 270 MB.
    struct Row {
        int32_t msecs = -1;    // time of day, -1: none / text
        int32_t day = INT32_MIN;  // Julian day, INT32_MIN: none
        uint32_t text = 0;     // 0: no cell of its own text, else 1 + its index in texts_
        int16_t tenths = -1;   // -1: no level text (a level beyond 3276.7 dB is kept as text)
        char weighting = 0;    // 0: none
        bool rec = false;      // REC column shows the row number
        // Nothing of its own: the row shows the recording's sample, if there is one.
        bool empty() const { return msecs < 0 && day == INT32_MIN && !text && tenths < 0 && !weighting && !rec; }
    };
    static_assert(sizeof(Row) == 16);
    // Where the cells of a row that hold texts of their own lie in chars_ (length 0: none).
    struct TextRow {
        std::array<uint32_t, ColCount> at{};
        std::array<uint32_t, ColCount> length{};
    };

    Row& rowAt(int row);
    // The row, with the values of the sample it shows copied in, before a cell of it changes.
    Row& ownRowAt(int row);
    std::optional<SampleRowValues> sampleShownAt(int row) const;
    TextRow& textRowOf(Row& r);
    void storeText(int col, int row, const char16_t* text, size_t n);
    void dropCompact(Row& r, int col);
    void notifyCells(int first, int last);

    std::vector<Row> rows_;  // index = row number - 1
    // The texts of the cells set as text, one after the other: a file of short rows costs a few
    // bytes a cell, not a string object each. A text set again is added anew; its old place
    // stays unused until the rows are cleared (edits are few, a load sets each cell once or so).
    std::vector<TextRow> texts_;
    std::vector<char16_t> chars_;
    std::array<QString, ColCount> header_;
    int rowCount_ = 15;
    GridListener* listener_ = nullptr;
    const Recording* samples_ = nullptr;
    int bulk_ = 0;
};

// Holds the table's notifications back for a scope (loads of many rows), one reset at its end.
class GridBulk {
public:
    explicit GridBulk(StringGrid& g) : g_(g) { g_.beginBulk(); }
    ~GridBulk() { g_.endBulk(); }
    GridBulk(const GridBulk&) = delete;
    GridBulk& operator=(const GridBulk&) = delete;

private:
    StringGrid& g_;
};

}  // namespace pelzo
