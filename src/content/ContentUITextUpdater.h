// ContentUITextUpdater: writes texts, whole and decimal numbers (in the
// current language's form) and times ("mm:ss") into a text element of
// content, and sets or steps a slider. Every text it writes has its
// written-out escapes (a backslash and n for a line break) shown as such.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Slider;
class Text;
}  // namespace Mirvel::Engine

namespace Mirvel::Content {

class ContentUITextUpdater : public Engine::Component {
 public:
  ContentUITextUpdater() = default;
  ContentUITextUpdater(const ContentUITextUpdater& other);

  Engine::WeakPtr<Engine::Text> textcomponet;
  Engine::WeakPtr<Engine::Slider> slider;

  void SetText(const std::string& text);
  void SetNumberText(int value);
  void SetNumberText(float value);
  // Seconds as minutes (at least two digits, "-" before a negative time)
  // and seconds: 75.4 is "01:15", -605 is "-10:05".
  void SetTimeText(float seconds);
  std::string GetText() const;
  // The slider's own range applies.
  void SetSliderValue(float value);
  void IncreaseSliderValueBy(float value);

  static std::string TimeText(float seconds);

 protected:
  void OnCloned(const Engine::CloneMap& map) override;
};

}  // namespace Mirvel::Content
