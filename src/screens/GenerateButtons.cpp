/*
 * Fills a support menu button with its captions and section id, then uses that id on a press to
 * load the section through the help desk.
 */
#include "screens/GenerateButtons.h"

#include "engine/Node.h"
#include "screens/SupportViewController.h"

namespace Mirvel::Screens {

bool GenerateButtons::Init(const std::string& category, const std::string& section, std::int64_t id,
                           Engine::WeakPtr<ISupportDesk> helpCenter) {
  // An empty category is a key too, so a second Init without a caption is also refused.
  if (!helpObjects.emplace(category, section).second) return false;
  sectionId = id;
  helpCenter_ = std::move(helpCenter);
  if (!category.empty()) {
    if (Engine::Text* text = categoryText.Get()) text->SetText(category);
    if (Engine::Node* caption = categoryGO.Get()) caption->SetActive(true);
  }
  if (Engine::Text* text = sectionText.Get()) text->SetText(section);
  GetNode().SetActive(true);
  return true;
}

void GenerateButtons::button_OpenSection() {
  ISupportDesk* desk = helpCenter_.Get();
  if (!desk) return;
  // Captures the desk's weak reference, not this, so the answer may arrive after the button is
  // gone.
  desk->LoadSectionArticles(sectionId, [helpCenter = helpCenter_](bool loaded) {
    if (ISupportDesk* d = helpCenter.Get(); d && !loaded) d->ShowErrorScreen();
  });
}

}  // namespace Mirvel::Screens
