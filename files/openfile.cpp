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
        st.Samples.reserve(n);
        for (size_t k = 0; k < n; ++k) {
            const uint32_t w = samples[k];
            const int row = int(k + 1);
            const Sample s = SampleOfStored(w, date);
            // The word's ten bits give 30.0 to 132.3 dB; the one rule of a level still decides.
            if (!IsLevel(s.level)) {
                st.SampleCount = rows;
                return false;
            }
            // The table shows the sample from the recording: nothing of the row is stored.
            st.Samples.add(s, uint32_t(row));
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
    ClearViews(st, Recording::Origin::RecordFile, path);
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
    ClearViews(c.st, Recording::Origin::TextFile, path);
    ReadTextFile(c, path);
}

void LoadSpreadsheetFile(CommandContext& c, const QString& path)
{
    EndRecordingForLoad(c.st);
    ClearViews(c.st, Recording::Origin::Spreadsheet, path);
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
