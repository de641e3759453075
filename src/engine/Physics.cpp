/*
 * Keeps a registry of colliders under ascending ids and, once per scheduler pass, works out which
 * pairs overlap and tells their listeners. A pass runs in two halves: it first builds the new
 * contact set without calling any listener, then stores that set and reports exits, enters and
 * stays from it. The stored contacts are shared with unregistering, which can run from inside a
 * report, so the reporting half looks each pair up again by key before telling it. Ray queries
 * read the same registry but not the contacts.
 */
#include "engine/Physics.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/Collider.h"
#include "engine/ITriggerListener.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::Engine {

namespace {

// Smaller id first, so ids 7 and 3 give {3, 7} whichever way round they come and a pair has one
// entry in the contact map.
Physics::Key MakeKey(std::uint64_t a, std::uint64_t b) { return a < b ? Physics::Key{a, b} : Physics::Key{b, a}; }

bool ValidLayer(int layer) { return layer >= 0 && layer < 32; }

}  // namespace

Physics& Physics::Of(World& world) {
  Physics& physics = world.Service<Physics>();
  if (!physics.hooked_) physics.Hook(world);
  return physics;
}

void Physics::Hook(World& world) {
  // Of() tests this on every lookup; hooking twice would schedule a second pass and report each
  // stay twice a frame.
  hooked_ = true;
  world_ = &world;
  pass_ = world.GetScheduler().Every(0, [this] { RunTriggerPass(); }, 0, anchor_.Flag());
}

void Physics::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
  if (!ValidLayer(layerA) || !ValidLayer(layerB)) {
    Log::Error("Physics.IgnoreLayerCollision: layers are 0..31, got " + std::to_string(layerA) + " and " +
               std::to_string(layerB) + ".");
    return;
  }
  // Both rows are written so that a lookup needs only one: ignoring layers 3 and 5 sets bit 5 in
  // row 3 and bit 3 in row 5.
  const std::uint32_t bitB = 1u << layerB, bitA = 1u << layerA;
  if (ignore) {
    ignoredLayers_[layerA] |= bitB;
    ignoredLayers_[layerB] |= bitA;
  } else {
    ignoredLayers_[layerA] &= ~bitB;
    ignoredLayers_[layerB] &= ~bitA;
  }
}

bool Physics::GetIgnoreLayerCollision(int layerA, int layerB) const {
  if (!ValidLayer(layerA) || !ValidLayer(layerB)) return false;
  return (ignoredLayers_[layerA] & (1u << layerB)) != 0;
}

bool Physics::AreTouching(const Collider& a, const Collider& b) const {
  // Id 0 marks a collider that is not registered; ids are handed out from 1.
  if (a.physicsId_ == 0 || b.physicsId_ == 0) return false;
  return contacts_.count(MakeKey(a.physicsId_, b.physicsId_)) != 0;
}

void Physics::Register(Collider& collider) {
  // A second call keeps the first id, and with it the contacts stored under that id.
  if (collider.physicsId_ != 0) return;
  collider.physicsId_ = ++nextId_;
  colliders_.emplace(collider.physicsId_, collider.Weak<Collider>());
}

void Physics::Unregister(Collider& collider) {
  const std::uint64_t id = collider.physicsId_;
  if (id == 0) return;
  // Cleared before any exit is reported, so a listener that unregisters this collider again
  // returns at once above.
  collider.physicsId_ = 0;
  colliders_.erase(id);
  // End its contacts now, while both sides are still alive to be told.
  std::vector<Contact> ended;
  for (auto it = contacts_.begin(); it != contacts_.end();) {
    if (it->first.first == id || it->first.second == id) {
      // A contact whose enter was never reported is dropped silently, so no listener gets an exit
      // without an enter.
      if (it->second.entered) ended.push_back(it->second);
      it = contacts_.erase(it);
    } else {
      ++it;
    }
  }
  // Reported only after the loop, since a listener may change the contact map and invalidate the
  // iterator.
  for (const Contact& c : ended) Deliver(Phase::Exit, c.a, c.b);
}

void Physics::RunTriggerPass() {
  bool anyTrigger = false;
  for (const auto& [id, weak] : colliders_)
    if (Collider* c = weak.Get(); c && c->isTrigger) {
      anyTrigger = true;
      break;
    }
  // Without a trigger no pair is tested: no shape is worth computing.
  live_.clear();
  if (anyTrigger)
    for (const auto& [id, weak] : colliders_)
      if (Collider* c = weak.Get()) {
        const Bounds& box = c->CurrentWorldBounds();
        live_.push_back(Live{id, c, box.Min().x, box.Max().x, c->isTrigger});
      }

  // Finding contacts calls out to nobody; the reports below may change anything.
  // Sort and sweep along x: only colliders whose x extents meet are compared,
  // and of those only pairs with a trigger.
  std::sort(live_.begin(), live_.end(), [](const Live& a, const Live& b) { return a.minX < b.minX; });
  std::map<Key, Contact> now;
  activeTriggers_.clear();
  activeSolids_.clear();
  auto test = [&](const Live& a, const Live& b) {
    if (&a.collider->GetNode() == &b.collider->GetNode()) return;
    if (GetIgnoreLayerCollision(a.collider->Layer(), b.collider->Layer())) return;
    // The box test is the cheaper one and spares the shape test for pairs that merely share an x
    // range.
    if (!a.collider->CurrentWorldBounds().Intersects(b.collider->CurrentWorldBounds())) return;
    if (!Collider::ShapesOverlap(a.collider->CurrentWorldShape(), b.collider->CurrentWorldShape())) return;
    const Key key = MakeKey(a.id, b.id);
    Contact contact{a.collider->Weak<Collider>(), b.collider->Weak<Collider>()};
    // The sweep meets pairs in x order, so the sides are swapped where needed to match the key's
    // id order.
    if (a.id > b.id) std::swap(contact.a, contact.b);
    // Carrying the flag over is what makes a continuing contact a stay instead of a second enter.
    if (auto old = contacts_.find(key); old != contacts_.end()) contact.entered = old->second.entered;
    now.emplace(key, contact);
  };
  // Boxes arrive by rising minX, so one that ends left of the current start can meet no later box
  // either. The comparison is strict: a box ending at 2 stays a candidate for one starting at 2.
  auto expire = [this](std::vector<std::size_t>& active, float minX) {
    std::erase_if(active, [&](std::size_t other) { return live_[other].maxX < minX; });
  };
  // Take solid 0..2, trigger 1..3 and solid 2.5..4. The trigger is tested against the first solid,
  // the last solid against the trigger, and the two solids never against each other.
  for (std::size_t index = 0; index < live_.size(); ++index) {
    const Live& b = live_[index];
    expire(activeTriggers_, b.minX);
    for (std::size_t other : activeTriggers_) test(live_[other], b);
    if (b.trigger) {
      expire(activeSolids_, b.minX);
      for (std::size_t other : activeSolids_) test(live_[other], b);
      activeTriggers_.push_back(index);
    } else {
      activeSolids_.push_back(index);
    }
  }

  std::vector<Contact> exits;
  std::vector<Key> enters, stays;
  // With no trigger left the new set is empty, so each contact already entered ends here.
  for (const auto& [key, contact] : contacts_)
    if (!now.count(key) && contact.entered) exits.push_back(contact);
  for (const auto& [key, contact] : now) (contact.entered ? stays : enters).push_back(key);
  // Stored before the reports, so AreTouching answers with the new state inside a listener and
  // Unregister edits the set the loops below consult.
  contacts_ = std::move(now);

  for (const Contact& c : exits) Deliver(Phase::Exit, c.a, c.b);
  // A report may have ended a contact that is still waiting for its own.
  for (const Key& key : enters) {
    auto it = contacts_.find(key);
    if (it == contacts_.end() || it->second.entered) continue;
    // Set before the call: a collider disabled by its own enter listener then still gets its exit.
    it->second.entered = true;
    // A copy, because Deliver takes references and a listener may erase the map entry during the
    // call.
    const Contact c = it->second;
    Deliver(Phase::Enter, c.a, c.b);
  }
  for (const Key& key : stays) {
    auto it = contacts_.find(key);
    if (it == contacts_.end()) continue;
    const Contact c = it->second;
    Deliver(Phase::Stay, c.a, c.b);
  }
}

void Physics::Deliver(Phase phase, const WeakPtr<Collider>& a, const WeakPtr<Collider>& b) {
  // A quitting app tears everything down; listeners are not told.
  if (world_ && world_->IsQuitting()) return;
  const char* what = phase == Phase::Enter ? "OnTriggerEnter" : phase == Phase::Stay ? "OnTriggerStay" : "OnTriggerExit";
  auto tell = [&](const WeakPtr<Collider>& own, const WeakPtr<Collider>& other) {
    if (!own || !other) return;
    // Collected weakly up front, as a listener may add or destroy components on the node; each one
    // is checked again just before its call.
    std::vector<WeakPtr<Component>> listeners;
    for (Component* c : own->GetNode().GetComponents<Component>())
      if (dynamic_cast<ITriggerListener*>(c)) listeners.push_back(c->Weak());
    for (const WeakPtr<Component>& weak : listeners) {
      Component* c = weak.Get();
      if (!c || !c->IsActiveAndEnabled() || !own || !other) continue;
      auto* listener = dynamic_cast<ITriggerListener*>(c);
      // A listener that throws is logged and the remaining ones are still told.
      try {
        if (phase == Phase::Enter)
          listener->OnTriggerEnter(*own, *other);
        else if (phase == Phase::Stay)
          listener->OnTriggerStay(*own, *other);
        else
          listener->OnTriggerExit(*own, *other);
      } catch (const std::exception& e) {
        Log::Error(c->TypeName() + "." + what + " failed: " + e.what());
      } catch (...) {
        Log::Error(c->TypeName() + "." + what + " failed with an unknown error");
      }
    }
  };
  tell(a, b);
  tell(b, a);
}

std::vector<Physics::RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, std::uint32_t layerMask) const {
  std::vector<RaycastHit> hits;
  for (const auto& [id, weak] : colliders_) {
    Collider* collider = weak.Get();
    if (!collider || !collider->IsActiveAndEnabled()) continue;
    const int layer = collider->Layer();
    // The range check comes first because shifting a 32-bit value by 32 or more is undefined.
    if (layer < 0 || layer > 31 || !(layerMask & (1u << layer))) continue;
    if (auto d = collider->Raycast(ray); d && *d <= maxDistance) hits.push_back({collider, *d});
  }
  // Stable, so hits at equal distance stay in registration order.
  std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return hits;
}

}  // namespace Mirvel::Engine
