// OnboardingText: lays out a page's title and description as one rich text:
// the title's translation in bold at 120 % on the first line, the
// description at 100 % below it; the separate title object is hidden.
// Composed when the text starts and again on every language change, so a
// page switched to another language reads in it.
//
// Scale (at start and on every screen-dimension change) sizes the text to
// the screen: fontMultiplier × screen height, 42..80; the next frame the
// text panel takes a share of the page between 0.2 and 0.36 and the button
// area between 0.3 and 0.2 as the description grows from 100 to 300 units
// high (tweened over 0.3 s).
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <string>
#include <utility>

#include "engine/Component.h"
#include "engine/LayoutElement.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Node;
class Text;
}  // namespace Mirvel::Engine

namespace Mirvel::Screens {

class OnboardingText : public Engine::Component {
 public:
  std::string titleLocalization;  // the title's term
  std::string descriptionTerm;    // the description's term
  Engine::WeakPtr<Engine::Node> title;
  Engine::WeakPtr<Engine::Text> description;
  // Used instead of the description's term when set.
  std::string descriptionText;
  Engine::WeakPtr<Engine::LayoutElement> panelLayoutElement;
  Engine::WeakPtr<Engine::LayoutElement> button;
  float fontMultiplier = 0.018f;

  static constexpr float kMinFontSize = 42.0f;
  static constexpr float kMaxFontSize = 80.0f;
  static constexpr double kLayoutTweenSeconds = 0.3;

  static std::string Compose(const std::string& title, const std::string& description);
  // The font size for a screen `screenHeight` pixels high.
  static float FontSizeFor(float fontMultiplier, int screenHeight);
  // The panel's and the button area's flexible heights for a description
  // `descriptionHeight` units high.
  static std::pair<float, float> ShareFor(float descriptionHeight);
  void Layout();
  void Scale();

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  Engine::TweenHandle panelTween_;
  Engine::TweenHandle buttonTween_;
};

}  // namespace Mirvel::Screens
