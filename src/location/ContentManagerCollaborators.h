// ContentManagerCollaborators: what tour progress (ContentManager) calls of
// the map and its markers, the preview panel, AR calibration and the world
// map, the AR scenes, the bottom sheet, the prompts, and the guide and editor
// tools, each as the least it calls. The scene builder sets weak handles to
// them on the manager; an unset or gone handle makes its step a no-op, so
// progress works before those components exist.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/WeakPtr.h"
#include "location/CenterMapType.h"
#include "location/IStationMarkers.h"

namespace Mirvel::Data {
class SceneRecord;
class StationRecord;
}  // namespace Mirvel::Data

namespace Mirvel::Location {

// A station marker as progress marks it.
class IProgressMarker {
 public:
  virtual ~IProgressMarker() = default;
  virtual std::string StationId() const = 0;
  // No-op for a marker without a selected icon.
  virtual void SetSelectedIconShown(bool shown) = 0;
  virtual void SetNotVisitedIconShown(bool shown) = 0;
  virtual void SetState(StationMarkerState state) = 0;
  // A hint that the marker is about to be used: a walk over thousands of
  // markers asks for the next ones' memory early. Safe to skip; no effect.
  virtual void FetchAhead() const {}
  // Where the marker's station stands in the database, 1-based (0: not
  // known): a hint the caller checks before it trusts it.
  virtual int StationNumber() const { return 0; }
};

// The map controller.
class IProgressMap {
 public:
  virtual ~IProgressMap() = default;
  virtual void UpdateCurrentSceneGeoDist() = 0;
  // Metres from the user to the current scene, as the map last measured.
  virtual double CurrentSceneDist() const = 0;
  // The current station's position (x latitude, y longitude, degrees).
  virtual void SetCurrentStationVector2d(glm::dvec2 position) = 0;
  // Makes the marker of the station with that id the current one (none when no marker shows it).
  virtual void SetCurrentStationMarker(const std::string& stationId) = 0;
  // The closest-scene button: the scene's first thumbnail and a distance
  // text; no-op when the map has no such button.
  virtual void UpdateClosestSceneButton(const Data::SceneRecord& scene, const std::string& distanceText) = 0;
  virtual void ZoomOnUserAndCurrentStation(General::CenterMapType type) = 0;
  // The placed markers in placing order.
  virtual std::vector<Engine::WeakPtr<IProgressMarker>> ProgressMarkers() = 0;
};

// The preview panel.
class IProgressPreviewPanel {
 public:
  virtual ~IProgressPreviewPanel() = default;
  virtual void SetLastPreviewedStation(std::shared_ptr<Data::StationRecord> station) = 0;
};

// AR calibration as progress reads and switches it (the world's IARSwitch
// tells on/off and raises the change when this is unset).
class IProgressAR {
 public:
  virtual ~IProgressAR() = default;
  virtual bool IsAREnabled() const = 0;
  virtual void SetAREnabled(bool enabled) = 0;
  virtual bool IsCalibrated() const = 0;
  virtual bool WasCalibratedThisSession() const = 0;
  virtual bool UseCloudAnchors() const = 0;
  // A calibration runs and is not done.
  virtual bool IsCalibrationRunning() const = 0;
  virtual void EnablePlaneDetectionTemporarily(float seconds) = 0;
  // The world map controller.
  virtual void ResetWorldMapState() = 0;
  virtual bool IsWorldmapMatched() const = 0;
};

// The AR scene manager.
class IProgressScenes {
 public:
  virtual ~IProgressScenes() = default;
  virtual void FindCurrentSceneGO() = 0;
  // Hides the scene root with that id under the content origin (inactive ones included).
  virtual void HideSceneRoot(const std::string& sceneId) = 0;
  virtual void InitializeContentForCurrentScene() = 0;
};

// One popup button: a translated label and its action (may be empty).
struct ProgressPopupButton {
  std::string label;
  std::function<void()> onClick;
};

// The bottom sheet, the generic popup and notification.
class IProgressPrompts {
 public:
  virtual ~IProgressPrompts() = default;
  // Refills the whole bottom sheet.
  virtual void PopulateAllPanels() = 0;
  virtual void ShowPopup(const std::string& title, const std::string& message,
                         std::vector<ProgressPopupButton> buttons) = 0;
  // The possible-dangers warning: a notification with that (translated) title.
  virtual void ShowDangerNotification(const std::string& title) = 0;
  virtual void ResetNotification() = 0;
};

// Guided tours, the idle screen and the content editor.
class IProgressGuideTools {
 public:
  virtual ~IProgressGuideTools() = default;
  virtual bool IsLivestreamModeEnabled() const = 0;
  // Shows the idle screen (fading); `appeared` runs once when it has appeared.
  virtual void ShowIdleScreen(std::function<void()> appeared) = 0;
  // Shows the idle screen on every guided device.
  virtual void SyncedShowIdleScreen() = 0;
  virtual bool IsMarkerTutorialShown() const = 0;
  // Presses the edit toolbar's done button when it is shown.
  virtual void FinishEditToolbar() = 0;
  virtual void ResetObjectManipulation() = 0;
  // A guide's or creator's close: start-tour button hidden, the manipulated
  // object dropped with saving, the edits saved.
  virtual void CloseGuideEditing() = 0;
  // On every scene change: the editor's undo history is cleared and its
  // lists scroll to the current item.
  virtual void OnSceneChangedForEditor() = 0;
};

}  // namespace Mirvel::Location
