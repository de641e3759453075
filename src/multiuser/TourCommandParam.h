// TourCommandParam: the arguments of one guided-tour command, copied into
// the command. Each command type uses only some of the four members; the
// others stay at their defaults (no text, zeros, no undo action).
// Thread rules: a plain value; main thread (it may share an UndoAction).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "multiuser/UndoAction.h"

namespace Mirvel::Multiuser {

struct TourCommandParam {
  // None travels as null and counts everywhere as an empty text.
  std::optional<std::string> stringParam;
  float floatParam = 0;
  std::int64_t numParam = 0;
  std::shared_ptr<UndoAction> undoActionParam;

  const std::string& StringOrEmpty() const {
    static const std::string empty;
    return stringParam ? *stringParam : empty;
  }
};

}  // namespace Mirvel::Multiuser
