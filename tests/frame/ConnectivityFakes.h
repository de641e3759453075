// Test doubles for the neighbours of the connectivity and status checks:
// a toast service that shows a term once at a time (reporting ids now or
// when told), an AR switch, location status, persona rights, a notification
// service and a term translator. Each is a plain object that registers a
// weak handle with the current world, as the real services do.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "engine/World.h"
#include "frame/IARSwitch.h"
#include "frame/ILocationStatus.h"
#include "frame/INotificationService.h"
#include "frame/IPersonaRights.h"
#include "frame/ITermTranslator.h"
#include "frame/IToastService.h"

namespace Mirvel::General::Testing {

class FakeToastService : public IToastService {
 public:
  explicit FakeToastService(Engine::World& world) {
    IToastService::Register(world, Engine::WeakPtr<IToastService>(this, anchor_.Flag()));
  }

  struct Shown {
    std::string id;
    ToastTermRequest request;
  };
  std::vector<Shown> shown;            // every toast that appeared
  std::vector<std::string> removed;    // every RemoveToast call, in order
  std::vector<std::string> visible;    // ids on screen now
  int showCalls = 0;
  // When set, ids are reported only by ReportHeldIds(), as a slow overlay would.
  bool holdIds = false;

  void ShowTerm(const ToastTermRequest& request, std::function<void(const std::string&)> onShown) override {
    ++showCalls;
    for (const Shown& s : shown)
      if (s.request.term == request.term && IsVisible(s.id)) return Report(s.id, std::move(onShown));
    Shown s{"toast-" + std::to_string(shown.size() + 1), request};
    shown.push_back(s);
    visible.push_back(s.id);
    Report(s.id, std::move(onShown));
  }
  void RemoveToast(const std::string& id, bool /*instantly*/) override {
    removed.push_back(id);
    std::erase(visible, id);
  }
  void ReportHeldIds() {
    auto held = std::move(held_);
    held_.clear();
    for (auto& [id, fn] : held) fn(id);
  }
  bool IsVisible(const std::string& id) const {
    return std::find(visible.begin(), visible.end(), id) != visible.end();
  }

 private:
  void Report(const std::string& id, std::function<void(const std::string&)> onShown) {
    if (holdIds)
      held_.emplace_back(id, std::move(onShown));
    else if (onShown)
      onShown(id);
  }
  std::vector<std::pair<std::string, std::function<void(const std::string&)>>> held_;
  Engine::WeakAnchor anchor_;
};

class FakeARSwitch : public IARSwitch {
 public:
  explicit FakeARSwitch(Engine::World& world) {
    IARSwitch::Register(world, Engine::WeakPtr<IARSwitch>(this, anchor_.Flag()));
  }
  bool on = false;
  Engine::Event<bool> changed;
  bool IsAREnabled() const override { return on; }
  Engine::Event<bool>& OnARChanged() override { return changed; }
  void Switch(bool value) {
    on = value;
    changed.Raise(value);
  }

 private:
  Engine::WeakAnchor anchor_;
};

class FakeLocationStatus : public ILocationStatus {
 public:
  explicit FakeLocationStatus(Engine::World& world) {
    ILocationStatus::Register(world, Engine::WeakPtr<ILocationStatus>(this, anchor_.Flag()));
  }
  bool gpsInitialized = false;
  bool permissionDenied = false;
  bool serviceRunning = false;
  bool IsGPSInitialized() const override { return gpsInitialized; }
  bool IsLocationPermissionDenied() const override { return permissionDenied; }
  bool IsLocationServiceRunning() const override { return serviceRunning; }

 private:
  Engine::WeakAnchor anchor_;
};

class FakePersonaRights : public IPersonaRights {
 public:
  FakePersonaRights(Engine::World& world, bool mapRight) : hasMap(mapRight) {
    IPersonaRights::Register(world, Engine::WeakPtr<IPersonaRights>(this, anchor_.Flag()));
  }
  bool hasMap;
  bool CurrentPersonaHasMapRight() const override { return hasMap; }

 private:
  Engine::WeakAnchor anchor_;
};

class FakeNotificationService : public INotificationService {
 public:
  explicit FakeNotificationService(Engine::World& world) {
    INotificationService::Register(world, Engine::WeakPtr<INotificationService>(this, anchor_.Flag()));
  }
  std::vector<NotificationRequest> posted;
  void CreateNotification(const NotificationRequest& request) override { posted.push_back(request); }

 private:
  Engine::WeakAnchor anchor_;
};

class FakeTermTranslator : public ITermTranslator {
 public:
  explicit FakeTermTranslator(Engine::World& world) {
    ITermTranslator::Register(world, Engine::WeakPtr<ITermTranslator>(this, anchor_.Flag()));
  }
  std::optional<std::string> TranslationOf(const std::string& term) const override {
    if (term == "Popup.NoGPS.Message") return std::string("Location access is off");
    return std::nullopt;
  }

 private:
  Engine::WeakAnchor anchor_;
};

}  // namespace Mirvel::General::Testing
