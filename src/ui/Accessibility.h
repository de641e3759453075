// Accessibility: tap-to-speak on a text, a button or an image. With the
// visitor's accessibility mode on, pressing the element speaks its
// `customLocalizationTerm`'s translation, else its text. While a finger that
// started speech is down, further presses on speaking elements stay silent.
// A project that does not allow the mode removes the component when it wakes.
//
// The mode switch, the finger-down flag and the voice are the app's
// (IAccessibilityMode, registered per world).
// Thread rules: main thread only.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/IEventSystemHandler.h"

namespace Mirvel::Engine {
class Text;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::Platform::Device {
class ITextToSpeech;
}

namespace Mirvel::UI {

class IAccessibilityMode {
 public:
  virtual ~IAccessibilityMode() = default;
  virtual bool AllowsAccessibilityMode() const = 0;
  virtual bool IsAccessibilityModeEnabled() const = 0;
  virtual bool IsFingerDown() const = 0;
  virtual void SetFingerDown(bool down) = 0;
  virtual Platform::Device::ITextToSpeech* Voice() = 0;
  // The voice's locale (normal pitch and rate); the language selector sets it.
  virtual void SetSpeechLocale(const std::string& locale) = 0;

  static void Register(Engine::World& world, Engine::WeakPtr<IAccessibilityMode> mode);
  static IAccessibilityMode* Registered(Engine::World& world);
};

class Accessibility : public Engine::Component, public Engine::IPointerDownHandler, public Engine::IPointerUpHandler {
 public:
  enum class Type { Text = 0, Button = 1, Image = 2 };

  Type type = Type::Text;
  std::string customLocalizationTerm;
  Engine::WeakPtr<Engine::Text> legacyText;

  void OnPointerDown(Engine::PointerEventData& data) override;
  void OnPointerUp(Engine::PointerEventData& data) override;
  // What a press would speak now (empty: nothing).
  std::string TextToSpeak() const;

 protected:
  void Awake() override;
  void Start() override;

 private:
  void Speak();
};

}  // namespace Mirvel::UI
