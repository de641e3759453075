// A bottom sheet for the content tests: a fake layout controller whose show,
// hide and measurement finish on the world clock and write what they were
// asked into one log, a fake environment (editor selection and placement,
// calibration, map pan), and a sheet whose rows are set by the test.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Canvas.h"
#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "ui/IPoiPanelLayout.h"
#include "ui/IPoiSheetEnvironment.h"
#include "ui/PoiBehaviourBase.h"
#include "ui/UiTestSupport.h"

namespace Mirvel::Testing {

using Log = std::vector<std::string>;

// Shows and hides share one animation slot and queue for it, while measurements run beside them
// and may overlap, so a measurement can end in the middle of an animation.
class FakeLayout : public Engine::Component, public UI::IPoiPanelLayout {
 public:
  static constexpr double kAnimationSeconds = 0.5;
  Log* log = nullptr;
  Engine::RectTransform* panel = nullptr;
  Engine::RectTransform* canvas = nullptr;
  Engine::RectTransform* navBar = nullptr;
  Engine::RectTransform* scrollContent = nullptr;
  // A show clears this as its animation begins; a hide sets it only when its animation has ended,
  // so a panel halfway through hiding still counts as open.
  bool closed = true;
  bool animating = false;
  float lowerBound = 50.0f;
  // Raised by each measurement that really starts and lowered in Finish; the field below keeps the
  // peak, so a test can tell whether measurements overlapped.
  int refreshesInFlight = 0;
  int maxRefreshesInFlight = 0;
  // With 2, the first frame schedules another tick and the second one finishes. Even 0 or 1 takes
  // one frame, since Tick schedules before it looks at the count.
  int refreshFrames = 2;
  Engine::Event<> moved;
  Engine::Event<> handleClicked;

  Engine::RectTransform* Panel() const override { return panel; }
  Engine::RectTransform* CanvasRect() const override { return canvas; }
  Engine::RectTransform* NavBarContent() const override { return navBar; }
  Engine::RectTransform* ScrollContent() const override { return scrollContent; }
  bool IsClosed() const override { return closed; }
  bool IsAnimating() const override { return animating; }
  float GetLowerBound() override { return lowerBound; }

  // Flags are logged as 0 or 1 and the offset loses its fraction: Show(true, false, 125.0f) logs
  // "show(1,0,125)".
  void Show(bool navOnly, bool upperOnly, float offset, std::function<void()> done) override {
    Animate("show(" + std::to_string(navOnly) + "," + std::to_string(upperOnly) + "," +
                std::to_string(static_cast<int>(offset)) + ")",
            false, std::move(done));
  }
  void Hide(bool fully, std::function<void()> done) override {
    Animate(std::string("hide(") + (fully ? "full" : "part") + ")", true, std::move(done));
  }
  // As the real controller: an inactive one answers at once (it measures
  // nothing), and one disabled while measuring answers then.
  void Refresh(std::function<void()> done) override {
    // Logged before the activity check, so an inactive layout also leaves the pair "refresh",
    // "measured".
    Write("refresh");
    if (!IsActiveAndEnabled()) {
      Write("measured");
      if (done) done();
      return;
    }
    ++refreshesInFlight;
    maxRefreshesInFlight = std::max(maxRefreshesInFlight, refreshesInFlight);
    // The frame task and OnDisable can both reach this callback. They share one optional, and
    // whichever comes first empties it, so the callback runs at most once. A null callback still
    // fills the optional and is still logged as measured.
    auto pending = std::make_shared<std::optional<std::function<void()>>>(std::move(done));
    pending_.push_back(pending);
    Tick(refreshFrames, pending);
  }
  // The measurement ends after `frames` frames.
  void Tick(int frames, std::shared_ptr<std::optional<std::function<void()>>> pending) {
    auto self = Weak<FakeLayout>();
    Own(GetWorld().GetScheduler().NextFrame([self, frames, pending] {
      auto* s = self.Get();
      // A disabled layout has answered its measurements in OnDisable, so the chain of ticks just
      // ends here. If it was enabled again in between, the ticks go on and Finish stops at the
      // emptied optional.
      if (!s || !s->IsActiveAndEnabled()) return;
      if (frames > 1) return s->Tick(frames - 1, pending);
      s->Finish(pending);
    }));
  }
  void OnPanelDragFromScrollRect(Engine::PointerEventData&) override { Write("drag"); }
  Engine::Event<>& OnPanelMoved() override { return moved; }
  Engine::Event<>& OnDragHandleClicked() override { return handleClicked; }
  Engine::Event<>& OnPanelDragged() override { return dragged; }
  Engine::Event<> dragged;

  void OnDisable() override {
    // Moved out before the loop, because Finish erases from pending_ and a callback may start a
    // new measurement; either would upset an iteration over the member itself.
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& p : pending) Finish(p);
  }

 private:
  void Finish(const std::shared_ptr<std::optional<std::function<void()>>>& pending) {
    std::erase(pending_, pending);
    if (!pending->has_value()) return;
    // The count drops and the callback leaves the optional before it is called, so a callback that
    // starts the next measurement does not raise the peak and cannot be run a second time.
    --refreshesInFlight;
    Write("measured");
    std::function<void()> done = std::move(**pending);
    pending->reset();
    if (done) done();
  }
  void Write(const std::string& line) {
    if (log) log->push_back(line);
  }
  std::vector<std::shared_ptr<std::optional<std::function<void()>>>> pending_;
  // One animation at a time; later calls wait, as the real controller's do.
  void Animate(std::string line, bool hide, std::function<void()> done) {
    // A waiting call writes its log line only when its turn comes, so the log gives the order in
    // which animations start, not the order in which they were asked for.
    if (animating) {
      waiting_.push_back([this, line, hide, done]() mutable { Animate(line, hide, std::move(done)); });
      return;
    }
    Write(line);
    animating = true;
    if (!hide) closed = false;
    auto self = Weak<FakeLayout>();
    Own(GetWorld().GetScheduler().After(kAnimationSeconds, [self, hide, done = std::move(done)] {
      auto* s = self.Get();
      if (!s) return;
      // The flags change before the callback, which therefore sees the final state, and the next
      // waiting call starts after it. If the callback itself starts an animation, that one takes
      // the free slot and the call popped here goes to the back of the queue.
      s->animating = false;
      if (hide) s->closed = true;
      if (done) done();
      if (!s->waiting_.empty()) {
        auto next = std::move(s->waiting_.front());
        s->waiting_.pop_front();
        next();
      }
    }));
  }
  std::deque<std::function<void()>> waiting_;
};

class FakeEnvironment : public Engine::Component, public UI::IPoiSheetEnvironment {
 public:
  bool placing = false;
  std::optional<std::string> selected;
  bool calibrated = false;
  // When false, MapPanChanged returns null, which lets a test run the sheet without a map;
  // hasCanvasList does the same for the canvas list.
  bool hasMap = true;
  bool hasCanvasList = true;
  Engine::Event<> mapPan;
  Engine::Event<> editorHidden;
  std::vector<Engine::WeakPtr<Engine::Canvas>> canvases;

  bool IsPlacingStation() const override { return placing; }
  std::optional<std::string> SelectedObjectName() const override { return selected; }
  std::string EditorFont() const override { return "EditorFont"; }
  bool IsARCalibrated() const override { return calibrated; }
  Engine::Event<>* MapPanChanged() override { return hasMap ? &mapPan : nullptr; }
  Engine::Event<>* EditorScreenBecameInvisible() override { return &editorHidden; }
  std::vector<Engine::WeakPtr<Engine::Canvas>>* SceneCanvases() override {
    return hasCanvasList ? &canvases : nullptr;
  }
};

// Rows named by the test; each rebuild writes which hooks ran.
class TestSheet : public UI::PoiBehaviourBase {
 public:
  Log* log = nullptr;
  std::vector<std::string> navRows;
  std::vector<std::string> scrollRows;
  int searchingEntered = 0;
  // Runs inside the next navigation-bar content action, once.
  std::function<void()> duringNextNavAction;

  void EnterPOISearchingState(bool) override { ++searchingEntered; }
  void EnterPOIInspectingState(bool) override {}

 protected:
  // Only queues the rows; they are created when the queued actions run. Each action holds its own
  // copy of the name, so changing navRows later does not alter what is already queued.
  void NavigationBarContentInitialization() override {
    Write("nav init");
    for (const std::string& name : navRows) contentQueue.push_back([this, name] { AddRow(name, Location::NavigationBar); });
  }
  void ScrollContentInitialization() override {
    Write("scroll init");
    for (const std::string& name : scrollRows) contentQueue.push_back([this, name] { AddRow(name, Location::ScrollList); });
  }

 private:
  void Write(const std::string& line) {
    if (log) log->push_back(line);
  }
  void AddRow(const std::string& name, Location where) {
    Engine::Node* row = GetWorld().CreateNode(name);
    row->AddComponent<Engine::RectTransform>()->SetSizeDelta({100.0f, 40.0f});
    AddContent(row, where);
    if (where == Location::NavigationBar && duringNextNavAction) {
      auto call = std::move(duringNextNavAction);
      // Cleared before the call, since a moved-from function need not be empty and the hook may
      // itself cause another navigation-bar row to be added.
      duringNextNavAction = nullptr;
      call();
    }
  }
};

// World, AR switch, environment and a sheet node carrying a fake layout;
// Make<T>() adds the content component once the test has set things up.
struct SheetScene {
  // Before the world: completions still write here while the world goes.
  Log log;
  Engine::World world;
  // Declared after the world, so it ends before the world is destroyed.
  Engine::World::Scope scope{world};
  FakeAR* ar = nullptr;
  FakeEnvironment* env = nullptr;
  Engine::Node* sheetNode = nullptr;
  FakeLayout* layout = nullptr;

  SheetScene() {
    world.SetLayerName(8, "POI");
    ar = world.CreateNode("AR")->AddComponent<FakeAR>();
    // Both services are registered before Make adds the content component, so they are there from
    // its first lookup.
    General::IARSwitch::Register(world, ar->Weak<General::IARSwitch>());
    env = world.CreateNode("Env")->AddComponent<FakeEnvironment>();
    UI::IPoiSheetEnvironment::Register(world, env->Weak<UI::IPoiSheetEnvironment>());
    General::AppStatus::Instance()->SetAppUIState(General::AppStatus::AppUIState::map);

    Engine::Node* canvasNode = world.CreateNode("Canvas");
    canvasNode->AddComponent<Engine::Canvas>();
    auto* canvasRect = canvasNode->AddComponent<Engine::RectTransform>();
    canvasRect->SetSizeDelta({1000.0f, 2000.0f});
    // The panel hangs below the sheet, with the navigation bar and the scroll content as siblings
    // inside it; rows end up as children of one of those two.
    sheetNode = world.CreateNode("Sheet", canvasNode);
    sheetNode->AddComponent<Engine::RectTransform>();
    auto* panel = Rect(sheetNode, "Panel");
    auto* navBar = Rect(&panel->GetNode(), "NavBar");
    auto* scroll = Rect(&panel->GetNode(), "ScrollContent");
    layout = sheetNode->AddComponent<FakeLayout>();
    layout->log = &log;
    layout->panel = panel;
    layout->canvas = canvasRect;
    layout->navBar = navBar;
    layout->scrollContent = scroll;
  }

  template <class T>
  T* Make() {
    // The component goes on the node that already carries the fake layout.
    return sheetNode->AddComponent<T>();
  }

  Engine::RectTransform* Rect(Engine::Node* parent, const std::string& name) {
    Engine::Node* n = world.CreateNode(name, parent);
    return n->AddComponent<Engine::RectTransform>();
  }
  // Lists direct children only, so what a row contains does not appear in the result.
  std::vector<std::string> Names(Engine::RectTransform* parent) const {
    std::vector<std::string> out;
    for (Engine::Node* n : parent->GetNode().Children()) out.push_back(n->Name());
    return out;
  }
  std::vector<std::string> NavNames() const { return Names(layout->navBar); }
  std::vector<std::string> ScrollNames() const { return Names(layout->scrollContent); }
  // Counts frames, which suits measurements; Run counts seconds, which suits the half-second
  // animations.
  void Frames(int n) { world.StepFrames(n, kFrame); }
  void Run(double seconds) { world.RunFor(seconds, kFrame); }
  // The returned function writes to this scene's log, so it must not be called after the scene is
  // gone.
  std::function<void()> Mark(std::string line) {
    return [this, line = std::move(line)] { log.push_back(line); };
  }
  // A show's completion: the line, or the line + " (refused)".
  std::function<void(bool)> MarkShown(std::string line) {
    return [this, line = std::move(line)](bool shown) { log.push_back(shown ? line : line + " (refused)"); };
  }
};

}  // namespace Mirvel::Testing
