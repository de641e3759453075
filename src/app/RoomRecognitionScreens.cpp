/*
 * Builds room recognition into the main scene when the active project asks for it: recogniser,
 * floor plan, load button, debug controls and the listeners that write to the transcript. The
 * venue file is read as posted work, so signs, points, sign authoring and exits are made later in
 * its completion callback, and stay absent when the file cannot be read or parsed. Components
 * reach each other through weak pointers that are checked at use. Several handlers hold the world
 * by reference, so it must outlive them.
 */
#include "app/RoomRecognitionScreens.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/AppScenes.h"
#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/scene/QTVSignageManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/scene/RoomExitBehaviour.h"
#include "ar/scene/RoomTrackingBehaviour.h"
#include "ar/scene/RoomTrackingCameraBehaviour.h"
#include "ar/scene/VenueRooms.h"
#include "ar/scene/VisionMLManager.h"
#include "content/MediaManager.h"
#include "data/UserManager.h"
#include "engine/Button.h"
#include "engine/Camera.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ITermTranslator.h"
#include "platform/ar/RoomClassifier.h"

namespace Mirvel::App {

namespace {
// A project name becomes a file name only when it is a plain name.
bool PlainName(const std::string& name) {
  // The name ends up in the path venues/<name>.json, so separators and dots are refused:
  // "my-venue_2" passes, "../x" and "a.b" do not. An empty name or one above 64 characters fails
  // as well.
  if (name.empty() || name.size() > 64) return false;
  // isalnum is undefined for negative char values, hence the cast to unsigned char.
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}

// Each exit of the venue stands where the calibration puts the content
// origin: the marker hangs at that exit.
void BuildRoomExits(Engine::World& world, ARCalibration::ARCalibrationManager& ar, ARScene::VisionMLManager& recogniser,
                    const ARScene::VenueRooms& venue) {
  // Without a content origin there is no node to hang the exits on, so none are made.
  Engine::Node* origin = ar.objectsOrigin.Get();
  if (!origin) return;
  for (const ARScene::VenuePoint& point : venue.exits) {
    Engine::Node* node = world.CreateNode("RoomExit_" + point.id, origin);
    auto* exit = node->AddComponent<ARScene::RoomExitBehaviour>();
    exit->arCalibrationManager = ar.Weak<ARCalibration::ARCalibrationManager>();
    exit->recogniser = recogniser.Weak<ARScene::VisionMLManager>();
    Engine::Node* mesh = world.CreateNode("Mesh", node);
    mesh->SetActive(false);
    exit->Mesh = mesh->Weak();
    exit->Listen(exit->OnFloorPlanAligned, [&world](const std::string& id) {
      Transcript::Of(world).Write("rooms: floor plan aligned at " + id);
    });
  }
}

// The classifier's debug controls: the preview shown while it reports a
// match, a switch to the classifier's mode and a test load of its
// candidate's station; its reports reach the recogniser's entry.
void BuildClassifierControls(Engine::World& world, Engine::Node& canvas, ARScene::VisionMLManager& recogniser) {
  // The handlers below run after this function has returned, so they keep this weak pointer and do
  // nothing once the recogniser is gone.
  auto weak = recogniser.Weak<ARScene::VisionMLManager>();
  recogniser.Own(Platform::AR::RoomClassifier::Of(world).OnResult.Subscribe([weak](const std::string& message) {
    if (ARScene::VisionMLManager* r = weak.Get()) r->ClassificationResult(message);
  }));
  Engine::Node* preview = world.CreateNode("RoomPreview", &canvas);
  preview->AddComponent<Engine::RectTransform>();
  preview->AddComponent<Engine::Image>();
  preview->SetActive(false);
  recogniser.mlPreview.push_back(preview->Weak());
  // This helper captures locals by reference and is for use inside this function. The click
  // handler it registers owns its own copies of `weak` and `act`.
  auto addButton = [&](const std::string& name, const std::string& text, std::function<void(ARScene::VisionMLManager&)> act) {
    Engine::Node* node = world.CreateNode(name, &canvas);
    node->AddComponent<Engine::RectTransform>();
    auto* button = node->AddComponent<Engine::Button>();
    Engine::Node* caption = world.CreateNode("Label", node);
    caption->AddComponent<Engine::RectTransform>();
    caption->AddComponent<Engine::Text>()->SetText(text);
    button->Listen(button->OnClick(), [weak, act = std::move(act)] {
      if (ARScene::VisionMLManager* r = weak.Get()) act(*r);
    });
  };
  addButton("RoomClassifierMode", "Classifier",
            [](ARScene::VisionMLManager& r) { r.UpdateMode(ARScene::VisionMLManager::Mode::MachineLearning); });
  addButton("RoomTestSelection", "Test selection", [](ARScene::VisionMLManager& r) { r.TestStationSelection(); });
  addButton("RoomReset", "Reset", [](ARScene::VisionMLManager& r) { r.Reset(); });
  // Tuning: each value's read-out with a step down and a step up.
  struct Tuning {
    const char* name;
    // Pointers to members let one loop serve three settings: where the read-out label is kept, the
    // value itself, and the method that changes it.
    Engine::WeakPtr<Engine::Text> ARScene::VisionMLManager::*label;
    float ARScene::VisionMLManager::*value;
    void (ARScene::VisionMLManager::*update)(float);
    // The change made by one press, and the upper limit. The lower limit is 0 for the three of
    // them.
    float step, max;
  };
  const Tuning tunings[] = {
      {"ConfidenceThreshold", &ARScene::VisionMLManager::confidenceThresholdLabel,
       &ARScene::VisionMLManager::confidenceThreshold, &ARScene::VisionMLManager::UpdateConfidenceThreshold, 0.05f, 1.0f},
      {"SecondsAboveThreshold", &ARScene::VisionMLManager::secondsAboveThresholdLabel,
       &ARScene::VisionMLManager::secondsAboveThreshold, &ARScene::VisionMLManager::UpdateSecondsAboveThreshold, 0.5f,
       60.0f},
      {"LastSeenThreshold", &ARScene::VisionMLManager::lastSeenThresholdLabel,
       &ARScene::VisionMLManager::lastSeenThreshold, &ARScene::VisionMLManager::UpdateLastSeenThreshold, 1.0f, 600.0f},
  };
  for (const Tuning& t : tunings) {
    Engine::Node* label = world.CreateNode(std::string(t.name) + "Label", &canvas);
    label->AddComponent<Engine::RectTransform>();
    // The label is stored before the update call below, so that the update can find its read-out.
    recogniser.*t.label = label->AddComponent<Engine::Text>()->Weak<Engine::Text>();
    (recogniser.*t.update)(recogniser.*t.value);
    // Makes a "Down" and an "Up" button per setting. The handler copies `t`, since the table is
    // gone when a press comes. With step 0.5 and value 2.3, "+" gives 2.8, which is 5.6 steps,
    // rounded to 6, so 3.0; a result past the limits is held at 0 or max.
    for (const float sign : {-1.0f, 1.0f})
      addButton(std::string(t.name) + (sign < 0 ? "Down" : "Up"), sign < 0 ? "-" : "+",
                [&world, t, sign](ARScene::VisionMLManager& r) {
                  // Rounded to the step, so repeated presses land on the shown values.
                  const float stepped = std::round((r.*t.value + sign * t.step) / t.step) * t.step;
                  (r.*t.update)(std::clamp(stepped, 0.0f, t.max));
                  // Read after the update, so the line carries the new value; a label that is gone
                  // gives an empty text.
                  std::string shown = (r.*t.label).Get() ? (r.*t.label).Get()->GetText() : std::string();
                  // Line breaks in the read-out become spaces, which keeps the transcript entry on
                  // one line.
                  std::replace(shown.begin(), shown.end(), '\n', ' ');
                  Transcript::Of(world).Write("rooms: " + shown);
                });
  }
  recogniser.Listen(recogniser.OnModeChanged, [&world](ARScene::VisionMLManager::Mode mode) {
    const char* name = mode == ARScene::VisionMLManager::Mode::MachineLearning ? "MachineLearning"
                       : mode == ARScene::VisionMLManager::Mode::RoomTracking  ? "RoomTracking"
                                                                               : "None";
    Transcript::Of(world).Write(std::string("rooms: mode ") + name);
  });
  recogniser.Listen(recogniser.OnStationSelected, [&world](const std::string& station) {
    Transcript::Of(world).Write("rooms: loading station " + station);
  });
}

// The venue's sign table for the authoring command, with the room signs'
// form as its template (kept inactive).
void BuildSignAuthoring(Engine::World& world, ARScene::RoomTrackingBehaviour& rooms) {
  // A venue without sign titles gets no authoring node.
  if (rooms.venue.signTitles.empty()) return;
  Engine::Node* node = world.CreateNode("SignAuthoring", &rooms.GetNode());
  node->SetActive(false);
  Engine::Node* prefab = rooms.MakeSign("SignTemplate", node);
  auto* manager = node->AddComponent<ARScene::QTVSignageManager>();
  manager->titles = rooms.venue.signTitles;
  manager->signPrefab = prefab->Weak();
}
}  // namespace

// Creates the nodes and wiring at once and leaves the venue's own content to the callback at the
// end. The recogniser and its buttons therefore exist before the rooms are known.
void BuildRoomRecognition(Engine::World& world, Engine::Node& canvas, ARCalibration::ARCalibrationManager& ar,
                          const std::filesystem::path& resourcesDir) {
  auto settings = General::ActiveProjectConfiguration::Current();
  // Nothing at all is built unless the project has the feature on and its name can serve as a file
  // name.
  if (!settings || !settings->useMLRoomRecognition || !PlainName(settings->projectName)) return;
  Engine::Node* node = world.CreateNode("VisionMLManager");
  auto* recogniser = node->AddComponent<ARScene::VisionMLManager>();
  recogniser->arCalibrationManager = ar.Weak<ARCalibration::ARCalibrationManager>();
  Engine::Node* plan = world.CreateNode("RoomTracking");
  auto* rooms = plan->AddComponent<ARScene::RoomTrackingBehaviour>();
  Engine::Node* signs = world.CreateNode("Signs", plan);
  signs->SetActive(false);
  rooms->signsParent = signs->Weak();
  recogniser->roomTracking = rooms->Weak<ARScene::RoomTrackingBehaviour>();
  rooms->arCalibrationManager = ar.Weak<ARCalibration::ARCalibrationManager>();

  Engine::Node* buttonNode = world.CreateNode("RoomLoadButton", &canvas);
  buttonNode->AddComponent<Engine::RectTransform>();
  auto* button = buttonNode->AddComponent<Engine::Button>();
  Engine::Node* label = world.CreateNode("Label", buttonNode);
  label->AddComponent<Engine::RectTransform>();
  auto* labelText = label->AddComponent<Engine::Text>();
  labelText->SetText(General::ITermTranslator::Translate("ML.FindContent"));
  recogniser->loadButton = buttonNode->Weak();
  recogniser->loadButtonLabel = labelText->Weak<Engine::Text>();
  button->Listen(button->OnClick(), [weak = recogniser->Weak<ARScene::VisionMLManager>()] {
    if (ARScene::VisionMLManager* r = weak.Get()) r->SelectStation();
  });
  BuildClassifierControls(world, canvas, *recogniser);
  // The floor plan's top view follows the visitor.
  Engine::Node* topView = world.CreateNode("RoomTrackingCamera", plan);
  // The camera is looked up at each call instead of being kept, and the result is null while the
  // calibration manager or its rig is missing.
  topView->AddComponent<ARScene::RoomTrackingCameraBehaviour>()->arCamera =
      [weakAr = ar.Weak<ARCalibration::ARCalibrationManager>()]() -> Engine::Camera* {
    ARCalibration::ARCalibrationManager* a = weakAr.Get();
    ARCalibration::ARSetupManager* rig = a ? a->ARSetup() : nullptr;
    return rig ? rig->arCamera.Get() : nullptr;
  };
  // The id is made once and shared by copies of this callback, so repeated pauses carry the same
  // id.
  recogniser->pauseMedia = [id = std::make_shared<Content::MediaInstanceId>()] {
    if (Content::MediaManager* media = Content::MediaManager::Instance()) media->TriggerGlobalPause(id->Value());
  };

  Engine::Node* indicator = world.CreateNode("RoomIndicator", &canvas);
  indicator->AddComponent<Engine::RectTransform>();
  recogniser->roomIndicator = indicator->AddComponent<Engine::Text>()->Weak<Engine::Text>();
  recogniser->Listen(recogniser->OnClassifierCandidate, [&world](const std::string& label, const std::string& station) {
    Transcript::Of(world).Write("rooms: classifier candidate " + label + ", station " + station);
  });

  recogniser->Listen(recogniser->OnRoomEntered, [&world](const std::string& room) {
    Transcript::Of(world).Write(room.empty() ? std::string("rooms: outside every room") : "rooms: entered " + room);
  });
  rooms->Listen(rooms->OnSignageChanged, [&world](const std::string& room, const std::string& title) {
    // The persona is asked for when the signage changes, not when the listener is made, so the
    // line names the one current at that time.
    Transcript::Of(world).Write("signage: " + room + " \"" + title + "\", persona " +
                                std::string(Data::UserManager::CurrentPersona()->Name()));
  });

  const std::filesystem::path file = resourcesDir / "venues" / (settings->projectName + ".json");
  // The first function reads the file and the second receives its text. Both own a copy of the
  // path, since the local one is gone by then.
  world.PostWork([file] { return ReadText(file); },
                 [weak = rooms->Weak<ARScene::RoomTrackingBehaviour>(), file, &world,
                  weakAr = ar.Weak<ARCalibration::ARCalibrationManager>(),
                  weakMl = recogniser->Weak<ARScene::VisionMLManager>()](std::optional<std::string> text) {
                   // The floor plan may have been destroyed while the file was being read.
                   ARScene::RoomTrackingBehaviour* r = weak.Get();
                   if (!r) return;
                   std::string error;
                   // An unreadable file leaves `error` empty, and the warning then names the file
                   // alone; a parse failure adds its reason.
                   std::optional<ARScene::VenueRooms> venue =
                       text ? ARScene::VenueRooms::Parse(*text, error) : std::nullopt;
                   if (!venue) {
                     Engine::Log::Warning("Room recognition: no venue rooms in " + file.filename().string() +
                                          (error.empty() ? "" : ": " + error));
                     return;
                   }
                   // The venue must be in place before the calls below, which work from the
                   // component's own copy.
                   r->venue = std::move(*venue);
                   r->BuildSigns();
                   r->BuildPoints();
                   BuildSignAuthoring(world, *r);
                   // Exits need both the calibration manager and the recogniser, so they are left
                   // out if either has gone in the meantime.
                   if (weakAr && weakMl) BuildRoomExits(world, *weakAr.Get(), *weakMl.Get(), r->venue);
                 });
}

}  // namespace Mirvel::App
