// A listed card file copied to a file of the computer: one copy for the card window and
// `pelzo card get`.
#pragma once

#include "sdcard/fat32.h"

#include <QString>

#include <functional>

namespace pelzo {

// Runs the sector transfer; the card window wraps it in its progress window.
using TransferRunner = std::function<void(const std::function<void()>& transfer)>;

struct CardCopy {
    bool complete = false;  // the whole file arrived and is in place
    CardStatus status;      // what the command tells: the walk's failure, or a target not writable
};

// Copies the entry `name` into `target`, which is replaced only by a whole copy. A failed
// transfer leaves the status clear: the link tells that loss.
CardCopy CopyCardEntryToFile(Fat32& fs, const Name11& name, const QString& target, const CopyProgress& progress = {},
                             const TransferRunner& run = {});

}  // namespace pelzo
