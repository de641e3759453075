// The scene editing hooks: catalogue ids safe in paths and names, undo
// recording restored after a placement that makes no node, the scene checks
// run once the AR session starts, and a scene's geo position moved by its
// horizontal offset only.
#include <array>
#include <cmath>

#include "ar/calibration/ARSetupManager.h"
#include "ar/scene/SceneEditingHost.h"
#include "engine/Camera.h"
#include "platform/ar/ARSession.h"
#include "SceneTestRig.h"

namespace Mirvel::ARScene::Testing {
namespace {

// Stands in for the scene editor's host. It keeps what the tests check, the undo switches in call
// order and the number of recorded creates, and ignores the other commands. The location stays
// empty until a test sets one.
struct FakeHost : Engine::Component, ISceneEditingHost {
  std::vector<std::string> undo;  // "off" / "on"
  int created = 0;
  std::optional<Data::GeoLocation> location;
  void DropAndDeselect(bool) override {}
  void SelectAndHold(Engine::Node&) override {}
  bool IsHolding() const override { return false; }
  void EndHolding() override {}
  void DiscardPickedupObject() override {}
  void SetUndoRecording(bool on) override { undo.push_back(on ? "on" : "off"); }
  void RecordObjectCreate(const std::shared_ptr<Data::SceneObjectRecord>&) override { ++created; }
  void CloseContentScreen() override {}
  void MarkDataChanged() override {}
  void RefreshPanelRows() override {}
  std::optional<Data::GeoLocation> CurrentLocation() const override { return location; }
};

class EditingHooksTest : public SceneRig {
 protected:
  FakeHost* host = nullptr;
  Platform::AR::ARSession* session = nullptr;

  // The base SetUp has to run first, because the lines after it use the inherited world, manager,
  // settings and ar. The order of the rest matters too: the rig component must exist before the
  // camera, the session and the manager's lookup are linked to it.
  void SetUp() override {
    SceneRig::SetUp();
    host = world.CreateNode("Host")->AddComponent<FakeHost>();
    ISceneEditingHost::Register(world, host->Weak<ISceneEditingHost>());
    Engine::Node* rigNode = world.CreateNode("Rig");
    auto* rig = rigNode->AddComponent<ARCalibration::ARSetupManager>();
    rig->arCamera = world.CreateNode("ARCamera")->AddComponent<Engine::Camera>()->Weak<Engine::Camera>();
    session = rigNode->AddComponent<Platform::AR::ARSession>();
    rig->arSessionComponent = session->Weak<Platform::AR::ARSession>();
    // The lookup captures a weak reference and resolves it at each call, so it holds no raw
    // pointer to the rig.
    manager->arSetupManager = [weak = rig->Weak<ARCalibration::ARSetupManager>()] { return weak.Get(); };
    settings->ignoreMemoryChecks = true;
    ar->on = true;
  }
};

TEST(CatalogueObjectId, UsesTheFileNameSafeAlphabetAndKeepsThePadding) {
  std::array<std::uint8_t, 16> guid{};
  guid.fill(0xFB);  // standard Base64: "+/v7" repeated, full of "+" and "/"
  const std::string id = ARSceneManager::NewCatalogueObjectId(guid, "cat-7");
  // Sixteen bytes are five groups of three and one byte over. Each full group gives "-_v7"; the
  // last byte gives "-w" and two padding characters, which makes 24 characters before the
  // underscore.
  EXPECT_EQ(id, "-_v7-_v7-_v7-_v7-_v7-w==_cat-7");
  EXPECT_EQ(id.find('/'), std::string::npos);
  EXPECT_EQ(id.find('+'), std::string::npos);
  guid.fill(0);
  EXPECT_EQ(ARSceneManager::NewCatalogueObjectId(guid, "x"), "AAAAAAAAAAAAAAAAAAAAAA==_x");
}

TEST_F(EditingHooksTest, ARecordThatMakesNoNodeFailsAndTurnsUndoRecordingBackOn) {
  // The scene gets its root node here, so the failure below comes from the record and not from a
  // missing root, which the next test covers.
  world.CreateNode("10", origin);
  auto record = std::make_shared<Data::SceneObjectRecord>();
  record->objectID = "audio-only";
  record->audioPath = "Audio/Guide";
  int completions = 0, failures = 0;
  manager->PositionPrefab(record, true, [&] { ++completions; }, [&] { ++failures; });
  // Comparing the whole list checks the order as well as the calls: one "off" before the attempt
  // and one "on" after it, although the placement failed.
  EXPECT_EQ(host->undo, (std::vector<std::string>{"off", "on"}));
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(failures, 1);
}

TEST_F(EditingHooksTest, TheSceneChecksWaitForTheSessionAndRunWhenItStarts) {
  // The session is stopped before the placement, so the checks cannot have run by the time the
  // popup is first counted.
  session->SetEnabled(false);
  auto record = std::make_shared<Data::SceneObjectRecord>();
  record->objectID = "img";
  record->imagePath = "Images/A";
  manager->PositionPrefab(record, false, {}, {});
  Frames(3);
  EXPECT_EQ(popup->shows, 0) << "nothing is decided while the session is not running";
  session->SetEnabled(true);
  Frames(2);
  EXPECT_EQ(popup->shows, 1) << "the scene has no root: told once the session runs";
  EXPECT_EQ(popup->message, "Popup.Error.UncalibratedARObjectScene");
}

TEST_F(EditingHooksTest, AScenesGeoPositionMovesByItsHorizontalOffsetNotItsHeight) {
  settings->useMarkersForCalibration = true;
  host->location = Data::GeoLocation{48.0, 16.0};
  Engine::Node* root = world.CreateNode("10", origin);
  // The three offsets differ, so a swapped axis or a height that is counted in gives a wrong
  // number.
  root->SetLocalPosition({10.0f, 5.0f, 20.0f});
  auto scene = std::make_shared<Data::SceneRecord>();
  manager->UpdateSceneFromTransform(*root, scene, nullptr);
  // Metres become degrees by dividing by the earth's radius and multiplying by kDeg. Ten metres
  // north are about 0.0000898 degrees; twenty metres east are about 0.000269 degrees, because the
  // division by cos(48 degrees) widens the step. The tolerance of 1e-9 degrees is about a tenth of
  // a millimetre.
  constexpr double kEarth = 6378137.0, kDeg = 180.0 / 3.14159265358979323846;
  EXPECT_NEAR(scene->latitude, 48.0 + 10.0 / kEarth * kDeg, 1e-9) << "x moves it north";
  EXPECT_NEAR(scene->longitude, 16.0 + 20.0 / kEarth * kDeg / std::cos(48.0 / kDeg), 1e-9)
      << "z moves it east; the height does not";
  scene->locationWasSetManually = true;
  // With the root back at zero a fresh calculation would give 48.0, so the unchanged latitude
  // shows that the manual flag stopped the update.
  root->SetLocalPosition({0.0f, 0.0f, 0.0f});
  manager->UpdateSceneFromTransform(*root, scene, nullptr);
  EXPECT_NEAR(scene->latitude, 48.0 + 10.0 / kEarth * kDeg, 1e-9) << "a manual location stays";
}

}  // namespace
}  // namespace Mirvel::ARScene::Testing
