// The settings screen's maintenance tools in the assembled app, with the
// real tour database, content sources, cloud and popups: the tour fetched
// again, every asset fetched ahead, the local tour deleted and the local
// caches cleared (refused offline; "No" changes nothing; "Yes" empties the
// data folder but what the device's embedded cloud keeps there).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/AppTestDevice.h"
#include "host/VisitorRoad.h"
#include "engine/Image.h"
#include "engine/World.h"
#include "frame/ITermTranslator.h"
#include "platform/cloud/CloudServices.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/net/NetServices.h"
#include "platform/permissions/SimulatedPermissions.h"
#include "platform/storage/AtomicFile.h"
#include "screens/SettingsMaintenanceTools.h"

namespace Mirvel::App {
namespace {

// Also the amount by which Within advances its own clock, so its seconds are simulated seconds,
// not real ones.
constexpr double kFrame = 1.0 / 60;

// A plain helper, not a gtest fixture, so each test creates its own. The constructor can only use
// EXPECT, since ASSERT returns from the enclosing function and does not compile in a constructor;
// the tests therefore check tools themselves before using it.
struct OnTheMap {
  Device d;
  Screens::SettingsMaintenanceTools* tools = nullptr;

  OnTheMap() {
    // Set before the first scene loads, so the start-up already meets the answers and the
    // position.
    auto& permissions = Platform::Permissions::SimulatedPermissions::Of(d.world);
    permissions.defaultChoice = Platform::Permissions::SimulatedPermissions::Choice::Allow;
    permissions.SetState(Platform::Permissions::kCamera, Platform::Permissions::SimulatedPermissions::State::Granted);
    Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2085, 16.3725);
    EXPECT_TRUE(d.world.LoadScene("Splashscreen", Engine::LoadSceneMode::Single));
    // The order of the conditions matters: isInstantiated() is asked before Instance() is used,
    // since the status may not exist yet while the splash screen runs.
    auto onMap = [&] {
      return !d.world.GetSceneByName("Splashscreen") && AppStatus::isInstantiated() &&
             AppStatus::Instance()->appUIState() == AppStatus::AppUIState::map;
    };
    // At most 60 * 30 = 1800 frames of 1/60 s, which is 30 simulated seconds; the loop ends early
    // once the map is up.
    for (int i = 0; i < 60 * 30 && !onMap(); ++i) d.world.Step(kFrame);
    EXPECT_TRUE(onMap());
    // Lets the map settle for four seconds before the tools are looked up and used.
    d.world.RunFor(4.0, kFrame);
    tools = d.world.FindComponent<Screens::SettingsMaintenanceTools>(true);
  }
  // Looks for the translated term as a part of each shown line, so text around it does no harm. A
  // term that translated to an empty string would match any line.
  bool Popup(const std::string& messageTerm) {
    const std::string shown = General::ITermTranslator::Translate(messageTerm);
    for (const std::string& line : ShownPopups(d.world))
      if (line.find(shown) != std::string::npos) return true;
    return false;
  }
  // Tests done before each step and once more at the end, so a condition met by the last frame
  // still counts. For 5.5 seconds that is about 330 frames. Since done runs repeatedly, it must
  // not change anything.
  template <class F>
  bool Within(double seconds, F done) {
    for (double t = 0; t < seconds && !done(); t += kFrame) d.world.Step(kFrame);
    return done();
  }
};

// The three tools run one after another in the same app. The content download still reports itself
// busy after its success, so the database download also shows that the tools keep separate busy
// states.
TEST(MaintenanceToolsApp, FetchingAheadDownloadingAgainAndDeletingEachIgnorePressesWhileTheyRun) {
  OnTheMap app;
  ASSERT_NE(app.tools, nullptr);
  Engine::Image* contentFill = app.tools->downloadContentFillImage.Get();
  app.tools->OnDownloadContentButton();
  EXPECT_TRUE(app.tools->IsDownloadingContent());
  ASSERT_TRUE(app.Within(20.0, [&] { return contentFill->FillAmount() == 1.0f; })) << "every asset of the sample tour";
  EXPECT_GT(contentFill->Color().a, 0.5f) << "the success colour";
  // Long enough for the full bar to be reset to 0, while the busy flag stays set.
  app.d.world.RunFor(5.5, kFrame);
  EXPECT_EQ(contentFill->FillAmount(), 0.0f);
  EXPECT_TRUE(app.tools->IsDownloadingContent()) << "after a success the button stays inert";

  // The two presses come with no frame stepped by the test between them, so the second meets a
  // download that has just begun.
  app.tools->OnDownloadDatabaseButton();
  EXPECT_TRUE(app.tools->IsDownloadingDB());
  app.tools->OnDownloadDatabaseButton();  // ignored while the first runs
  // Half a second of margin over the 5 s after which the button is freed.
  EXPECT_TRUE(app.Within(5.5, [&] { return !app.tools->IsDownloadingDB(); })) << "freed by its end or after 5 s";
  // Nobody is logged in: the cloud's root holds no tour.
  EXPECT_TRUE(app.Popup("Popup.Error.Title"));
  EXPECT_TRUE(app.Popup("Unknown error")) << "the reason put into the message";
  EXPECT_EQ(app.tools->downloadDbFillImage.Get()->FillAmount(), 0.0f);
  EXPECT_TRUE(AnswerPopup(app.d.world, "Button.Okay"));

  // The busy flag has to hold after 1.5 s and be gone within 2 s more, so the deletion is expected
  // to last between 1.5 and about 3.5 seconds.
  app.tools->OnDeleteDatabaseButton();
  EXPECT_TRUE(app.tools->IsDeletingDB());
  app.d.world.RunFor(1.5, kFrame);
  EXPECT_TRUE(app.tools->IsDeletingDB());
  EXPECT_TRUE(app.Within(2.0, [&] { return !app.tools->IsDeletingDB(); }));
  EXPECT_EQ(app.tools->deleteDbFillImage.Get()->FillAmount(), 0.0f);
  // Deleting the local tour must leave the manager object itself in place.
  EXPECT_NE(Global::Instance()->databaseManager, nullptr);
}

// The three outcomes run from harmless to final: refused offline, declined, confirmed. The planted
// file and preference have to survive the first two, so that their absence at the end can be put
// down to the "Yes".
TEST(MaintenanceToolsApp, ClearingTheCacheAsksFirstAndKeepsTheEmbeddedCloud) {
  OnTheMap app;
  ASSERT_NE(app.tools, nullptr);
  const std::filesystem::path data = app.d.world.DataFolder();
  const std::filesystem::path cached = data / "DataCache" / "001.png";
  std::filesystem::create_directories(cached.parent_path());
  // An empty string is the result of a successful write.
  ASSERT_EQ(Platform::Storage::WriteAtomically(cached, "png"), "");
  app.d.world.Prefs().SetString("stationsVisited", "1");
  const std::filesystem::path cloud = Platform::Cloud::CloudServices::Of(app.d.world).DefaultFolder();
  // What the embedded server holds for every device of the run.
  ASSERT_EQ(Platform::Storage::WriteAtomically(cloud / "logins.json", R"({"logins":[]})"), "");

  auto& network = Platform::Net::NetServices::Of(app.d.world).SimulatedNetwork();
  network.SetState(Platform::Net::SimulatedNetworkState::Offline);
  // The app's own idea of the connection follows the simulated network with a delay, so the test
  // waits for it before pressing; otherwise the tool could still see the old state.
  ASSERT_TRUE(app.Within(6.5, [] { return !AppStatus::Instance()->internetAvailable; }));
  app.tools->ClearCache();
  EXPECT_TRUE(app.Popup("Popup.Error.NoInternet"));
  EXPECT_TRUE(AnswerPopup(app.d.world, "Button.Okay"));
  network.SetState(Platform::Net::SimulatedNetworkState::Online);
  ASSERT_TRUE(app.Within(6.5, [] { return AppStatus::Instance()->internetAvailable; }));

  app.tools->ClearCache();
  ASSERT_TRUE(app.Popup("Popup.ClearCache.Message"));
  EXPECT_TRUE(AnswerPopup(app.d.world, "Button.No"));
  app.d.world.RunFor(1.0, kFrame);
  EXPECT_TRUE(std::filesystem::exists(cached));
  // Declining must not leave the button in its busy state.
  EXPECT_TRUE(app.tools->clearCacheButton.Get()->Interactable());

  app.tools->ClearCache();
  ASSERT_TRUE(AnswerPopup(app.d.world, "Button.Yes"));
  // Read right after the answer, before the wait below steps on to the success popup and the busy
  // state is over.
  EXPECT_FALSE(app.tools->clearCacheButton.Get()->Interactable()) << "busy while it clears";
  ASSERT_TRUE(app.Within(10.0, [&] { return app.Popup("Popup.ClearCache.Success"); }));
  EXPECT_FALSE(std::filesystem::exists(cached));
  EXPECT_FALSE(app.d.world.Prefs().HasKey("stationsVisited"));
  EXPECT_TRUE(std::filesystem::exists(cloud / "logins.json"))
      << "the device's embedded cloud is no cache of the app";
  EXPECT_TRUE(app.tools->clearCacheButton.Get()->Interactable());
}

}  // namespace
}  // namespace Mirvel::App
