// HelpScreenSwipeController: fills the pages of the paged help layout and
// drives its page dots. SetPages writes info page i into swipe page i (the
// layout's pages are fixed; extra info pages are not shown) and shows the
// start button on the page of the last info page, when that page exists.
// The dots show on every page but the last.
//
// pages and paginationCanvasGroup are taken when the controller wakes (or
// on first use, when its parts were set after that): every
// HelpScreenSwipePage under `content` (inactive ones too, hierarchy order)
// and the canvas group of `pagination`. It listens to its swiper's page
// changes from then on.
// Owner: its node (inside the help window). Thread rules: main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/WeakPtr.h"
#include "ui/HelpScreenPage.h"

namespace Mirvel::Engine {
class CanvasGroup;
class Node;
class PageSwiper;
class Text;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class HelpScreenSwipePage;

class HelpScreenSwipeController : public Engine::Component {
 public:
  // Set in the scene.
  Engine::WeakPtr<Engine::PageSwiper> pageSwiper;
  Engine::WeakPtr<Engine::Node> pagination;
  Engine::WeakPtr<Engine::Node> content;

  // Taken at wake.
  Engine::WeakPtr<Engine::CanvasGroup> paginationCanvasGroup;
  std::vector<Engine::WeakPtr<HelpScreenSwipePage>> pages;

  void SetPages(const std::vector<HelpScreenPage>& infoPages);
  // The swiper's page-changed handler.
  void OnSwipedPage(int index);
  // Back to the first page at once, the dots as that page wants them.
  void ResetToFirstPage();

  // Writes an already translated page text. Our text fields carry no
  // localization binding, so the text goes in as it is.
  static void SetLocalizedText(Engine::Text* target, const std::string& text);

 protected:
  void Awake() override;
  void Start() override;

 private:
  void TakeParts();
  bool partsTaken_ = false;
  bool followsSwiper_ = false;
};

}  // namespace Mirvel::UI
