// Scenes: named sets of root nodes, made by scene builders.
//
// A scene builder is a C++ function that creates a scene's nodes and
// components and sets the references an editor would set. Builders are
// registered by name in the world's SceneRegistry and run when the scene is
// loaded; Awake and OnEnable run only after the builder has returned.
//
// Asynchronous loads report progress from 0 to 0.9 while "loading" (a few
// frames), hold there while allowSceneActivation is false, then activate in
// the next frame: the builder runs, progress becomes 1, isDone is set and
// `completed` is raised.
//
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Event.h"

namespace Mirvel::Engine {

class Node;
class World;
class Scene;

using SceneBuilder = std::function<void(World&, Scene&)>;

class Scene {
 public:
  Scene(World& world, int handle, std::string name) : world_(&world), handle_(handle), name_(std::move(name)) {}
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& Name() const { return name_; }
  int Handle() const { return handle_; }
  bool IsLoaded() const { return loaded_; }
  std::vector<Node*> RootNodes() const;
  std::size_t RootCount() const { return roots_.size(); }

 private:
  friend class World;
  friend class Node;
  World* world_;
  int handle_;
  std::string name_;
  bool loaded_ = false;
  std::vector<std::unique_ptr<Node>> roots_;
};

enum class LoadSceneMode { Single, Additive };
enum class ThreadPriority { Low, BelowNormal, Normal, High };

class AsyncOperation {
 public:
  float Progress() const { return progress_; }
  bool IsDone() const { return done_; }
  bool AllowSceneActivation() const { return allowSceneActivation_; }
  void SetAllowSceneActivation(bool allow) { allowSceneActivation_ = allow; }
  // Failed ends of an operation (unknown scene) also set isDone.
  bool Failed() const { return failed_; }
  const std::string& SceneName() const { return sceneName_; }
  // Raised once, when the operation is done. A handler attached after that
  // never runs; test IsDone() first.
  Event<AsyncOperation&> completed;

 private:
  friend class World;
  std::string sceneName_;
  float progress_ = 0;
  bool done_ = false;
  bool failed_ = false;
  bool allowSceneActivation_ = true;
  bool unload_ = false;
  LoadSceneMode mode_ = LoadSceneMode::Additive;
  int framesLoading_ = 0;
};

class SceneRegistry {
 public:
  void Register(const std::string& name, SceneBuilder builder) { builders_[name] = std::move(builder); }
  bool Has(const std::string& name) const { return builders_.count(name) != 0; }
  const SceneBuilder* Get(const std::string& name) const {
    auto it = builders_.find(name);
    return it == builders_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, SceneBuilder> builders_;
};

}  // namespace Mirvel::Engine
