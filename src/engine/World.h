// World: everything one running app owns: its scenes and nodes, the clock,
// the scheduler, tweens, player preferences, data folder, worker pool and
// main-thread queue, console log and single-instance registry.
//
// World::Current() is the world whose frame is running (or the last one made
// current); single instances resolve inside it. Two worlds in one process
// are two devices.
//
// Tests drive time by hand: Step(dt) runs one frame, StepFrames(n) and
// RunFor(seconds) run many. Nothing reads the system clock.
//
// Thread rules: main thread only, except PostWork's work function and
// MainQueue().Post, which are safe from any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/Clock.h"
#include "engine/Event.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/PlayerPreferences.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "engine/UpdatePassEntry.h"
#include "engine/WeakPtr.h"
#include "engine/WorkerPool.h"

namespace Mirvel::Engine {

class CloneMap;
class TweenManager;

struct WorldOptions {
  std::string name = "device";
  // Persistent data folder. Empty: a fresh temporary folder, removed with the world.
  std::filesystem::path dataFolder;
  int workerThreads = 2;
  // Frames an asynchronous scene load spends "loading" before it reaches 0.9.
  int sceneLoadFrames = 3;
  // Each frame first waits until the worker pool is idle, so worker I/O takes
  // no virtual time and a run is the same every time (the host and start-up
  // tests; app code itself never waits on workers).
  bool settleWorkersEachFrame = false;
  // Where player preferences persist; none keeps them in memory only.
  std::unique_ptr<PreferencesStore> preferencesStore;
};

// Per-type state of a single-instance component type, inside one world.
struct SingletonState {
  std::recursive_mutex lock;
  WeakPtr<Component> instance;
  bool shuttingDown = false;
  bool isInstantiated = false;
};

// A template: builds a subtree under the node it is given (its root).
struct Template {
  std::string name;
  std::function<void(World&, Node& root)> build;
};

class World {
 public:
  explicit World(WorldOptions options = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static World* Current();
  void MakeCurrent();
  // Makes a world current for a scope and restores the previous one.
  class Scope {
   public:
    explicit Scope(World& w) : previous_(Current()) { w.MakeCurrent(); }
    ~Scope();

   private:
    World* previous_;
  };

  const std::string& Name() const { return name_; }
  Clock& GetClock() { return clock_; }
  const Clock& GetClock() const { return clock_; }
  Scheduler& GetScheduler() { return scheduler_; }
  TweenManager& Tweens() { return *tweens_; }
  PlayerPreferences& Prefs() { return prefs_; }
  const std::filesystem::path& DataFolder() const { return dataFolder_; }
  WorkerPool& Workers() { return *workers_; }
  // Each frame waits for the worker pool first (a simulation on virtual time).
  bool SettlesWorkersEachFrame() const { return settleWorkersEachFrame_; }
  MainThreadQueue& MainQueue() { return mainQueue_; }
  ConsoleLog& GetLog() { return log_; }
  SceneRegistry& SceneBuilders() { return sceneBuilders_; }

  // Frames.
  void Step(double dt);
  void StepFrames(int frames, double dt = 1.0 / 60.0);
  void RunFor(double seconds, double dt = 1.0 / 60.0);
  // Steps frames until pred holds, pausing briefly on the real clock between
  // frames so worker replies can arrive. For tests of real threads; gives up
  // after `realTimeoutSeconds` and returns false.
  bool PumpUntil(const std::function<bool()>& pred, double realTimeoutSeconds = 5.0, double dt = 1.0 / 60.0);

  // Runs `work` on the worker pool, then `reply` with its result on the main
  // thread during a later frame, unless `owner` is gone by then.
  template <class Work, class Reply>
  void PostWork(Work work, Reply reply, std::shared_ptr<WeakFlag> owner = {});

  // Nodes.
  // A new active node: under `parent` if given, else a root of the scene being
  // built, else of the active scene.
  Node* CreateNode(const std::string& name, Node* parent = nullptr);
  Node* CreateNodeInScene(const std::string& name, Scene& scene);
  void Destroy(Node* node);
  void Destroy(Component* component);
  void DestroyImmediate(Node* node);
  void DestroyImmediate(Component* component);
  // Runs the template's builder on a new node under `parent`; activation waits
  // until the builder returns.
  Node* Instantiate(const Template& templ, Node* parent = nullptr);
  // Clones a subtree with copies of its clonable components.
  Node* Instantiate(const Node& original, Node* parent = nullptr);
  // The first root, or descendant, with this name in the loaded scenes (active only).
  Node* FindNode(const std::string& name) const;
  template <class T>
  T* FindComponent(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> FindComponents(bool includeInactive = false) const;
  // Changes whenever what a search for components in a subtree finds could
  // change: a node placed, moved, reordered, removed, activated or
  // deactivated, a component added or destroyed. Lets per-frame searches
  // keep their result while nothing changed.
  std::uint64_t HierarchyStamp() const { return hierarchyStamp_; }
  // Runs the builder and defers Awake/OnEnable of everything it creates until it returns.
  void Build(const std::function<void()>& builder);

  // Scenes.
  std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name, LoadSceneMode mode = LoadSceneMode::Additive);
  // Builds the scene at once (between or inside frames).
  Scene* LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
  std::shared_ptr<AsyncOperation> UnloadSceneAsync(const std::string& name);
  Scene* GetSceneByName(const std::string& name) const;
  Scene* ActiveScene() const { return activeScene_; }
  bool SetActiveScene(Scene* scene);
  std::vector<Scene*> LoadedScenes() const;
  // Moves a root node to the scene that survives every load and unload.
  void KeepAcrossLoads(Node* node);
  Scene& PersistentScene() { return *persistent_; }

  // Application events, delivered to every component and to these events.
  void SetFocus(bool hasFocus);
  bool HasFocus() const { return hasFocus_; }
  void Quit();
  bool IsQuitting() const { return quitting_; }
  void LowMemory();
  Event<bool> OnFocusChanged;
  Event<> OnLowMemoryEvent;
  Event<> OnQuitEvent;

  // Application settings the app writes.
  int targetFrameRate = -1;
  int vSyncCount = 1;
  ThreadPriority backgroundLoadingPriority = ThreadPriority::Normal;

  // Layer names (32 layers).
  int NameToLayer(const std::string& name) const;
  const std::string& LayerToName(int layer) const;
  void SetLayerName(int layer, const std::string& name);

  SingletonState& GetSingletonState(std::type_index type);
  // The same state found by a number per type, without a lock or hashing
  // once it exists (single-instance lookups run many times a frame).
  template <class T>
  SingletonState& SingletonStateOf();

  // One object of type T per world, made on first use (default-constructed)
  // and destroyed with the world after its scenes. For app-wide registries
  // that must be per device, such as the message bus.
  template <class T>
  T& Service();

  // Counts for tests and benchmarks.
  std::size_t NodeCount() const { return nodeCount_; }
  std::size_t LiveComponentCount() const;
  // Components the Update (late: LateUpdate) pass still visits.
  std::size_t PassComponentCount(bool late) const;

 private:
  friend class Node;
  friend class Component;
  friend class Scene;
  void TouchHierarchy() { ++hierarchyStamp_; }

  void RegisterComponent(Component* c);
  void UnregisterComponent(Component* c);
  void QueueStart(Component* c);
  void RunStarts();
  void RunUpdates(bool late);
  void ProcessSceneOps();
  void ProcessDestroys();
  void ActivateScene(AsyncOperation& op);
  void UnloadScene(Scene* scene);
  Scene* NewScene(const std::string& name);
  // Logs why when there is none.
  bool HasSceneBuilder(const std::string& name) const;
  void RefreshActivation(Node& node);
  void ComputeFlags(Node& node);
  void SyncActivation(Node& node);
  void SyncComponent(Component& c);
  void DeferActivation(Node& node);
  void PlaceNode(std::unique_ptr<Node> node, Node* parent);
  void MarkDestroying(Node& node);
  void DestroyCallbacks(Node& node);
  void ForgetSubtree(Node& node);
  using ComponentList = internal::ComponentList;
  enum ListIndex { kAllComponents = 0, kUpdatePass = 1, kLateUpdatePass = 2 };
  void RemoveFromList(int list, Component* c);
  void CompactLists();
  void DestroyNodeNow(Node& node);
  void DestroyComponentNow(Component& c);
  bool CallbackRunningIn(const Node& node) const;
  void ForEachComponent(const std::function<void(Component&)>& fn);
  Node* NewNode(const std::string& name);
  std::unique_ptr<Node> CloneTree(const Node& original, CloneMap& map);

  std::string name_;
  Clock clock_;
  Scheduler scheduler_;
  std::unique_ptr<TweenManager> tweens_;
  PlayerPreferences prefs_;
  std::filesystem::path dataFolder_;
  bool ownsDataFolder_ = false;
  std::unique_ptr<WorkerPool> workers_;
  MainThreadQueue mainQueue_;
  ConsoleLog log_;
  SceneRegistry sceneBuilders_;
  int sceneLoadFrames_;
  bool settleWorkersEachFrame_;

  std::vector<std::unique_ptr<Scene>> scenes_;
  std::unique_ptr<Scene> persistent_;
  Scene* activeScene_ = nullptr;
  Scene* buildScene_ = nullptr;
  int nextSceneHandle_ = 1;
  std::vector<std::shared_ptr<AsyncOperation>> sceneOps_;

  NodeId nextNodeId_ = 0;
  std::size_t nodeCount_ = 0;
  ComponentList lists_[3];
  int updatePassDepth_ = 0;
  std::uint64_t hierarchyStamp_ = 0;
  std::vector<WeakPtr<Component>> pendingStarts_;
  std::vector<WeakPtr<Node>> destroyNodes_;
  std::vector<WeakPtr<Component>> destroyComponents_;
  int buildDepth_ = 0;
  std::vector<WeakPtr<Node>> deferredActivation_;

  bool hasFocus_ = true;
  bool quitting_ = false;
  std::string layerNames_[32];
  std::mutex singletonMutex_;
  std::unordered_map<std::type_index, std::unique_ptr<SingletonState>> singletons_;
  static constexpr std::size_t kSingletonSlots = 512;
  std::array<std::atomic<SingletonState*>, kSingletonSlots> singletonSlots_{};
  static std::size_t NextSingletonSlot();
  SingletonState& SingletonStateAt(std::size_t slot, std::type_index type);
  std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
  // The same services by a number per type, so that the lookups of every
  // frame are one array read instead of hashing a type name.
  std::vector<void*> serviceSlots_;
  static std::size_t NextServiceSlot();
  void* AddService(std::size_t slot, std::type_index type, std::shared_ptr<void> (*make)());
};

template <class T>
T& World::Service() {
  static const std::size_t slot = NextServiceSlot();
  if (slot < serviceSlots_.size() && serviceSlots_[slot]) return *static_cast<T*>(serviceSlots_[slot]);
  return *static_cast<T*>(
      AddService(slot, std::type_index(typeid(T)), [] { return std::static_pointer_cast<void>(std::make_shared<T>()); }));
}

template <class T>
SingletonState& World::SingletonStateOf() {
  static const std::size_t slot = NextSingletonSlot();
  if (slot < kSingletonSlots)
    if (SingletonState* state = singletonSlots_[slot].load(std::memory_order_acquire)) return *state;
  return SingletonStateAt(slot, std::type_index(typeid(T)));
}

template <class Work, class Reply>
void World::PostWork(Work work, Reply reply, std::shared_ptr<WeakFlag> owner) {
  MainThreadQueue* queue = &mainQueue_;
  workers_->Post([queue, work = std::move(work), reply = std::move(reply), owner = std::move(owner)]() mutable {
    using Result = decltype(work());
    if constexpr (std::is_void_v<Result>) {
      // Work without a result: the reply takes no arguments.
      work();
      queue->Post([reply = std::move(reply), owner]() mutable {
        if (owner && !owner->alive.load()) return;
        reply();
      });
    } else {
      auto result = std::make_shared<Result>(work());
      queue->Post([reply = std::move(reply), result, owner]() mutable {
        if (owner && !owner->alive.load()) return;
        reply(std::move(*result));
      });
    }
  });
}

template <class T>
T* World::FindComponent(bool includeInactive) const {
  for (Scene* s : LoadedScenes())
    for (const auto& root : s->roots_)
      if (T* t = root->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> World::FindComponents(bool includeInactive) const {
  std::vector<T*> out;
  for (Scene* s : LoadedScenes())
    for (const auto& root : s->roots_) {
      auto part = root->GetComponentsInChildren<T>(includeInactive);
      out.insert(out.end(), part.begin(), part.end());
    }
  return out;
}

}  // namespace Mirvel::Engine
