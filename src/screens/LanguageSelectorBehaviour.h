// LanguageSelectorBehaviour: the list of the app's languages, one entry per
// enabled language under languageContainer, each labelled with the
// language's own name (the term "LocalizedLanguage" in that language) and a
// check mark on the current one. Tapping an entry switches the app language
// by code, redraws the map's imagery, sets the speech voice in accessibility
// mode, relabels the entries, moves the check mark and sends
// "changed_language".
//
// Each entry is a copy of entryTemplate (an object with a button, a layout
// element and the children "Image", "Checkmark" with an image, "Arrow" and
// "Label", found by name anywhere below it), named "Language." + code; with
// no template a plain entry with a button, a "Checkmark" image and a "Label"
// text is made. Its layout element is 130 high, "Image", "Checkmark" and
// "Arrow" start hidden. The check mark of the current language shows and
// its image fades in over 0.15 s; a check mark that leaves fades out over
// 0.15 s and then hides. Its tap handler belongs to the entry, so the list
// never gathers listeners (built when first enabled with no entries;
// CreateLanguageItems destroys the old entries before it builds again).
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Node;
}

namespace Mirvel::Screens {

class LanguageSelectorBehaviour : public Engine::Component {
 public:
  static constexpr const char* kLanguageNameTerm = "LocalizedLanguage";

  static constexpr float kCheckmarkFadeSeconds = 0.15f;
  static constexpr float kEntryHeight = 130.0f;

  Engine::WeakPtr<Engine::Node> languageContainer;
  // The entry every language is a copy of (kept inactive); unset: plain entries.
  Engine::WeakPtr<Engine::Node> entryTemplate;
  // Redraws the map's imagery for the new language; unset: no map.
  std::function<void()> refreshMap;
  // Accessibility mode's speech voice; unset or accessibility off: untouched.
  std::function<void(const std::string& locale)> setSpeechLocale;

  // Raised with the code after every switch.
  Engine::Event<const std::string&> OnLanguageChanged;

  std::vector<std::string> languageCodeList;
  std::vector<Engine::WeakPtr<Engine::Node>> languageItemList;

  void CreateLanguageItems();
  void OnSelectLanguage(const std::string& langCode);
  // The speech locale of a language code ("de" -> "de-DE"), empty outside the table.
  static std::string SpeechLocale(const std::string& langCode);
  // "LocalizedLanguage" in the language of the code; the code when it has none.
  static std::string LanguageOwnName(const std::string& langCode);

 protected:
  void OnEnable() override;

 private:
  void SetLanguageLabels();
  void SetCheckmark(const std::string& selectedCode);
  Engine::Node* MakeEntry(Engine::Node& container, const std::string& code);
  void FadeCheckmark(Engine::Node& check, bool shown);

  // The running fade of each entry's check mark (the node is only a key).
  std::unordered_map<const Engine::Node*, Engine::TweenHandle> checkFades_;
};

}  // namespace Mirvel::Screens
