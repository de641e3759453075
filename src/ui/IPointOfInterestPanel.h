// IPointOfInterestPanel: the point-of-interest panel (PoiBehaviour) as the
// app frame and the start-up use it: show (navigation bar only, at an
// offset), hide, and the flag that makes it refuse to show. Completions run
// exactly once on the main thread, also when a show is refused: a show's
// completion says whether the panel was shown.
#pragma once

#include <functional>

namespace Mirvel::General {

class IPointOfInterestPanel {
 public:
  virtual ~IPointOfInterestPanel() = default;
  virtual bool DontAllowShowing() const = 0;
  virtual void SetDontAllowShowing(bool value) = 0;
  virtual void Show(bool navBarContentOnly, bool navBarUpperPartOnly, float offset,
                    std::function<void(bool shown)> done) = 0;
  virtual void Hide(bool fully, std::function<void()> done) = 0;
  virtual bool IsShown() const = 0;
};

}  // namespace Mirvel::General
