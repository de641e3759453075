// StationMarkerCollaborators: what the station markers and the cluster pins
// need of tour progress and of later subsystems (the preview panel, the
// bottom sheet, the content editor, the accessibility mode, the hints), each
// as the least they call, and StationMarkerLinks, the world's one place
// where the scene builder puts the weak handles that every marker reads.
// Markers come from a pool at any time, so they read the links when they
// need them instead of keeping copies. An unset or gone handle makes its
// step a no-op. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Data {
class DatabaseManager;
class StationRecord;
}  // namespace Mirvel::Data
namespace Mirvel::Engine {
class Camera;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::Platform::Map {
class MapView;
}

namespace Mirvel::Location {

class IStationMarkers;
class MapCameraMovementController;
class MapController;

// Tour progress, as a marker reads and changes it.
class IMarkerTourProgress {
 public:
  virtual ~IMarkerTourProgress() = default;
  virtual std::shared_ptr<Data::StationRecord> CurrentStation() const = 0;
  virtual bool ManuallySelectedStation() const = 0;
  virtual void SetManuallySelectedStation(bool manually) = 0;
  virtual void SetCurrentStation(std::shared_ptr<Data::StationRecord> station, bool invokeStationChangedEvent) = 0;
  // Plain assignment: no event, nothing else changes.
  virtual void AssignCurrentStation(std::shared_ptr<Data::StationRecord> station) = 0;
  virtual Engine::Event<>& OnCurrentStationChanged() = 0;
  // Whether the unlocked list holds the station (by stationIDInt); asked by
  // every marker of a rebuild, so it must not search the list.
  virtual bool IsStationUnlocked(std::int32_t stationIDInt) = 0;
};

// The later subsystems a marker tap reaches.
class IStationMarkerEnvironment {
 public:
  virtual ~IStationMarkerEnvironment() = default;
  // The content editor is placing a station.
  virtual bool IsPlacingStation() const = 0;
  // The visitor switched the accessibility mode on.
  virtual bool IsAccessibilityModeEnabled() const = 0;
  virtual bool IsMiniMapVisible() const = 0;
  virtual bool IsPreviewPanelVisible() const = 0;
  virtual void SkipPreview(const std::shared_ptr<Data::StationRecord>& station) = 0;
  // Shows the point-of-interest sheet with its navigation bar only; `done`
  // runs once, with whether the sheet was shown (its gate may refuse).
  virtual void ShowSheetNavigationBar(std::function<void(bool shown)> done) = 0;
  virtual void CancelFirstStationNudge() = 0;
};

struct StationMarkerLinks {
  Engine::WeakPtr<IMarkerTourProgress> content;
  Engine::WeakPtr<IStationMarkerEnvironment> environment;
  Engine::WeakPtr<IStationMarkers> markerSet;
  Engine::WeakPtr<Platform::Map::MapView> map;
  Engine::WeakPtr<MapController> mapController;
  Engine::WeakPtr<MapCameraMovementController> movement;
  Engine::WeakPtr<Engine::Camera> mapCamera;
  std::function<Data::DatabaseManager*()> databaseManager;

  static StationMarkerLinks& Of(Engine::World& world);
};

}  // namespace Mirvel::Location
