/*
 * Rebuilds the sheet's rows, one rebuild at a time, and passes showing and hiding on to the layout
 * controller. Populate has the subclass fill contentQueue, clears the old rows, runs the queued
 * actions and ends in FinishRebuild once the controller has refreshed. Calls that arrive meanwhile
 * wait in _updateQueue, and rebuildGeneration_ tells a late completion from the current rebuild.
 * The controller is held weakly and looked up again when it is gone, so the methods have to cope
 * with having none.
 */
#include "ui/PoiBehaviourBase.h"

#include <algorithm>
#include <utility>

#include <glm/glm.hpp>

#include "engine/Canvas.h"
#include "engine/LayoutRebuilder.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "frame/IARSwitch.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/IPoiSheetEnvironment.h"
#include "ui/PoiComponentBase.h"
#include "ui/ThemeAssets.h"

namespace Mirvel::UI {

namespace {

// Casts across from the interface to the engine component behind it, which can hand out a weak
// pointer. Null, or an object that is no Component, gives an empty pointer, and
// PanelLayoutController then searches the node again.
Engine::WeakPtr<IPoiPanelLayout> WeakLayout(IPoiPanelLayout* layout) {
  auto* component = dynamic_cast<Engine::Component*>(layout);
  return component ? component->Weak<IPoiPanelLayout>() : Engine::WeakPtr<IPoiPanelLayout>();
}

// Entries whose node was destroyed read as null and match no live child, so they can stay in the
// list.
bool IsPersistent(const std::vector<Engine::WeakPtr<Engine::Node>>& persistent, const Engine::Node* node) {
  return std::any_of(persistent.begin(), persistent.end(),
                     [node](const Engine::WeakPtr<Engine::Node>& p) { return p.Get() == node; });
}

// Children of `parent` that are not persistent, last child first, detached.
void DetachRows(Engine::RectTransform* parent, const std::vector<Engine::WeakPtr<Engine::Node>>& persistent,
                std::vector<Engine::Node*>& collected) {
  if (!parent) return;
  // A copy, because SetParent(nullptr) takes nodes out of the list being walked.
  std::vector<Engine::Node*> children = parent->GetNode().Children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (IsPersistent(persistent, *it)) continue;
    (*it)->SetParent(nullptr, true);
    collected.push_back(*it);
  }
}

// Both tests are phrased as "not the other one", so All passes each of them.
bool IncludesNavigationBar(PoiBehaviourBase::Location l) { return l != PoiBehaviourBase::Location::ScrollList; }
bool IncludesScrollList(PoiBehaviourBase::Location l) { return l != PoiBehaviourBase::Location::NavigationBar; }

}  // namespace

IPoiPanelLayout* PoiBehaviourBase::PanelLayoutController() {
  if (IPoiPanelLayout* known = poiPanelLayoutController.Get()) return known;
  // No component lookup during teardown; callers get null and skip their work.
  if (IsDestroying()) return nullptr;
  poiPanelLayoutController = WeakLayout(GetNode().GetComponent<IPoiPanelLayout>());
  return poiPanelLayoutController.Get();
}

// Passing null does not leave the sheet without a controller for good: the next
// PanelLayoutController call looks for one on the sheet's own node.
void PoiBehaviourBase::SetPanelLayoutController(IPoiPanelLayout* controller) {
  poiPanelLayoutController = WeakLayout(controller);
}

void PoiBehaviourBase::Awake() {
  IPoiPanelLayout* controller = PanelLayoutController();
  if (controller) {
    // Nodes present now were not made by a rebuild and must survive Clear. This has to happen
    // before the first Populate, or that rebuild's rows would be taken for persistent and stay for
    // ever.
    for (Engine::RectTransform* parent : {controller->NavBarContent(), controller->ScrollContent()})
      if (parent)
        for (Engine::Node* child : parent->GetNode().Children()) persistentObjects.push_back(child->Weak());
  }

  auto self = Weak<PoiBehaviourBase>();
  // Texts are written when rows are built, so a localization change needs a full rebuild.
  localizeToken_ = Platform::Localization::LocalizationManager::Of(GetWorld()).OnLocalize.Subscribe([self] {
    if (auto* s = self.Get()) s->Populate(Location::All);
  });

  if (auto* status = General::AppStatus::Instance())
    Listen(status->OnARStateUpdated, [self](General::AppStatus::ARState, General::AppStatus::ARState now) {
      General::IARSwitch* ar = General::IARSwitch::Registered();
      if (now != General::AppStatus::ARState::init || !ar || !ar->IsAREnabled()) return;
      if (auto* s = self.Get()) s->OnARStateInit();
    });

  if (auto* env = IPoiSheetEnvironment::Registered(GetWorld()))
    if (Engine::Event<>* pan = env->MapPanChanged())
      mapPanToken_ = pan->Subscribe([self] {
        if (auto* s = self.Get()) s->OnMapPanChanged();
      });

  // A move of the panel ends the nav-bar-only state, so the next map pan may shrink the sheet
  // again.
  if (controller)
    panelMovedToken_ = controller->OnPanelMoved().Subscribe([self] {
      if (auto* s = self.Get()) s->isPanelNavBarOnly = false;
    });

  // Switching AR in either direction lifts a block on showing left over from the previous mode.
  if (General::IARSwitch* ar = General::IARSwitch::Registered())
    Listen(ar->OnARChanged(), [self](bool) {
      if (auto* s = self.Get()) s->dontAllowShowing = false;
    });

  if (controller && controller->CanvasRect()) {
    Engine::Node& canvasNode = controller->CanvasRect()->GetNode();
    if (auto* canvas = canvasNode.GetComponent<Engine::Canvas>()) {
      _canvas = canvas->Weak<Engine::Canvas>();
      int layer = GetWorld().NameToLayer("POI");
      // A negative index means there is no such layer; the canvas then keeps the one it has.
      if (layer >= 0) canvasNode.SetLayer(layer);
      if (auto* env = IPoiSheetEnvironment::Registered(GetWorld()))
        if (auto* list = env->SceneCanvases()) {
          // The list belongs to the environment and may hold the canvas already, so it is added
          // once. OnDestroy takes it out again.
          bool listed = std::any_of(list->begin(), list->end(),
                                    [canvas](const Engine::WeakPtr<Engine::Canvas>& c) { return c.Get() == canvas; });
          if (!listed) list->push_back(_canvas);
        }
    }
  }
}

// Keeps the sheet closed until 1 s after Hide completes. The flag is set before Hide, so show
// requests made during the animation are refused too. Afterwards the remembered value comes back
// rather than false, so a block set earlier still holds.
void PoiBehaviourBase::OnARStateInit() {
  bool remembered = dontAllowShowing;
  dontAllowShowing = true;
  auto self = Weak<PoiBehaviourBase>();
  Hide(true, [self, remembered] {
    auto* s = self.Get();
    if (!s) return;
    s->Own(s->GetWorld().GetScheduler().After(1.0, [self, remembered] {
      if (auto* s2 = self.Get()) s2->dontAllowShowing = remembered;
    }));
  });
}

// Frees the sheet for a new rebuild and raises the generation. A Refresh callback still pending
// then counts as outdated in FinishRebuild and cannot end a later rebuild by mistake.
void PoiBehaviourBase::OnDisable() {
  _isUpdatingContent = false;
  ++rebuildGeneration_;
}

void PoiBehaviourBase::OnDestroy() {
  mapPanToken_.Remove();
  localizeToken_.Remove();
  panelMovedToken_.Remove();
  if (auto* env = IPoiSheetEnvironment::Registered(GetWorld()))
    if (auto* list = env->SceneCanvases())
      if (Engine::Canvas* canvas = _canvas.Get())
        std::erase_if(*list, [canvas](const Engine::WeakPtr<Engine::Canvas>& c) { return c.Get() == canvas; });
}

// Runs straight through to the controller's Refresh, whose callback ends the rebuild;
// _isUpdatingContent stays set until then. A call in between is put off together with its location
// and completion, and deferred calls run in order of arrival.
void PoiBehaviourBase::Populate(Location location, std::function<void()> onComplete) {
  if (_isUpdatingContent) {
    _updateQueue.push_back([this, location, onComplete = std::move(onComplete)]() mutable {
      Populate(location, std::move(onComplete));
    });
    return;
  }
  _isUpdatingContent = true;
  const std::uint64_t generation = ++rebuildGeneration_;

  auto* env = IPoiSheetEnvironment::Registered(GetWorld());
  std::optional<std::string> selected = env ? env->SelectedObjectName() : std::nullopt;
  // A selected object replaces the usual content: neither initialization runs, and its title is
  // what gets queued.
  if (!selected) {
    if (IncludesNavigationBar(location)) NavigationBarContentInitialization();
    if (IncludesScrollList(location)) ScrollContentInitialization();
  } else {
    EnqueueSelectedObjectTitle(*selected);
  }

  IPoiPanelLayout* controller = PanelLayoutController();
  Engine::RectTransform* panel = controller ? controller->Panel() : nullptr;
  glm::vec2 anchored = panel ? panel->AnchoredPosition() : glm::vec2(0.0f);
  // Comes after the content was queued but before the queue runs, or it would remove the new rows.
  // The anchored position was read beforehand because emptying the panel may shift it; it is put
  // back below.
  Clear(location);

  auto self = Weak<PoiBehaviourBase>();
  // Actions run in queue order, which is also the row order. Rows added through the Add methods
  // before this call stand at the front. Each action is taken out before it runs, so it may queue
  // more, and this loop runs those too.
  while (!contentQueue.empty()) {
    std::function<void()> action = std::move(contentQueue.front());
    contentQueue.pop_front();
    if (action) action();
    if (!self) return;  // a content action destroyed the sheet
  }

  // Reached when something run during this rebuild called Populate again. Styling, layout and
  // Refresh are left to the last rebuild in line. The flag must be cleared first, or the deferred
  // call would only put itself off again.
  if (!_updateQueue.empty()) {
    _isUpdatingContent = false;
    RunNextDeferredPopulate();
    if (onComplete) onComplete();
    return;
  }

  // Follows the queue so that it reaches the Text components of the new rows, and precedes the
  // layout because a style can change text sizes.
  ApplyPanelStyleSheet();

  // A rebuild that lost its controller (the sheet is being torn down) still
  // finishes, so later rebuilds are not blocked behind it.
  controller = PanelLayoutController();
  panel = controller ? controller->Panel() : nullptr;
  if (!panel) {
    FinishRebuild(generation, onComplete);
    return;
  }
  panel->SetAnchoredPosition(anchored);
  Engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*panel);
  // The callback may arrive when the sheet is gone. The caller's completion runs even then, so
  // steps chained on it are not lost.
  controller->Refresh([self, generation, onComplete = std::move(onComplete)] {
    if (auto* s = self.Get())
      s->FinishRebuild(generation, onComplete);
    else if (onComplete)
      onComplete();
  });
}

void PoiBehaviourBase::ApplyPanelStyleSheet() {
  const auto theme = ThemeAssets::Current();
  if (!theme || !theme->poiPanelStyles) return;
  IPoiPanelLayout* controller = PanelLayoutController();
  Engine::RectTransform* panel = controller ? controller->Panel() : nullptr;
  if (!panel) return;
  for (Engine::Text* text : panel->GetNode().GetComponentsInChildren<Engine::Text>(false))
    text->SetStyleSheet(theme->poiPanelStyles);
}

// Suppose rebuild 4 waits for Refresh and the sheet is disabled, which raises the generation to 5.
// The callback then brings 4, does not match and leaves _isUpdatingContent alone, but still calls
// the completion.
void PoiBehaviourBase::FinishRebuild(std::uint64_t generation, const std::function<void()>& onComplete) {
  if (generation != rebuildGeneration_) {
    // Disabled (or restarted) meanwhile: the state belongs to a later rebuild.
    // A Populate deferred behind this one runs now unless a later rebuild is
    // under way (that one hands it on), or it would wait for ever.
    if (!_isUpdatingContent && !_updateQueue.empty()) RunNextDeferredPopulate();
    if (onComplete) onComplete();
    return;
  }
  // Cleared before the next deferred Populate starts, as that one checks the flag. The caller's
  // completion comes last, when the deferred call has already placed its rows.
  _isUpdatingContent = false;
  if (!_updateQueue.empty()) RunNextDeferredPopulate();
  if (onComplete) onComplete();
}

// Expects a non-empty queue. The entry is removed before it runs, because the Populate inside may
// append to the queue or run the next entry itself.
void PoiBehaviourBase::RunNextDeferredPopulate() {
  std::function<void()> next = std::move(_updateQueue.front());
  _updateQueue.pop_front();
  next();
}

void PoiBehaviourBase::EnqueueSelectedObjectTitle(const std::string& objectName) {
  contentQueue.push_back([this, objectName] {
    const std::string marker = "==_";
    std::size_t at = objectName.rfind(marker);
    // Keeps what follows the last marker: "a==_b==_Door" becomes "Door". A name without the marker
    // is shown whole, and one that ends with it gives an empty title.
    std::string title = at == std::string::npos ? objectName : objectName.substr(at + marker.size());

    Engine::Node* node = GetWorld().CreateNode("SelectedObjectTitle");
    auto* rect = node->AddComponent<Engine::RectTransform>();
    rect->SetSizeDelta({rect->SizeDelta().x, 100.0f});
    auto* text = node->AddComponent<Engine::Text>();
    text->SetText(title);
    text->SetAlignment(Engine::TextAnchor::MiddleCenter);
    text->SetFontStyle(Engine::FontStyles::Bold);
    text->SetResizeTextForBestFit(true);
    if (auto* env = IPoiSheetEnvironment::Registered(GetWorld())) text->SetFont(env->EditorFont());
    glm::vec4 background(1.0f);
    if (auto theme = ThemeAssets::Current()) background = theme->GetColor(ColorName::ViewBackgroundColor);
    // Weighted brightness of the background, to choose black text on light and white on dark. A
    // colour of (0.2, 0.4, 0.6) gives 0.06 + 0.23 + 0.07 = 0.36, so the text is white. Without a
    // theme the white default gives 1, so it is black.
    bool light = 0.299f * background.r + 0.587f * background.g + 0.114f * background.b > 0.5f;
    text->SetColor(light ? glm::vec4(0, 0, 0, 1) : glm::vec4(1, 1, 1, 1));
    AddContent(node, Location::NavigationBar);
  });
}

// Takes one target: for All, or without a controller, no parent is found and the node stays where
// it was created. It is activated in either case, after being attached.
void PoiBehaviourBase::AddContent(Engine::Node* obj, Location addTo) {
  if (!obj) return;
  IPoiPanelLayout* controller = PanelLayoutController();
  Engine::RectTransform* parent = nullptr;
  if (controller && addTo == Location::NavigationBar) parent = controller->NavBarContent();
  if (controller && addTo == Location::ScrollList) parent = controller->ScrollContent();
  if (parent) obj->SetParent(&parent->GetNode(), false);
  obj->SetActive(true);
}

void PoiBehaviourBase::AddContent(const std::vector<Engine::Node*>& objs, Location addTo) {
  for (Engine::Node* obj : objs) AddContent(obj, addTo);
}

void PoiBehaviourBase::Clear(Location location) {
  IPoiPanelLayout* controller = PanelLayoutController();
  if (!controller || !controller->NavBarContent()) return;
  std::vector<Engine::Node*> collected;
  if (IncludesNavigationBar(location)) DetachRows(controller->NavBarContent(), persistentObjects, collected);
  if (IncludesScrollList(location)) DetachRows(controller->ScrollContent(), persistentObjects, collected);
  // Detached rows are destroyed in reverse of the order collected. With navigation rows A, B and
  // scroll rows C, D the list is B, A, D, C, so destruction goes C, D, A, B: scroll list first,
  // each part from its first child on. By then none of them is in the layout any more.
  for (auto it = collected.rbegin(); it != collected.rend(); ++it) GetWorld().DestroyImmediate(*it);
}

// Updates the existing rows in place, without a rebuild.
void PoiBehaviourBase::Refresh() {
  for (PoiComponentBase* row : GetNode().GetComponentsInChildren<PoiComponentBase>(true)) row->RefreshData();
}

// Being const, it cannot store the controller it finds, so it repeats the lookup itself. Without a
// controller the sheet counts as closed.
bool PoiBehaviourBase::IsVisible() const {
  IPoiPanelLayout* controller = poiPanelLayoutController.Get();
  if (!controller) controller = GetNode().GetComponent<IPoiPanelLayout>();
  return controller && !controller->IsClosed();
}

void PoiBehaviourBase::PassScrollEventData(Engine::PointerEventData& eventData) {
  if (IPoiPanelLayout* controller = PanelLayoutController()) controller->OnPanelDragFromScrollRect(eventData);
}

void PoiBehaviourBase::Show(bool navBarContentOnly, bool navBarUpperPartOnly, float offset, ShowDone onComplete) {
  auto* env = IPoiSheetEnvironment::Registered(GetWorld());
  if ((env && env->IsPlacingStation()) || dontAllowShowing) return CompleteRefusedShow(std::move(onComplete));
  General::IARSwitch* ar = General::IARSwitch::Registered();
  bool arOn = ar && ar->IsAREnabled();
  bool calibrated = env && env->IsARCalibrated();
  auto* status = General::AppStatus::Instance();
  bool onMap = status && status->appUIState() == General::AppStatus::AppUIState::map;
  // With AR off the sheet may open freely. With AR on it needs a finished calibration, unless the
  // app is showing the map.
  if (!arOn || calibrated || onMap) {
    // An empty completion is passed on as an empty function. Wrapped in the lambda it would look
    // callable, and calling done would throw.
    if (IPoiPanelLayout* controller = PanelLayoutController())
      controller->Show(navBarContentOnly, navBarUpperPartOnly, offset,
                       onComplete ? std::function<void()>([done = std::move(onComplete)] { done(true); })
                                  : std::function<void()>());
    else
      CompleteRefusedShow(std::move(onComplete));
    EnterPOISearchingState(false);
    return;
  }
  // AR is on but not calibrated and the map is not showing: an open sheet is closed as well, and
  // the caller is told that nothing was shown.
  if (IsVisible()) Hide(true);
  CompleteRefusedShow(std::move(onComplete));
}

void PoiBehaviourBase::CompleteRefusedShow(ShowDone onComplete) {
  if (!onComplete) return;
  // Callers chain on the completion (the start-up waits for it), so a refusal
  // answers too, one frame later like a show that has nothing to animate,
  // and even if the sheet goes meanwhile.
  (void)GetWorld().GetScheduler().NextFrame([done = std::move(onComplete)] { done(false); });
}

void PoiBehaviourBase::Hide(bool fully, std::function<void()> onComplete) {
  if (IPoiPanelLayout* controller = PanelLayoutController()) {
    controller->Hide(fully, std::move(onComplete));
    return;
  }
  // With no controller there is nothing to animate, so the completion runs at once, inside this
  // call.
  if (onComplete) onComplete();
}

// Shrinks a raised sheet to the upper part of its navigation bar when the map is panned. It does
// nothing with AR on, during an animation or when the sheet is already low.
void PoiBehaviourBase::OnMapPanChanged() {
  if (isPanelNavBarOnly) return;
  IPoiPanelLayout* controller = PanelLayoutController();
  Engine::RectTransform* navBar = controller ? controller->NavBarContent() : nullptr;
  if (!navBar || navBar->GetNode().ChildCount() == 0) return;
  Engine::Node* first = navBar->GetNode().Child(0);
  auto* firstRect = first->GetComponent<Engine::RectTransform>();
  navBarFirstChild = firstRect ? firstRect->Weak<Engine::RectTransform>() : Engine::WeakPtr<Engine::RectTransform>();
  General::IARSwitch* ar = General::IARSwitch::Registered();
  if ((ar && ar->IsAREnabled()) || controller->IsAnimating() || !firstRect || !controller->Panel()) return;
  float height = controller->Panel()->AnchoredPosition().y;
  // The sheet must stand higher than the lower bound plus its first row. With a bound of 100 and a
  // row of 120 the limit is 220: at 300 it shrinks, at 220 it stays.
  if (height <= controller->GetLowerBound() + firstRect->Rect().height) return;
  auto self = Weak<PoiBehaviourBase>();
  Show(false, true, 125.0f, [self](bool shown) {
    // A refused show completes too; only a sheet that did open is nav-bar only.
    if (auto* s = self.Get(); s && shown) s->isPanelNavBarOnly = true;
  });
}

}  // namespace Mirvel::UI
