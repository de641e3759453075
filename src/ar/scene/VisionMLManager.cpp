/*
 * Decides which station's content is on offer and loads it on request. A successful calibration
 * only sets a flag; the next Update settles it, then works out from the mode, the camera's room
 * and the current station whether the load button shows. Classifier messages take a separate path:
 * they are filtered, held to a confidence threshold and smoothed over time into
 * mainStationCandidate. SelectStation brings both paths together, picking a station by mode and
 * handing it to SwitchStationContent. In room tracking, candidateRoom, roomTrackingLoadedID and
 * waitingForCalibrationUntil together form the state, so they must be changed with each other in
 * mind.
 */
#include "ar/scene/VisionMLManager.h"

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/calibration/StationContentSwitch.h"
#include "ar/scene/RoomTrackingBehaviour.h"
#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ITermTranslator.h"
#include "frame/Logger.h"
#include "data/StationRecord.h"
#include "location/ContentManager.h"
#include "platform/ar/ARSimulation.h"
#include "ui/IPointOfInterestPanel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace Mirvel::ARScene {

// Prefers the manager wired to this component and falls back to the singleton, which is asked for
// only once it reports itself instantiated. Null is a normal answer, and the callers here check
// for it.
ARCalibration::ARCalibrationManager* VisionMLManager::Calibration() const {
  if (auto* a = arCalibrationManager.Get()) return a;
  return ARCalibration::ARCalibrationManager::isInstantiated() ? ARCalibration::ARCalibrationManager::Instance()
                                                               : nullptr;
}

void VisionMLManager::Start() {
  currentStationID = mainStationCandidate;
  mode = Mode::None;
  if (auto* ar = Calibration()) Listen(ar->OnCalibrationSuccess(), [this] { OnCalibrationFinished(); });
}

// The mode is stored before the event goes out, so a handler reading the field sees the new value.
// Setting the current mode again raises nothing, which lets Update call this every frame.
void VisionMLManager::UpdateMode(Mode newMode) {
  if (mode == newMode) return;
  mode = newMode;
  OnModeChanged.Raise(mode);
}

namespace {
// The buffer holds even the largest float: 39 digits before the point, a sign and the one or two
// decimals used here. Fixed(0.9f, 2) gives "0.90".
std::string Fixed(float value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
  return text;
}
void Write(const Engine::WeakPtr<Engine::Text>& label, const std::string& text) {
  if (Engine::Text* t = label.Get()) t->SetText(text);
}
}  // namespace

// This value is the fallback: ClassificationResult replaces it with the row's minimumConfidence
// when the best label has a row in the venue.
void VisionMLManager::UpdateConfidenceThreshold(float value) {
  confidenceThreshold = value;
  Write(confidenceThresholdLabel, "Confidence Threshold: " + Fixed(value, 2));
}

// Also a fallback, replaced by the row's secondsAboveConfidenceThreshold for a label that has a
// row.
void VisionMLManager::UpdateSecondsAboveThreshold(float value) {
  secondsAboveThreshold = value;
  Write(secondsAboveThresholdLabel, "Seconds Above\nConfidence Threshold\nThreshold: " + Fixed(value, 1));
}

void VisionMLManager::UpdateLastSeenThreshold(float value) {
  lastSeenThreshold = value;
  Write(lastSeenThresholdLabel, "Last Seen\nThreshold: " + Fixed(value, 1));
}

void VisionMLManager::OnCalibrationFinished() {
  // A room exit's alignment, heard on the same success, may start room
  // tracking: the mode is read once every success handler has run.
  calibrationPending_ = true;
}

// The flag is cleared first, so one success is settled once. Clearing the deadline at the end lets
// TrackRoom follow the camera again after a load.
void VisionMLManager::FinishCalibration() {
  calibrationPending_ = false;
  auto* ar = Calibration();
  Location::ContentManager* content = ar ? ar->contentManager.Get() : nullptr;
  const bool atFirst = content && content->currentStation && content->currentStation->stationID == "001";
  Write(loadButtonLabel, General::ITermTranslator::Translate(atFirst ? "ML.FindNextMarker" : "ML.FindContent"));
  if (mode != Mode::RoomTracking) return;
  if (RoomTrackingBehaviour* rooms = roomTracking.Get()) rooms->ToggleSigns(true);
  waitingForCalibrationUntil = -1;
}

// Returns whether the load button should be offered. While a deadline is running the candidate
// room is frozen; with no deadline it follows the camera. A missing camera or floor plan means no
// offer.
bool VisionMLManager::TrackRoom() {
  auto* ar = Calibration();
  auto* rig = ar ? ar->ARSetup() : nullptr;
  Engine::Camera* camera = rig ? rig->arCamera.Get() : nullptr;
  RoomTrackingBehaviour* rooms = roomTracking.Get();
  if (!camera || !rooms) return false;
  const double now = GetWorld().GetClock().Time();
  // The load brought no calibration in time. Forgetting the loaded room makes the comparison at
  // the end true again, so the visitor can retry: a load chosen at 100 s with the 20 s interval is
  // offered again just after 120 s.
  if (waitingForCalibrationUntil > 0 && now > waitingForCalibrationUntil) {
    roomTrackingLoadedID.clear();
  } else if (waitingForCalibrationUntil <= 0) {
    // The camera is taken into the floor plan's own space, so the lookup holds however calibration
    // has placed the plan in the world. Height plays no part; x and z alone choose the room.
    const glm::vec3 local = rooms->GetNode().InverseTransformPoint(camera->GetNode().Position());
    const VenueRoom* room = rooms->venue.RoomAt(local.x, local.z);
    const std::string id = room ? room->id : std::string();
    // Acts only when the room changes, so the event fires once per crossing and not once per
    // frame. Leaving all rooms raises an empty id but leaves the last signage as it is.
    if (id != candidateRoom) {
      candidateRoom = id;
      if (Engine::Text* indicator = roomIndicator.Get()) indicator->SetText(id);
      OnRoomEntered.Raise(id);
      if (!id.empty()) rooms->ShowSignage(id);
    }
  }
  return !candidateRoom.empty() && candidateRoom != roomTrackingLoadedID;
}

void VisionMLManager::Update() {
  // Settled before the mode is read below, so a mode set by another success handler already counts
  // in this frame.
  if (calibrationPending_) FinishCalibration();
  bool show = mode == Mode::None;
  if (mode == Mode::RoomTracking) show = TrackRoom();
  Engine::Node* button = loadButton.Get();
  if (!button) return;
  // The venue's first station is found by its image marker: until it is
  // calibrated there is nothing to load, and once it is, the next marker is
  // looked for without recognising rooms.
  auto* ar = Calibration();
  Location::ContentManager* content = ar ? ar->contentManager.Get() : nullptr;
  // A non-null station implies a non-null content manager, which in turn came from ar, so ar can
  // be used inside without another check.
  if (const auto& station = content ? content->currentStation : nullptr;
      station && station->stationID == "001" && station->calibrationMode == Data::CalibrationMode::ImageMarker) {
    show = false;
    if (ar->IsCalibrated()) {
      UpdateMode(Mode::None);
      show = true;
    }
  }
  // Touches the node only when its state differs, as this runs every frame.
  if (button->ActiveSelf() != show) button->SetActive(show);
}

void VisionMLManager::SelectStation() {
  auto* ar = Calibration();
  if (!ar) return;
  switch (mode) {
    case Mode::RoomTracking: {
      RoomTrackingBehaviour* rooms = roomTracking.Get();
      const VenueRoom* room = rooms ? rooms->venue.Find(candidateRoom) : nullptr;
      if (!room) return;
      // On Initializing or NotFound the method leaves without recording anything, so the room
      // still differs from the loaded one and the button stays on offer.
      const auto result = ARCalibration::SwitchStationContent(*ar, ARCalibration::FindStation(*ar, room->station), {});
      if (result == ARCalibration::StationSwitchResult::Initializing ||
          result == ARCalibration::StationSwitchResult::NotFound)
        return;
      OnStationSelected.Raise(room->station);
      roomTrackingLoadedID = candidateRoom;
      // Starts the wait that TrackRoom watches: room detection pauses until FinishCalibration
      // clears this value.
      waitingForCalibrationUntil = GetWorld().GetClock().Time() + waitingForCalibrationInterval;
      return;
    }
    case Mode::MachineLearning:
      currentStationID = mainStationCandidate;
      SwitchTo(currentStationID, true);
      return;
    case Mode::None:
      SwitchTo("002", false);
      return;
  }
}

void VisionMLManager::SwitchTo(const std::string& stationId, bool mlEnabled) {
  auto* ar = Calibration();
  if (!ar) return;
  // An earlier wait for tracking is dropped, so it cannot turn the classifier mode on in the
  // middle of this switch.
  StopRoutine(trackingWait_);
  // The guard of the demo order may keep the current station: then the
  // classifier does not take over afterwards.
  auto listen = std::make_shared<bool>(mlEnabled);
  // The callback has to be passed in before the result is known. It therefore shares the flag with
  // this method, which can still withdraw it below once the result turns out to be Guarded. The
  // weak reference covers a component that is gone by the time the callback runs.
  const auto result = ARCalibration::SwitchStationContent(
      *ar, ARCalibration::FindStation(*ar, stationId), [self = Weak<VisionMLManager>(), listen] {
        VisionMLManager* ml = self.Get();
        if (ml && *listen) ml->trackingWait_ = ml->StartRoutine(ml->WaitForTracking());
      });
  if (result == ARCalibration::StationSwitchResult::Guarded) *listen = false;
  if (result == ARCalibration::StationSwitchResult::Started) OnStationSelected.Raise(stationId);
}

// Polls the session once per frame. If tracking is already running, the mode changes without
// waiting a frame.
Engine::Routine VisionMLManager::WaitForTracking() {
  while (Platform::AR::ARSimulation::Of(GetWorld()).SessionState() != Platform::AR::ARSessionState::SessionTracking)
    co_await Engine::Wait::NextFrame();
  UpdateMode(Mode::MachineLearning);
}

namespace {
std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, at)) parts.push_back(part);
  return parts;
}
// The label before the first ",".
std::string LabelOf(const std::string& result) { return result.substr(0, result.find(',')); }
// Gives -1 for a missing, partly numeric or non-finite value, which fails any threshold of zero or
// more. "K13,0.93" gives 0.93, while "K13,0.93x" gives -1.
float ConfidenceOf(const std::string& result) {
  const auto comma = result.find(',');
  if (comma == std::string::npos) return -1;
  const std::string text = result.substr(comma + 1);
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return -1;
  return v;
}
// The listed sub-areas count as one room, so "K13left" and "K13back" both become "K13" and do not
// compete with each other in Smooth. The search resumes after the three characters just written.
std::string FoldK13(std::string label) {
  for (const char* part : {"K13back", "K13left", "K13right", "K13middle", "K13eingang"}) {
    const std::string p(part);
    for (auto at = label.find(p); at != std::string::npos; at = label.find(p, at + 3)) label.replace(at, p.size(), "K13");
  }
  return label;
}
}  // namespace

// Order matters, because ClassificationResult takes the first survivor as the best. If the third
// label's row excludes the first label but not the second, the second result moves up to first
// place. Any count other than three passes through, and beforeFilteringText is then left
// untouched.
std::vector<std::string> VisionMLManager::FilterResults(const std::vector<std::string>& results,
                                                        const VenueRooms& venue, std::string* beforeFilteringText) {
  if (results.size() != 3) return results;
  const std::string a = LabelOf(results[0]), b = LabelOf(results[1]), c = LabelOf(results[2]);
  if (beforeFilteringText) *beforeFilteringText = "Before filtering:\n" + results[0] + "\n" + results[1] + "\n" + results[2];
  const kvStationID* r3 = venue.Row(c);
  const kvStationID* r2 = venue.Row(b);
  if (!r3) return results;
  if (r3->Excludes(b) && r3->Excludes(a)) return {results[2]};
  if (r3->Excludes(b)) return {results[0], results[2]};
  if (r3->Excludes(a) || (r2 && r2->Excludes(a))) return {results[1], results[2]};
  return results;
}

void VisionMLManager::ClassificationResult(const std::string& message) {
  auto* ar = Calibration();
  auto* rig = ar ? ar->ARSetup() : nullptr;
  if (Engine::Camera* camera = rig ? rig->arCamera.Get() : nullptr) {
    // Brings the pitch into 0 to 360, so the single check below also rejects a camera looking up:
    // -10 becomes 350 and is over 40.
    float pitch = std::fmod(camera->GetNode().EulerAngles().x, 360.0f);
    if (pitch < 0) pitch += 360.0f;
    // Only a level camera, or one looking down a little, sees the room.
    if (pitch > 40.0f) return;
  }
  previewShown = message != kNoMatch;
  for (const auto& weak : mlPreview)
    if (Engine::Node* preview = weak.Get()) preview->SetActive(previewShown);
  if (!previewShown) return;
  RoomTrackingBehaviour* rooms = roomTracking.Get();
  static const VenueRooms kNoVenue;
  const VenueRooms& venue = rooms ? rooms->venue : kNoVenue;
  std::vector<std::string> results = Split(message, ';');
  // A classifier reports a handful; more is not a classifier's answer.
  if (results.size() > 16) return;
  if (filterResults) results = FilterResults(results, venue, &beforeFiltering);
  m_result = "Debug info:\n";
  const double now = GetWorld().GetClock().Time();
  for (std::size_t i = 0; i < results.size(); ++i) {
    const std::string label = LabelOf(results[i]);
    const float confidence = ConfidenceOf(results[i]);
    std::ostringstream line;
    line << label << " (" << confidence << ")\n";
    // Lower results go only into the debug text; the first alone can change the candidate.
    if (i > 0) {
      m_result += line.str();
      continue;
    }
    const std::string folded = FoldK13(label);
    float threshold = confidenceThreshold;
    float persistence = secondsAboveThreshold;
    if (const kvStationID* row = venue.Row(folded)) {
      threshold = row->minimumConfidence;
      persistence = row->secondsAboveConfidenceThreshold;
    }
    if (confidence < threshold) continue;
    Smooth(folded, now, persistence);
    m_result += line.str();
  }
}

// Keeps a single stray label from changing the room. A rival must stay the rival for longer than
// persistence: with 1.5 s and a first showing at 10.0, it takes over at 11.6 but not at 11.5. A
// different rival restarts the clock, and so does the current label. The very first label is taken
// at once and returns before any station is looked up.
void VisionMLManager::Smooth(const std::string& label, double time, float persistence) {
  if (currentCandidateFirstAppearance.label.empty()) {
    currentCandidateFirstAppearance = {label, time};
    previousCandidateFirstAppearance = {label, time};
    return;
  }
  if (label == currentCandidateFirstAppearance.label) {
    currentCandidateLastAppearance = {label, time};
    // The current room seen again: a rival must persist from its next showing.
    nextCandidateFirstAppearance = {};
  } else {
    if (nextCandidateFirstAppearance.label != label) {
      nextCandidateFirstAppearance = {label, time};
      General::Logger::LogToConsole("Setting next candidate to " + label);
    }
    if (time - nextCandidateFirstAppearance.time > persistence) {
      // Going back to the previous room restores its earlier appearance record, and
      // previousCandidateFirstAppearance stays as it was.
      if (nextCandidateFirstAppearance.label == previousCandidateFirstAppearance.label) {
        currentCandidateFirstAppearance = previousCandidateFirstAppearance;
      } else {
        previousCandidateFirstAppearance = currentCandidateFirstAppearance;
        General::Logger::LogToConsole("Next candidate replacing current");
        currentCandidateFirstAppearance = nextCandidateFirstAppearance;
      }
    }
  }
  RoomTrackingBehaviour* rooms = roomTracking.Get();
  const std::string& current = currentCandidateFirstAppearance.label;
  const std::string before = mainStationCandidate;
  if (rooms)
    for (const kvStationID& row : rooms->venue.stations)
      if (row.key == current) {
        mainStationCandidate = row.value;
        if (Engine::Text* indicator = roomIndicator.Get()) indicator->SetText(row.key);
      }
  // A label without a row leaves the station unchanged but is still announced, because the label
  // itself differs from the last one announced.
  if (mainStationCandidate != before || announcedLabel_ != current) {
    announcedLabel_ = current;
    OnClassifierCandidate.Raise(current, mainStationCandidate);
  }
}

void VisionMLManager::Reset() {
  auto settings = General::ActiveProjectConfiguration::Current();
  if (!settings || settings->appFlow != General::AppFlow::SelfGuidedWithoutMap) return;
  if (auto* ar = Calibration())
    if (General::IPointOfInterestPanel* panel = ar->poiPanel.Get()) {
      panel->SetDontAllowShowing(true);
      panel->Hide(true, {});
    }
  if (showOnboarding) showOnboarding();
  // Marks the start room as loaded, so TrackRoom offers no load while the visitor stands in it.
  // The deadline is cleared too, or room detection would stay paused.
  roomTrackingLoadedID = kStartRoom;
  waitingForCalibrationUntil = -1;
  if (RoomTrackingBehaviour* rooms = roomTracking.Get()) rooms->ToggleSigns(false);
  if (pauseMedia) pauseMedia();
}

}  // namespace Mirvel::ARScene
