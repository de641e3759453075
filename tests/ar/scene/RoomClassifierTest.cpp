/*
 * Drives the room classifier from the venue JSON up to the room and station it settles on. The
 * table and filter tests call the parser, the label rows and the static filter directly. The
 * Classifier tests build a small world and send text messages through Report, which lets simulated
 * time pass before it hands over the message, so how long a label persisted follows from the
 * frames stepped and not from the wall clock. Those tests then read the manager's current and next
 * candidate, its station, its label text and the candidate event. The last test covers the
 * top-view camera and shares none of this setup.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ar/scene/RoomTrackingBehaviour.h"
#include "ar/scene/RoomTrackingCameraBehaviour.h"
#include "ar/scene/VenueRooms.h"
#include "ar/scene/VisionMLManager.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"

namespace Mirvel::ARScene {
namespace {

// K13 and K14 ask for confidence 0.5 held for 2 seconds; K15 to K19 leave both numbers out and so
// get the parser's -1. The roomsToIgnore entries differ so that the filter cases can rule out
// both, one or none of the stronger results. K18 has no list at all and rules out nothing.
constexpr const char* kVenue = R"({
  "rooms": [{"id": "K13", "center": [0, 0, 0], "size": [4, 4, 4], "station": "001"}],
  "labels": [
    {"key": "K13", "station": "001", "minimumConfidence": 0.5, "secondsAboveConfidenceThreshold": 2},
    {"key": "K14", "station": "002", "minimumConfidence": 0.5, "secondsAboveConfidenceThreshold": 2},
    {"key": "K15", "station": "003", "roomsToIgnore": "K13,K14"},
    {"key": "K16", "station": "004", "roomsToIgnore": "K14"},
    {"key": "K17", "station": "005", "roomsToIgnore": "K13"},
    {"key": "K18", "station": "006"},
    {"key": "K19", "station": "007", "roomsToIgnore": "K13"}
  ]})";

// Uses EXPECT because an ASSERT cannot return from a function that has a result. After a failed
// parse the caller goes on with an empty venue, so its own checks fail as well.
VenueRooms Venue() {
  std::string error;
  auto venue = VenueRooms::Parse(kVenue, error);
  EXPECT_TRUE(venue) << error;
  return venue ? *venue : VenueRooms{};
}

TEST(RoomClassifierTable, LabelsAreCheckedLikeEveryVenueField) {
  const VenueRooms venue = Venue();
  ASSERT_EQ(venue.stations.size(), 7u);
  EXPECT_FLOAT_EQ(venue.Row("K13")->minimumConfidence, 0.5f);
  EXPECT_FLOAT_EQ(venue.Row("K15")->minimumConfidence, -1.0f) << "absent numbers default to -1";
  EXPECT_EQ(venue.Row("K99"), nullptr);
  const std::string rooms = R"("rooms": [{"id": "A", "center": [0, 0, 0], "size": [1, 1, 1], "station": "001"}])";
  // The rooms part is valid, so a refusal must come from the label: an empty key, a slash in the
  // key, a one-digit station, text as a confidence, or a number where the list of rooms is a
  // string.
  for (const char* labels : {R"({"key": "", "station": "001"})", R"({"key": "A/B", "station": "001"})",
                             R"({"key": "A", "station": "1"})", R"({"key": "A", "station": "001", "minimumConfidence": "x"})",
                             R"({"key": "A", "station": "001", "roomsToIgnore": 3})"}) {
    std::string error;
    EXPECT_FALSE(VenueRooms::Parse("{" + rooms + R"(, "labels": [)" + labels + "]}", error)) << labels;
    EXPECT_FALSE(error.empty());
  }
}

TEST(RoomClassifierTable, ExclusionReadsTheEndOrALabelBeforeAComma) {
  kvStationID row;
  row.roomsToIgnore = "K13,K14";
  EXPECT_TRUE(row.Excludes("K13"));
  EXPECT_TRUE(row.Excludes("K14"));
  // "K1" is the beginning of "K13", and an empty label occurs in any string, so a plain substring
  // search would exclude both by mistake.
  EXPECT_FALSE(row.Excludes("K1"));
  EXPECT_FALSE(row.Excludes(""));
}

TEST(RoomClassifierFilter, TheThirdAndSecondRowsRuleOutOthers) {
  const VenueRooms venue = Venue();
  struct Case {
    std::vector<std::string> results;
    std::vector<std::string> kept;
  };
  // Results are listed from strongest to weakest and the kept ones stay in that order. The last
  // case has K15 in third place, which rules out two rooms in the first case, yet four results
  // pass unchanged.
  const std::vector<Case> cases = {
      {{"K13,0.9", "K14,0.5", "K15,0.4"}, {"K15,0.4"}},                 // third rules out both
      {{"K13,0.9", "K14,0.5", "K16,0.4"}, {"K13,0.9", "K16,0.4"}},      // third rules out the second
      {{"K13,0.9", "K14,0.5", "K17,0.4"}, {"K14,0.5", "K17,0.4"}},      // third rules out the first
      {{"K13,0.9", "K19,0.5", "K18,0.4"}, {"K19,0.5", "K18,0.4"}},      // second rules out the first
      {{"K13,0.9", "K14,0.5", "K18,0.4"}, {"K13,0.9", "K14,0.5", "K18,0.4"}},
      {{"K13,0.9", "K14,0.5", "Kxx,0.4"}, {"K13,0.9", "K14,0.5", "Kxx,0.4"}},  // no row for the third
      {{"K13,0.9", "K14,0.5", "K15,0.4", "K16,0.3"}, {"K13,0.9", "K14,0.5", "K15,0.4", "K16,0.3"}},
  };
  for (const Case& c : cases) {
    std::string before;
    // The third result names a failing case, so a new case needs at least three results.
    EXPECT_EQ(VisionMLManager::FilterResults(c.results, venue, &before), c.kept) << c.results[2];
  }
}

struct Classifier : ::testing::Test {
  Engine::World world;
  // Declared after the world so that it is destroyed before the world it refers to.
  Engine::World::Scope scope{world};
  VisionMLManager* ml = nullptr;
  Engine::Text* indicator = nullptr;
  std::vector<std::string> candidates;

  void SetUp() override {
    world.Build([this] {
      auto* rooms = world.CreateNode("RoomTracking")->AddComponent<RoomTrackingBehaviour>();
      rooms->venue = Venue();
      ml = world.CreateNode("VisionMLManager")->AddComponent<VisionMLManager>();
      ml->roomTracking = rooms->Weak<RoomTrackingBehaviour>();
      indicator = world.CreateNode("RoomIndicator")->AddComponent<Engine::Text>();
      ml->roomIndicator = indicator->Weak<Engine::Text>();
    });
    // Collects each raised candidate as "label:station", for example "K13:001", so that a test can
    // check the label and its station together.
    ml->Listen(ml->OnClassifierCandidate,
               [this](const std::string& label, const std::string& station) { candidates.push_back(label + ":" + station); });
    world.StepFrames(1, 1.0 / 60);
  }
  // The message at `seconds` after the last one.
  void Report(const std::string& message, double seconds = 0.5) {
    // Time passes first, so two calls with the default gap deliver their messages half a second
    // apart.
    world.RunFor(seconds, 1.0 / 60);
    ml->ClassificationResult(message);
  }
};

TEST_F(Classifier, NoMatchHidesThePreviewAndChangesNothingElse) {
  Report("K13,0.9");
  Report("K14,0.9");
  EXPECT_TRUE(ml->previewShown);
  // A copy, not a reference: the check after the no-match message has to compare with the state
  // from before it.
  const auto next = ml->nextCandidateFirstAppearance;
  Report(VisionMLManager::kNoMatch);
  EXPECT_FALSE(ml->previewShown);
  EXPECT_EQ(ml->nextCandidateFirstAppearance.label, next.label);
  EXPECT_EQ(ml->currentCandidateFirstAppearance.label, "K13");
}

TEST_F(Classifier, ABestLabelBelowItsThresholdLeavesEverythingAndWritesNoLine) {
  Report("K13,0.9");
  // K14 is the best label but 0.3 is below its 0.5, so it does not become the next candidate. The
  // debug text still gets a line for K13, which came second.
  Report("K14,0.3;K13,0.2");
  EXPECT_EQ(ml->m_result, "Debug info:\nK13 (0.2)\n") << "only the others' lines";
  EXPECT_TRUE(ml->nextCandidateFirstAppearance.label.empty());
  EXPECT_EQ(ml->currentCandidateFirstAppearance.label, "K13");
}

TEST_F(Classifier, APersistentLabelReplacesTheCurrentOneAndAQuickFlickerNever) {
  Report("K13left,0.9");
  Report("K13eingang,0.9");
  EXPECT_EQ(ml->currentCandidateFirstAppearance.label, "K13") << "the K13 parts are one room";
  ASSERT_EQ(candidates, std::vector<std::string>{"K13:001"});
  EXPECT_EQ(indicator->GetText(), "K13");
  // K14 and K13 take turns faster than K14's two seconds.
  for (int i = 0; i < 4; ++i) {
    // K14's first and last reports lie three seconds apart, more than the two it needs. It still
    // does not take over, because the K13 report in between breaks its run.
    Report("K14,0.9", 0.5);
    Report("K13,0.9", 0.5);
  }
  EXPECT_EQ(ml->currentCandidateFirstAppearance.label, "K13");
  EXPECT_EQ(ml->mainStationCandidate, "001");
  // K14 persists: it takes over, with its station.
  for (int i = 0; i < 6; ++i) Report("K14,0.9", 0.5);
  // Six reports half a second apart span 2.5 seconds from the first to the last, which is past
  // K14's two seconds.
  EXPECT_EQ(ml->currentCandidateFirstAppearance.label, "K14");
  EXPECT_EQ(ml->mainStationCandidate, "002");
  EXPECT_EQ(candidates.back(), "K14:002");
  // Back to the previous room: it returns once it persists.
  for (int i = 0; i < 6; ++i) Report("K13right,0.9", 0.5);
  EXPECT_EQ(ml->currentCandidateFirstAppearance.label, "K13");
  EXPECT_EQ(ml->mainStationCandidate, "001");
  EXPECT_EQ(indicator->GetText(), "K13");
}

TEST_F(Classifier, FilteringNeedsItsSwitchAndUnreadableConfidencesCountAsMinusOne) {
  ml->SetFilter(true);
  Report("K13,0.9;K14,0.5;K15,0.4");
  // The text keeps the results as they came, one per line, including the two that K15's row then
  // removes.
  EXPECT_EQ(ml->beforeFiltering, "Before filtering:\nK13,0.9\nK14,0.5\nK15,0.4");
  EXPECT_EQ(ml->currentCandidateFirstAppearance.label, "K15") << "K15 alone stays; its row asks no confidence";
  ml->SetFilter(false);
  // "abc" is no number and counts as -1, so K13 fails its 0.5 and does not become the next
  // candidate. The readable 0.95 that follows passes.
  Report("K13,abc");
  EXPECT_TRUE(ml->nextCandidateFirstAppearance.label.empty()) << "-1 is below K13's 0.5";
  Report("K13,0.95");
  EXPECT_EQ(ml->nextCandidateFirstAppearance.label, "K13");
}

TEST_F(Classifier, ThePreviewImagesShowOnlyWhileTheClassifierReportsAMatch) {
  Engine::Node* preview = world.CreateNode("Preview");
  // Starts switched off so that the first check proves the report switched it on.
  preview->SetActive(false);
  ml->mlPreview.push_back(preview->Weak());
  Report("K13,0.9");
  EXPECT_TRUE(preview->ActiveSelf());
  Report(VisionMLManager::kNoMatch);
  EXPECT_FALSE(preview->ActiveSelf());
}

TEST_F(Classifier, TheTuningControlsKeepTheirValuesAndWriteTheirLabels) {
  auto* confidence = world.CreateNode("Confidence")->AddComponent<Engine::Text>();
  auto* seconds = world.CreateNode("Seconds")->AddComponent<Engine::Text>();
  auto* lastSeen = world.CreateNode("LastSeen")->AddComponent<Engine::Text>();
  ml->confidenceThresholdLabel = confidence->Weak<Engine::Text>();
  ml->secondsAboveThresholdLabel = seconds->Weak<Engine::Text>();
  ml->lastSeenThresholdLabel = lastSeen->Weak<Engine::Text>();
  ml->UpdateConfidenceThreshold(0.756f);
  ml->UpdateSecondsAboveThreshold(2.25f);
  ml->UpdateLastSeenThreshold(12.0f);
  EXPECT_FLOAT_EQ(ml->confidenceThreshold, 0.756f);
  EXPECT_FLOAT_EQ(ml->secondsAboveThreshold, 2.25f);
  EXPECT_FLOAT_EQ(ml->lastSeenThreshold, 12.0f);
  // The label rounds but the stored threshold does not: 0.756 stays as it is while the text says
  // 0.76. 2.25 is exact in binary, and the text expects that tie to go to the even digit, 2.2.
  EXPECT_EQ(confidence->GetText(), "Confidence Threshold: 0.76");
  EXPECT_EQ(seconds->GetText(), "Seconds Above\nConfidence Threshold\nThreshold: 2.2");
  EXPECT_EQ(lastSeen->GetText(), "Last Seen\nThreshold: 12.0");
}

TEST_F(Classifier, TheStartRoomIsK13AndResetOutsideTheMaplessFlowChangesNothing) {
  EXPECT_EQ(ml->roomTrackingLoadedID, "K13");
  ml->roomTrackingLoadedID = "K14";
  bool paused = false;
  // Records whether Reset got as far as pausing the media; here it must return before that and
  // keep the loaded id.
  ml->pauseMedia = [&paused] { paused = true; };
  ml->Reset();
  EXPECT_EQ(ml->roomTrackingLoadedID, "K14") << "no project in the self-guided flow without a map";
  EXPECT_FALSE(paused);
}

TEST(RoomTrackingCamera, StaysFiveMetresAboveTheCameraAndSwitchesOffWithoutOne) {
  Engine::World world;
  Engine::World::Scope scope{world};
  Engine::Camera* camera = world.CreateNode("ARCamera")->AddComponent<Engine::Camera>();
  camera->GetNode().SetPosition({2.0f, 1.4f, -3.0f});
  Engine::Node* view = world.CreateNode("TopView");
  auto* top = view->AddComponent<RoomTrackingCameraBehaviour>();
  Engine::Camera* current = camera;
  // The behaviour asks this function for the camera, so changing the captured variable swaps or
  // removes the camera between frames.
  top->arCamera = [&current] { return current; };
  world.StepFrames(1);
  // x and z follow the camera, while the height is 5 itself and not added to the camera's 1.4.
  EXPECT_EQ(view->Position(), glm::vec3(2.0f, 5.0f, -3.0f));
  current = nullptr;
  world.StepFrames(1);
  EXPECT_FALSE(view->ActiveSelf());
  current = camera;
  // The camera is back, but the switched-off node does not come back on by itself.
  world.StepFrames(2);
  EXPECT_FALSE(view->ActiveSelf()) << "it stays off until something switches it on";
}

}  // namespace
}  // namespace Mirvel::ARScene
