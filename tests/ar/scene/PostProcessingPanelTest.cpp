/*
 * Covers the post-processing panel from its stored text and colour arithmetic up to the live
 * sliders. The Panel fixture adds a fake login and a fake editor to the AR session, and Build
 * creates a panel on a shared record. A slider move changes the volume profile at once, and a
 * periodic check later writes the values to the record and reports the change to the editor. Tests
 * therefore read the profile directly after a move, but let time run before they look at the
 * record or count saves.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ar/calibration/ARSessionTestSupport.h"
#include "ar/calibration/CalibrationEditing.h"
#include "ar/scene/BloomDebugUIController.h"
#include "data/ILoginState.h"
#include "data/SceneObjectRecord.h"
#include "engine/CanvasGroup.h"
#include "engine/Node.h"
#include "engine/PostProcessVolume.h"
#include "engine/Slider.h"
#include "engine/Text.h"

namespace Mirvel::ARScene {
namespace {

using ARCalibration::Testing::ARManagerFixture;
using Settings = BloomDebugUIController::PostProcessingSettings;

TEST(PostProcessingSettingsForm, StoredTextRoundTripsByteForByte) {
  const std::string golden =
      "{\n"
      "  \"bloomIntensity\": 1.5,\n"
      "  \"bloomThreshold\": 0.8,\n"
      "  \"colorFilterHue\": 0.5,\n"
      "  \"colorFilterSaturation\": 1.0,\n"
      "  \"postExposure\": 0.0\n"
      "}";
  // The fields are given in the order of the keys in the text. The number format is part of the
  // contract: 0.8f widened to double would print as 0.800000011920929, and whole values must keep
  // their decimal, as in 1.0.
  const Settings s{1.5f, 0.8f, 0.5f, 1.0f, 0.0f};
  EXPECT_EQ(s.ToJson(), golden);
  const auto back = Settings::FromJson(golden);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ToJson(), golden);
  // Parsing is all or nothing: no text, a wrong top-level type, a missing key or a number given as
  // a string each yield no settings at all, not a partly filled struct.
  for (const char* bad : {"", "[]", "{\"bloomIntensity\": 1}", "not json",
                          "{\"bloomIntensity\": \"1\", \"bloomThreshold\": 0, \"colorFilterHue\": 0, "
                          "\"colorFilterSaturation\": 0, \"postExposure\": 0}"})
    EXPECT_FALSE(Settings::FromJson(bad)) << bad;
}

TEST(PostProcessingColours, HueAndSaturationReplaceOneComponent) {
  const glm::vec4 red(1, 0, 0, 1);
  // Hue runs from 0 to 1 for the full circle. Red is 0, so 0.5 is 180 degrees away, which is cyan;
  // blue at 240 degrees is 240 / 360 = 2/3.
  const glm::vec4 cyan = BloomDebugUIController::ShiftHue(red, 0.5f);
  EXPECT_NEAR(cyan.r, 0.0f, 1e-5);
  EXPECT_NEAR(cyan.g, 1.0f, 1e-5);
  EXPECT_NEAR(cyan.b, 1.0f, 1e-5);
  EXPECT_FLOAT_EQ(cyan.a, 1.0f);
  // The saturation is set to 0.5, not shifted by it: green and blue become 2 * (1 - 0.5) = 1 while
  // red stays at 2. The input alpha of 0.3 is not carried over; the result is opaque.
  const glm::vec4 pale = BloomDebugUIController::ShiftSaturation(glm::vec4(2, 0, 0, 0.3f), 0.5f);
  EXPECT_NEAR(pale.r, 2.0f, 1e-5) << "high dynamic range: the value stays";
  EXPECT_NEAR(pale.g, 1.0f, 1e-5);
  EXPECT_FLOAT_EQ(pale.a, 1.0f);
  EXPECT_NEAR(BloomDebugUIController::GetHue(glm::vec4(0, 0, 1, 1)), 2.0f / 3.0f, 1e-5);
  EXPECT_NEAR(BloomDebugUIController::GetSaturation(glm::vec4(1, 0.5f, 0.5f, 1)), 0.5f, 1e-5);
}

struct FakeLogin : Engine::Component, Data::ILoginState {
  bool loggedIn = true;
  std::string email = "owner@example.org";
  Engine::Event<> login;
  bool IsLoggedIn() const override { return loggedIn; }
  // Gives no address while logged out, even if email is set, so a test can keep the owner's
  // address and still have nobody logged in.
  std::string LoggedInEmail() const override { return loggedIn ? email : std::string(); }
  Engine::Event<>& OnUserLogin() override { return login; }
};

// Counts the reports of changed content, which the tests read as the number of saves. Raising show
// or hide does not alter shown.
struct FakeEditing : Engine::Component, ARCalibration::ICalibrationEditing {
  bool shown = false;
  int changed = 0;
  Engine::Event<> show, hide;
  bool IsEditToolbarShown() const override { return shown; }
  Engine::Event<>& OnShowToolbar() override { return show; }
  Engine::Event<>& OnHideToolbar() override { return hide; }
  void MarkContentDataChanged() override { ++changed; }
  void HideManipulationButtons() override {}
};

struct Panel : ARManagerFixture {
  FakeLogin* login = nullptr;
  FakeEditing* editing = nullptr;
  // Shared by all panels built within a test, which lets a second Build read what the first panel
  // stored.
  std::shared_ptr<Data::SceneObjectRecord> record = std::make_shared<Data::SceneObjectRecord>();

  void SetUp() override {
    // The base fixture goes first, since the lines below use its manager and db.
    ARManagerFixture::SetUp();
    world.Build([this] {
      Engine::Node* fakes = world.CreateNode("PanelFakes");
      login = fakes->AddComponent<FakeLogin>();
      editing = fakes->AddComponent<FakeEditing>();
    });
    manager->calibrationEditing = editing->Weak<ARCalibration::ICalibrationEditing>();
    // Matches the default address of FakeLogin, so the logged-in user is the owner unless a test
    // changes it.
    db->GetVarevedodoData()->login = "owner@example.org";
  }

  // The panel as its scene builds it: a volume with bloom (and colour
  // adjustments unless told otherwise), the row template and container.
  BloomDebugUIController* Build(bool colourAdjustments = true) {
    BloomDebugUIController* panel = nullptr;
    world.Build([&] {
      Engine::Node* root = world.CreateNode("PostProcessingPanel");
      root->AddComponent<Engine::CanvasGroup>();
      Engine::Node* volumeNode = world.CreateNode("Volume", root);
      // Any layer but the default one would do; the first panel test expects the volume to have
      // been moved to Default after two frames.
      volumeNode->SetLayer(5);
      auto* volume = volumeNode->AddComponent<Engine::PostProcessVolume>();
      volume->profile->bloom = Engine::BloomOverride{1.0f, 0.9f};
      if (colourAdjustments)
        volume->profile->colorAdjustments = Engine::ColorAdjustmentsOverride{glm::vec4(1, 0, 0, 1), 0.5f};
      Engine::Node* container = world.CreateNode("Rows", root);
      Engine::Node* row = world.CreateNode("Row", root);
      auto* item = row->AddComponent<BloomDebugUIMenuItem>();
      item->label = world.CreateNode("Label", row)->AddComponent<Engine::Text>()->Weak<Engine::Text>();
      item->slider = world.CreateNode("Slider", row)->AddComponent<Engine::Slider>()->Weak<Engine::Slider>();
      row->SetActive(false);
      panel = root->AddComponent<BloomDebugUIController>();
      panel->volume = volume->Weak<Engine::PostProcessVolume>();
      panel->menuItemTemplate = item->Weak<BloomDebugUIMenuItem>();
      panel->menuContainer = container->Weak();
      panel->arCalibrationManager = manager->Weak<ARCalibration::ARCalibrationManager>();
      panel->loginState = login->Weak<Data::ILoginState>();
    });
    // Runs after all references are set, since this is where the rows are made and the stored
    // values are read.
    panel->Initialize(record, nullptr, nullptr);
    return panel;
  }
  // Looks only in the Rows container, so the slider of the inactive template next to it is not
  // counted. The order is that of the rows: 0 is bloom intensity, 1 bloom threshold, 2 hue and 4
  // exposure.
  static std::vector<Engine::Slider*> Sliders(BloomDebugUIController& panel) {
    std::vector<Engine::Slider*> out;
    for (Engine::Node* row : panel.GetNode().Children())
      if (row->Name() == "Rows")
        for (Engine::Node* r : row->Children()) out.push_back(r->GetComponentInChildren<Engine::Slider>(true));
    return out;
  }
  static Engine::VolumeProfile& Profile(BloomDebugUIController& panel) {
    return *panel.GetNode().GetComponentInChildren<Engine::PostProcessVolume>(true)->profile;
  }
};

TEST_F(Panel, OwnerMovesThreeSlidersAndOneSaveHoldsAllFiveValues) {
  BloomDebugUIController* panel = Build();
  auto sliders = Sliders(*panel);
  ASSERT_EQ(sliders.size(), 5u);
  EXPECT_FLOAT_EQ(sliders[0]->MaxValue(), 3.5f);
  EXPECT_FLOAT_EQ(sliders[4]->MaxValue(), 2.5f);
  EXPECT_FLOAT_EQ(sliders[1]->Value(), 0.9f) << "the profile's own values show";
  Frames(2);
  EXPECT_EQ(panel->GetNode().Children()[0]->Layer(), world.NameToLayer("Default"));
  // Three moves without a frame in between, so the next check finds them together and must save
  // once. The 2 s that follow leave room for further checks, which must find nothing new.
  sliders[0]->SetValue(2.0f);
  sliders[2]->SetValue(0.5f);
  sliders[4]->SetValue(1.25f);
  EXPECT_NEAR(Profile(*panel).colorAdjustments->colorFilter.g, 1.0f, 1e-5) << "the image follows at once";
  EXPECT_TRUE(Profile(*panel).dirty);
  Run(1.05);
  EXPECT_EQ(editing->changed, 1);
  Run(2.0);
  EXPECT_EQ(editing->changed, 1) << "one save for the three moves";
  // The settings are kept as JSON in the record's arTitle. Untouched values are saved too: the
  // threshold of 0.9 comes from the profile, and the saturation of 1.0 is read back from the
  // filter colour.
  const auto stored = Settings::FromJson(record->arTitle.Text());
  ASSERT_TRUE(stored) << record->arTitle.Text();
  EXPECT_FLOAT_EQ(stored->bloomIntensity, 2.0f);
  EXPECT_FLOAT_EQ(stored->bloomThreshold, 0.9f);
  EXPECT_NEAR(stored->colorFilterHue, 0.5f, 1e-5);
  EXPECT_NEAR(stored->colorFilterSaturation, 1.0f, 1e-5);
  EXPECT_FLOAT_EQ(stored->postExposure, 1.25f);

  // The next build of the scene brings them back.
  BloomDebugUIController* again = Build();
  // Build sets intensity 1.0 and exposure 0.5 on the new volume, so 2.0 and 1.25 can only have
  // come from the record.
  EXPECT_FLOAT_EQ(Profile(*again).bloom->intensity, 2.0f);
  EXPECT_FLOAT_EQ(Profile(*again).colorAdjustments->postExposure, 1.25f);
  EXPECT_FLOAT_EQ(Sliders(*again)[0]->Value(), 2.0f);
}

TEST_F(Panel, SomeoneElseTunesWithoutSavingOrLoading) {
  // The stored intensity of 3.0 differs from the 1.0 that Build sets, so reading 1.0 afterwards
  // proves that the record was not applied.
  record->arTitle = Settings{3.0f, 0.1f, 0.2f, 0.3f, 2.0f}.ToJson();
  const std::string before = record->arTitle.Text();
  login->email = "guest@example.org";
  BloomDebugUIController* panel = Build();
  EXPECT_FLOAT_EQ(Profile(*panel).bloom->intensity, 1.0f) << "stored values are not applied";
  Sliders(*panel)[0]->SetValue(3.0f);
  EXPECT_FLOAT_EQ(Profile(*panel).bloom->intensity, 3.0f) << "the image still changes";
  Run(2.5);
  EXPECT_EQ(record->arTitle.Text(), before);
  EXPECT_EQ(editing->changed, 0);
  // The address is the owner's again, so only the login state can keep the stored values out.
  login->loggedIn = false;
  login->email = "owner@example.org";
  EXPECT_FLOAT_EQ(Profile(*Build()).bloom->intensity, 1.0f) << "nobody logged in owns nothing";
}

TEST_F(Panel, WithoutColourAdjustmentsTwoRowsAndNothingSaved) {
  record->arTitle = Settings{3.0f, 0.1f, 0.2f, 0.3f, 2.0f}.ToJson();
  BloomDebugUIController* panel = Build(false);
  EXPECT_EQ(Sliders(*panel).size(), 2u);
  EXPECT_FLOAT_EQ(Profile(*panel).bloom->intensity, 3.0f) << "only the bloom values load";
  // The stored form needs all five numbers, and without colour adjustments three of them have no
  // source. The move changes the image, but the check must not write.
  Sliders(*panel)[1]->SetValue(0.4f);
  Run(2.5);
  EXPECT_EQ(editing->changed, 0) << "saving needs both overrides";
}

TEST_F(Panel, EditToolbarTakesTheSlidersAndTheVolumeFollowsTheComponent) {
  BloomDebugUIController* panel = Build();
  auto* group = panel->GetNode().GetComponent<Engine::CanvasGroup>();
  editing->show.Raise();
  EXPECT_FALSE(group->Interactable());
  // The slider itself is not touched; it becomes unusable through the canvas group above it.
  EXPECT_FALSE(Sliders(*panel)[0]->IsInteractable());
  editing->hide.Raise();
  EXPECT_TRUE(group->Interactable());
  auto* volume = panel->GetNode().GetComponentInChildren<Engine::PostProcessVolume>(true);
  EXPECT_TRUE(volume->Enabled());
  panel->SetEnabled(false);
  EXPECT_FALSE(volume->Enabled());
  // A move made while the panel is disabled is not lost. It stays pending through 2.5 s without a
  // check and is saved once the panel is enabled again.
  Sliders(*panel)[0]->SetValue(2.0f);
  Run(2.5);
  EXPECT_EQ(editing->changed, 0) << "no check while inactive";
  panel->SetEnabled(true);
  Run(1.05);
  EXPECT_EQ(editing->changed, 1) << "saved at the first check after it is back";
  // The editor lives on another node and outlives the panel. Raising its event now has no
  // expectation of its own: a handler still attached would run on a destroyed panel.
  world.DestroyImmediate(&panel->GetNode());
  editing->show.Raise();
}

}  // namespace
}  // namespace Mirvel::ARScene
