/*
 * Once a frame, takes a copy of the touches, gives each a fresh raycast and runs its press,
 * release, move and drag steps, with the mouse last. Those steps read the hit from
 * pointerCurrentRaycast, so the raycast has to come first. An entry in pointers_ lives from the
 * first sight of a pointer to its release, finished_ holds released ids the input still lists, and
 * clicks_ outlasts both so presses can be counted. Handlers may destroy nodes, so pointer state
 * keeps weak handles.
 */
#include "engine/EventSystem.h"

#include <algorithm>
#include <vector>

#include "engine/ExecuteEvents.h"
#include "engine/GraphicRaycaster.h"
#include "engine/InputState.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::Engine {

EventSystem::~EventSystem() { anchor_.Flag()->alive = false; }

EventSystem& EventSystem::Of(World& world) {
  auto& system = world.Service<EventSystem>();
  if (!system.world_) system.Attach(world);
  return system;
}

void EventSystem::Attach(World& world) {
  world_ = &world;
  // The scheduled call checks our anchor, so a system destroyed before the
  // scheduler needs no abort.
  tick_ = world.GetScheduler().Every(0, [this] { Process(); }, 0, anchor_.Flag(), TimeMode::Unscaled);
}

const PointerEventData* EventSystem::PointerData(int pointerId) const {
  auto it = pointers_.find(pointerId);
  return it == pointers_.end() ? nullptr : it->second.get();
}

bool EventSystem::IsPointerOverUI(int pointerId) const {
  const PointerEventData* data = PointerData(pointerId);
  return data && data->pointerCurrentRaycast.IsValid();
}

bool EventSystem::IsScreenPointOverUI(glm::vec2 screen) const {
  return world_ && GraphicRaycaster::IsScreenPointOverUI(*world_, screen);
}

void EventSystem::SetSelected(Node* node) {
  if (selecting_) {
    Log::Warning("EventSystem: SetSelected called from a select or deselect handler was ignored; "
                 "select from a later call instead");
    return;
  }
  if (node == selected_.Get()) return;
  selecting_ = true;
  Node* old = selected_.Get();
  // Changed before the deselect handlers run, so CurrentSelected already returns the new node
  // inside them.
  selected_ = node ? node->Weak() : WeakPtr<Node>();
  if (old) ExecuteEvents::Execute<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
  // Read back through the weak handle because a deselect handler may have destroyed the new node;
  // it then gets no select call.
  if (Node* now = selected_.Get())
    ExecuteEvents::Execute<ISelectHandler>(now, [](ISelectHandler& h) { h.OnSelect(); });
  selecting_ = false;
}

PointerEventData& EventSystem::Pointer(int id, bool& created) {
  auto& slot = pointers_[id];
  created = !slot;
  if (created) {
    slot = std::make_unique<PointerEventData>();
    slot->pointerId = id;
  }
  return *slot;
}

void EventSystem::Raycast(PointerEventData& data) {
  data.pointerCurrentRaycast = GraphicRaycaster::Raycast(*world_, data.position);
}

void EventSystem::Process() {
  if (!world_) return;
  if (processedFrame_ == world_->GetClock().FrameCount()) return;
  // Stored before any handler runs, so a handler that calls Process returns at once instead of
  // starting a nested pass.
  processedFrame_ = world_->GetClock().FrameCount();
  if (!sendPointerEvents) {
    // A finger let go here while still down loses its entry, so turning events back on gives it a
    // new press.
    ReleaseAll();
    return;
  }
  // Handlers may write the input; work on this frame's copy.
  const InputState& input = world_->Service<InputState>();
  const std::vector<Touch> touches = input.Touches();
  std::erase_if(finished_, [&](int id) {
    return std::none_of(touches.begin(), touches.end(), [id](const Touch& t) { return t.fingerId == id; });
  });

  for (const Touch& t : touches) {
    if (t.fingerId == PointerEventData::kMousePointerId) continue;
    // A finger id that ended and went down again is a new press.
    if (finished_.count(t.fingerId)) {
      if (t.phase != TouchPhase::Began) continue;
      finished_.erase(t.fingerId);
    }
    const bool released = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    bool pressed = false;
    // A missing entry makes this a press, whatever the phase. A touch first seen as Ended
    // therefore gets its press and release in one ProcessPress call.
    PointerEventData& data = Pointer(t.fingerId, pressed);
    // Must come before position is overwritten: a move from x 100 to 112 gives a delta of 12. A
    // new entry has no earlier position to subtract.
    data.delta = pressed ? glm::vec2(0.0f) : t.position - data.position;
    data.position = t.position;
    data.scrollDelta = glm::vec2(0.0f);
    Raycast(data);
    ProcessPress(data, pressed, released);
    if (released) {
      finished_.insert(t.fingerId);
      pointers_.erase(t.fingerId);
    } else {
      ProcessMove(data);
      ProcessDrag(data);
    }
  }
  // Touches that vanished without ending are let go where they were.
  std::vector<int> vanished;
  for (const auto& [id, data] : pointers_) {
    if (id == PointerEventData::kMousePointerId) continue;
    if (std::none_of(touches.begin(), touches.end(), [id = id](const Touch& t) { return t.fingerId == id; }))
      vanished.push_back(id);
  }
  for (int id : vanished) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) continue;
    // Taken out of the map before the handlers run: PointerData already returns nullptr for this
    // id, while the local owner keeps the data alive for the calls.
    std::unique_ptr<PointerEventData> data = std::move(it->second);
    pointers_.erase(it);
    data->delta = glm::vec2(0.0f);
    Raycast(*data);
    ProcessPress(*data, false, true);
  }
  ProcessMouse();
}

void EventSystem::ReleaseAll() {
  auto all = std::move(pointers_);
  pointers_.clear();
  for (auto& [id, data] : all) {
    data->delta = glm::vec2(0.0f);
    // With no hit, ProcessPress finds no click or drop target, so a forced release sends pointer
    // up, end-drag and exits but neither click nor drop.
    data->pointerCurrentRaycast = RaycastResult{};
    if (id == PointerEventData::kMousePointerId)
      HandleEnterAndExit(*data, nullptr);
    else
      ProcessPress(*data, false, true);
  }
}

void EventSystem::ProcessMouse() {
  const InputState& input = world_->Service<InputState>();
  if (!input.MousePresent()) {
    auto it = pointers_.find(PointerEventData::kMousePointerId);
    if (it == pointers_.end()) return;
    std::unique_ptr<PointerEventData> data = std::move(it->second);
    pointers_.erase(it);
    HandleEnterAndExit(*data, nullptr);
    return;
  }
  bool created = false;
  PointerEventData& data = Pointer(PointerEventData::kMousePointerId, created);
  data.delta = created ? glm::vec2(0.0f) : input.MousePosition() - data.position;
  data.position = input.MousePosition();
  data.scrollDelta = input.MouseScrollDelta();
  Raycast(data);
  ProcessMove(data);
  if (data.scrollDelta != glm::vec2(0.0f))
    ExecuteEvents::ExecuteHierarchy(data.pointerCurrentRaycast.GetNode(), data, &IScrollHandler::OnScroll);
}

// Only clears, never selects. A press on a child of the selected node keeps the selection if that
// node is the child's nearest select handler; a press on nothing gives a null handler and clears
// it.
void EventSystem::DeselectIfSelectionChanged(Node* hit) {
  Node* handler = ExecuteEvents::GetEventHandler<ISelectHandler>(hit);
  if (handler != selected_.Get()) SetSelected(nullptr);
}

void EventSystem::ProcessPress(PointerEventData& data, bool pressed, bool released) {
  Node* hit = data.pointerCurrentRaycast.GetNode();
  if (pressed) {
    data.eligibleForClick = true;
    data.delta = glm::vec2(0.0f);
    data.dragging = false;
    data.useDragThreshold = true;
    data.used = false;
    data.pressPosition = data.position;
    data.pointerPressRaycast = data.pointerCurrentRaycast;
    DeselectIfSelectionChanged(hit);
    if (data.pointerEnter.Get() != hit) HandleEnterAndExit(data, hit);

    // Handlers may have destroyed what was hit; look again.
    hit = data.pointerCurrentRaycast.GetNode();
    Node* drag = ExecuteEvents::GetEventHandler<IDragHandler>(hit);
    data.pointerDrag = drag ? drag->Weak() : WeakPtr<Node>();
    // The threshold flag was set to true above; a handler that clears it here lets ProcessDrag
    // begin at the first movement.
    if (drag) ExecuteEvents::Execute(drag, data, &IInitializePotentialDragHandler::OnInitializePotentialDrag);

    hit = data.pointerCurrentRaycast.GetNode();
    // Release clicks only when pointerPress is the nearest click handler. A child with a down
    // handler but no click handler takes the press here, so its clickable parent gets no click.
    Node* press = ExecuteEvents::ExecuteHierarchy(hit, data, &IPointerDownHandler::OnPointerDown);
    if (!press) press = ExecuteEvents::GetEventHandler<IPointerClickHandler>(data.pointerCurrentRaycast.GetNode());

    const double now = world_->GetClock().UnscaledTime();
    ClickHistory& history = clicks_[data.pointerId];
    // Measures from press to press, per pointer. With the default 0.3, presses on one node at 1.0,
    // 1.2 and 1.6 seconds count 1, 2, 1, since the last gap is 0.4.
    if (press && history.node.Get() == press && now - history.time < multiClickInterval)
      ++history.count;
    else
      history.count = 1;
    history.node = press ? press->Weak() : WeakPtr<Node>();
    history.time = now;
    data.clickCount = history.count;
    data.clickTime = now;

    data.lastPress = data.pointerPress;
    data.pointerPress = press ? press->Weak() : WeakPtr<Node>();
    data.rawPointerPress = data.pointerCurrentRaycast.node;
  }

  if (released) {
    if (Node* press = data.pointerPress.Get()) ExecuteEvents::Execute(press, data, &IPointerUpHandler::OnPointerUp);
    Node* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(data.pointerCurrentRaycast.GetNode());
    Node* press = data.pointerPress.Get();
    if (press && press == clickHandler && data.eligibleForClick)
      ExecuteEvents::Execute(press, data, &IPointerClickHandler::OnPointerClick);
    // Drop comes before end-drag, while pointerDrag is still set, so the drop handler can tell
    // what was dragged.
    if (data.pointerDrag.Get() && data.dragging)
      ExecuteEvents::ExecuteHierarchy(data.pointerCurrentRaycast.GetNode(), data, &IDropHandler::OnDrop);
    data.eligibleForClick = false;
    // End-drag handlers find the press already cleared and moved to lastPress, but dragging and
    // pointerDrag still set.
    data.lastPress = data.pointerPress;
    data.pointerPress = WeakPtr<Node>();
    data.rawPointerPress = WeakPtr<Node>();
    if (Node* drag = data.pointerDrag.Get(); drag && data.dragging)
      ExecuteEvents::Execute(drag, data, &IEndDragHandler::OnEndDrag);
    data.dragging = false;
    data.pointerDrag = WeakPtr<Node>();
    HandleEnterAndExit(data, nullptr);
  }
}

void EventSystem::ProcessMove(PointerEventData& data) { HandleEnterAndExit(data, data.pointerCurrentRaycast.GetNode()); }

void EventSystem::ProcessDrag(PointerEventData& data) {
  Node* drag = data.pointerDrag.Get();
  if (!drag || !data.IsPointerMoving()) return;
  if (!data.dragging) {
    // Distance from the press point, compared squared to avoid a root. At the default 10, a move
    // of (6, 8) gives 100 and begins the drag; (6, 7) gives 85 and does not.
    const glm::vec2 moved = data.position - data.pressPosition;
    const bool start = !data.useDragThreshold ||
                       glm::dot(moved, moved) >= pixelDragThreshold * pixelDragThreshold;
    if (!start) return;
    data.dragging = true;
    data.eligibleForClick = false;
    ExecuteEvents::Execute(drag, data, &IBeginDragHandler::OnBeginDrag);
    // The pressed node lets go when another node takes the drag.
    Node* press = data.pointerPress.Get();
    // Compared after begin-drag, whose handler may have set another pointerDrag. Clearing
    // pointerPress keeps the release from sending a second up.
    if (press && press != data.pointerDrag.Get()) {
      ExecuteEvents::Execute(press, data, &IPointerUpHandler::OnPointerUp);
      data.pointerPress = WeakPtr<Node>();
      data.rawPointerPress = WeakPtr<Node>();
    }
    if (Node* d = data.pointerDrag.Get()) ExecuteEvents::Execute(d, data, &IDragHandler::OnDrag);
    return;
  }
  ExecuteEvents::Execute(drag, data, &IDragHandler::OnDrag);
}

namespace {
std::vector<Node*> Chain(Node* from) {
  std::vector<Node*> out;
  for (Node* n = from; n; n = n->Parent()) out.push_back(n);
  return out;
}
}  // namespace

void EventSystem::HandleEnterAndExit(PointerEventData& data, Node* newEnter) {
  Node* oldEnter = data.pointerEnter.Get();
  // Two nulls must not return early: a destroyed hit reads as null while its surviving ancestors
  // are still in hovered and are owed an exit.
  if (oldEnter == newEnter && newEnter) return;
  // Leave what is no longer under the pointer (deepest first), using the
  // handles kept, so destroyed nodes simply drop out.
  const std::vector<Node*> newChain = Chain(newEnter);
  std::vector<WeakPtr<Node>> stillHovered;
  std::vector<WeakPtr<Node>> leaving;
  for (auto& weak : data.hovered) {
    Node* n = weak.Get();
    if (!n) continue;
    if (std::find(newChain.begin(), newChain.end(), n) != newChain.end())
      stillHovered.push_back(weak);
    else
      leaving.push_back(weak);
  }
  data.hovered = stillHovered;
  data.pointerEnter = newEnter ? newEnter->Weak() : WeakPtr<Node>();
  for (auto& weak : leaving)
    if (Node* n = weak.Get()) ExecuteEvents::Execute(n, data, &IPointerExitHandler::OnPointerExit);

  // Enter the new ones, from the hit upwards, stopping at the shared part.
  std::vector<WeakPtr<Node>> entering;
  // Take a move from A to its sibling B under P: hovered held A and P, A has left and P is still
  // hovered. The walk adds B and stops at P, so P gets neither exit nor enter.
  for (Node* n : newChain) {
    bool known = std::any_of(stillHovered.begin(), stillHovered.end(), [n](const WeakPtr<Node>& w) { return w.Get() == n; });
    if (known) break;
    entering.push_back(n->Weak());
  }
  for (auto& weak : entering) data.hovered.push_back(weak);
  for (auto& weak : entering)
    if (Node* n = weak.Get()) ExecuteEvents::Execute(n, data, &IPointerEnterHandler::OnPointerEnter);
}

}  // namespace Mirvel::Engine
