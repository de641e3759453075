// SetSafeArea: insets a stretched UI rectangle by the screen's safe area
// (notches, rounded corners, home indicator), so a screen's content stays
// clear of them.
//
// Opt-in: with applyOnStart (off by default) it applies when it starts and
// again after every settled screen change while active; otherwise nothing
// applies it unless Refresh is called. Refresh does nothing while the safe
// area equals lastSafeArea. Pixels become UI units by the rectangle's width
// without insets over the screen's width in pixels, so repeated refreshes
// do not compound.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Rect.h"
#include "engine/RectTransform.h"
#include "engine/WeakPtr.h"

namespace Mirvel::UI {

class SetSafeArea : public Engine::Component {
 public:
  bool applyOnStart = false;
  // The safe area last applied, in screen pixels (empty before the first).
  Engine::Rect lastSafeArea;

  // Applies the screen's safe area when it changed since the last one.
  void Refresh();

 protected:
  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void ApplySafeArea(const Engine::Rect& area);

  Engine::WeakPtr<Engine::RectTransform> _rectTransform;
  Engine::EventToken dimensionsToken_;
};

}  // namespace Mirvel::UI
