#include "sdcard/cardcopy.h"

#include "core/atomicfile.h"

#include <QBuffer>

namespace pelzo {

CardCopy CopyCardEntryToFile(Fat32& fs, const Name11& name, const QString& target, const CopyProgress& progress,
                             const TransferRunner& run)
{
    const CardStatus notWritable{CardFailure::TargetNotWritable, target};
    // A card file is small (a month of seconds is about 10 MB): it arrives whole in memory and
    // then replaces the target in one checked write.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    int result = CopyEnded;
    const auto transfer = [&] { result = fs.CopyCardEntry(name, out, progress); };
    if (run)
        run(transfer);
    else
        transfer();
    if (result != CopyEnded || !fs.complete()) return {false, result == CopyTargetFailed ? notWritable : fs.status()};
    if (!WriteWholeFile(target, out.data(), ReplaceRules{})) return {false, notWritable};
    return {true, {}};
}

}  // namespace pelzo
