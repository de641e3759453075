// IEditToolbarState: whether edit mode is on, which is exactly while the edit
// toolbar is shown. Implemented by the edit toolbar; holders keep a weak
// handle, and without one edit mode counts as off.
// Thread rules: main thread only.
#pragma once

namespace Mirvel::Editor {

class IEditToolbarState {
 public:
  virtual ~IEditToolbarState() = default;
  virtual bool IsShown() const = 0;
};

}  // namespace Mirvel::Editor
