#include "sdcard/cardcopy.h"

#include "sdcard/cardtexts.h"

#include <QSaveFile>

namespace pelzo {

bool CopyCardEntryToFile(Fat32& fs, const Name11& name, const QString& target, Dialogs& dialogs,
                         const CopyProgress& progress, const TransferRunner& run)
{
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        dialogs.message(PlainMessage(MsgCannotWriteTarget() + target));
        return false;
    }
    int result = CopyEnded;
    const auto transfer = [&] { result = fs.CopyCardEntry(name, out, progress); };
    if (run)
        run(transfer);
    else
        transfer();
    if (result == CopyTargetFailed) dialogs.message(PlainMessage(MsgCannotWriteTarget() + target));
    if (result != CopyEnded || !fs.complete()) {
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        dialogs.message(PlainMessage(MsgCannotWriteTarget() + target));
        return false;
    }
    return true;
}

}  // namespace pelzo
