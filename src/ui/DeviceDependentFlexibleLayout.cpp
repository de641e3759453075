/*
 * Copies one of four width and height pairs into the node's layout element. Start finds the
 * element, subscribes to the detector and applies once; later activations and screen changes go
 * through the same OnOrientationChanged. The weak handle set in Start is the gate: while it is
 * empty, or once the element is gone, a call changes nothing.
 */
#include "ui/DeviceDependentFlexibleLayout.h"

#include "engine/Node.h"
#include "frame/MobileDeviceInfo.h"
#include "ui/DetectDeviceOrientationChange.h"

namespace Mirvel::UI {

void DeviceDependentFlexibleLayout::Start() {
  if (auto* element = GetNode().GetComponent<Engine::LayoutElement>())
    _layoutElement = element->Weak<Engine::LayoutElement>();
  if (auto* detector = DetectDeviceOrientationChange::Instance())
    dimensionsToken_ = detector->OnDimensionsChanged.Subscribe([this] { OnOrientationChanged(); });
  OnOrientationChanged();
}

// The first activation comes before Start and finds no element yet; Start applies then.
void DeviceDependentFlexibleLayout::OnEnable() { OnOrientationChanged(); }

// The subscription captures a bare this, and the detector can outlive this component, so the token
// has to be removed here.
void DeviceDependentFlexibleLayout::OnDestroy() { dimensionsToken_.Remove(); }

void DeviceDependentFlexibleLayout::OnOrientationChanged() {
  Engine::LayoutElement* element = _layoutElement.Get();
  if (!element) return;
  const bool tablet =
      General::MobileDeviceInfo::GetDeviceType() == General::MobileDeviceInfo::MobileDeviceType::Tablet;
  const bool portrait = DetectDeviceOrientationChange::GetDeviceOrientation() == Engine::ScreenOrientation::Portrait;
  int width = 0;
  int height = 0;
  if (tablet) {
    width = portrait ? portraitTabletFlexibleWidth : landscapeTabletFlexibleWidth;
    height = portrait ? portraitTabletFlexibleHeight : landscapeTabletFlexibleHeight;
  } else {
    width = portrait ? portraitPhoneFlexibleWidth : landscapePhoneFlexibleWidth;
    height = portrait ? portraitPhoneFlexibleHeight : landscapePhoneFlexibleHeight;
  }
  element->SetFlexibleWidth(static_cast<float>(width));
  element->SetFlexibleHeight(static_cast<float>(height));
}

}  // namespace Mirvel::UI
