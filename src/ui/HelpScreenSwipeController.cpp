/*
 * Binds the swipe pages of the layout to the info pages and keeps the page dots in step with the
 * swiper. TakeParts collects the pages, the dots' canvas group and the swiper subscription;
 * SetPages, OnSwipedPage and ResetToFirstPage call it first, so they do not depend on the
 * controller having woken with its parts set.
 */
#include "ui/HelpScreenSwipeController.h"

#include <algorithm>

#include "engine/CanvasGroup.h"
#include "engine/Node.h"
#include "engine/PageSwiper.h"
#include "engine/RawImage.h"
#include "engine/Text.h"
#include "frame/ITermTranslator.h"
#include "frame/SceneNodeUtilities.h"
#include "ui/HelpScreenSwipePage.h"

namespace Mirvel::UI {

void HelpScreenSwipeController::Awake() { TakeParts(); }

// Catches parts assigned between waking and starting; the two flags keep a repeated call from
// collecting or subscribing twice.
void HelpScreenSwipeController::Start() { TakeParts(); }

void HelpScreenSwipeController::TakeParts() {
  // Parts set after the controller woke (a layout built in code) are taken on first use.
  if (!partsTaken_ && content) {
    // Collected once, so pagination and the swipe pages must be in place by the time content is
    // set.
    partsTaken_ = true;
    if (Engine::Node* dots = pagination.Get())
      if (auto* group = dots->GetComponent<Engine::CanvasGroup>())
        paginationCanvasGroup = group->Weak<Engine::CanvasGroup>();
    pages.clear();
    Engine::Node* parent = content.Get();
    for (HelpScreenSwipePage* page : parent->GetComponentsInChildren<HelpScreenSwipePage>(true))
      if (&page->GetNode() != parent) pages.push_back(page->Weak<HelpScreenSwipePage>());
  }
  // Has its own flag, so a swiper set later than content is still subscribed to, and only once.
  if (!followsSwiper_)
    if (Engine::PageSwiper* swiper = pageSwiper.Get()) {
      followsSwiper_ = true;
      Listen(swiper->OnPageChanged, [this](int index) { OnSwipedPage(index); });
    }
}

void HelpScreenSwipeController::SetLocalizedText(Engine::Text* target, const std::string& text) {
  if (target) target->SetText(text);
}

void HelpScreenSwipeController::SetPages(const std::vector<HelpScreenPage>& infoPages) {
  TakeParts();
  const std::size_t shown = std::min(infoPages.size(), pages.size());
  for (std::size_t i = 0; i < shown; ++i) {
    HelpScreenSwipePage* page = pages[i].Get();
    if (!page) continue;
    const HelpScreenPage& info = infoPages[i];
    SetLocalizedText(page->titleText.Get(), General::ITermTranslator::Translate(info.pageTitle));
    SetLocalizedText(page->messageText.Get(), General::ITermTranslator::Translate(info.pageSubtitle));
    SetLocalizedText(page->bulletPoint.Get(), General::ITermTranslator::Translate(info.bulletPoint));
    if (Engine::RawImage* image = page->infoImage.Get()) image->SetTexture(info.image);
    // With two info pages the button shows at i = 1 (1 + 1 == 2) and is switched off on page 0,
    // which may have been the last one in an earlier show.
    if (Engine::Node* start = page->startButton.Get()) start->SetActive(i + 1 == infoPages.size());
  }
}

void HelpScreenSwipeController::OnSwipedPage(int index) {
  TakeParts();
  Engine::PageSwiper* swiper = pageSwiper.Get();
  // index counts from 0: of three pages, index 2 is the last. Without a swiper no page counts as
  // the last.
  const bool last = swiper && swiper->PageCount() == index + 1;
  Helpers::SceneNodeUtilities::SetCanvasGroupVisibleInteractable(paginationCanvasGroup.Get(), !last, false);
}

void HelpScreenSwipeController::ResetToFirstPage() {
  TakeParts();
  Engine::PageSwiper* swiper = pageSwiper.Get();
  if (!swiper) return;
  const int before = swiper->CurrentPage();
  swiper->GoToPage(0, false);
  // Going to the page it is on raises no page change, so the dots are set here.
  if (before == swiper->CurrentPage()) OnSwipedPage(0);
}

}  // namespace Mirvel::UI
