/*
 * Puts the translated title and content into a POI's texts when its scene is shown, and keeps the
 * title in the object's record so that it outlives the scene. Awake finds the content text,
 * activation writes both texts, and deactivation or a retitle copies the title to the record. Each
 * text or record that is absent is skipped, so a partly built POI still works.
 */
#include "ar/scene/ARPOISceneObjectBehaviour.h"

#include <optional>

#include "ar/scene/ARPOIManager.h"
#include "data/SceneObjectRecord.h"
#include "engine/CloneMap.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "frame/ITermTranslator.h"

namespace Mirvel::ARScene {

namespace {

// The translation, or empty when there is none or it marks a missing one.
std::string TranslationOrEmpty(const std::string& term) {
  General::ITermTranslator* terms = General::ITermTranslator::Registered();
  const std::optional<std::string> found = terms ? terms->TranslationOf(term) : std::nullopt;
  // rfind from position 0 tests the start of the text only, so a marker further inside a real
  // translation does not count.
  if (!found || found->rfind("<!-Missing Translation", 0) == 0) return {};
  return *found;
}

}  // namespace

// "X==_Old–Town" gives "Old Town", "01Gate" gives "Gate", and a name of two characters or fewer
// without "==_" gives an empty key.
std::string ARPOISceneObjectBehaviour::TermKeyOf(const std::string& nodeName) {
  const std::size_t at = nodeName.find("==_");
  std::string key = at == std::string::npos ? (nodeName.size() > 2 ? nodeName.substr(2) : std::string())
                                            : nodeName.substr(at + 3);
  const std::string dash = "\xE2\x80\x93";  // the en dash
  for (std::size_t p = key.find(dash); p != std::string::npos; p = key.find(dash, p + 1)) key.replace(p, dash.size(), " ");
  return key;
}

void ARPOISceneObjectBehaviour::OnCloned(const Engine::CloneMap& map) { poiTitle = map.Map(poiTitle); }

void ARPOISceneObjectBehaviour::Awake() {
  for (Engine::Text* text : GetNode().GetComponentsInChildren<Engine::Text>(true))
    if (text->GetNode().Name() == "Content") {
      _contentText = text->Weak<Engine::Text>();
      break;
    }
}

void ARPOISceneObjectBehaviour::DownloadContent(OnComplete onComplete, OnProgress onProgress) {
  // Nothing has to be loaded here, so full progress and then success are reported before the call
  // returns.
  if (onProgress) onProgress(1.0f);
  if (onComplete) onComplete(Results::Success);
}

void ARPOISceneObjectBehaviour::OnSceneActivated() {
  if (ARPOIManager* manager = ARPOIManager::Instance()) manager->ResetPOIs();
  const std::string key = TermKeyOf(GetNode().Name());
  if (Engine::Text* title = poiTitle.Get()) {
    const std::string translated = TranslationOrEmpty(key + ".Title");
    if (!translated.empty())
      title->SetText(translated);
    else if (replaceTitleIfTranslationIsEmpty && ObjectRecord && !ObjectRecord->arTitle.empty())
      title->SetText(ObjectRecord->arTitle);
  }
  // Unlike the title, the content has no fallback in the record: without a translation the text
  // keeps what it showed before.
  if (Engine::Text* content = _contentText.Get()) {
    const std::string translated = TranslationOrEmpty(key + ".Content");
    if (!translated.empty()) content->SetText(translated);
  }
}

void ARPOISceneObjectBehaviour::OnSceneDeactivated() {
  if (Engine::Text* title = poiTitle.Get(); title && ObjectRecord) ObjectRecord->arTitle = title->GetText();
}

void ARPOISceneObjectBehaviour::AddTitleToPOI(const std::string& text) {
  if (Engine::Text* title = poiTitle.Get()) title->SetText(text);
  if (ObjectRecord) ObjectRecord->arTitle = text;
}

}  // namespace Mirvel::ARScene
