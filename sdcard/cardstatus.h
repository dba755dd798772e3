// How a card step ended, for the command to tell: the steps return it, and the card window and
// `pelzo card` show its message. A lost link is the link's own status (LinkStatus).
#pragma once

#include "core/seams.h"
#include "meter/appusb.h"

#include <QString>

#include <optional>
#include <vector>

namespace pelzo {

enum class CardFailure {
    None,
    NoCard,             // the meter reports no card, or gave no settings byte
    InvalidName,        // a name without a dotted short form
    FileNotFound,       // no listable root entry of that name
    BrokenChain,        // a cluster chain that leaves the volume, loops or ends before the file does
    IsDirectory,        // a directory is never deleted
    TargetNotWritable,  // the computer's file the copy goes to cannot be written
};

struct CardStatus {
    CardFailure failure = CardFailure::None;
    QString name;  // the file the failure concerns, where its message names one

    bool ok() const { return failure == CardFailure::None; }
    friend bool operator==(const CardStatus&, const CardStatus&) = default;
};

// The message a command shows for the status; none for a step that went through.
std::optional<Message> CardMessage(const CardStatus& status);

// What a command tells after a card step, in order: a lost link (taken from `usb`), then the
// step's own failure.
std::vector<Message> CardStepMessages(Appusb& usb, const CardStatus& status = {});

}  // namespace pelzo
