// What the card commands would tell the user, gathered step by step for a test: the messages of
// the statuses noted, in order.
#pragma once

#include "sdcard/cardtexts.h"
#include "sdcard/fat32.h"

#include <QStringList>

namespace pelzo::test {

struct Told {
    QStringList texts;
    void note(const CardStatus& status)
    {
        if (const auto m = CardMessage(status)) texts << m->text;
    }
    void note(const Fat32& fs) { note(fs.status()); }
    bool empty() const { return texts.isEmpty(); }
};

}  // namespace pelzo::test
