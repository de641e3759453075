/*
 * Fills a text from translated terms, then fits the font and the page's proportions to the screen.
 * Start runs Layout before Scale, so the height measured a frame later belongs to the composed
 * text. After that a language change calls Layout alone, and a dimension change calls Scale alone.
 */
#include "screens/OnboardingText.h"

#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/ITermTranslator.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/DetectDeviceOrientationChange.h"

#include <algorithm>

namespace Mirvel::Screens {

// The font mark is left open so that it covers the whole description; both strings go in
// unescaped.
std::string OnboardingText::Compose(const std::string& title, const std::string& description) {
  return "<size=120%><b>" + title + "</b>\n<size=100%><font=\"SF-Pro-Text-Regular SDF\">" + description;
}

void OnboardingText::Start() {
  Layout();
  Listen(Platform::Localization::LocalizationManager::Of(GetWorld()).OnLocalize, [this] { Layout(); });
  Scale();
  if (auto* detector = UI::DetectDeviceOrientationChange::Instance())
    Listen(detector->OnDimensionsChanged, [this] { Scale(); });
}

void OnboardingText::OnDestroy() {
  GetWorld().Tweens().Kill(panelTween_);
  GetWorld().Tweens().Kill(buttonTween_);
}

// With the default 0.018, a height of 2400 gives 43.2, 1920 gives 34.56 and is raised to 42, and
// 4500 gives 81 and is cut to 80.
float OnboardingText::FontSizeFor(float multiplier, int screenHeight) {
  return std::clamp(multiplier * static_cast<float>(screenHeight), kMinFontSize, kMaxFontSize);
}

// A height of 200 gives t = 0.5, so 0.28 and 0.25; below 100 or above 300 t stays at 0 or 1.
std::pair<float, float> OnboardingText::ShareFor(float descriptionHeight) {
  const float t = std::clamp((descriptionHeight - 100.0f) / 200.0f, 0.0f, 1.0f);
  return {0.2f + 0.16f * t, 0.3f - 0.1f * t};
}

void OnboardingText::Scale() {
  Engine::Text* text = description.Get();
  if (!text) return;
  text->SetFontSize(FontSizeFor(fontMultiplier, Engine::Screen::Of(GetWorld()).Height()));
  // The description's height is known once the layout ran with the new size.
  Own(GetWorld().GetScheduler().NextFrame([this] {
    const Engine::Text* t = description.Get();
    const auto* rect = t ? t->GetNode().GetComponent<Engine::RectTransform>() : nullptr;
    const auto [panelShare, buttonShare] = ShareFor(rect ? rect->Rect().height : 0.0f);
    Engine::TweenManager& tweens = GetWorld().Tweens();
    auto tweenTo = [&](const Engine::WeakPtr<Engine::LayoutElement>& ref, float to, Engine::TweenHandle& handle) {
      Engine::LayoutElement* element = ref.Get();
      if (!element) return;
      // Ends the earlier tween first, so two never write the same element; the new one starts from
      // the height reached so far.
      tweens.Kill(handle);
      handle = tweens
                   .Float(element->FlexibleHeight(), to, kLayoutTweenSeconds,
                          [ref](float v) {
                            if (Engine::LayoutElement* e = ref.Get()) e->SetFlexibleHeight(v);
                          })
                   .SetTarget(Anchor().Flag())
                   .Handle();
    };
    tweenTo(panelLayoutElement, panelShare, panelTween_);
    tweenTo(button, buttonShare, buttonTween_);
  }, Anchor().Flag()));
}

void OnboardingText::Layout() {
  // A fixed descriptionText wins and is not translated, so it stays the same after a language
  // change.
  const std::string shownDescription =
      descriptionText.empty() ? General::ITermTranslator::Translate(descriptionTerm) : descriptionText;
  if (Engine::Text* text = description.Get())
    text->SetText(Compose(General::ITermTranslator::Translate(titleLocalization), shownDescription));
  if (Engine::Node* t = title.Get()) t->SetActive(false);
}

}  // namespace Mirvel::Screens
