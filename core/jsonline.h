// The name the streams' records went by: one JSON object on one line, an object of the one JSON
// writer (core/json.h) written compact.
#pragma once

#include "core/json.h"

namespace pelzo {

using JsonLine = JsonObject;

}  // namespace pelzo
