#include "sdcard/cardcopy.h"

#include <QSaveFile>

namespace pelzo {

CardCopy CopyCardEntryToFile(Fat32& fs, const Name11& name, const QString& target, const CopyProgress& progress,
                             const TransferRunner& run)
{
    const CardStatus notWritable{CardFailure::TargetNotWritable, target};
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) return {false, notWritable};
    int result = CopyEnded;
    const auto transfer = [&] { result = fs.CopyCardEntry(name, out, progress); };
    if (run)
        run(transfer);
    else
        transfer();
    if (result != CopyEnded || !fs.complete()) {
        out.cancelWriting();
        return {false, result == CopyTargetFailed ? notWritable : fs.status()};
    }
    if (!out.commit()) return {false, notWritable};
    return {true, {}};
}

}  // namespace pelzo
