// Room recognition at the venue project in the assembled app: once
// calibrated at the entrance, the floor plan lies on the entrance's exit,
// the corridor keeps 1 m and the foyer's sign 1.5 m above the floor, a
// change of language re-titles it, and the room classifier's reports make
// the gallery the candidate with its station; the persona stays Traveller.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/AppOnTheMap.h"
#include "app/AppTestDevice.h"
#include "host/ScenarioRunner.h"
#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/scene/QTVSignageManager.h"
#include "ar/scene/RoomExitBehaviour.h"
#include "ar/scene/QTVSignageBehaviour.h"
#include "ar/scene/RoomTrackingBehaviour.h"
#include "ar/scene/VisionMLManager.h"
#include "data/Persona.h"
#include "data/UserManager.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/ITermTranslator.h"
#include "platform/ar/ARPlane.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/localization/LocalizationManager.h"
#include "platform/permissions/SimulatedPermissions.h"

namespace Mirvel::App {
namespace {

using Platform::Permissions::SimulatedPermissions;
// Runs the VenueTour project with room recognition switched on and checks its signs, floor plan
// and recogniser. The calibration tests walk the app by scenario steps, showing a floor and then
// the station marker, because the heights are measured from the found floor. The sign table test
// needs no AR session: it waits for the sign manager and asks it for signs directly. Classifier
// reports are handed to VisionMLManager as text, so no real recognition takes part, and results
// are read from transcript lines and live components.
constexpr double kFrame = 1.0 / 60;

TEST(AppRoomRecognition, SignsHoverAndRetitleAndTheClassifierNamesTheGallery) {
  Device d([](General::ProjectConfiguration& s) {
    s.projectName = "VenueTour";
    s.useMLRoomRecognition = true;
  });
  SimulatedPermissions::Of(d.world).defaultChoice = SimulatedPermissions::Choice::Allow;
  // With the camera already granted, the press of Go leads straight to AR, without the camera
  // onboarding in between.
  SimulatedPermissions::Of(d.world).SetState(Platform::Permissions::kCamera, SimulatedPermissions::State::Granted);
  Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2085, 16.3725);
  // The venue's own tour, whose first station is "000", as its project names it.
  std::filesystem::copy_file(std::filesystem::path(MIRVEL_RESOURCES_DIR) / "database" / "VenueDatabase.json",
                             d.world.DataFolder() / "varevedodosDatabase.json");
  d.LoadTermsNow();
  ASSERT_TRUE(StartUpToTheMap(d, kFrame));
  std::vector<std::string> lines;
  // Collects lines from here on only, after the start-up. The later searches compare whole lines,
  // so wording, quotes and persona all have to match exactly.
  auto token = Transcript::Of(d.world).OnLine.Subscribe([&lines](const std::string& l) { lines.push_back(l); });
  ScenarioRunner runner{d.world, {kFrame, {}}};
  const ScenarioOutcome outcome = runner.Run(ParseSteps(R"([
    {"expect": {"transcript": "station markers placed"}, "within": 8},
    {"tapStation": "000"}, {"wait": 1.5}, {"press": "Go"}, {"expect": {"ar": true}, "within": 3},
    {"expect": {"transcript": "scenes: built"}, "within": 12}, {"wait": 1},
    {"expect": {"popup": "Watch your step"}, "within": 3}, {"answerPopup": "OK"}, {"wait": 3},
    {"showFloor": 1.2}, {"wait": 2}, {"showMarker": "station-marker"}, {"wait": 2},
    {"expect": {"transcript": "ar: calibrated"}}, {"hideMarker": "station-marker"},
    {"expect": {"transcript": "signage: Foyer \"Foyer: tickets and cloakroom\", persona Traveller"}, "within": 1},
    {"wait": 2}])"));
  ASSERT_EQ(outcome.Message(), "");

  auto* rooms = d.world.FindComponent<ARScene::RoomTrackingBehaviour>(true);
  ASSERT_TRUE(rooms);
  Engine::Node* foyer = nullptr;
  // The list holds weak references, so each is resolved and tested for null before its name is
  // read.
  for (const auto& weak : rooms->signs)
    if (Engine::Node* sign = weak.Get(); sign && sign->Name() == "Foyer") foyer = sign;
  ASSERT_TRUE(foyer && foyer->ActiveInHierarchy());
  Platform::AR::ARPlane* floor = ARCalibration::ARCalibrationManager::Instance()->lowestGroundPlane.Get();
  ASSERT_TRUE(floor);
  EXPECT_NEAR(foyer->Position().y, floor->GetNode().Position().y + 1.5f, 1e-3) << "the sign hovers over the floor";

  EXPECT_NE(std::find(lines.begin(), lines.end(), "rooms: floor plan aligned at Entrance"), lines.end());
  auto* exit = d.world.FindComponent<ARScene::RoomExitBehaviour>(true);
  ASSERT_TRUE(exit);
  EXPECT_EQ(rooms->GetNode().Parent(), nullptr) << "the aligned floor plan stands at the top level";
  // The entrance lies at (0, 0, 2) in the plan's own space. Taking it through the node's transform
  // checks position and rotation together, as a plan turned the wrong way would put this point
  // somewhere else.
  const glm::vec3 entrance = rooms->GetNode().TransformPoint({0, 0, 2});
  EXPECT_NEAR(glm::distance(entrance, exit->GetNode().Position()), 0.0f, 1e-3) << "the plan's entrance is the exit";
  EXPECT_FALSE(exit->Mesh.Get()->ActiveSelf()) << "the exit's mesh is for editors";
  auto* corridor = d.world.FindComponent<ARScene::HallwayOffset>(true);
  ASSERT_TRUE(corridor);
  EXPECT_NEAR(corridor->GetNode().Position().y, floor->GetNode().Position().y + 1.0f, 1e-3);

  // The German line is looked up without stepping a frame, so the sign has to be re-titled during
  // the language change itself.
  ASSERT_TRUE(Platform::Localization::LocalizationManager::Of(d.world).SetCurrentLanguage("de"));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "signage: Foyer \"Foyer: Kasse und Garderobe\", persona Traveller"),
            lines.end());

  auto* ml = d.world.FindComponent<ARScene::VisionMLManager>(true);
  ASSERT_TRUE(ml);
  // Three reports, a simulated second apart, each with Gallery far ahead of Foyer, 0.95 to 0.03.
  for (int i = 0; i < 3; ++i) {
    ml->ClassificationResult("Gallery,0.95;Foyer,0.03");
    d.world.RunFor(1.0, kFrame);
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(), "rooms: classifier candidate Gallery, station 002"), lines.end());
  EXPECT_EQ(ml->mainStationCandidate, "002");
  EXPECT_EQ(std::string(Data::UserManager::CurrentPersona()->Name()), "Traveller");
  // The app's Device is declared before lines and so outlives it. Ending the subscription here
  // keeps lines written during shutdown from reaching a destroyed vector.
  token.Remove();
}

TEST(AppRoomRecognition, TheVenuesSignTableMakesNamedAndTitledSigns) {
  Device d([](General::ProjectConfiguration& s) {
    s.projectName = "VenueTour";
    s.useMLRoomRecognition = true;
  });
  d.LoadTermsNow();
  ASSERT_TRUE(StartUpToTheMap(d, kFrame));
  ARScene::QTVSignageManager* manager = nullptr;
  // The venue file is read off the main thread.
  for (int i = 0; i < 5000 && !manager; ++i) {
    d.world.StepFrames(1, kFrame);
    manager = d.world.FindComponent<ARScene::QTVSignageManager>(true);
    if (!manager) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  auto* rooms = d.world.FindComponent<ARScene::RoomTrackingBehaviour>(true);
  ASSERT_TRUE(manager && rooms);
  // Calling CreateSigns directly returns the signs of this one call, so the comparisons below
  // cover their number and order as well as their texts.
  const std::vector<Engine::Node*> made = manager->CreateSigns(rooms->signsParent.Get());
  std::vector<std::string> names, titles;
  for (Engine::Node* sign : made) {
    names.push_back(sign->Name());
    for (Engine::Text* t : sign->GetComponentsInChildren<Engine::Text>(true))
      if (t->GetNode().Name() == "Title") titles.push_back(t->GetText());
    EXPECT_TRUE(sign->GetComponent<ARScene::QTVSignageBehaviour>()) << "the copies keep their height keeper";
  }
  // Node names are plain forms of the titles behind a number: "Säle „Alte Meister“" becomes
  // SaeleAlteMeister, with the umlaut spelled out and spaces and quotation marks dropped. The
  // titles themselves must keep all of these.
  EXPECT_EQ(names, (std::vector<std::string>{"Sign_NEW001_Ausgang", "Sign_NEW002_SaeleAlteMeister",
                                             "Sign_NEW003_KasseGarderobeFoyer"}));
  EXPECT_EQ(titles, (std::vector<std::string>{"Ausgang", "Säle „Alte Meister“", "Kasse / Garderobe (Foyer)"}));
}

// At a first station "001" found by its image marker the load button waits
// for the calibration, and calibrated there the recogniser stays in mode
// None: the next marker is looked for, not a room.
TEST(AppRoomRecognition, AtAnImageMarkerStation001TheRecogniserStaysInNoneOnceCalibrated) {
  Device d([](General::ProjectConfiguration& s) {
    s.projectName = "VenueTour";
    s.useMLRoomRecognition = true;
  });
  SimulatedPermissions::Of(d.world).defaultChoice = SimulatedPermissions::Choice::Allow;
  SimulatedPermissions::Of(d.world).SetState(Platform::Permissions::kCamera, SimulatedPermissions::State::Granted);
  Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2085, 16.3725);
  d.LoadTermsNow();
  ASSERT_TRUE(StartUpToTheMap(d, kFrame));
  ScenarioRunner runner{d.world, {kFrame, {}}};
  // This walk stops before any marker is shown, so that the load button can be seen hidden; the
  // second walk then calibrates.
  ASSERT_EQ(runner.Run(ParseSteps(R"([
    {"expect": {"transcript": "station markers placed"}, "within": 8},
    {"tapStation": "001"}, {"wait": 1.5}, {"press": "Go"}, {"expect": {"ar": true}, "within": 3},
    {"expect": {"transcript": "scenes: built"}, "within": 12}, {"wait": 1},
    {"expect": {"popup": "Watch your step"}, "within": 3}, {"answerPopup": "OK"}, {"wait": 3},
    {"showFloor": 1.2}, {"wait": 2}])")).Message(), "");
  auto* ml = d.world.FindComponent<ARScene::VisionMLManager>(true);
  ASSERT_TRUE(ml && ml->loadButton.Get());
  EXPECT_FALSE(ml->loadButton.Get()->ActiveSelf()) << "nothing to load before the first marker";
  // The mode button is pressed only after calibration, so the None expected below is the
  // recogniser's state after that press, not merely its state before it.
  ASSERT_EQ(runner.Run(ParseSteps(R"([
    {"showMarker": "station-marker"}, {"wait": 2}, {"expect": {"transcript": "ar: calibrated"}},
    {"hideMarker": "station-marker"}, {"press": "RoomClassifierMode"}, {"wait": 1}])")).Message(), "");
  EXPECT_EQ(ml->mode, ARScene::VisionMLManager::Mode::None);
  EXPECT_TRUE(ml->loadButton.Get()->ActiveSelf());
  // Compared with the translated term, not fixed text, so the check holds in whichever language
  // the app is running.
  EXPECT_EQ(ml->loadButtonLabel.Get()->GetText(), General::ITermTranslator::Translate("ML.FindNextMarker"));
}

}  // namespace
}  // namespace Mirvel::App
