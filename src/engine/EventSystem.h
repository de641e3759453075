// EventSystem: turns the world's touches (and the mouse, as pointer -1) into
// pointer events on UI nodes, and keeps the one selected node.
//
// One per world: EventSystem::Of(world) makes it on first use (widgets ask
// for it when they wake) and from then on it runs once a frame in the
// world's scheduler pass, after every Update and before tweens and
// LateUpdate, on unscaled time; the first run is in the frame after it was
// made. So a press fed before frame N reaches its handlers in frame N, and a
// scroll view's LateUpdate of that frame sees the drag.
//
// For each pointer, in the order of the input's touches (the mouse last):
//   press:   enter (see below), potential-drag on the drag handler, down on
//            the nearest down handler (else the nearest click handler takes
//            the press); the selection is dropped when the press lands
//            outside the selected node's select handler.
//   held:    enter/exit as it moves; once it has moved pixelDragThreshold
//            pixels or more from its press, begin-drag on the drag handler,
//            then drag in every frame it moves. A begun drag ends the chance
//            of a click; when the drag handler is another node than the
//            pressed one, that one gets its pointer up at once.
//   release: up on the pressed node; click when the nearest click handler
//            under the pointer is the pressed node and no drag began; drop on
//            the nearest drop handler under a dragging pointer; end-drag;
//            exit from everything it was over.
// Enter and exit go to every node between the hit and the first ancestor the
// old and new hits share. Hits come from GraphicRaycaster (see there for the
// order). The mouse only moves (enter, exit) and scrolls (scroll handlers
// get the wheel delta); the input has no mouse buttons.
//
// A touch that vanishes from the input without an Ended phase is released
// where it was last seen; an ended touch left in the input is not seen twice.
// Consecutive clicks on one node within multiClickInterval seconds count up
// in clickCount. Thread rules: main thread only.
#pragma once

#include <map>
#include <memory>
#include <set>

#include <glm/glm.hpp>

#include "engine/PointerEventData.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {

class World;

class EventSystem {
 public:
  EventSystem() = default;
  ~EventSystem();
  EventSystem(const EventSystem&) = delete;
  EventSystem& operator=(const EventSystem&) = delete;

  static EventSystem& Of(World& world);

  float pixelDragThreshold = 10.0f;
  double multiClickInterval = 0.3;
  // Off: pointers are not followed (held presses are let go at once).
  bool sendPointerEvents = true;

  // Reads this frame's input and sends the events. The scheduler calls it;
  // a second call in the same frame does nothing.
  void Process();

  // The state of a pointer that is down (or of the mouse), or nullptr.
  const PointerEventData* PointerData(int pointerId) const;
  // Whether the pointer is over a UI graphic now.
  bool IsPointerOverUI(int pointerId) const;
  bool IsScreenPointOverUI(glm::vec2 screen) const;

  Node* CurrentSelected() const { return selected_.Get(); }
  // Deselects the old node (its deselect handlers run), then selects the new
  // one. A call made from inside a select or deselect handler is refused
  // with a log line.
  void SetSelected(Node* node);

  const WeakAnchor& Anchor() const { return anchor_; }

 private:
  struct ClickHistory {
    WeakPtr<Node> node;
    double time = 0;
    int count = 0;
  };

  void Attach(World& world);
  PointerEventData& Pointer(int id, bool& created);
  void Raycast(PointerEventData& data);
  void ProcessPress(PointerEventData& data, bool pressed, bool released);
  void ProcessMove(PointerEventData& data);
  void ProcessDrag(PointerEventData& data);
  void ProcessMouse();
  void ReleaseAll();
  void HandleEnterAndExit(PointerEventData& data, Node* newEnter);
  void DeselectIfSelectionChanged(Node* hit);

  World* world_ = nullptr;
  ScheduleHandle tick_;
  std::int64_t processedFrame_ = -1;
  std::map<int, std::unique_ptr<PointerEventData>> pointers_;
  std::map<int, ClickHistory> clicks_;
  std::set<int> finished_;
  WeakPtr<Node> selected_;
  bool selecting_ = false;
  WeakAnchor anchor_;
};

}  // namespace Mirvel::Engine
