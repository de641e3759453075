/*
 * Turns presses on an element into speech through the app's registered IAccessibilityMode, looked
 * up afresh at each use. Awake drops the component when the mode is not allowed, Start makes the
 * image or text a raycast target so that presses reach it, and OnPointerDown claims the shared
 * finger-down flag before calling Speak.
 */
#include "ui/Accessibility.h"

#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/ITermTranslator.h"
#include "frame/WeakRegistration.h"
#include "platform/device/TextToSpeech.h"

namespace Mirvel::UI {

void IAccessibilityMode::Register(Engine::World& world, Engine::WeakPtr<IAccessibilityMode> mode) {
  General::internal::RegisterWeak(world, std::move(mode));
}

IAccessibilityMode* IAccessibilityMode::Registered(Engine::World& world) {
  return General::internal::RegisteredWeak<IAccessibilityMode>(world);
}

void Accessibility::Awake() {
  IAccessibilityMode* mode = IAccessibilityMode::Registered(GetWorld());
  // A missing mode counts as not allowed. The component is what gets destroyed, not its node.
  if (!mode || !mode->AllowsAccessibilityMode()) GetWorld().Destroy(this);
}

void Accessibility::Start() {
  if (type == Type::Image)
    if (auto* image = GetNode().GetComponent<Engine::Image>()) image->SetRaycastTarget(true);
  if (!legacyText) legacyText = Engine::MakeWeak(GetNode().GetComponentInChildren<Engine::Text>(true));
  if (Engine::Text* text = legacyText.Get()) text->SetRaycastTarget(true);
}

void Accessibility::OnPointerDown(Engine::PointerEventData&) {
  IAccessibilityMode* mode = IAccessibilityMode::Registered(GetWorld());
  if (!mode || mode->IsFingerDown()) return;
  // The flag is taken even if Speak then stays silent, because the mode is off or the text is
  // empty.
  mode->SetFingerDown(true);
  Speak();
}

void Accessibility::OnPointerUp(Engine::PointerEventData&) {
  if (IAccessibilityMode* mode = IAccessibilityMode::Registered(GetWorld())) mode->SetFingerDown(false);
}

std::string Accessibility::TextToSpeak() const {
  if (!customLocalizationTerm.empty()) {
    // A term without a translation is not read out as its key.
    const General::ITermTranslator* terms = General::ITermTranslator::Registered();
    // There is no fallback to legacyText: a term without a translation gives an empty string,
    // which Speak skips.
    return terms ? terms->TranslationOf(customLocalizationTerm).value_or(std::string()) : std::string();
  }
  if (const Engine::Text* text = legacyText.Get()) return text->GetText();
  return {};
}

void Accessibility::Speak() {
  IAccessibilityMode* mode = IAccessibilityMode::Registered(GetWorld());
  if (!mode || !mode->IsAccessibilityModeEnabled()) return;
  const std::string text = TextToSpeak();
  if (text.empty()) return;
  if (Platform::Device::ITextToSpeech* voice = mode->Voice()) voice->Speak(text);
}

}  // namespace Mirvel::UI
