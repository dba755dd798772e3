// A listed card file copied to a file of the computer: one copy for the card window and
// `pelzo card get`.
#pragma once

#include "core/seams.h"
#include "sdcard/fat32.h"

#include <QString>

#include <functional>

namespace pelzo {

// Runs the sector transfer; the card window wraps it in its progress window.
using TransferRunner = std::function<void(const std::function<void()>& transfer)>;

// Copies the entry `name` into `target`, which is replaced only by a whole copy. A target that
// cannot be written is told through `dialogs`; failures of the walk have told the user already.
// True when the whole file arrived and is in place.
bool CopyCardEntryToFile(Fat32& fs, const Name11& name, const QString& target, Dialogs& dialogs,
                         const CopyProgress& progress = {}, const TransferRunner& run = {});

}  // namespace pelzo
