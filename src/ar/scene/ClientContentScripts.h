// The two components of one client project's content:
//  - SetVHSDateTime: a date-and-time read-out: the local time in the current
//    language's short time form, a line break, the abbreviated weekday and
//    the short date, refreshed each frame (formatted again only when the
//    minute or the language changes).
//  - AutomaticButtonClick: presses its button by itself each time it is
//    enabled: at once with pressOnActivation and no delay, else `delay`
//    seconds later. A pending press is cancelled when the component is
//    destroyed (a press after its button's content is gone would act on a
//    torn-down template).
// Owner: their nodes in the client's content. Thread rules: main thread only.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Button;
class Text;
struct DateTime;
}  // namespace Mirvel::Engine

namespace Mirvel::ARScene {

class SetVHSDateTime : public Engine::Component {
 public:
  Engine::WeakPtr<Engine::Text> text;
  // "HH:mm\nEEE <short date>" in the language's conventions.
  static std::string Format(const std::string& languageCode, const Engine::DateTime& now);

 protected:
  void Update() override;

 private:
  std::string shownFor_;
};

class AutomaticButtonClick : public Engine::Component {
 public:
  bool pressOnActivation = false;
  float delay = 0.0f;
  Engine::WeakPtr<Engine::Button> button;
  // Runs the button's click handlers as a tap would; nothing without a button.
  void ClickButton();

 protected:
  void OnEnable() override;
  void OnDestroy() override;

 private:
  Engine::ScheduleHandle pending_;
};

}  // namespace Mirvel::ARScene
