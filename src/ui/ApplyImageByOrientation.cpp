/*
 * Chooses between two pictures by screen orientation and puts the choice into the node's image and
 * raw image. OnEnable subscribes to the shared orientation detector, whose event leads to
 * ApplyTheme, and OnDisable or OnDestroy ends the subscription.
 */
#include "ui/ApplyImageByOrientation.h"

#include "engine/Node.h"
#include "ui/DetectDeviceOrientationChange.h"
#include "ui/RawImageAspectFitter.h"

namespace Mirvel::UI {

void ApplyImageByOrientation::OnEnable() {
  dimensionsToken_.Remove();
  // Without a detector at this moment, the component stays unsubscribed until it is enabled again.
  if (auto* detector = DetectDeviceOrientationChange::Instance())
    dimensionsToken_ = detector->OnDimensionsChanged.Subscribe([this] { ApplyThemeNoParams(); });
}

// Removing the token never touches the detector, so it is safe when the
// detector is gone already (at shut-down).
void ApplyImageByOrientation::OnDisable() { dimensionsToken_.Remove(); }

void ApplyImageByOrientation::OnDestroy() { dimensionsToken_.Remove(); }

void ApplyImageByOrientation::FindComponent() {
  if (!imageComponent.Get())
    if (auto* image = GetNode().GetComponent<Engine::Image>()) imageComponent = image->Weak<Engine::Image>();
  if (!rawImageComponent.Get())
    if (auto* raw = GetNode().GetComponent<Engine::RawImage>()) rawImageComponent = raw->Weak<Engine::RawImage>();
}

void ApplyImageByOrientation::ApplyTheme(bool /*overrideTemplate*/) {
  if (!FindTheme()) return;
  FindComponent();
  Engine::Image* image = imageComponent.Get();
  Engine::RawImage* raw = rawImageComponent.Get();
  if (!image && !raw) return;

  const Engine::ScreenOrientation orientation = DetectDeviceOrientationChange::GetDeviceOrientation();
  const bool landscape = orientation == Engine::ScreenOrientation::LandscapeLeft ||
                         orientation == Engine::ScreenOrientation::LandscapeRight;
  // Stays null when no picture fits, for example on an upright screen with only landscapeImage
  // set; the elements then keep what they show.
  const std::shared_ptr<Engine::Texture2D>* picture = nullptr;
  if (landscapeImage && landscape)
    picture = &landscapeImage;
  else if (portraitImage)
    picture = &portraitImage;
  if (picture) {
    if (image) image->SetSprite(*picture);
    if (raw) raw->SetTexture(*picture);
  }
  // Runs even when no picture was assigned, as long as there is a raw image.
  if (raw)
    if (auto* fitter = GetNode().GetComponent<RawImageAspectFitter>()) fitter->UpdateAspectRatio();
}

}  // namespace Mirvel::UI
