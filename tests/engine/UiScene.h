// UiScene: a world with a 1000 x 2000 pixel screen, helpers that build
// overlay canvases and rectangles in screen pixels (scale factor 1 unless
// asked), and a touch feeder that writes one frame of input and steps it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Canvas.h"
#include "engine/EventSystem.h"
#include "engine/IEventSystemHandler.h"
#include "engine/Image.h"
#include "engine/InputState.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/World.h"

namespace Mirvel::Engine::Testing {

// Feeds touches and steps the world together: each Down, Move, Up or Hold is one whole frame, so
// the call order in a test is the frame order. Down(1), Down(2), Up(1), Hold() sends finger 1
// Began; then 1 Stationary with 2 Began; then 1 Ended with 2 Stationary; then 2 Stationary alone.
class UiScene {
 public:
  static constexpr double kFrame = 1.0 / 64.0;  // exact in binary

  UiScene() {
    Screen::Of(world).SetSize(1000, 2000);
    EventSystem::Of(world);
    world.Step(kFrame);
  }

  Node* MakeCanvas(const std::string& name, int sortOrder = 0, float scale = 1.0f) {
    Node* n = world.CreateNode(name);
    auto* c = n->AddComponent<Canvas>();
    c->SetSortOrder(sortOrder);
    c->SetScaleFactor(scale);
    return n;
  }

  // A rectangle whose bottom-left corner sits at `min` in the parent's
  // rectangle (from its bottom-left), `size` large, with an image unless
  // told otherwise.
  Node* MakeRect(Node* parent, const std::string& name, glm::vec2 min, glm::vec2 size, bool image = true) {
    Node* n = world.CreateNode(name, parent);
    auto* rt = n->AddComponent<RectTransform>();
    // With both anchors on one point the size delta is the full size, and the zero pivot makes the
    // anchored position the bottom-left corner: min {100, 200} and size {50, 60} cover x 100 to
    // 150 and y 200 to 260.
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot({0, 0});
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(min);
    if (image) n->AddComponent<Image>();
    return n;
  }

  InputState& Input() { return world.Service<InputState>(); }

  void Down(int id, glm::vec2 p) { Feed(id, p, TouchPhase::Began); }
  void Move(int id, glm::vec2 p) { Feed(id, p, TouchPhase::Moved); }
  void Up(int id, glm::vec2 p) { Feed(id, p, TouchPhase::Ended); }
  // The id -100 is reserved: Feed adds no touch for it, and fingers still down repeat as
  // Stationary.
  void Hold() { Feed(-100, {}, TouchPhase::Stationary); }
  // Takes two frames and uses finger 1; if that finger is already down, the new Began overwrites
  // it.
  void Tap(glm::vec2 p) {
    Down(1, p);
    Up(1, p);
  }

  World world;

 private:
  void Feed(int id, glm::vec2 p, TouchPhase phase) {
    Input().BeginFrame();
    std::vector<Touch> touches;
    for (auto& [fid, t] : touches_) {
      if (fid == id) continue;
      t.phase = TouchPhase::Stationary;
    }
    if (id != -100) touches_[id] = Touch{id, p, phase};
    for (auto& [fid, t] : touches_) touches.push_back(t);
    // Has to follow the copy above: the Ended touch is delivered for this one frame and then
    // forgotten, so the next frame does not repeat it as Stationary.
    std::erase_if(touches_, [](const auto& kv) { return kv.second.phase == TouchPhase::Ended; });
    Input().SetTouches(std::move(touches));
    world.Step(kFrame);
  }

  // Fingers still down between calls, at their last positions; the map's order delivers them by
  // ascending id.
  std::map<int, Touch> touches_;
};

// Writes every pointer event it gets as "<name>.<Event>".
class PointerRecorder : public Component,
                        public IPointerEnterHandler,
                        public IPointerExitHandler,
                        public IPointerDownHandler,
                        public IPointerUpHandler,
                        public IPointerClickHandler {
 public:
  // The journal is borrowed and must outlive the recorder. Sharing one among several recorders
  // puts their events in a single sequence.
  PointerRecorder(std::vector<std::string>* journal, std::string name) : journal_(journal), name_(std::move(name)) {}
  void OnPointerEnter(PointerEventData&) override { Log("Enter"); }
  void OnPointerExit(PointerEventData&) override { Log("Exit"); }
  void OnPointerDown(PointerEventData&) override { Log("Down"); }
  void OnPointerUp(PointerEventData&) override { Log("Up"); }
  void OnPointerClick(PointerEventData& d) override {
    Log("Click");
    lastClickCount = d.clickCount;
  }
  int lastClickCount = 0;

 protected:
  void Log(const char* what) { journal_->push_back(name_ + "." + what); }

 private:
  std::vector<std::string>* journal_;
  std::string name_;
};

// Drag events go through the same Log, so one journal shows how they interleave with presses and
// clicks.
class DragRecorder : public PointerRecorder,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler,
                     public IDropHandler {
 public:
  using PointerRecorder::PointerRecorder;
  void OnBeginDrag(PointerEventData&) override { Log("BeginDrag"); }
  void OnDrag(PointerEventData& d) override {
    Log("Drag");
    lastDragPosition = d.position;
  }
  void OnEndDrag(PointerEventData&) override { Log("EndDrag"); }
  void OnDrop(PointerEventData&) override { Log("Drop"); }
  glm::vec2 lastDragPosition{0.0f};
};

}  // namespace Mirvel::Engine::Testing
