/*
 * Opens, fades and closes the help window in its one-page and its paged layout. Both Show
 * overloads perform at once or leave the request in the prompt queue; the Perform methods cancel a
 * pending close, hide the other layout, show their own and start the fade-in. CloseWindow fades
 * out, and its callback normally starts CloseAfterFade, which rewinds the swiper, waits and resets
 * the prompt. Showing and closing share closing_ and the fade and routine handles, which is how a
 * new show ends a close under way.
 */
#include "ui/HelpScreenViewController.h"

#include <string>

#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/PageSwiper.h"
#include "engine/RawImage.h"
#include "engine/RectTransform.h"
#include "engine/ScrollRect.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/IAnalytics.h"
#include "frame/SceneNodeUtilities.h"
#include "ui/HelpScreenSwipeController.h"
#include "ui/HelpScreenSwipePage.h"
#include "ui/PromptWindowReferenceHandler.h"
#include "ui/RectTransformExtensions.h"
#include "ui/ScrollWidgets.h"

namespace Mirvel::UI {

// ---- showing ----

void HelpScreenViewController::Show(const std::string& promptTitle, const std::string& promptMessage,
                                    const std::vector<std::string>& bulletPoints, General::Icon icon) {
  // A request that has to wait shows without its icon.
  if (!promptQueue.empty() || currentlyActive) {
    // The lambda copies the texts, since the caller's strings may be gone when the request runs.
    // It is queued here and not through ShowOrQueue because the waiting form differs from the
    // immediate one in its icon.
    promptQueue.push_back(
        [this, promptTitle, promptMessage, bulletPoints] {
          PerformOnePage(promptTitle, promptMessage, bulletPoints, General::Icon::None);
        });
    return;
  }
  PerformOnePage(promptTitle, promptMessage, bulletPoints, icon);
}

void HelpScreenViewController::Show(const std::vector<HelpScreenPage>& pages) {
  ShowOrQueue([this, pages] { PerformPages(pages); });
}

// Called from the Perform methods, so a queued help reports when it opens, not when it is
// requested. At most one event is sent per show.
void HelpScreenViewController::SendCalibrationAnalytics() {
  if (!isCalibrationHelp) return;
  General::IAnalytics* analytics = General::IAnalytics::Registered(GetWorld());
  if (!analytics) return;
  // Calling an empty std::function throws, so it is tested before the call.
  if (usesCloudAnchors && usesCloudAnchors()) {
    analytics->SendAnalyticsEvent(kCloudAnchorsHelpEvent, "");
    return;
  }
  const auto settings = General::ActiveProjectConfiguration::Current();
  if (settings && settings->useMarkersForCalibration) analytics->SendAnalyticsEvent(kMarkersHelpEvent, "");
}

// Finds the canvas group that carries the alpha of the whole content. Without a reference handler
// the result is null even when addWhenMissing is true.
Engine::CanvasGroup* HelpScreenViewController::ContentGroup(bool addWhenMissing) {
  PromptWindowReferenceHandler* h = ReferenceHandler();
  if (!h) return nullptr;
  Engine::Node& content = h->GetNode();
  auto* group = content.GetComponent<Engine::CanvasGroup>();
  if (!group && addWhenMissing) group = content.AddComponent<Engine::CanvasGroup>();
  return group;
}

void HelpScreenViewController::FadeContentIn() {
  // Two fades on one group would both write its alpha, so an earlier one, fade-in or fade-out, is
  // stopped first.
  if (fade_.IsSet()) GetWorld().Tweens().Kill(fade_);
  fade_ = Helpers::SceneNodeUtilities::FadeCanvasAlpha(ContentGroup(false), true, kFadeSeconds);
}

void HelpScreenViewController::PerformOnePage(const std::string& title, const std::string& message,
                                              const std::vector<std::string>& bullets, General::Icon icon) {
  // A new show ends a close still under way; its late reset would close this one.
  GetWorld().GetScheduler().Abort(closeRoutine_);
  // Needed besides the abort: a close that is still fading has no routine yet, and its callback
  // gives up only when it finds closing_ false.
  closing_ = false;
  SendCalibrationAnalytics();
  PromptWindowReferenceHandler* h = ReferenceHandler();
  Engine::RectTransform* content = h ? h->ContentRectTransform.Get() : nullptr;
  // Moved away and made transparent before ShowRequest, so the new content does not flash at its
  // resting place before the animations start.
  if (content) RectTransformExtensions::SetTop(*content, kOffscreenTop);
  if (Engine::CanvasGroup* group = ContentGroup(false)) group->SetAlpha(0.0f);
  // The containers outlive a close; the paged layout of an earlier request must not show through.
  if (h)
    if (Engine::Node* paged = h->swipeScreenContainer.Get()) paged->SetActive(false);

  PromptRequest request;
  request.title = title;
  request.message = message;
  request.icon = icon;
  request.bulletPoints = bullets;
  ShowRequest(request);

  if (slide_.IsSet()) GetWorld().Tweens().Kill(slide_);
  if (content) {
    // The tween can outlive the content, so it holds a weak handle and skips the write once the
    // rect is gone.
    Engine::WeakPtr<Engine::RectTransform> weak = content->Weak<Engine::RectTransform>();
    // The slide lasts 0.5 s and the fade 0.25 s, so the fade-in is over halfway through the
    // slide's time.
    slide_ = GetWorld()
                 .Tweens()
                 .Float(content->Rect().y, 0.0f, kSlideSeconds,
                        [weak](float top) {
                          if (Engine::RectTransform* rt = weak.Get()) RectTransformExtensions::SetTop(*rt, top);
                        })
                 .SetEase(Engine::Ease::OutQuint)
                 .SetTarget(content->Anchor().Flag())
                 .Handle();
  }
  FadeContentIn();
}

// Keeps the order of PerformOnePage but has no slide: the close is cancelled first, alpha drops to
// 0 before the layouts change, and the fade starts once ShowPages has run.
void HelpScreenViewController::PerformPages(const std::vector<HelpScreenPage>& pages) {
  GetWorld().GetScheduler().Abort(closeRoutine_);
  closing_ = false;
  SendCalibrationAnalytics();
  if (Engine::CanvasGroup* group = ContentGroup(false)) group->SetAlpha(0.0f);
  if (PromptWindowReferenceHandler* h = ReferenceHandler())
    if (Engine::Node* single = h->singleScreenContainer.Get()) single->SetActive(false);
  ShowPages(pages);
  FadeContentIn();
}

// ---- closing ----

void HelpScreenViewController::CloseWindow() {
  // closing_ stays true through the fade and the delay after it, so a second tap cannot restart
  // the fade.
  if (closing_ || !currentlyActive) return;
  closing_ = true;
  // A slide-in still running would go on moving the content while it fades out.
  if (slide_.IsSet()) GetWorld().Tweens().Kill(slide_);
  if (fade_.IsSet()) GetWorld().Tweens().Kill(fade_);
  auto self = Weak<HelpScreenViewController>();
  // Passes true so that content without a canvas group gets one to fade. The callback holds a weak
  // handle because the window may be destroyed during the fade.
  fade_ = Helpers::SceneNodeUtilities::FadeCanvasAlpha(ContentGroup(true), false, kFadeSeconds, [self] {
    HelpScreenViewController* window = self.Get();
    // A show that arrived during the fade has cleared closing_, and the old close must then not go
    // on.
    if (!window || !window->closing_) return;
    // When the component is inactive or disabled the close ends here at once, without routine or
    // delay. closing_ is cleared so that a later CloseWindow is not ignored.
    if (!window->IsActiveAndEnabled()) {
      window->closing_ = false;
      window->ResetPrompt();
      return;
    }
    window->closeRoutine_ = window->StartRoutine(window->CloseAfterFade());
  });
}

Engine::Routine HelpScreenViewController::CloseAfterFade() {
  // Rewound after the fade-out, so the jump to page 0 is not seen. The search includes inactive
  // nodes because a one-page show switches the paged container off.
  if (auto* swipe = GetNode().GetComponentInChildren<HelpScreenSwipeController>(true)) swipe->ResetToFirstPage();
  // Counted from the end of the fade: the prompt resets about 0.25 + 0.5 = 0.75 s after
  // CloseWindow.
  co_await Engine::Wait::Seconds(kCloseDelaySeconds);
  // Handle and flag are cleared before ResetPrompt; a show begun from inside it would otherwise
  // abort the very routine that is running.
  closeRoutine_ = {};
  closing_ = false;
  ResetPrompt();
  if (PromptWindowReferenceHandler* h = ReferenceHandler()) h->GetNode().SetActive(false);
}

// ---- layout ----

HelpScreenViewController* HelpScreenViewController::BuildDefault(Engine::World& world, Engine::Node* parent,
                                                                 int pageCount) {
  Engine::Node* root = world.CreateNode("HelpScreen", parent);
  auto* rootRect = root->AddComponent<Engine::RectTransform>();
  // Anchors at 0 and 1 with a zero size delta stretch the root over its whole parent.
  rootRect->SetAnchorMin({0.0f, 0.0f});
  rootRect->SetAnchorMax({1.0f, 1.0f});
  rootRect->SetSizeDelta({0.0f, 0.0f});
  PromptWindowReferenceHandler* handler = PromptWindowReferenceHandler::Build(world, *root);
  Engine::Node& content = handler->GetNode();
  // Shows look the group up without adding one, so it has to exist from the start for the first
  // fade-in.
  content.AddComponent<Engine::CanvasGroup>();

  auto rectNode = [&world](const std::string& name, Engine::Node* under, glm::vec2 size) {
    Engine::Node* n = world.CreateNode(name, under);
    n->AddComponent<Engine::RectTransform>()->SetSizeDelta(size);
    return n;
  };
  auto textNode = [&](const std::string& name, Engine::Node* under) {
    return rectNode(name, under, {900.0f, 80.0f})->AddComponent<Engine::Text>();
  };

  Engine::Node* paged = handler->swipeScreenContainer.Get();
  const glm::vec2 pageSize{1000.0f, 1600.0f};
  Engine::Node* swiperNode = rectNode("PageSwiper", paged, pageSize);
  Engine::Node* pagesNode = rectNode("Pages", swiperNode, pageSize);
  auto* swiper = swiperNode->AddComponent<Engine::PageSwiper>();
  swiper->content = pagesNode->GetComponent<Engine::RectTransform>()->Weak<Engine::RectTransform>();

  // Added before the pages are built, because their start buttons subscribe through its weak
  // handle.
  auto* window = root->AddComponent<HelpScreenViewController>();
  auto weak = window->Weak<HelpScreenViewController>();
  auto closeOnClick = [weak](Engine::Button* button) {
    static_cast<void>(button->OnClick().Subscribe([weak] {
      if (HelpScreenViewController* w = weak.Get()) w->CloseWindow();
    }));
  };
  for (int i = 0; i < pageCount; ++i) {
    Engine::Node* pageNode = rectNode("Page " + std::to_string(i), pagesNode, pageSize);
    // Pages stand side by side, one page width apart: page 2 sits at x = 2 * 1000 = 2000.
    pageNode->GetComponent<Engine::RectTransform>()->SetAnchoredPosition({pageSize.x * static_cast<float>(i), 0.0f});
    auto* page = pageNode->AddComponent<HelpScreenSwipePage>();
    page->titleText = textNode("Title", pageNode)->Weak<Engine::Text>();
    page->infoImage = rectNode("Image", pageNode, {800.0f, 800.0f})->AddComponent<Engine::RawImage>()
                          ->Weak<Engine::RawImage>();
    // The page's texts scroll up and down; a sideways drag on them turns the page.
    Engine::Node* list = rectNode("TextList", pageNode, {900.0f, 400.0f});
    list->AddComponent<Engine::Image>()->SetColor({0.0f, 0.0f, 0.0f, 0.0f});
    // The text content is 800 high inside a list of 400, which leaves 400 to scroll.
    Engine::Node* texts = rectNode("Content", list, {900.0f, 800.0f});
    texts->GetComponent<Engine::RectTransform>()->SetGeometry({0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {900.0f, 800.0f}, {0, 0});
    auto* scroller = list->AddComponent<Engine::ScrollRect>();
    scroller->horizontal = false;
    scroller->content = texts->GetComponent<Engine::RectTransform>()->Weak<Engine::RectTransform>();
    list->AddComponent<PassScrollEventToParentScrollRect>()->otherPageSwiper = swiper->Weak<Engine::PageSwiper>();
    page->messageText = textNode("Subtitle", texts)->Weak<Engine::Text>();
    page->bulletPoint = textNode("BulletPoint", texts)->Weak<Engine::Text>();
    Engine::Node* start = rectNode("StartButton", pageNode, {400.0f, 100.0f});
    // The start button only closes the window, through the same handler as the close button.
    closeOnClick(start->AddComponent<Engine::Button>());
    textNode("Label", start)->SetText("Button.Start");
    // Starts hidden; SetPages switches it on for the page that holds the last info page.
    start->SetActive(false);
    page->startButton = start->Weak();
  }
  Engine::Node* dots = rectNode("Pagination", paged, {300.0f, 40.0f});
  dots->AddComponent<Engine::CanvasGroup>();
  Engine::Node* close = rectNode("CloseButton", paged, {100.0f, 100.0f});
  closeOnClick(close->AddComponent<Engine::Button>());

  auto* controller = paged->AddComponent<HelpScreenSwipeController>();
  // AddComponent may already have woken the controller with these handles unset. TakeParts then
  // took nothing and collects them on its next call.
  controller->pageSwiper = swiper->Weak<Engine::PageSwiper>();
  controller->pagination = dots->Weak();
  controller->content = pagesNode->Weak();
  handler->swipeController = controller->Weak<HelpScreenSwipeController>();
  return window;
}

}  // namespace Mirvel::UI
