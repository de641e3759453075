// Recording fakes of what the location manager calls: toasts, analytics,
// translations, the AR switch and calibration, tour content, the map, the
// gate, the AR scenes, the guiding line, the sheet and notifications.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/World.h"
#include "frame/IARSwitch.h"
#include "frame/IAnalytics.h"
#include "frame/ITermTranslator.h"
#include "frame/IToastService.h"
#include "location/LocationCollaborators.h"

namespace Mirvel::Location::Testing {

// Shows every term at once under the id "toast-<n>".
class FakeToasts : public Engine::Component, public General::IToastService {
 public:
  // Pairs the request with the id handed out for it, so a test can match a later RemoveToast to
  // its toast.
  struct Shown {
    General::ToastTermRequest request;
    std::string id;
  };
  std::vector<Shown> shown;
  std::vector<std::pair<std::string, bool>> removed;  // id, instantly

  // The id is built from the list size before the push, so the first toast gets "toast-1" and the
  // second "toast-2". The entry is recorded first and the callback then runs before ShowTerm
  // returns, so callers have their id at once.
  void ShowTerm(const General::ToastTermRequest& request, std::function<void(const std::string&)> onShown) override {
    shown.push_back({request, "toast-" + std::to_string(shown.size() + 1)});
    if (onShown) onShown(shown.back().id);
  }
  // Only logs the call. The entry in shown stays, so the numbering goes on counting up and CountOf
  // still includes removed toasts.
  void RemoveToast(const std::string& id, bool instantly) override { removed.emplace_back(id, instantly); }
  // Adds each comparison as 0 or 1, which gives the number of times the term was shown, not how
  // many are still on screen.
  int CountOf(const std::string& term) const {
    int n = 0;
    for (const Shown& s : shown) n += s.request.term == term;
    return n;
  }
};

class FakeAnalytics : public Engine::Component, public General::IAnalytics {
 public:
  std::vector<std::string> events;
  // The second argument is dropped, so tests can check event names and their order only. The name
  // is copied into an owned string because a string_view does not keep its characters alive.
  void SendAnalyticsEvent(std::string_view name, std::string_view) override { events.emplace_back(name); }
};

class FakeTranslator : public Engine::Component, public General::ITermTranslator {
 public:
  std::map<std::string, std::string> terms;
  // A term absent from the map gives nullopt, while one mapped to an empty string gives a present
  // but empty value.
  std::optional<std::string> TranslationOf(const std::string& term) const override {
    auto it = terms.find(term);
    if (it == terms.end()) return std::nullopt;
    return it->second;
  }
};

// One component plays both the AR switch and the calibration state. The flags are independent
// fields: setting calibrated does not raise calibrationSuccess, so a test that needs both must do
// both.
class FakeAR : public Engine::Component, public General::IARSwitch, public IARCalibrationState {
 public:
  bool enabled = false;
  bool calibrated = false;
  bool cloudAnchors = false;
  bool foundMarker = false;
  bool initWithQR = false;
  Engine::Event<bool> changed;
  Engine::Event<> calibrationSuccess;

  bool IsAREnabled() const override { return enabled; }
  Engine::Event<bool>& OnARChanged() override { return changed; }
  // Stores the flag before raising, so a listener that asks IsAREnabled sees the new value. It
  // raises even when the value is unchanged; writing enabled directly changes the state without an
  // event.
  void Set(bool on) {
    enabled = on;
    changed.Raise(on);
  }
  bool IsCalibrated() const override { return calibrated; }
  bool UseCloudAnchors() const override { return cloudAnchors; }
  bool DidFindImageMarker() const override { return foundMarker; }
  bool DidInitWithQR() const override { return initWithQR; }
  Engine::Event<>& OnCalibrationSuccess() override { return calibrationSuccess; }
};

class FakeContent : public Engine::Component, public ILocationTourContent, public IStationEntryGate {
 public:
  std::shared_ptr<Data::StationRecord> station;
  std::shared_ptr<Data::SceneRecord> scene;
  std::shared_ptr<Data::StationRecord> previewed;
  bool unlocked = false;
  int entered = 0;

  // Null until a test assigns a station, which is how the case of no current station is set up.
  std::shared_ptr<Data::StationRecord> CurrentStation() const override { return station; }
  std::shared_ptr<Data::SceneRecord> CurrentScene() const override { return scene; }
  bool HasUnlockedStations() override { return unlocked; }
  std::shared_ptr<Data::StationRecord> LastPreviewedStation() const override { return previewed; }
  void ShowPreviewedStation() override { ++entered; }
};

class FakeMarker : public Engine::Component, public IStationMarker {
 public:
  std::string id;
  int labelUpdates = 0;
  std::string StationId() const override { return id; }
  void UpdateMarkerDurationText() override { ++labelUpdates; }
};

// Calls are logged by name in order, with one exception: SetUserLocation is kept in userLocation
// and leaves no entry in calls.
class FakeMap : public Engine::Component, public ILocationMap {
 public:
  std::vector<std::string> calls;
  // Empty until the first SetUserLocation, so a position never set differs from one at 0, 0. Later
  // calls overwrite it, as latitude then longitude.
  std::optional<std::pair<double, double>> userLocation;
  std::vector<Engine::WeakPtr<IStationMarker>> markers;

  void SetUserLocation(double lat, double lon) override { userLocation = {lat, lon}; }
  void InitUserLocation() override { calls.push_back("InitUserLocation"); }
  // Appends the enumerator's numeric value, so the type with value 1 logs "Zoom1". Renumbering the
  // enum changes the strings tests compare with.
  void ZoomOnUserAndCurrentStation(General::CenterMapType type) override {
    calls.push_back("Zoom" + std::to_string(static_cast<int>(type)));
  }
  void FindAndSetClosestStation(bool) override { calls.push_back("FindAndSetClosestStation"); }
  void DirectToCurrentStation(bool) override { calls.push_back("DirectToCurrentStation"); }
  void PlaceAdminGpsMarker(double, double) override { calls.push_back("PlaceAdminGpsMarker"); }
  std::vector<Engine::WeakPtr<IStationMarker>> StationMarkers() override { return markers; }
};

// Three interfaces write to one calls list, so a test can check the order of steps across the
// scenes, the guiding line and the sheet.
class FakeScenes : public Engine::Component, public IARScenes, public IGuidingLine, public INavigationSheet {
 public:
  std::vector<std::string> calls;
  Engine::Event<> built;
  // Held here until a test calls it to play the user's arrival. It is empty before the first
  // SetTarget, and calling an empty std::function throws.
  std::function<void()> onReached;
  Engine::WeakPtr<Engine::Node> target;
  float showDistance = 0;

  void SetCurrentSceneVisible(bool v) override { calls.push_back(v ? "Visible" : "NotVisible"); }
  void ShowCurrentScene(bool show) override { calls.push_back(show ? "ShowScene" : "HideScene"); }
  void HideAllScenes() override { calls.push_back("HideAllScenes"); }
  Engine::Event<>& OnARScenesInitialized() override { return built; }
  void SetTarget(Engine::WeakPtr<Engine::Node> t, float distance, std::function<void()> reached) override {
    calls.push_back("SetTarget");
    target = t;
    showDistance = distance;
    onReached = std::move(reached);
  }
  // Runs done before returning, so "Populate" comes ahead of whatever done logs. Unlike ShowTerm
  // it makes no check, so done must not be empty.
  void PopulateNavigationBar(std::function<void()> done) override {
    calls.push_back("Populate");
    done();
  }
  // The flags print as 0 or 1 and the offset loses its fraction: Show(true, false, 120.7f) logs
  // "Show 10 120".
  void Show(bool navBarContentOnly, bool navBarUpperPartOnly, float offset) override {
    calls.push_back("Show " + std::to_string(navBarContentOnly) + std::to_string(navBarUpperPartOnly) + " " +
                    std::to_string(static_cast<int>(offset)));
  }
};

class FakeNotifications : public Engine::Component, public IButtonNotifications {
 public:
  std::vector<ButtonNotification> shown;
  void CreateNotification(const ButtonNotification& n) override { shown.push_back(n); }
};

}  // namespace Mirvel::Location::Testing
