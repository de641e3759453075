// ApplyImageByOrientation: shows a portrait or a landscape version of a
// picture in its node's image and/or raw image, after the device
// orientation (DetectDeviceOrientationChange::GetDeviceOrientation).
//
// While active it listens to DetectDeviceOrientationChange's
// OnDimensionsChanged and applies then; becoming active applies nothing.
// ApplyTheme (like every theming component, nothing without theme): takes
// the node's image and raw image when unset (nothing without either); the
// landscape picture when the screen is turned to either landscape side and
// there is one, else the portrait picture when there is one; a raw image's
// RawImageAspectFitter on the node then refits (UpdateAspectRatio).
//
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <memory>

#include "engine/Event.h"
#include "engine/Image.h"
#include "engine/RawImage.h"
#include "engine/Texture2D.h"
#include "engine/WeakPtr.h"
#include "ui/AbstractApplyTheming.h"

namespace Mirvel::UI {

class ApplyImageByOrientation : public AbstractApplyTheming {
 public:
  std::shared_ptr<Engine::Texture2D> portraitImage;
  std::shared_ptr<Engine::Texture2D> landscapeImage;
  Engine::WeakPtr<Engine::Image> imageComponent;
  Engine::WeakPtr<Engine::RawImage> rawImageComponent;

  ApplyImageByOrientation() = default;
  // A clone (Instantiate) takes the pictures, never the subscription nor
  // the original's elements: it finds its own node's when it applies.
  ApplyImageByOrientation(const ApplyImageByOrientation& other)
      : AbstractApplyTheming(other), portraitImage(other.portraitImage), landscapeImage(other.landscapeImage) {}

  void ApplyTheme(bool overrideTemplate) override;
  void FindComponent() override;
  // ApplyTheme(false): the handler of OnDimensionsChanged.
  void ApplyThemeNoParams() { ApplyTheme(false); }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  Engine::EventToken dimensionsToken_;
};

}  // namespace Mirvel::UI
