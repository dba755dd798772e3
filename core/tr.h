// The context of the program's own texts: the Chinese texts are the sources, other languages come
// from the translation loaded at start (core/language.h). Texts written into files never go
// through it.
#pragma once

#include <QCoreApplication>

namespace pelzo {

class UiText {
    Q_DECLARE_TR_FUNCTIONS(UiText)
};

}  // namespace pelzo
