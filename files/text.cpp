#include "files/text.h"

#include "core/views.h"
#include "files/fileio.h"
#include "files/openfile.h"
#include "files/record.h"
#include "files/rowsample.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <optional>

namespace pelzo {

namespace {

// The bytes that would break the layout when the file is read back: a tab ends a cell, a
// carriage return or line feed sends the row back to its first column. Within a cell (a cell
// edited in the table, or one from a spreadsheet that holds a line break) each of them is
// written as a blank, so the file reads back with the same rows. A NUL is no text: left out.
char CellByte(char b)
{
    return (b == '\t' || b == '\r' || b == '\n') ? ' ' : b;
}

void AppendCell(QByteArray& out, const QString& cell)
{
    const qsizetype start = out.size();
    for (const QChar ch : cell) {
        const char16_t u = ch.unicode();
        if (u >= 0x80) {  // rare: a desk format with other characters, or an edited cell
            out.truncate(start);
            for (const char b : cell.toUtf8())
                if (b != '\0') out += CellByte(b);
            break;
        }
        if (u != 0) out += CellByte(char(u));
    }
    out += '\t';
}

}  // namespace

QByteArray TextFileBytes(const MainState& st)
{
    QByteArray out;
    const int64_t last = int64_t(st.SampleCount) + 1;
    out.reserve(qsizetype(last * 40));
    for (int64_t row = 1; row <= last; ++row) {
        for (int col = 0; col < StringGrid::ColCount; ++col) AppendCell(out, st.Grid.cell(col, int(row)));
        out += "\r\n";
    }
    // A first cell that begins with U+FEFF would be read back as the file's byte-order mark and
    // lost, moving the row's cells; it begins with a blank instead.
    if (out.startsWith("\xEF\xBB\xBF")) out.replace(0, 3, " ");
    return out;
}

bool WriteTextFile(CommandContext& c, const QString& target)
{
    bool ok = false;
    c.dialogs.withProgress(ProgressKind::Save, [&] {
        c.pause.pause(1000);
        try {
            const QByteArray memo = TextFileBytes(c.st);  // the line buffer, made afresh each time
            ok = WriteFileReplacing(target, memo);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        c.pause.pause(1000);
    });
    if (!ok) {
        Message m = CaptionedMessage(MsgTextWriteFailed(), CaptionInfoPrompt(), Ok, Icon::None);
        m.ownerless = true;
        c.dialogs.message(m);
    }
    return ok;
}

namespace {

// The byte parse: tabs end cells, CR and LF send the column back to 0, a row is complete
// after its fifth non-empty cell. A NUL is skipped like no byte at all: the rows after it are
// read (a file with stray NULs, or UTF-16 without a byte-order mark, still gives its rows).
// False when a level is none.
class TextParser {
public:
    explicit TextParser(MainState& st) : st_(st) {}

    bool run(const char* p, const char* end)
    {
        for (; p < end; ++p) {
            const char ch = *p;
            if (ch == '\t') {
                if (!cellEnd()) return false;
            } else if (ch == '\r' || ch == '\n') {
                col_ = 0;
            } else if (ch != '\0') {
                cell_ += ch;
            }
        }
        return true;  // a text with no tab after it is dropped
    }

private:
    bool cellEnd()
    {
        if (cell_.isEmpty()) return true;
        st_.Grid.setCellUtf8(col_, row_, cell_);
        if (col_ >= 4) {
            if (!rowComplete()) return false;
            col_ = -1;
        }
        ++col_;
        cell_.clear();
        return true;
    }

    bool rowComplete()
    {
        const QString level = st_.Grid.cell(1, row_);
        if (!level.isEmpty()) {
            float v = 0;
            if (!ParseLevel(level, v)) return false;
            const Sample sample = reader_.read(v, st_.Grid.cell(2, row_), st_.Grid.cell(3, row_), st_.Grid.cell(4, row_));
            st_.Samples.add(sample, uint32_t(row_));
            st_.SampleCount = uint32_t(row_);
        }
        ++row_;
        st_.Grid.setRowCount(st_.Grid.rowCount() + 1);
        return true;
    }

    MainState& st_;
    int row_ = 1;
    int col_ = 0;
    QByteArray cell_;
    RowSampleReader reader_;
};

// What a parse will store: rows with cells (complete ones and the one after them) and the bytes
// of their cells. Counted first so the table and the series are made at their size at once; a
// large file grown step by step would need up to twice its room while it moves.
struct TextSize {
    qsizetype rows = 0;
    qsizetype cellBytes = 0;
};

TextSize CountRows(const char* p, const char* end)
{
    TextSize n;
    int col = 0;
    qsizetype cell = 0;
    for (; p < end; ++p) {
        const char ch = *p;
        if (ch == '\t') {
            if (cell == 0) continue;
            n.cellBytes += cell;
            cell = 0;
            if (col >= 4) {
                ++n.rows;
                col = -1;
            }
            ++col;
        } else if (ch == '\r' || ch == '\n') {
            col = 0;
        } else if (ch != '\0') {
            ++cell;
        }
    }
    return n;
}

void ReserveFor(MainState& st, TextSize n)
{
    const qsizetype rows = std::min<qsizetype>(n.rows + 1, INT32_MAX - 1);
    st.Grid.reserveRows(int(rows));
    st.Grid.reserveTexts(int(rows), size_t(n.cellBytes));  // a UTF-16 unit takes at least one byte
    st.Samples.reserve(size_t(n.rows));
}

// The file's text as UTF-8 bytes: as it is, after a UTF-8 byte-order mark, or recoded from
// UTF-16 with a byte-order mark (little- or big-endian, what a desk editor saves as "Unicode").
struct TextBytes {
    bool ok = true;          // false: UTF-16 that is no text (odd length, unpaired surrogates)
    qsizetype skip = 0;      // bytes to skip at the start of the file's own bytes
    std::optional<QByteArray> recoded;  // the UTF-16 text recoded
};

TextBytes FileText(const QByteArray& bytes)
{
    TextBytes t;
    const auto starts = [&](const char* mark) { return bytes.startsWith(QByteArrayView(mark)); };
    if (starts("\xEF\xBB\xBF")) {
        t.skip = 3;
        return t;
    }
    const bool le = starts("\xFF\xFE"), be = starts("\xFE\xFF");
    if (!le && !be) return t;
    if (bytes.size() % 2 != 0) {
        t.ok = false;
        return t;
    }
    const qsizetype units = bytes.size() / 2 - 1;
    QString text(units, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData()) + 2;
    for (qsizetype i = 0; i < units; ++i, b += 2) {
        out[i] = le ? char16_t(b[0] | b[1] << 8) : char16_t(b[0] << 8 | b[1]);
    }
    for (qsizetype i = 0; i < units; ++i) {
        if (QChar::isHighSurrogate(out[i]) && i + 1 < units && QChar::isLowSurrogate(out[i + 1])) {
            ++i;
        } else if (QChar::isSurrogate(out[i])) {
            t.ok = false;
            return t;
        }
    }
    t.recoded = text.toUtf8();
    return t;
}

}  // namespace

bool ParseTextFile(CommandContext& c, const QByteArray& bytes)
{
    bool ok = false;
    try {
        // The table hears of the rows once, before any message is shown over it.
        GridBulk bulk(c.st.Grid);
        const TextBytes text = FileText(bytes);
        if (text.ok) {
            const QByteArray& utf8 = text.recoded ? *text.recoded : bytes;
            const char* begin = utf8.constData() + text.skip;
            const char* end = utf8.constData() + utf8.size();
            ReserveFor(c.st, CountRows(begin, end));
            TextParser parser(c.st);
            ok = parser.run(begin, end);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) ShowCannotRead(c.dialogs);
    return ok;
}

bool ReadTextFile(CommandContext& c, const QString& path)
{
    std::optional<QByteArray> bytes;
    try {
        bytes = ReadWholeFile(path);
    } catch (const std::bad_alloc&) {
        bytes.reset();
    }
    if (!bytes) {
        ShowCannotRead(c.dialogs);
        return false;
    }
    return ParseTextFile(c, *bytes);
}

}  // namespace pelzo
