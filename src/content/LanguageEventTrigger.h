// LanguageEventTrigger: invokes the bindable event an author gave for the
// current language name ("English"), or the "Fallback" entry's, while AR is
// on. It evaluates on Trigger and, while enabled and
// invokeAgainOnLanguageChanged is set, on every language change; enabling
// alone does not evaluate.
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"

namespace Mirvel::Content {

struct LanguageEvent {
  static constexpr const char* kFallback = "Fallback";
  std::string language;
  // None: the entry invokes nothing. A template's copy gets new, empty
  // events (bindings are made per instance).
  std::shared_ptr<Engine::Event<>> response = std::make_shared<Engine::Event<>>();
};

class LanguageEventTrigger : public Engine::Component {
 public:
  LanguageEventTrigger() = default;
  LanguageEventTrigger(const LanguageEventTrigger& other);

  std::vector<LanguageEvent> languageEvents;
  bool invokeAgainOnLanguageChanged = true;

  void Trigger() { OnLocalizeEvent(); }
  void OnLocalizeEvent();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Engine::EventToken languageToken_;
};

}  // namespace Mirvel::Content
