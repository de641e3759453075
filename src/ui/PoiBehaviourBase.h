// PoiBehaviourBase: the content side of a bottom sheet. It fills the
// navigation bar and the scroll list with rows, rebuilds them on request
// (Populate) one rebuild at a time, decides whether the sheet may show, and
// offers the show/hide entry points the rest of the app calls. Subclasses
// say what the rows are by enqueueing content actions (deferred calls that
// create and add one row) from the two content hooks; the rebuild clears
// the old rows, runs the actions oldest first, and has the controller
// re-measure the sheet.
//
// Sits on the sheet's root node next to the layout controller
// (IPoiPanelLayout). Rows present when the component wakes are persistent:
// Clear never removes them. A Populate made while a rebuild runs is
// deferred, never dropped; deferred calls run one at a time in call order.
// Every Populate calls its completion exactly once (also when the component
// was disabled meanwhile; then the stale rebuild no longer touches state).
// Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "engine/Component.h"
#include "engine/WeakPtr.h"
#include "ui/IPoiPanelLayout.h"

namespace Mirvel::Engine {
class Canvas;
class Node;
class RectTransform;
struct PointerEventData;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class PoiBehaviourBase : public Engine::Component {
 public:
  enum class NavigationState : int { Searching = 0, Inspecting = 1 };
  enum class Location : int { NavigationBar = 0, ScrollList = 1, All = 2 };

  Engine::WeakPtr<Engine::Canvas> _canvas;
  // Nodes under the navigation bar or the scroll list when the component woke.
  std::vector<Engine::WeakPtr<Engine::Node>> persistentObjects;
  std::deque<std::function<void()>> contentQueue;
  bool dontAllowShowing = false;
  NavigationState navigationState = NavigationState::Searching;
  bool navigationStateLocked = false;
  bool isPanelNavBarOnly = false;
  Engine::WeakPtr<Engine::RectTransform> navBarFirstChild;

  // Rebuilds `location` and then calls onComplete (may be empty).
  void Populate(Location location, std::function<void()> onComplete = {});
  void DebugPopulate() { Populate(Location::All); }

  // NavigationBar / ScrollList: becomes a child there (local pose kept); All:
  // not moved. Then activated.
  void AddContent(Engine::Node* obj, Location addTo);
  void AddContent(const std::vector<Engine::Node*>& objs, Location addTo);
  // Destroys the non-persistent rows of `location` at once.
  void Clear(Location location);
  // RefreshData on every row under the sheet.
  void Refresh();
  bool IsVisible() const;

  // The controller on the same node, looked up when none is remembered.
  IPoiPanelLayout* PanelLayoutController();
  void SetPanelLayoutController(IPoiPanelLayout* controller);

  void PassScrollEventData(Engine::PointerEventData& eventData);

  virtual void EnterPOISearchingState(bool force) = 0;
  virtual void EnterPOIInspectingState(bool force) = 0;
  virtual void OnMapPanChanged();
  // The show gate. onComplete gets true when the sheet was shown; a refused
  // show calls it with false, in the next frame (callers must not act on a
  // refusal as if shown).
  using ShowDone = std::function<void(bool shown)>;
  virtual void Show(bool navBarContentOnly, bool navBarUpperPartOnly, float offset, ShowDone onComplete = {});
  virtual void Hide(bool fully, std::function<void()> onComplete = {});

  bool IsUpdatingContent() const { return _isUpdatingContent; }
  std::size_t DeferredPopulateCount() const { return _updateQueue.size(); }

 protected:
  virtual void NavigationBarContentInitialization() = 0;
  void CompleteRefusedShow(ShowDone onComplete);
  virtual void ScrollContentInitialization() = 0;

  void Awake() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void EnqueueSelectedObjectTitle(const std::string& objectName);
  // The theme's panel style sheet on every active text under the sheet.
  void ApplyPanelStyleSheet();
  void RunNextDeferredPopulate();
  void FinishRebuild(std::uint64_t generation, const std::function<void()>& onComplete);
  void OnARStateInit();

  Engine::WeakPtr<IPoiPanelLayout> poiPanelLayoutController;
  std::deque<std::function<void()>> _updateQueue;
  bool _isUpdatingContent = false;
  // Bumped when a rebuild starts and when the component is disabled, so a
  // measurement that completes after a disable leaves the state alone.
  std::uint64_t rebuildGeneration_ = 0;
  Engine::EventToken mapPanToken_;
  Engine::EventToken localizeToken_;
  Engine::EventToken panelMovedToken_;
};

}  // namespace Mirvel::UI
