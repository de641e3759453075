// IndicatorController: the label of a tracked indicator's template: the
// look-direction text (a term shown through its translation), the distance
// to the navigation target and an optional thumbnail that replaces the
// distance. The template's animation and events call the look operations;
// each sizes the text box on the next frame: the text beside the arrow
// (right: to the left of it, left: to the right, up/down: centred) and the
// box 40 pixels wider than the text.
// Owner: indicator templates. Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Image;
class RawImage;
class RectTransform;
class Text;
class Texture2D;
}  // namespace Mirvel::Engine

namespace Mirvel::ARScene {

class IndicatorController : public Engine::Component {
 public:
  static constexpr float textBoxMargin = 40.0f;

  Engine::WeakPtr<Engine::RectTransform> indicatorRectTransform;
  Engine::WeakPtr<Engine::Text> indicatorText;
  Engine::WeakPtr<Engine::RectTransform> indicatorTextRect;
  Engine::WeakPtr<Engine::RectTransform> textBoxBackgroundSprite;
  Engine::WeakPtr<Engine::Text> distanceText;
  Engine::WeakPtr<Engine::Image> thumbnail;
  Engine::WeakPtr<Engine::RawImage> thumbnailBackgroundImage;
  std::string lookUpTerm = "DirectionIndicatorUp";
  std::string lookRightTerm = "DirectionIndicatorRight";
  std::string lookDownTerm = "DirectionIndicatorDown";
  std::string lookLeftTerm = "DirectionIndicatorLeft";
  float textMargin = 40.0f;

  // The text binder's current term; its translation shows in indicatorText.
  std::string indicatorTerm;
  // Unset: the term itself.
  std::function<std::string(const std::string&)> translate;
  // Unset: the location manager's last reported navigation-target distance.
  std::function<float()> navigationTargetDistance;

  void SetDistanceText(const std::string& distance);
  void SetThumbnail(std::shared_ptr<Engine::Texture2D> newTexture, std::shared_ptr<Engine::Texture2D> sprite);
  void IndicatorTextLookUp() { SetTerm(lookUpTerm); }
  void IndicatorTextLookRight() { SetTerm(lookRightTerm); }
  void IndicatorTextLookDown() { SetTerm(lookDownTerm); }
  void IndicatorTextLookLeft() { SetTerm(lookLeftTerm); }

 protected:
  void Start() override;

 private:
  void SetTerm(const std::string& term);
  void SizeTextBoxNextFrame();
  void SizeTextBox();
};

}  // namespace Mirvel::ARScene
