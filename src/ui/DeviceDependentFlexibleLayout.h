// DeviceDependentFlexibleLayout: gives its node's layout element a flexible
// width and height chosen by phone or tablet and by portrait or landscape
// (either side), from eight fields a scene sets. It applies when it starts,
// whenever it becomes active again and after every settled screen change.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/LayoutElement.h"
#include "engine/WeakPtr.h"

namespace Mirvel::UI {

class DeviceDependentFlexibleLayout : public Engine::Component {
 public:
  int portraitPhoneFlexibleHeight = 1;
  int landscapePhoneFlexibleHeight = 1;
  int portraitTabletFlexibleHeight = 1;
  int landscapeTabletFlexibleHeight = 1;
  int portraitPhoneFlexibleWidth = 1;
  int landscapePhoneFlexibleWidth = 1;
  int portraitTabletFlexibleWidth = 1;
  int landscapeTabletFlexibleWidth = 1;

  // Applies the sizes for the current device and orientation.
  void OnOrientationChanged();

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDestroy() override;

 private:
  Engine::WeakPtr<Engine::LayoutElement> _layoutElement;
  Engine::EventToken dimensionsToken_;
};

}  // namespace Mirvel::UI
