/*
 * Keeps the table as compact 16-byte rows plus one shared buffer of UTF-16 text, falling back to
 * the recording's sample wherever a row holds nothing of its own. Reads go through cell(), which
 * prefers a row's own text, then its compact values, then the sample's values. Writes go through
 * storeText(): ownRowAt() first copies the shown sample's values into the row, dropCompact()
 * clears the value the new text hides, and the text is appended to chars_. Listener calls are held
 * back while bulk_ is above zero, and the outermost endBulk() sends one reset instead.
 */
#include "core/grid.h"

#include "core/recording.h"
#include "core/texts.h"

#include <QStringDecoder>

#include <algorithm>
#include <new>

namespace pelzo {

StringGrid::StringGrid() = default;

void StringGrid::setRowCount(int n)
{
    // At least one row: zero or a negative count becomes 1, and an unchanged count sends nothing.
    if (n < 1) n = 1;
    if (n == rowCount_) return;
    const int old = rowCount_;
    rowCount_ = n;
    if (listener_ && !bulk_) listener_->gridRowCountChanged(old, n);
}

StringGrid::Row& StringGrid::rowAt(int row)
{
    // Callers pass row >= 1, since rows_ is indexed by row - 1. This is the fast path: with 10
    // rows stored and a capacity of 16, row 11 is appended without a resize.
    if (size_t(row) == rows_.size() + 1 && rows_.size() < rows_.capacity()) return rows_.emplace_back();
    if (size_t(row) > rows_.size()) {
        // Grow geometrically so a recording appends in amortised O(1).
        if (size_t(row) > rows_.capacity()) rows_.reserve(std::max<size_t>(row, rows_.capacity() * 2));
        rows_.resize(row);
    }
    return rows_[row - 1];
}

std::optional<SampleRowValues> StringGrid::sampleShownAt(int row) const
{
    if (!samples_ || row < 1) return std::nullopt;
    const Sample* s = samples_->sampleAtRow(uint32_t(row));
    if (!s) return std::nullopt;
    const int tenths = TenthsOf(s->level);
    // Row keeps the level as int16_t, so a sample whose tenths do not fit, or that lacks a time or
    // a date, is not shown.
    if (tenths < 0 || tenths > INT16_MAX || !s->hasTime() || !s->hasDate()) return std::nullopt;
    return SampleRowValues{tenths, *WeightingText(s->weighting), s->msecs, s->day};
}

StringGrid::Row& StringGrid::ownRowAt(int row)
{
    // The sample's values are copied only when the row has nothing of its own; otherwise edits to
    // the row would hide the rest of the sample.
    const bool shown = size_t(row) > rows_.size() || rows_[row - 1].empty();
    const std::optional<SampleRowValues> v = shown ? sampleShownAt(row) : std::nullopt;
    Row& r = rowAt(row);
    if (v) {
        r.rec = true;
        r.tenths = int16_t(v->tenths);
        r.weighting = v->weighting;
        r.msecs = v->msecs;
        r.day = v->julianDay;
    }
    // A row of its own even when every cell is emptied: it never falls back to the sample.
    textRowOf(r);
    return r;
}

void StringGrid::showSampleRow(int row)
{
    if (row < 1) return;
    // Rows past the end of rows_ are already empty, so only stored rows are reset.
    if (size_t(row) <= rows_.size()) rows_[row - 1] = Row{};
    notifyCells(row, row);
}

QString StringGrid::cell(int col, int row) const
{
    if (col < 0 || col >= ColCount || row < 0) return {};
    if (row == 0) return header_[col];
    static const Row none{};
    // A row past the stored ones reads as the static empty row and so shows its sample, if there
    // is one.
    const Row* own = size_t(row) <= rows_.size() ? &rows_[row - 1] : &none;
    Row shown;
    if (own->empty()) {
        const auto v = sampleShownAt(row);
        if (!v) return {};
        shown.rec = true;
        shown.tenths = int16_t(v->tenths);
        shown.weighting = v->weighting;
        shown.msecs = v->msecs;
        shown.day = v->julianDay;
        own = &shown;
    }
    const Row& r = *own;
    if (r.text) {
        const TextRow& t = texts_[r.text - 1];
        // Only an own text of nonzero length wins; length 0 falls through to the compact value.
        if (t.length[col]) return QString(reinterpret_cast<const QChar*>(chars_.data() + t.at[col]), qsizetype(t.length[col]));
    }
    switch (col) {
    // Each column shows its compact value unless it holds that column's "none" sentinel.
    case 0: return r.rec ? IntText(row) : QString();
    case 1: return r.tenths >= 0 ? TenthsText(r.tenths) : QString();
    case 2: return r.weighting ? QString(QChar(r.weighting)) : QString();
    case 3: return r.msecs >= 0 ? LongTimeText(QTime::fromMSecsSinceStartOfDay(r.msecs)) : QString();
    case 4: return r.day != INT32_MIN ? ShortDateText(QDate::fromJulianDay(r.day)) : QString();
    }
    return {};
}

void StringGrid::reserveTexts(int rows, size_t chars)
{
    if (rows > 0 && size_t(rows) > texts_.capacity()) texts_.reserve(size_t(rows));
    if (chars > chars_.capacity()) chars_.reserve(chars);
}

StringGrid::TextRow& StringGrid::textRowOf(Row& r)
{
    if (!r.text) {
        texts_.emplace_back();
        // Stored as index + 1 so that 0 can mean no text row.
        r.text = uint32_t(texts_.size());
    }
    return texts_[r.text - 1];
}

// The explicit text hides the compact value; drop the value so the cell stays consistent.
void StringGrid::dropCompact(Row& r, int col)
{
    switch (col) {
    case 0: r.rec = false; break;
    case 1: r.tenths = -1; break;
    case 2: r.weighting = 0; break;
    case 3: r.msecs = -1; break;
    case 4: r.day = INT32_MIN; break;
    }
}

void StringGrid::storeText(int col, int row, const char16_t* text, size_t n)
{
    Row& r = ownRowAt(row);
    dropCompact(r, col);
    if (n == 0) {
        // An emptied cell only gets a length of 0; its old characters stay in chars_.
        if (r.text) texts_[r.text - 1].length[col] = 0;
        return;
    }
    // Places are 32-bit: more text than that is more than any table can be given.
    if (chars_.size() + n > UINT32_MAX) throw std::bad_alloc();
    TextRow& t = textRowOf(r);
    t.at[col] = uint32_t(chars_.size());
    t.length[col] = uint32_t(n);
    chars_.insert(chars_.end(), text, text + n);
}

void StringGrid::setCell(int col, int row, const QString& text)
{
    if (col < 0 || col >= ColCount || row < 0) return;
    if (row == 0) {
        header_[col] = text;
    } else {
        storeText(col, row, reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
    }
    notifyCells(row, row);
}

void StringGrid::setCellUtf8(int col, int row, QByteArrayView utf8)
{
    if (col < 0 || col >= ColCount || row < 1) return;
    bool ascii = true;
    // When every byte is below 0x80, each byte is one UTF-16 unit, so the bytes are widened
    // directly instead of decoded.
    for (const char b : utf8) ascii = ascii && uchar(b) < 0x80;
    if (!ascii) {
        // QString::fromUtf8 would drop a leading U+FEFF as a byte-order mark; in a cell it is text.
        // Stateless: a sequence cut short at the cell's end is a replacement character, not nothing.
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
        setCell(col, row, decode(utf8));
        return;
    }
    // Reused by every call on the thread, so loading many cells does not allocate a buffer per
    // cell.
    thread_local std::vector<char16_t> wide;
    wide.assign(utf8.begin(), utf8.end());
    storeText(col, row, wide.data(), wide.size());
    notifyCells(row, row);
}

std::optional<SampleRowValues> StringGrid::sampleRow(int row) const
{
    if (row < 1) return std::nullopt;
    if (size_t(row) > rows_.size() || rows_[row - 1].empty()) return sampleShownAt(row);
    const Row& r = rows_[row - 1];
    // A row with any text of its own, or missing any compact value, is not a whole sample row.
    if (r.text || !r.rec || r.tenths < 0 || !r.weighting || r.msecs < 0 || r.day == INT32_MIN) return std::nullopt;
    return SampleRowValues{r.tenths, r.weighting, r.msecs, r.day};
}

void StringGrid::clearRows()
{
    rows_.clear();
    rows_.shrink_to_fit();
    texts_.clear();
    texts_.shrink_to_fit();
    chars_.clear();
    chars_.shrink_to_fit();
    const int old = rowCount_;
    rowCount_ = 1;
    if (listener_ && !bulk_) {
        if (old != 1) listener_->gridRowCountChanged(old, 1);
    }
}

void StringGrid::notifyCells(int first, int last)
{
    if (listener_ && !bulk_) listener_->gridCellsChanged(first, last);
}

void StringGrid::beginBulk() { ++bulk_; }

void StringGrid::endBulk()
{
    // Nested bulk scopes only count; the outermost end sends the reset, and an endBulk() without a
    // begin is ignored.
    if (bulk_ > 0 && --bulk_ == 0 && listener_) listener_->gridReset();
}

}  // namespace pelzo
