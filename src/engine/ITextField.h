// ITextField: a text element of the screen that code writes into (the debug
// log's scene and station ids, the video frame counter and clock). The UI
// model's text element implements it; writers keep a weak handle and skip a
// field that is gone.
//
// Thread rules: main thread only.
#pragma once

#include <string_view>

namespace Mirvel::Engine {

class ITextField {
 public:
  virtual ~ITextField() = default;
  virtual void SetText(std::string_view text) = 0;
};

}  // namespace Mirvel::Engine
