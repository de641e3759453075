// VisionMLManager: room recognition at a venue. Once a calibrated room exit
// has aligned the floor plan, the recogniser tracks the room the AR camera
// stands in (on the floor plan): entering a room switches the signage to that room's
// sign; the load button is offered while the room's content is not the one
// loaded, and SelectStation switches the AR content to the room's station.
// The room classifier (an outside component) reports its labels through
// ClassificationResult; a best label above its confidence that persists
// long enough becomes the candidate, whose table row names the station.
// SelectStation (the load button) loads by mode: in room tracking the room's
// station, with the classifier (MachineLearning) the candidate's station,
// waiting for AR tracking before it listens again, and otherwise "002".
// It never writes a persona: what the content does leaves the visitor's
// rights as they are.
// Owner: the main scene, only when the project uses room recognition.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Node;
class Text;
}  // namespace Mirvel::Engine
namespace Mirvel::ARCalibration {
class ARCalibrationManager;
}

namespace Mirvel::ARScene {

class RoomTrackingBehaviour;
struct VenueRooms;

class VisionMLManager : public Engine::Component {
 public:
  enum class Mode { None = 0, MachineLearning = 1, RoomTracking = 2 };
  static constexpr double waitingForCalibrationInterval = 20.0;
  // The room the visitor is assumed to start in.
  static constexpr const char* kStartRoom = "K13";

  Engine::WeakPtr<ARCalibration::ARCalibrationManager> arCalibrationManager;
  Engine::WeakPtr<RoomTrackingBehaviour> roomTracking;
  Engine::WeakPtr<Engine::Node> loadButton;
  Engine::WeakPtr<Engine::Text> loadButtonLabel;
  Mode mode = Mode::None;
  std::string candidateRoom;
  std::string roomTrackingLoadedID = kStartRoom;
  double waitingForCalibrationUntil = -1;
  // The station chosen for loading with the classifier.
  std::string currentStationID;
  // Raised when the mode changes.
  Engine::Event<Mode> OnModeChanged;
  // Raised when SelectStation starts loading a station (its id).
  Engine::Event<const std::string&> OnStationSelected;
  // Set by the scene: the onboarding shown again and the app-wide media
  // pause (under the recogniser's own media id) when the recogniser resets.
  std::function<void()> showOnboarding;
  std::function<void()> pauseMedia;
  // The room the camera entered (an empty id: it left every room).
  Engine::Event<const std::string&> OnRoomEntered;

  // ---- the classifier ----
  static constexpr const char* kNoMatch = "No match";
  struct Appearance {
    std::string label;
    double time = 0;
  };
  float confidenceThreshold = 0.9f;
  float secondsAboveThreshold = 0;
  bool filterResults = false;
  std::string mainStationCandidate = "001";
  Appearance currentCandidateFirstAppearance;
  Appearance nextCandidateFirstAppearance;
  Appearance previousCandidateFirstAppearance;
  Appearance currentCandidateLastAppearance;
  float lastSeenThreshold = 10;
  // The debug read-outs and whether the preview shows a match.
  std::string m_result;
  std::string beforeFiltering;
  bool previewShown = false;
  // Shown while the classifier reports a match.
  std::vector<Engine::WeakPtr<Engine::Node>> mlPreview;
  Engine::WeakPtr<Engine::Text> roomIndicator;
  Engine::WeakPtr<Engine::Text> confidenceThresholdLabel;
  Engine::WeakPtr<Engine::Text> secondsAboveThresholdLabel;
  Engine::WeakPtr<Engine::Text> lastSeenThresholdLabel;
  // The candidate's label and station, after each change of either.
  Engine::Event<const std::string&, const std::string&> OnClassifierCandidate;

  // "No match", or results "label,confidence" joined by ";", best first.
  void ClassificationResult(const std::string& message);
  void SetFilter(bool active) { filterResults = active; }
  // With exactly three results, what the third's and second's rows rule out.
  static std::vector<std::string> FilterResults(const std::vector<std::string>& results, const VenueRooms& venue,
                                                std::string* beforeFilteringText);

  // The tuning controls: each keeps its value and writes its label.
  void UpdateConfidenceThreshold(float value);
  void UpdateSecondsAboveThreshold(float value);
  void UpdateLastSeenThreshold(float value);

  void UpdateMode(Mode newMode);
  void SelectStation();
  void TestStationSelection() { SelectStation(); }
  // Only in the self-guided flow without a map: back to the start room with
  // the panel held back, the onboarding shown, the signs hidden and media paused.
  void Reset();

 protected:
  void Start() override;
  void Update() override;

 private:
  ARCalibration::ARCalibrationManager* Calibration() const;
  bool TrackRoom();
  void SwitchTo(const std::string& stationId, bool mlEnabled);
  Engine::Routine WaitForTracking();
  void OnCalibrationFinished();
  void FinishCalibration();
  bool calibrationPending_ = false;
  void Smooth(const std::string& label, double time, float persistence);
  std::string announcedLabel_;
  Engine::ScheduleHandle trackingWait_;
};

}  // namespace Mirvel::ARScene
