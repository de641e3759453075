// Small fakes and a scene for the view tests: a world with a UI manager on a
// root canvas, views that record their events, and fake AR, analytics and
// current-station services registered the way the app registers its own.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/FakeARSwitch.h"
#include "data/StationRecord.h"
#include "engine/Canvas.h"
#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/World.h"
#include "frame/IARSwitch.h"
#include "frame/IAnalytics.h"
#include "ui/AbstractViewController.h"
#include "ui/ICurrentStationSource.h"
#include "ui/UIManager.h"

namespace Mirvel::Testing {

constexpr double kFrame = 1.0 / 60.0;

// Writes each visibility event, and the callbacks it is given, into one log.
struct EventLog {
  std::vector<std::string> lines;

  void Attach(UI::AbstractViewController& view) {
    tokens.push_back(view.OnViewWillBecomeVisible.Subscribe([this] { lines.push_back("will show"); }));
    tokens.push_back(view.OnViewDidBecomeVisible.Subscribe([this] { lines.push_back("did show"); }));
    tokens.push_back(view.OnViewWillBecomeInvisible.Subscribe([this] { lines.push_back("will hide"); }));
    tokens.push_back(view.OnViewDidBecomeInvisible.Subscribe([this] { lines.push_back("did hide"); }));
  }
  std::function<void()> Callback(std::string name) {
    return [this, name = std::move(name)] { lines.push_back(name); };
  }
  void Clear() { lines.clear(); }
  ~EventLog() {
    for (auto& t : tokens) t.Remove();
  }

 private:
  std::vector<Engine::EventToken> tokens;
};

class FakeAnalytics : public Engine::Component, public General::IAnalytics {
 public:
  std::vector<std::pair<std::string, std::string>> sent;
  void SendAnalyticsEvent(std::string_view name, std::string_view value) override {
    sent.emplace_back(std::string(name), std::string(value));
  }
};

using FakeAR = Mirvel::Testing::FakeARSwitch;

class FakeStations : public Engine::Component, public UI::ICurrentStationSource {
 public:
  std::shared_ptr<Data::StationRecord> current;
  std::shared_ptr<Data::StationRecord> CurrentStation() const override { return current; }
};

// A world with a root canvas and a UI manager on it, current for the test.
struct UiScene {
  Engine::World world;
  Engine::World::Scope scope{world};
  Engine::Node* canvasNode = nullptr;
  UI::UIManager* manager = nullptr;

  UiScene() {
    canvasNode = world.CreateNode("Canvas");
    canvasNode->AddComponent<Engine::Canvas>();
    manager = world.CreateNode("UIManager", canvasNode)->AddComponent<UI::UIManager>();
  }

  // A canvas view: a node with a rectangle under the canvas, carrying T.
  template <class T>
  T* AddCanvasView(const std::string& name, UI::ViewAnimationMethod method = UI::ViewAnimationMethod::Fade) {
    Engine::Node* node = world.CreateNode(name, canvasNode);
    node->AddComponent<Engine::RectTransform>();
    T* view = node->AddComponent<T>();
    view->animationMethod = method;
    return view;
  }

  void Frames(int n) { world.StepFrames(n, kFrame); }
  // Long enough for any view or stack animation to end.
  void Settle() { world.RunFor(0.5, kFrame); }
};

}  // namespace Mirvel::Testing
