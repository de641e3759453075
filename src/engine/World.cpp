/*
 * Steps a world of nodes and components through frames in a fixed order: worker replies, scene
 * operations, starts, updates, scheduler and tweens, late updates, layout, then queued destroys.
 * Changes to the tree first recompute the active flags; SyncActivation then brings the component
 * callbacks in line, at once or, inside Build, when the outermost build ends. Because callbacks
 * may change the tree, the walks that run them go by index, re-read state and test weak handles
 * after a call. Removed components leave holes in the lists, which CompactLists closes once no
 * pass is running.
 */
#include "engine/World.h"

#include <algorithm>
#include <bit>
#include <atomic>
#include <chrono>
#include <exception>
#include <random>
#include <system_error>
#include <thread>

#include "engine/CallbackGuard.h"
#include "engine/CloneMap.h"
#include "engine/LayoutRebuilder.h"
#include "engine/Tween.h"
#include "engine/UpdatePassEntry.h"

namespace Mirvel::Engine {

using internal::GuardedCall;

namespace {
std::atomic<World*> g_current{nullptr};
// Live worlds in order of creation, so that destroying the current one hands
// "current" back to the newest world still alive.
std::mutex g_liveMutex;
std::vector<World*> g_live;

std::filesystem::path MakeTempFolder(const std::string& name) {
  std::random_device rd;
  std::mt19937_64 rng(rd());
  std::error_code ec;
  const auto base = std::filesystem::temp_directory_path(ec);
  for (int i = 0; i < 100; ++i) {
    auto candidate = base / ("mirvel-" + name + "-" + std::to_string(rng()));
    // The call returns true only when it made the folder, so a name already in use is passed over
    // and another is tried.
    if (std::filesystem::create_directories(candidate, ec)) return candidate;
  }
  return base;
}

const std::string kEmpty;

// The component whose Update or LateUpdate is running, if any. Kept here
// rather than in the component's callback depth so that a pass over many
// components only reads them: writing each one would make the pass as slow
// as writing back every component it visits. Per thread: worlds on
// different threads step on their own.
thread_local Component* g_passCall = nullptr;
// How far ahead of the running component a pass asks for the next ones.
constexpr std::size_t kPassPrefetch = 16;
}  // namespace

World::World(WorldOptions options)
    : name_(std::move(options.name)),
      scheduler_(clock_),
      tweens_(std::make_unique<TweenManager>(clock_)),
      dataFolder_(std::move(options.dataFolder)),
      workers_(std::make_unique<WorkerPool>(options.workerThreads)),
      sceneLoadFrames_(std::max(1, options.sceneLoadFrames)),
      settleWorkersEachFrame_(options.settleWorkersEachFrame) {
  if (dataFolder_.empty()) {
    dataFolder_ = MakeTempFolder(name_);
    ownsDataFolder_ = true;
  } else {
    // A folder named in the options is created when absent but not marked as owned, so the
    // destructor leaves it on disk.
    std::error_code ec;
    std::filesystem::create_directories(dataFolder_, ec);
  }
  layerNames_[0] = "Default";
  layerNames_[1] = "TransparentFX";
  layerNames_[2] = "Ignore Raycast";
  layerNames_[4] = "Water";
  layerNames_[5] = "UI";
  persistent_ = std::make_unique<Scene>(*this, 0, "DontDestroyOnLoad");
  // Kept apart from scenes_, so a Single load, which unloads the scenes in that list, leaves the
  // nodes here alone.
  persistent_->loaded_ = true;
  activeScene_ = NewScene("Untitled");
  activeScene_->loaded_ = true;
  {
    std::lock_guard lock(g_liveMutex);
    g_live.push_back(this);
  }
  MakeCurrent();
  // Loaded once this world is current, so a load problem is logged to it.
  prefs_ = PlayerPreferences(std::move(options.preferencesStore));
}

World::~World() {
  // Teardown callbacks resolve single instances in this world; afterwards
  // another live world (another device) may be current again.
  World* previous = Current();
  MakeCurrent();
  Quit();
  // Tear down with callbacks while every service is still alive.
  while (!scenes_.empty()) UnloadScene(scenes_.back().get());
  while (!persistent_->roots_.empty()) DestroyNodeNow(*persistent_->roots_.back());
  scheduler_.AbortAll();
  // The pool finishes its queued tasks before it goes, so a task still using the data folder is
  // done before that folder is removed below.
  workers_.reset();
  prefs_.Flush();
  tweens_.reset();
  if (ownsDataFolder_) {
    std::error_code ec;
    std::filesystem::remove_all(dataFolder_, ec);
  }
  std::lock_guard lock(g_liveMutex);
  std::erase(g_live, this);
  // If this world was itself the current one, the newest survivor takes over: with A, B and C
  // created in that order, destroying C makes B current.
  if (previous == this) previous = g_live.empty() ? nullptr : g_live.back();
  g_current.store(previous);
}

World* World::Current() { return g_current.load(); }
void World::MakeCurrent() { g_current.store(this); }
World::Scope::~Scope() { g_current.store(previous_); }

// ---------------------------------------------------------------- frames

void World::Step(double dt) {
  MakeCurrent();
  // Replies to work posted before this frame are then already queued when Drain runs, so the frame
  // they arrive in does not depend on thread timing.
  if (settleWorkersEachFrame_) workers_->WaitIdle();
  clock_.BeginFrame(dt);
  mainQueue_.Drain();
  ProcessSceneOps();
  RunStarts();
  RunUpdates(false);
  scheduler_.Tick();
  tweens_->Tick();
  RunUpdates(true);
  LayoutRebuilder::RunPending(*this);
  scheduler_.TickEndOfFrame();
  // Objects queued by Destroy stay in the tree through the passes above and go here, before
  // CompactLists closes the holes they leave.
  ProcessDestroys();
  clock_.EndFrame();
  CompactLists();
}

void World::StepFrames(int frames, double dt) {
  for (int i = 0; i < frames; ++i) Step(dt);
}

void World::RunFor(double seconds, double dt) {
  if (dt <= 0) return;
  // The slack of a millionth of a step absorbs rounding. For 0.3 seconds at dt 0.1 the target is
  // 0.2999999 past the start, so three steps suffice even if their sum falls just short of 0.3.
  const double end = clock_.UnscaledTime() + seconds - dt * 1e-6;
  while (clock_.UnscaledTime() < end) Step(dt);
}

bool World::PumpUntil(const std::function<bool()>& pred, double realTimeoutSeconds, double dt) {
  // The timeout counts real time while each Step advances the world by dt, so far more world time
  // than this may pass before it expires.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, realTimeoutSeconds));
  for (;;) {
    // Tested before the deadline, so a zero or negative timeout still checks once, and a condition
    // already met costs no frame.
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Step(dt);
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void World::QueueStart(Component* c) { pendingStarts_.push_back(c->Weak()); }

void World::RunStarts() {
  // A start queued while the batch runs goes into the emptied list and waits for the next
  // RunStarts. The handles are weak, so a component destroyed in the meantime is skipped.
  auto batch = std::move(pendingStarts_);
  pendingStarts_.clear();
  for (auto& w : batch)
    if (Component* c = w.Get()) c->CallStart();
}

void World::RunUpdates(bool late) {
  // While this is above zero CompactLists does nothing, so a frame stepped from inside an Update
  // cannot shift entries under the indices used here.
  ++updatePassDepth_;
  const int pass = late ? kLateUpdatePass : kUpdatePass;
  // A pass run from inside another one's call (a frame stepped from an
  // Update) would lose the outer call's mark: it counts on the component.
  Component* const outer = g_passCall;
  if (outer) ++outer->callbackDepth_;
  // Components added during the pass wait for the next one (they have not started).
  const std::size_t count = lists_[pass].items.size();
  // The bits are read afresh after each call: a component may enable or
  // disable one further on, which then runs (or not) in this pass as before.
  // A set bit means the entry is a running, started component (its enable,
  // disable and start keep the bit in step), so the component is not read
  // for that.
  ComponentList& list = lists_[pass];
  // Rounds up to whole words of 64 entries: a count of 64 gives 1, and 65 gives 2.
  const std::size_t words = (count + 63) >> 6;
  for (std::size_t word = 0; word < words; ++word) {
    // A run of words without a runnable entry is stepped over through their
    // summary bits (read afresh for the same reason); a word with one costs
    // nothing more.
    if (list.runnable[word] == 0 && (word = list.NextWord(word, words)) >= words) break;
    // Bits of this word at or below the last one called.
    std::uint64_t passed = 0;
    for (;;) {
      const std::uint64_t bits = list.runnable[word] & ~passed;
      if (bits == 0) break;
      const int bit = std::countr_zero(bits);
      const std::size_t i = (word << 6) + static_cast<std::size_t>(bit);
      // The last word can also cover entries appended during the pass; they sit at or past count
      // and are left for the next one.
      if (i >= count) break;
      // Masks this bit and the lower ones: after bit 3 the mask is (2 << 3) - 1 = 15, so entries 0
      // to 3 of the word are not called again even if their bits are set anew. Bit 63 has none
      // above it, so the whole word is masked.
      passed = bit == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << bit) - 1;
      // The components are apart in memory: ask for one a few entries on
      // while this one runs.
      if (i + kPassPrefetch < count) __builtin_prefetch(list.items[i + kPassPrefetch]);
      Component* c = list.items[i];
      // DestroyImmediate tests this mark, so a component that asks for its own immediate
      // destruction during the call is queued for the end of the frame instead.
      g_passCall = c;
      if (late)
        GuardedCall(*c, "LateUpdate", [c] { c->LateUpdate(); });
      else
        GuardedCall(*c, "Update", [c] { c->Update(); });
      g_passCall = nullptr;
      // The base version ran: nothing of this component's own to call again.
      if (c->noOwnPass_[late ? 1 : 0]) RemoveFromList(pass, c);
    }
  }
  g_passCall = outer;
  if (outer) --outer->callbackDepth_;
  --updatePassDepth_;
}

static_assert(alignof(Component) >= 2, "pass entries keep a mark in the lowest bit of a component's address");

void World::RegisterComponent(Component* c) {
  TouchHierarchy();
  for (int list = kAllComponents; list <= kLateUpdatePass; ++list) {
    // The index the push below will fill, so it must be read first. Keeping it on the component
    // lets RemoveFromList go straight to the entry without a search.
    c->slots_[list] = lists_[list].items.size();
    // Not running yet: idle in the passes until it has started.
    lists_[list].PushBack(list == kAllComponents ? c : internal::IdleEntry(c));
  }
}

void World::RemoveFromList(int list, Component* c) {
  std::size_t& slot = c->slots_[list];
  ComponentList& l = lists_[list];
  // The stored slot counts only while its entry still names this component. Removal sets the slot
  // to the largest size_t, which fails the range test, so unregistering twice does not count a
  // second hole.
  if (slot < l.items.size() && l.items[slot] && internal::EntryComponent(l.items[slot]) == c) {
    // A null entry keeps the other indices in place, both for a pass in progress and for the slots
    // stored on components.
    l.Put(slot, nullptr);
    ++l.holes;
  }
  slot = static_cast<std::size_t>(-1);
}

void World::UnregisterComponent(Component* c) {
  TouchHierarchy();
  for (int list = kAllComponents; list <= kLateUpdatePass; ++list) RemoveFromList(list, c);
}

void World::CompactLists() {
  // A nested frame ends with this call too, while the outer pass still walks by index, so
  // compaction is left to the outer frame.
  if (updatePassDepth_ > 0) return;
  for (int list = kAllComponents; list <= kLateUpdatePass; ++list) {
    ComponentList& l = lists_[list];
    if (l.holes == 0) continue;
    // The stored slots must follow the entries as they move, or RemoveFromList would no longer
    // find them: with A, a hole and B, B goes from index 2 to 1.
    l.Compact([list](Component* entry, std::size_t at) { internal::EntryComponent(entry)->slots_[list] = at; });
  }
}

std::size_t World::LiveComponentCount() const {
  return lists_[kAllComponents].items.size() - lists_[kAllComponents].holes;
}

std::size_t World::PassComponentCount(bool late) const {
  const ComponentList& l = lists_[late ? kLateUpdatePass : kUpdatePass];
  return l.items.size() - l.holes;
}

void World::ForEachComponent(const std::function<void(Component&)>& fn) {
  ++updatePassDepth_;
  // Taken once, so components that fn registers are not visited in this walk.
  const std::size_t count = lists_[kAllComponents].items.size();
  for (std::size_t i = 0; i < count; ++i) {
    Component* c = lists_[kAllComponents].items[i];
    if (!c || !c->running_) continue;
    // Counts as a running callback, so DestroyImmediate on this component from within fn becomes a
    // queued Destroy.
    ++c->callbackDepth_;
    fn(*c);
    --c->callbackDepth_;
  }
  --updatePassDepth_;
}

// ---------------------------------------------------------------- activation

void World::ComputeFlags(Node& n) {
  // A root has no parent, so its scene's loaded flag takes that place. Parents are settled before
  // the recursion because each child reads its parent's result.
  const bool parentActive = n.parent_ ? n.parent_->activeInHierarchy_ : (n.scene_ && n.scene_->loaded_);
  const bool active = n.activeSelf_ && parentActive;
  if (active != n.activeInHierarchy_) TouchHierarchy();
  n.activeInHierarchy_ = active;
  for (auto& c : n.children_) ComputeFlags(*c);
}

void World::DeferActivation(Node& n) { deferredActivation_.push_back(n.Weak()); }

void World::RefreshActivation(Node& n) {
  ComputeFlags(n);
  // The flags are already up to date here even inside a build, so code there reads the right
  // active state; only the callbacks wait for the outermost Build to end.
  if (buildDepth_ > 0) {
    DeferActivation(n);
    return;
  }
  SyncActivation(n);
}

// Brings every component's callbacks in line with its node's flags: activation
// parents first, deactivation children first. Callbacks may change the tree,
// so every step re-reads the current state.
void World::SyncActivation(Node& n) {
  // Tested after each call below, because a callback may destroy this node and its vectors with
  // it.
  WeakPtr<Node> self = n.Weak();
  if (n.activeInHierarchy_) {
    for (std::size_t i = 0; i < n.components_.size(); ++i) {
      Component* c = n.components_[i].get();
      if (c->destroyed_ || !n.activeInHierarchy_) continue;
      // Awake does not depend on enabled_: a disabled component on an active node is awoken here
      // but not enabled.
      if (!c->awoken_) c->CallAwake();
      if (!self) return;
      if (n.activeInHierarchy_ && c->enabled_ && !c->running_ && !c->destroyed_) c->CallEnable();
      if (!self) return;
    }
    for (std::size_t i = 0; i < n.children_.size(); ++i) {
      SyncActivation(*n.children_[i]);
      if (!self) return;
    }
  } else {
    for (std::size_t i = 0; i < n.children_.size(); ++i) {
      SyncActivation(*n.children_[i]);
      if (!self) return;
    }
    for (std::size_t i = 0; i < n.components_.size(); ++i) {
      Component* c = n.components_[i].get();
      if (c->running_ && !n.activeInHierarchy_) c->CallDisable();
      if (!self) return;
    }
  }
}

void World::SyncComponent(Component& c) {
  Node& n = c.GetNode();
  if (buildDepth_ > 0) {
    DeferActivation(n);
    return;
  }
  // Nothing to run yet: when the node becomes active, SyncActivation goes through its components
  // and picks this one up.
  if (!n.activeInHierarchy_) return;
  WeakPtr<Component> self = c.Weak();
  if (!c.awoken_) c.CallAwake();
  // The handle is tested first because Awake may have destroyed the component, and then its flags
  // could not be read.
  if (self && n.activeInHierarchy_ && c.enabled_ && !c.running_ && !c.destroyed_) c.CallEnable();
}

void World::Build(const std::function<void()>& builder) {
  ++buildDepth_;
  // An exception must not skip the decrement below, or later activations would stay deferred for
  // good.
  try {
    builder();
  } catch (const std::exception& e) {
    Log::Error(std::string("Building failed: ") + e.what());
  } catch (...) {
    Log::Error("Building failed with an unknown error");
  }
  if (--buildDepth_ > 0) return;
  while (!deferredActivation_.empty()) {
    // Moved out before any callback runs, since a callback may call Build, which fills and drains
    // this same list.
    auto batch = std::move(deferredActivation_);
    deferredActivation_.clear();
    for (auto& w : batch)
      if (Node* n = w.Get()) SyncActivation(*n);
  }
}

// ---------------------------------------------------------------- nodes

Node* World::NewNode(const std::string& name) {
  ++nodeCount_;
  return new Node(*this, ++nextNodeId_, name);
}

void World::PlaceNode(std::unique_ptr<Node> node, Node* parent) {
  TouchHierarchy();
  Node* raw = node.get();
  if (parent) {
    raw->parent_ = parent;
    raw->TouchPose();  // a new chain: a pose worked out before does not hold
    raw->SetSceneRecursive(parent->scene_);
    parent->children_.push_back(std::move(node));
  } else {
    // A root goes to the scene being built, else to the active one. With neither, as after the
    // last scene was unloaded, a new loaded scene is made for it.
    Scene* scene = buildScene_ ? buildScene_ : activeScene_;
    if (!scene) {
      scene = NewScene("Untitled");
      scene->loaded_ = true;
      activeScene_ = scene;
    }
    raw->SetSceneRecursive(scene);
    scene->roots_.push_back(std::move(node));
  }
  // Must come last: the flags depend on the parent or scene set above, and callbacks must find the
  // node already in the tree.
  RefreshActivation(*raw);
}

Node* World::CreateNode(const std::string& name, Node* parent) {
  if (parent && &parent->GetWorld() != this) {
    Log::Error("Cannot create \"" + name + "\" under a node of another world.");
    return nullptr;
  }
  std::unique_ptr<Node> node(NewNode(name));
  Node* raw = node.get();
  PlaceNode(std::move(node), parent);
  return raw;
}

Node* World::CreateNodeInScene(const std::string& name, Scene& scene) {
  // PlaceNode picks the scene from this field, so it is swapped for one call and put back for any
  // build going on outside.
  Scene* prev = buildScene_;
  buildScene_ = &scene;
  Node* n = CreateNode(name, nullptr);
  buildScene_ = prev;
  return n;
}

Node* World::Instantiate(const Template& templ, Node* parent) {
  Node* root = nullptr;
  Build([&] {
    root = CreateNode(templ.name, parent);
    // Inside Build, callbacks of the components added here wait until the subtree is complete. If
    // the builder throws, the nodes made so far stay and the root is still returned.
    if (templ.build) templ.build(*this, *root);
  });
  return root;
}

std::unique_ptr<Node> World::CloneTree(const Node& original, CloneMap& map) {
  // The copy is detached: it has no scene, its components are in no list, and no activation
  // callback has run; Instantiate sees to these. The map pairs originals with copies so that
  // OnCloned can redirect references.
  std::unique_ptr<Node> copy(NewNode(original.name_));
  map.Add(original, *copy);
  copy->tag_ = original.tag_;
  copy->layer_ = original.layer_;
  copy->activeSelf_ = original.activeSelf_;
  copy->localPosition_ = original.localPosition_;
  copy->localRotation_ = original.localRotation_;
  copy->localScale_ = original.localScale_;
  copy->TouchPose();
  for (const auto& c : original.components_) {
    if (c->destroyed_) continue;
    if (!c->clone_) {
      Log::Warning("Instantiate skipped " + c->TypeName() + " on \"" + original.name_ +
                   "\": the component cannot be copied.");
      continue;
    }
    std::unique_ptr<Component> cc(c->clone_(*c));
    // Handing on the clone function lets a copy be cloned in its turn.
    cc->clone_ = c->clone_;
    cc->node_ = copy.get();
    map.Add(*c, *cc);
    copy->components_.push_back(std::move(cc));
  }
  for (const auto& child : original.children_) {
    auto cc = CloneTree(*child, map);
    cc->parent_ = copy.get();
    cc->TouchPose();
    copy->children_.push_back(std::move(cc));
  }
  return copy;
}

Node* World::Instantiate(const Node& original, Node* parent) {
  Node* root = nullptr;
  Build([&] {
    CloneMap map;
    std::unique_ptr<Node> copy = CloneTree(original, map);
    root = copy.get();
    std::function<void(Node&)> registerAll = [&](Node& n) {
      for (auto& c : n.components_) RegisterComponent(c.get());
      for (auto& ch : n.children_) registerAll(*ch);
    };
    registerAll(*root);
    // Before any Awake, so copies start with their references moved over.
    std::function<void(Node&)> remapAll = [&](Node& n) {
      for (auto& c : n.components_) c->OnCloned(map);
      for (auto& ch : n.children_) remapAll(*ch);
    };
    remapAll(*root);
    // Placed only when complete: parent may be the original itself or a node below it, and the
    // copy must not come to contain itself.
    PlaceNode(std::move(copy), parent);
  });
  return root;
}

Node* World::FindNode(const std::string& name) const {
  std::function<Node*(Node&)> walk = [&](Node& n) -> Node* {
    // An inactive node ends the search of its whole subtree, since nothing below it can be active.
    // Otherwise a parent is matched before its children.
    if (!n.activeInHierarchy_) return nullptr;
    if (n.name_ == name) return &n;
    for (auto& c : n.children_)
      if (Node* f = walk(*c)) return f;
    return nullptr;
  };
  for (Scene* s : LoadedScenes())
    for (auto& r : s->roots_)
      if (Node* f = walk(*r)) return f;
  return nullptr;
}

void World::Destroy(Node* node) {
  if (!node || node->destroying_) return;
  // Set at once although the node stays in the tree until ProcessDestroys; a second call sees the
  // mark and does not queue it again.
  node->destroying_ = true;
  destroyNodes_.push_back(node->Weak());
}

void World::Destroy(Component* c) {
  if (!c || c->destroying_ || c->destroyed_) return;
  c->destroying_ = true;
  destroyComponents_.push_back(c->Weak());
}

bool World::CallbackRunningIn(const Node& n) const {
  // Both marks are needed: a running Update or LateUpdate is noted in g_passCall, other callbacks
  // in the component's depth.
  for (const auto& c : n.components_)
    if (c->callbackDepth_ > 0 || g_passCall == c.get()) return true;
  for (const auto& ch : n.children_)
    if (CallbackRunningIn(*ch)) return true;
  return false;
}

void World::DestroyImmediate(Node* node) {
  if (!node) return;
  if (CallbackRunningIn(*node)) {
    Log::Warning("DestroyImmediate on \"" + node->name_ +
                 "\" while one of its components is running a callback; using Destroy, which takes effect at the "
                 "end of the frame.");
    Destroy(node);
    return;
  }
  DestroyNodeNow(*node);
}

void World::DestroyImmediate(Component* c) {
  if (!c || c->destroyed_) return;
  if (c->callbackDepth_ > 0 || g_passCall == c) {
    Log::Warning("DestroyImmediate on " + c->TypeName() +
                 " from inside its own callback; using Destroy, which takes effect at the end of the frame.");
    Destroy(c);
    return;
  }
  DestroyComponentNow(*c);
}

void World::MarkDestroying(Node& n) {
  n.destroying_ = true;
  // The mark covers descendants too, so a teardown callback that calls Destroy on one of them
  // queues nothing.
  for (auto& c : n.children_) MarkDestroying(*c);
}

void World::DestroyCallbacks(Node& n) {
  // Indices stay usable if an OnDestroy callback appends children or components, where iterators
  // could be invalidated.
  for (std::size_t i = 0; i < n.children_.size(); ++i) DestroyCallbacks(*n.children_[i]);
  for (std::size_t i = 0; i < n.components_.size(); ++i) {
    Component* c = n.components_[i].get();
    if (!c->destroyed_) c->CallDestroy();
    UnregisterComponent(c);
  }
}

void World::ForgetSubtree(Node& n) {
  TouchHierarchy();
  for (auto& c : n.components_) {
    // A component not yet marked destroyed, such as one that an OnDestroy callback added behind
    // the loop in DestroyCallbacks, is released here without its own OnDestroy.
    if (!c->destroyed_) {
      c->destroyed_ = true;
      c->ReleaseOwned();
      c->anchor_.Invalidate();
    }
    UnregisterComponent(c.get());
  }
  for (auto& ch : n.children_) ForgetSubtree(*ch);
  n.anchor_.Invalidate();
  --nodeCount_;
}

void World::DestroyNodeNow(Node& n) {
  WeakPtr<Node> self = n.Weak();
  MarkDestroying(n);
  // Deactivate the whole subtree first (children before parents), then run
  // OnDestroy in the same order.
  n.activeSelf_ = false;
  ComputeFlags(n);
  SyncActivation(n);
  // A disable callback may have destroyed this node already, and then that call has done the rest.
  if (!self) return;
  DestroyCallbacks(n);
  if (!self) return;
  ForgetSubtree(n);
  std::unique_ptr<Node> owned;
  auto& list = n.parent_ ? n.parent_->children_ : n.scene_->roots_;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->get() == &n) {
      // Moved out before the erase, so the node's destructor runs only once the list is whole
      // again.
      owned = std::move(*it);
      list.erase(it);
      break;
    }
  owned.reset();
}

void World::DestroyComponentNow(Component& c) {
  c.CallDestroy();
  UnregisterComponent(&c);
  auto& list = c.node_->components_;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->get() == &c) {
      std::unique_ptr<Component> owned = std::move(*it);
      list.erase(it);
      break;
    }
}

void World::ProcessDestroys() {
  // Callbacks may queue further destroys, so this repeats until both lists are empty and those
  // objects go in the same frame.
  while (!destroyNodes_.empty() || !destroyComponents_.empty()) {
    auto comps = std::move(destroyComponents_);
    destroyComponents_.clear();
    for (auto& w : comps)
      if (Component* c = w.Get()) DestroyComponentNow(*c);
    auto nodes = std::move(destroyNodes_);
    destroyNodes_.clear();
    for (auto& w : nodes)
      if (Node* n = w.Get()) DestroyNodeNow(*n);
  }
}

// ---------------------------------------------------------------- scenes

Scene* World::NewScene(const std::string& name) {
  // Scenes are held by pointer, so a Scene* stays valid while the vector grows or loses other
  // entries.
  scenes_.push_back(std::make_unique<Scene>(*this, nextSceneHandle_++, name));
  return scenes_.back().get();
}

bool World::HasSceneBuilder(const std::string& name) const {
  if (sceneBuilders_.Has(name)) return true;
  Log::Error("Scene '" + name + "' couldn't be loaded because no scene builder of that name is registered.");
  return false;
}

std::shared_ptr<AsyncOperation> World::LoadSceneAsync(const std::string& name, LoadSceneMode mode) {
  if (!HasSceneBuilder(name)) return nullptr;
  auto op = std::make_shared<AsyncOperation>();
  op->sceneName_ = name;
  op->mode_ = mode;
  sceneOps_.push_back(op);
  return op;
}

Scene* World::LoadScene(const std::string& name, LoadSceneMode mode) {
  if (!HasSceneBuilder(name)) return nullptr;
  AsyncOperation op;
  op.sceneName_ = name;
  op.mode_ = mode;
  ActivateScene(op);
  return GetSceneByName(name);
}

std::shared_ptr<AsyncOperation> World::UnloadSceneAsync(const std::string& name) {
  if (!GetSceneByName(name)) {
    Log::Error("Cannot unload scene '" + name + "': it is not loaded.");
    return nullptr;
  }
  auto op = std::make_shared<AsyncOperation>();
  op->sceneName_ = name;
  op->unload_ = true;
  sceneOps_.push_back(op);
  return op;
}

void World::ProcessSceneOps() {
  if (sceneOps_.empty()) return;
  // Works on a copy, since scene builders and completed handlers may queue more operations; those
  // are first handled in a later call.
  auto ops = sceneOps_;
  for (auto& op : ops) {
    if (op->done_) continue;
    if (op->unload_) {
      if (Scene* s = GetSceneByName(op->sceneName_)) UnloadScene(s);
      op->progress_ = 1;
      op->done_ = true;
      op->completed.Raise(*op);
      continue;
    }
    // With sceneLoadFrames_ at 3, progress reads 0.3, 0.6 and 0.9 over three frames; activation
    // follows in the fourth at the earliest, or later if it is being held back.
    if (op->framesLoading_ < sceneLoadFrames_) {
      ++op->framesLoading_;
      // Exactly 0.9 once loaded: callers compare against it.
      op->progress_ = op->framesLoading_ == sceneLoadFrames_
                          ? 0.9f
                          : 0.9f * static_cast<float>(op->framesLoading_) / static_cast<float>(sceneLoadFrames_);
      continue;
    }
    if (!op->allowSceneActivation_) continue;
    ActivateScene(*op);
  }
  std::erase_if(sceneOps_, [](const std::shared_ptr<AsyncOperation>& op) { return op->done_; });
}

void World::ActivateScene(AsyncOperation& op) {
  const SceneBuilder* builder = sceneBuilders_.Get(op.sceneName_);
  if (op.mode_ == LoadSceneMode::Single) {
    // Copied first because UnloadScene erases from scenes_.
    std::vector<Scene*> old;
    for (auto& s : scenes_) old.push_back(s.get());
    for (Scene* s : old) UnloadScene(s);
  }
  Scene* scene = NewScene(op.sceneName_);
  scene->loaded_ = true;
  if (!activeScene_ || op.mode_ == LoadSceneMode::Single) activeScene_ = scene;
  Build([&] {
    Scene* prev = buildScene_;
    // Roots the builder creates then land in the new scene, even in an additive load where another
    // scene stays active.
    buildScene_ = scene;
    if (builder && *builder) (*builder)(*this, *scene);
    buildScene_ = prev;
  });
  op.progress_ = 1;
  op.done_ = true;
  op.completed.Raise(op);
}

void World::UnloadScene(Scene* scene) {
  if (!scene || scene == persistent_.get()) return;
  while (!scene->roots_.empty()) DestroyNodeNow(*scene->roots_.back());
  // Cleared only after the roots are gone, so their teardown callbacks can still find the scene by
  // name.
  scene->loaded_ = false;
  auto it = std::find_if(scenes_.begin(), scenes_.end(), [scene](const auto& s) { return s.get() == scene; });
  std::unique_ptr<Scene> owned;
  if (it != scenes_.end()) {
    // Held to the end of the function, so the active and build scene pointers are replaced before
    // the Scene is freed.
    owned = std::move(*it);
    scenes_.erase(it);
  }
  if (activeScene_ == scene) activeScene_ = scenes_.empty() ? nullptr : scenes_.front().get();
  if (buildScene_ == scene) buildScene_ = nullptr;
}

Scene* World::GetSceneByName(const std::string& name) const {
  for (const auto& s : scenes_)
    if (s->name_ == name && s->loaded_) return s.get();
  return nullptr;
}

bool World::SetActiveScene(Scene* scene) {
  if (!scene || !scene->loaded_ || scene == persistent_.get()) return false;
  activeScene_ = scene;
  return true;
}

std::vector<Scene*> World::LoadedScenes() const {
  std::vector<Scene*> out;
  for (const auto& s : scenes_)
    if (s->loaded_) out.push_back(s.get());
  out.push_back(persistent_.get());
  return out;
}

void World::KeepAcrossLoads(Node* node) {
  if (!node) return;
  // Scenes hold only roots, so the whole tree around the node moves, not just the node.
  Node* root = node->Root();
  if (root->scene_ == persistent_.get()) return;
  auto& list = root->scene_->roots_;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->get() == root) {
      std::unique_ptr<Node> owned = std::move(*it);
      list.erase(it);
      owned->SetSceneRecursive(persistent_.get());
      persistent_->roots_.push_back(std::move(owned));
      TouchHierarchy();
      break;
    }
}

// ---------------------------------------------------------------- application

void World::SetFocus(bool hasFocus) {
  hasFocus_ = hasFocus;
  ForEachComponent([hasFocus](Component& c) { GuardedCall(c, "OnApplicationFocus", [&] { c.OnApplicationFocus(hasFocus); }); });
  OnFocusChanged.Raise(hasFocus);
}

void World::Quit() {
  if (quitting_) return;
  // Set before the callbacks, so a component that calls Quit from OnApplicationQuit returns at
  // once instead of recursing.
  quitting_ = true;
  ForEachComponent([](Component& c) { GuardedCall(c, "OnApplicationQuit", [&] { c.OnApplicationQuit(); }); });
  OnQuitEvent.Raise();
  // Comes after the callbacks, so preferences they change are written too.
  prefs_.Flush();
}

void World::LowMemory() {
  ForEachComponent([](Component& c) { GuardedCall(c, "OnLowMemory", [&] { c.OnLowMemory(); }); });
  OnLowMemoryEvent.Raise();
}

int World::NameToLayer(const std::string& name) const {
  for (int i = 0; i < 32; ++i)
    if (!layerNames_[i].empty() && layerNames_[i] == name) return i;
  return -1;
}

const std::string& World::LayerToName(int layer) const {
  return layer >= 0 && layer < 32 ? layerNames_[layer] : kEmpty;
}

void World::SetLayerName(int layer, const std::string& name) {
  if (layer >= 0 && layer < 32) layerNames_[layer] = name;
}

std::size_t World::NextServiceSlot() {
  static std::atomic<std::size_t> next{0};
  return next.fetch_add(1);
}

void* World::AddService(std::size_t slot, std::type_index type, std::shared_ptr<void> (*make)()) {
  // By type first: a copy of Service<T> in another library may hold another slot.
  auto it = services_.find(type);
  if (it == services_.end()) it = services_.emplace(type, make()).first;
  // Grows just far enough: slot 5 in a table of 2 makes it 6 long, with the entries between left
  // null.
  if (slot >= serviceSlots_.size()) serviceSlots_.resize(slot + 1, nullptr);
  serviceSlots_[slot] = it->second.get();
  return it->second.get();
}

SingletonState& World::GetSingletonState(std::type_index type) {
  std::lock_guard lock(singletonMutex_);
  auto& slot = singletons_[type];
  if (!slot) slot = std::make_unique<SingletonState>();
  // Still valid after the lock is released: each state has its own heap allocation, so a growing
  // map moves only the pointer to it.
  return *slot;
}

std::size_t World::NextSingletonSlot() {
  static std::atomic<std::size_t> next{0};
  return next.fetch_add(1);
}

SingletonState& World::SingletonStateAt(std::size_t slot, std::type_index type) {
  // By type: a copy of SingletonStateOf<T> in another library may hold another slot.
  SingletonState& state = GetSingletonState(type);
  // Release order makes the finished state visible to a thread that loads the pointer with
  // acquire. A slot past the table is not cached, but the state is returned all the same.
  if (slot < kSingletonSlots) singletonSlots_[slot].store(&state, std::memory_order_release);
  return state;
}

}  // namespace Mirvel::Engine
