// The open and save commands of the toolbar.
#include "files/commands.h"

#include "files/openfile.h"

namespace pelzo {

void OpenFileCommand(CommandContext& c)
{
    MainState& st = c.st;
    if (st.Recording) {
        c.dialogs.message(WarningMessage(MsgStopRecordingFirst(), Cancel));
        return;
    }
    const std::optional<QString> path = c.dialogs.openFile(OpenFilter());
    if (!path || path->isEmpty()) return;
    st.OpenFileName = *path;
    OpenFileIntoViews(c);
}

void SaveFileCommand(CommandContext& c)
{
    MainState& st = c.st;
    if (st.SampleCount == 0) {
        c.dialogs.message(PlainMessage(MsgNoDataToSave()));
        return;
    }
    if (st.Recording) {
        if (c.dialogs.message(ConfirmMessage(MsgSaveStopsRecording())) != Yes) return;
        st.Recording = false;  // as the recording's own stop: the live file stays open
    }
    TimerOff timerOff(c.timer1s);
    const std::optional<SaveChoice> choice = c.dialogs.saveFile(SaveFilter());
    if (!choice || choice->path.isEmpty()) return;
    // The filter's extension is always appended, whatever the name ends in.
    if (const FileKindInfo* kind = KindOfSaveFilter(choice->filterIndex))
        kind->save(c, choice->path + QLatin1Char('.') + QLatin1String(kind->ext));
}

}  // namespace pelzo
