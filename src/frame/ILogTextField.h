// ILogTextField: a text field of the screen that the debug log writes into
// (the current scene and station ids). The UI framework's text element
// implements it; the log keeps a weak handle and skips a field that is gone.
//
// Thread rules: main thread only.
#pragma once

#include <string_view>

namespace Mirvel::General {

class ILogTextField {
 public:
  virtual ~ILogTextField() = default;
  virtual void SetText(std::string_view text) = 0;
};

}  // namespace Mirvel::General
