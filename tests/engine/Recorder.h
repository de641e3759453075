// A component that writes every lifecycle callback it receives into a shared
// journal, to check ordering across components and frames.
#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Node.h"

namespace Mirvel::Engine::Testing {

using Journal = std::vector<std::string>;

class Recorder : public Component {
 public:
  // The journal is borrowed and must outlive the component, since OnDestroy still writes to it.
  Recorder(Journal* journal, std::string name) : journal_(journal), name_(std::move(name)) {}
  // A copy shares the journal and takes over name and hooks, so its entries look like the
  // original's.
  Recorder(const Recorder&) = default;

  // A hook runs after its entry is written, so whatever it sets off is journalled after that
  // entry.
  std::function<void(Recorder&)> onAwake, onEnable, onStart, onUpdate, onDisable, onDestroy;
  bool recordUpdates = true;

 protected:
  void Awake() override { Log("Awake", onAwake); }
  void OnEnable() override { Log("OnEnable", onEnable); }
  void Start() override { Log("Start", onStart); }
  // With recordUpdates off, Update writes nothing but still runs its hook; LateUpdate has no hook
  // and falls silent.
  void Update() override {
    if (recordUpdates) Log("Update", onUpdate);
    else if (onUpdate) onUpdate(*this);
  }
  void LateUpdate() override {
    if (recordUpdates) journal_->push_back(name_ + ".LateUpdate");
  }
  void OnDisable() override { Log("OnDisable", onDisable); }
  void OnDestroy() override { Log("OnDestroy", onDestroy); }

 private:
  void Log(const char* what, const std::function<void(Recorder&)>& hook) {
    journal_->push_back(name_ + "." + what);
    if (hook) hook(*this);
  }
  Journal* journal_;
  std::string name_;
};

}  // namespace Mirvel::Engine::Testing
