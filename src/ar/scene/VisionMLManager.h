// VisionMLManager: room recognition at a venue. Once a calibrated room exit
// has aligned the floor plan, the recogniser tracks the room the AR camera
// stands in (on the floor plan): entering a room switches the signage to that room's
// sign; the load button is offered while the room's content is not the one
// loaded, and SelectStation switches the AR content to the room's station.
// The room classifier (an outside component) reports its labels through
// ClassificationResult; a best label above its confidence that persists
// long enough becomes the candidate, whose table row names the station.
// It never writes a persona: what the content does leaves the visitor's
// rights as they are.
// Owner: the main scene, only when the project uses room recognition.
// Thread rules: main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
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
  enum class Mode { None, RoomTracking, MachineLearning };
  static constexpr double waitingForCalibrationInterval = 20.0;

  Engine::WeakPtr<ARCalibration::ARCalibrationManager> arCalibrationManager;
  Engine::WeakPtr<RoomTrackingBehaviour> roomTracking;
  Engine::WeakPtr<Engine::Node> loadButton;
  Mode mode = Mode::None;
  std::string candidateRoom;
  std::string roomTrackingLoadedID;
  double waitingForCalibrationUntil = -1;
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
  // The debug read-outs and whether the preview shows a match.
  std::string m_result;
  std::string beforeFiltering;
  bool previewShown = false;
  Engine::WeakPtr<Engine::Text> roomIndicator;
  // The candidate's label and station, after each change of either.
  Engine::Event<const std::string&, const std::string&> OnClassifierCandidate;

  // "No match", or results "label,confidence" joined by ";", best first.
  void ClassificationResult(const std::string& message);
  void SetFilter(bool active) { filterResults = active; }
  // With exactly three results, what the third's and second's rows rule out.
  static std::vector<std::string> FilterResults(const std::vector<std::string>& results, const VenueRooms& venue,
                                                std::string* beforeFilteringText);

  void UpdateMode(Mode newMode) {
    if (mode != newMode) mode = newMode;
  }
  void SelectStation();
  void Reset();

 protected:
  void Start() override;
  void Update() override;

 private:
  ARCalibration::ARCalibrationManager* Calibration() const;
  bool TrackRoom();
  void OnCalibrationFinished();
  void FinishCalibration();
  bool calibrationPending_ = false;
  void Smooth(const std::string& label, double time, float persistence);
  std::string announcedLabel_;
};

}  // namespace Mirvel::ARScene
