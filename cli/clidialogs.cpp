#include "cli/cli.h"

#include "files/openfile.h"
#include "files/record.h"

#include <QDir>

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace pelzo::cli {

// Standard output is buffered (a week of rows is one write per block, not per row); what must
// be seen at once calls FlushOut.
void Out(const QString& line)
{
    const QByteArray b = line.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
    std::fputc('\n', stdout);
}

void FlushOut() { std::fflush(stdout); }

void Err(const QString& line)
{
    // What went to standard output so far comes first, as it happened.
    FlushOut();
    // One write a line: lines told from several threads never run into each other.
    const QByteArray b = line.toUtf8() + '\n';
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
    std::fflush(stderr);
}

int StderrDialogs::message(const Message& m)
{
    ++shown_;
    Err(TrimControls(m.text));
    for (int b : {Ok, Yes, Cancel, No})
        if (m.buttons & b) return b;
    return Ok;
}

Context::Context() : usb(pause), core{st, usb, dialogs, clock, timer, pause} {}

int LoadForCommand(Context& c, CommandContext& core, const char* command, const QString& path)
{
    const QString kind = FileKindText(path);
    if (!KindToOpen(path)) {
        // The window would silently keep its views; a command must not look like it worked.
        Err(QStringLiteral("pelzo %1: the kind of %2 is '%3', not pzo, txt or xls").arg(QLatin1String(command), path, kind));
        return 2;
    }
    // "./X.pzo" names the same file as "X.pzo".
    c.st.OpenFileName = QDir::cleanPath(path);
    const int before = c.dialogs.shown();
    OpenFileIntoViews(core);
    if (c.dialogs.shown() != before) return 1;
    WarnUnreadableDate(c.st, command, path);
    return 0;
}

void WarnUnreadableDate(const MainState& st, const char* command, const QString& path)
{
    // The first sample dates the recording (a record file's samples carry the date of its name,
    // always readable).
    if (st.Samples.empty() || st.Samples[0].hasDate()) return;
    const uint32_t row = st.Samples.rowOf(0);
    Err(QStringLiteral("pelzo %1: warning: cannot read the date '%2' of row %3 in %4")
            .arg(QLatin1String(command), st.Grid.cell(4, int(row)), IntText(row), path));
}

void PrintRows(const MainState& st)
{
    // Rows gather in one block that goes out in one write: a week is a few dozen writes. A row
    // of a recording (compact values) is put together from texts made once per level, time of
    // day and date, so 16 million rows take seconds, not a string per cell.
    constexpr qsizetype BlockBytes = 1 << 16;
    std::string block;
    block.reserve(BlockBytes + 4096);
    auto flush = [&] {
        std::fwrite(block.data(), 1, block.size(), stdout);
        block.clear();  // keeps the room
    };
    auto add = [&](const QByteArray& bytes) { block.append(bytes.constData(), size_t(bytes.size())); };
    std::vector<QByteArray> levels(4096), times(86400);
    int day = INT32_MIN;
    QByteArray dayText;
    for (uint32_t r = 1; r <= st.SampleCount; ++r) {
        const std::optional<SampleRowValues> v = st.Grid.sampleRow(int(r));
        if (v && v->tenths >= 0 && v->tenths < int(levels.size()) && v->msecs % 1000 == 0) {
            QByteArray& level = levels[size_t(v->tenths)];
            if (level.isNull()) level = TenthsText(v->tenths).toUtf8();
            QByteArray& time = times[size_t(v->msecs / 1000)];
            if (time.isNull()) time = LongTimeText(QTime::fromMSecsSinceStartOfDay(v->msecs)).toUtf8();
            if (v->julianDay != day) {
                day = v->julianDay;
                dayText = ShortDateText(QDate::fromJulianDay(day)).toUtf8();
            }
            char number[16];
            const auto end = std::to_chars(number, number + sizeof number, r).ptr;
            block.append(number, size_t(end - number));
            block += '\t';
            add(level);
            block += '\t';
            block += v->weighting;
            block += '\t';
            add(time);
            block += '\t';
            add(dayText);
        } else {
            for (int c = 0; c < StringGrid::ColCount; ++c) {
                if (c) block += '\t';
                add(st.Grid.cell(c, int(r)).toUtf8());
            }
        }
        block += '\n';
        if (block.size() >= BlockBytes) flush();
    }
    flush();
    FlushOut();
}

}  // namespace pelzo::cli
