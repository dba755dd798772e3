#include "files/openfile.h"

#include "core/views.h"
#include "files/record.h"
#include "files/spreadsheet.h"
#include "files/text.h"
#include "meter/words.h"

#include <new>

namespace pelzo {

void ShowCannotRead(Dialogs& d) { d.message(CaptionedMessage(MsgCannotReadFile(), CaptionWarningInfo(), Ok | Cancel, Icon::None)); }

namespace {

// Fills the views with the decoded samples; the date is the same on every row. False at a
// sample whose level is none (IsLevel), with the rows before it kept and counted.
bool FillRecordRows(MainState& st, const std::vector<uint32_t>& samples, QDate date)
{
    const size_t n = samples.size();
    st.SampleCount = uint32_t(n);
    GridBulk bulk(st.Grid);
    uint32_t rows = 0;
    try {
        st.Grid.reserveRows(int(n) + 1);
        st.Series_rec.y.reserve(n);
        st.Series_max.y.reserve(n);
        st.Series_min.y.reserve(n);
        for (size_t k = 0; k < n; ++k) {
            const uint32_t w = samples[k];
            const int row = int(k + 1);
            // Only the last sample's texts are kept in FileTexts; the rows store values.
            if (k + 1 == n) {
                DecodeStored(w, st.FileTexts);
                st.FileTexts.Date = ShortDateText(date);
                st.FileTexts.dateValue = date;
            }
            const int tenths = LevelTenthsOf(w);
            const float level = float(tenths) / 10.0f;
            // The word's ten bits give 30.0 to 132.3 dB; the one rule of a level still decides.
            if (!IsLevel(level)) {
                st.SampleCount = rows;
                return false;
            }
            st.Grid.setSampleRow(row, tenths, CWeightingOf(w) ? 'C' : 'A', SampleTime(w), date);
            AddFileValue(st, level, k == 0);
            st.Grid.setRowCount(st.Grid.rowCount() + 1);
            rows = uint32_t(row);
        }
    } catch (const std::bad_alloc&) {
        // Keep the rows that made it; the count must not claim more than the table shows.
        st.SampleCount = rows;
        throw;
    }
    return true;
}

// A load into the views ends a running recording (the card window loads without asking):
// the live file's slot counter is about to mean rows of another file, and no tick may append
// there.
void EndRecordingForLoad(MainState& st) { st.Recording = false; }

}  // namespace

void LoadRecordFile(CommandContext& c, const QString& path)
{
    MainState& st = c.st;
    CloseRecFile(st);
    EndRecordingForLoad(st);
    ClearViews(st);
    const std::optional<QDate> date = RecordNameDate(path);
    if (!date) {
        c.dialogs.message(CaptionedMessage(MsgInvalidDate, AppTitle, Ok, Icon::Error));
        return;
    }
    try {
        const auto samples = ReadRecordFile(path);
        if (!samples) {
            ShowCannotRead(c.dialogs);
            return;
        }
        if (!FillRecordRows(st, *samples, *date)) ShowCannotRead(c.dialogs);
    } catch (const std::bad_alloc&) {
        ShowCannotRead(c.dialogs);
    }
}

void LoadTextFile(CommandContext& c, const QString& path)
{
    EndRecordingForLoad(c.st);
    ClearViews(c.st);
    ReadTextFile(c, path);
}

void LoadSpreadsheetFile(CommandContext& c, const QString& path)
{
    EndRecordingForLoad(c.st);
    ClearViews(c.st);
    ImportSpreadsheet(c, path);
}

void OpenFileIntoViews(CommandContext& c)
{
    // The name is used exactly as given: blanks and control characters are legal in a file
    // name, and "a.txt " is another file than "a.txt".
    if (const FileKindInfo* kind = KindToOpen(c.st.OpenFileName)) kind->load(c, c.st.OpenFileName);
    // Any other kind: nothing happens, the views keep their content.
}

}  // namespace pelzo
