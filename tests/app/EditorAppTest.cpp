// The content editor on the assembled app: a creator places a new station
// on the map, titles it in the station editor and closes the screen; the
// tour database on disk holds the station with its title term.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/EditorActs.h"
#include "data/DatabaseManager.h"
#include "data/Personas.h"
#include "data/StationRecord.h"
#include "editor/DeridiriManager.h"
#include "TourPhones.h"

namespace Mirvel::App {
namespace {

struct CreatorPhone : ::testing::Test, TourPhones {
  using TourPhones::Run;
  TourPhone phone{"creator", std::make_shared<Data::Creator>()};
  CreatorPhone() { phones = {&phone}; }
  std::optional<std::string> Act(ScenarioActs::EditorAct act) {
    return phone.On([&](Engine::World& w) { return RunEditorAct(w, act, [this] { Run(kPhoneFrame); }); });
  }
};

ScenarioActs::EditorAct Verb(std::string verb) {
  ScenarioActs::EditorAct act;
  act.verb = std::move(verb);
  return act;
}

TEST_F(CreatorPhone, ANewStationPlacedAndTitledIsSavedToTheTourFile) {
  phone.Start();
  Run(4.0);
  ASSERT_EQ(Act(Verb("open")), std::nullopt) << phone.Dump();
  auto press = Verb("press");
  press.button = "placeNewStation";
  ASSERT_EQ(Act(press), std::nullopt);
  Run(1.0);
  auto move = Verb("moveMap");
  move.latitude = 48.2101;
  move.longitude = 16.3702;
  ASSERT_EQ(Act(move), std::nullopt);
  press.button = "placeMarker";
  ASSERT_EQ(Act(press), std::nullopt);
  Run(1.0);
  Data::DatabaseManager* db = phone.On([](Engine::World&) { return General::Global::Instance()->databaseManager.get(); });
  ASSERT_TRUE(db);
  const auto station = db->stations().back();
  EXPECT_NEAR(station->latitude, 48.2101, 1e-6);
  auto pick = Verb("pick");
  pick.title = "Untitled (" + std::to_string(db->stations().size()) + ")";
  ASSERT_EQ(Act(pick), std::nullopt) << phone.Dump();
  auto type = Verb("type");
  type.field = "title";
  type.text = "Old Harbour";
  ASSERT_EQ(Act(type), std::nullopt);
  // A guide or creator sees the wrong field named, not a silent no-op.
  type.field = "colour";
  EXPECT_TRUE(Act(type).has_value());
  press.button = "close";
  ASSERT_EQ(Act(press), std::nullopt);
  Run(2.0);
  std::ifstream in(db->persistentFilePath());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"titleTerm\": \"station" + station->stationID.Text() + ".title\""), std::string::npos);
  EXPECT_NE(text.find("48.2101"), std::string::npos);
}

}  // namespace
}  // namespace Mirvel::App
