/*
 * Builds the marker tutorial's panel from bare UI nodes and checks how the controller shows, dims,
 * hides and restyles it. A show resets the state to neutral, fades the panel in and schedules the
 * dimming of the scan frame; during coaching it waits until the overlay hides. The fakes for AR,
 * station and livestream decide whether a waiting show goes ahead and how far the frame dims.
 * Fades and schedules need simulated time, so checks directly after a call see the start of a
 * change and checks after Run its end. The last test covers the distance label of the marker
 * highlight.
 */
#include <string>

#include "MarkerTestRig.h"
#include "ar/calibration/ARCoachingOverlay.h"
#include "ar/calibration/MarkerHighlightManager.h"
#include "ar/calibration/MarkerTutorialController.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Text.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "location/CurrentLocationManager.h"
#include "ui/ProceduralImage.h"

namespace Mirvel::ARCalibration::Testing {
namespace {

constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
// Derived from 8-bit channels: 166 / 255 is about 0.651 and 78 / 255 about 0.306.
constexpr glm::vec4 kOrange{1.0f, 166.0f / 255.0f, 78.0f / 255.0f, 1.0f};

void ExpectColor(const glm::vec4& actual, const glm::vec4& expected) {
  // The tolerance of 0.001 is smaller than one 8-bit step, about 0.004, so neighbouring colours
  // still count as different.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-3f) << "channel " << i;
}

// The handler is a plain function and cannot capture the fixture, so the count lives outside it
// and SetUp resets it for each test.
int createdMessages = 0;
void CountCreated() { ++createdMessages; }

class MarkerTutorialTest : public MarkerTestRig {
 protected:
  MarkerTutorialController* tutorial = nullptr;
  Engine::CanvasGroup* group = nullptr;
  Engine::Node* panel = nullptr;
  Engine::Image* scanFrame = nullptr;
  Engine::Text* title = nullptr;
  Engine::Text* stationNumber = nullptr;
  UI::ProceduralImage* border = nullptr;
  Engine::Node *neutral = nullptr, *approach = nullptr, *backOff = nullptr;
  FakeStation* station = nullptr;
  FakeLivestream* livestream = nullptr;
  ARCoachingOverlay* coaching = nullptr;
  int shownEvents = 0;

  void SetUp() override {
    MarkerTestRig::SetUp();
    if (HasFatalFailure()) return;
    createdMessages = 0;
    // The listener has to be in place before the controller starts, since the message is sent then
    // and would otherwise be missed.
    MessageBus::Messages::Of(world).Get<MessageBus::MarkerControllerCreatedMsg>().AddListener(
        MessageBus::MessageHandler<>::Function(&CountCreated));
    station = world.CreateNode("Progress")->AddComponent<FakeStation>();
    livestream = station->GetNode().AddComponent<FakeLivestream>();
    coaching = world.CreateNode("Coaching")->AddComponent<ARCoachingOverlay>();

    Engine::Node* root = UiNode("MarkerTutorial");
    group = root->AddComponent<Engine::CanvasGroup>();
    panel = UiNode("Panel", root);
    scanFrame = UiNode("ScanFrame", panel)->AddComponent<Engine::Image>();
    title = UiNode("Title", panel)->AddComponent<Engine::Text>();
    stationNumber = UiNode("Station", panel)->AddComponent<Engine::Text>();
    border = UiNode("Border", panel)->AddComponent<UI::ProceduralImage>();
    neutral = UiNode("Neutral", panel);
    approach = UiNode("Approach", panel);
    backOff = UiNode("BackOff", panel);

    tutorial = root->AddComponent<MarkerTutorialController>();
    // The references are all filled in before the first frame, in which the controller starts and
    // already uses the panel.
    tutorial->tutorialPrefab = panel->Weak();
    tutorial->scanOverlayImage = scanFrame->Weak<Engine::Image>();
    tutorial->tutorialTitleTextLocalized = title->Weak<Engine::Text>();
    tutorial->tutorialStationText = stationNumber->Weak<Engine::Text>();
    tutorial->borderImage = border->Weak<UI::ProceduralImage>();
    tutorial->tutorialStateNeutral = neutral->Weak();
    tutorial->tutorialStateApproach = approach->Weak();
    tutorial->tutorialSectionBackOff = backOff->Weak();
    tutorial->contentManager = station->Weak<General::ICurrentStation>();
    tutorial->lastSelectedStationNr = [] { return std::string("7"); };
    tutorial->livestreamMode = livestream->Weak<ILivestreamMode>();
    Frame();
    // Subscribed after the starting frame, so shownEvents counts only what a test causes.
    tutorial->Own(tutorial->OnShowScanTutorial().Subscribe([this] { ++shownEvents; }));
  }
};

TEST_F(MarkerTutorialTest, StartingRegistersTheTutorialHidesThePanelAndAnnouncesIt) {
  EXPECT_EQ(MarkerTutorialController::Registered(), tutorial);
  EXPECT_EQ(createdMessages, 1);
  EXPECT_FALSE(panel->ActiveSelf());
  // SetUp never assigns this group; the controller finds it on its own node.
  EXPECT_EQ(tutorial->tutorialPrefabCanvasGroup.Get(), group);
}

TEST_F(MarkerTutorialTest, AShowFadesThePanelInInNeutralAndDimsTheScanFrameFiveSecondsLater) {
  const struct {
    bool livestream;
    float dimmedAlpha;
  } cases[] = {{false, 0.3f}, {true, 0.2f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.livestream ? "livestream" : "own device");
    livestream->on = c.livestream;
    // Starting from StepBack makes the reset visible: the show itself must bring back the neutral
    // section, the white border and the general title.
    tutorial->SetTutorialState(TutorialState::StepBack);
    shownEvents = 0;
    tutorial->ShowScanTutorial(true);
    EXPECT_TRUE(tutorial->isShown);
    EXPECT_EQ(shownEvents, 1);
    EXPECT_TRUE(panel->ActiveSelf());
    EXPECT_EQ(stationNumber->GetText(), "7");
    EXPECT_EQ(tutorial->TitleTerm(), MarkerTutorialController::kTitleGeneralTerm);
    EXPECT_TRUE(neutral->ActiveSelf());
    EXPECT_FALSE(backOff->ActiveSelf());
    ExpectColor(border->Color(), kWhite);
    ExpectColor(scanFrame->Color(), {1.0f, 1.0f, 1.0f, 0.9f});
    // The panel is active but still fully transparent, because the fade has only begun.
    EXPECT_FLOAT_EQ(group->Alpha(), 0.0f);
    Run(0.6);
    EXPECT_FLOAT_EQ(group->Alpha(), 1.0f);
    // 0.6 + 4.3 is 4.9 s after the show, just short of the 5 s. The next run ends at 7.1 s, when
    // the dimming is complete.
    Run(4.3);
    EXPECT_FLOAT_EQ(scanFrame->Alpha(), 0.9f) << "not before 5 s";
    Run(2.2);
    EXPECT_NEAR(scanFrame->Alpha(), c.dimmedAlpha, 1e-4f);

    tutorial->ShowScanTutorial(false);
    EXPECT_FALSE(tutorial->isShown);
    EXPECT_EQ(shownEvents, 2) << "raised after a hide as well";
    EXPECT_TRUE(panel->ActiveSelf()) << "until the fade ends";
    Run(0.6);
    EXPECT_FALSE(panel->ActiveSelf());
  }
}

// The first show would dim the frame at 5 s. The second comes at 3 s and moves that to 8 s, so the
// frame is still bright at 6 s and dimmed when read at 10.2 s.
TEST_F(MarkerTutorialTest, AShowSoonAfterAnotherIsNotDimmedByTheFirstShowsSchedule) {
  tutorial->ShowScanTutorial(true);
  Run(3.0);
  tutorial->ShowScanTutorial(false);
  tutorial->ShowScanTutorial(true);
  Run(3.0);
  EXPECT_FLOAT_EQ(scanFrame->Alpha(), 0.9f);
  Run(4.2);
  EXPECT_NEAR(scanFrame->Alpha(), 0.3f, 1e-4f);
}

TEST_F(MarkerTutorialTest, AShowWhileCoachingWaitsForTheOverlayToHide) {
  const struct {
    const char* name;
    bool arOnAtHide;
    Data::CalibrationMode mode;
    bool shown;
  } cases[] = {
      {"image marker, AR on", true, Data::CalibrationMode::ImageMarker, true},
      {"AR off by then", false, Data::CalibrationMode::ImageMarker, false},
      {"cloud-anchor station", true, Data::CalibrationMode::CloudAnchor, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Hides what the previous row may have left on screen and lets the fade finish before coaching
    // starts.
    tutorial->ShowScanTutorial(false);
    Run(0.6);
    shownEvents = 0;
    ar->enabled = true;
    coaching->ShowARCoachingOverlay(true, true);
    // Without active coaching the show would not have to wait and the row would test nothing.
    ASSERT_TRUE(coaching->coachingIsActive);
    tutorial->ShowScanTutorial(true);
    tutorial->ShowScanTutorial(true);
    EXPECT_FALSE(tutorial->isShown);
    EXPECT_EQ(shownEvents, 0);

    // AR and mode change only after the request, so the row passes only if they are checked when
    // the overlay hides, not when the show was asked for.
    ar->enabled = c.arOnAtHide;
    station->station->calibrationMode = c.mode;
    coaching->ShowARCoachingOverlay(false, true);
    EXPECT_EQ(tutorial->isShown, c.shown);
    EXPECT_EQ(shownEvents, c.shown ? 1 : 0) << "two requests while waiting show once";

    SCOPED_TRACE("the wait is over: a later hide of the overlay shows nothing");
    tutorial->ShowScanTutorial(false);
    shownEvents = 0;
    // AR is on again, so in the second row a switched-off AR cannot be the reason that nothing
    // shows.
    ar->enabled = true;
    coaching->ShowARCoachingOverlay(true, true);
    coaching->ShowARCoachingOverlay(false, true);
    EXPECT_EQ(shownEvents, 0);
  }
}

TEST_F(MarkerTutorialTest, EachStateSetsItsSectionsBorderAndTitle) {
  const char* general = MarkerTutorialController::kTitleGeneralTerm;
  const struct {
    TutorialState state;
    bool backOffShown, approachShown, neutralShown;
    glm::vec4 border;
    const char* title;  // after starting from the QR title
  } cases[] = {
      {TutorialState::Neutral, false, false, true, kWhite, general},
      {TutorialState::FocusQR, false, false, true, kWhite, MarkerTutorialController::kTitleQRTerm},
      {TutorialState::FocusMarker, false, false, true, kWhite, MarkerTutorialController::kTitleARMarkerTerm},
      {TutorialState::StepBack, true, false, false, kOrange, MarkerTutorialController::kTitleQRTerm},
      {TutorialState::Approach, false, true, false, kOrange, MarkerTutorialController::kTitleQRTerm},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << static_cast<int>(c.state));
    // Starting from the QR title tells apart states that set a title from those that keep it:
    // StepBack and Approach leave the QR title standing.
    tutorial->SetTutorialState(TutorialState::FocusQR);
    tutorial->SetTutorialState(c.state);
    EXPECT_EQ(backOff->ActiveSelf(), c.backOffShown);
    EXPECT_EQ(approach->ActiveSelf(), c.approachShown);
    EXPECT_EQ(neutral->ActiveSelf(), c.neutralShown);
    ExpectColor(border->Color(), c.border);
    EXPECT_EQ(tutorial->TitleTerm(), c.title);
    EXPECT_EQ(title->GetText(), c.title) << "without a translation the term shows";
  }

  SCOPED_TRACE("Approach without an approach section");
  // The missing section must not stop the rest of the state change: the border still turns orange
  // and the neutral section still goes away.
  tutorial->tutorialStateApproach = {};
  tutorial->SetTutorialState(TutorialState::Neutral);
  tutorial->SetTutorialState(TutorialState::Approach);
  ExpectColor(border->Color(), kOrange);
  EXPECT_FALSE(neutral->ActiveSelf());
}

TEST_F(MarkerTutorialTest, WithoutACanvasGroupItSaysSoAndAHideIsImmediate) {
  Engine::Node* root = UiNode("Bare");
  Engine::Node* barePanel = UiNode("Panel", root);
  auto* bare = root->AddComponent<MarkerTutorialController>();
  bare->tutorialPrefab = barePanel->Weak();
  // Cleared just before the frame in which the controller starts, so the single error counted
  // comes from that start.
  Engine::Log::Sink().Clear();
  Frame();
  EXPECT_EQ(Engine::Log::Sink().Count(Engine::LogLevel::Error), 1u);
  bare->ShowScanTutorial(true);
  EXPECT_TRUE(barePanel->ActiveSelf());
  // There is no group to fade, so the panel must be inactive straight away, with no time run in
  // between.
  bare->ShowScanTutorial(false);
  EXPECT_FALSE(barePanel->ActiveSelf());
}

TEST_F(MarkerTutorialTest, TheMarkerHighlightShowsTheNavigationDistanceWhileActive) {
  auto* location = world.CreateNode("Location")->AddComponent<Location::CurrentLocationManager>();
  location->lastDistance = 42.0f;
  Engine::Node* highlightNode = world.CreateNode("Highlight");
  // The node stays inactive while the component is added and given its label. Activating it
  // afterwards is what makes it read the last known distance, 42.
  highlightNode->SetActive(false);
  auto* text = world.CreateNode("Label", highlightNode)->AddComponent<Engine::Text>();
  auto* highlight = highlightNode->AddComponent<MarkerHighlightManager>();
  highlight->prefabTextComponent = text->Weak<Engine::Text>();
  highlightNode->SetActive(true);
  EXPECT_EQ(text->GetText(), Location::CurrentLocationManager::FormatDistance(42.0));
  location->OnNavigationTargetDistanceChanged.Raise(1500.0f);
  EXPECT_EQ(text->GetText(), Location::CurrentLocationManager::FormatDistance(1500.0));
  highlightNode->SetActive(false);
  // While the node is inactive the highlight must not listen, so the label keeps the text for 1500
  // and ignores the 3.
  location->OnNavigationTargetDistanceChanged.Raise(3.0f);
  EXPECT_EQ(text->GetText(), Location::CurrentLocationManager::FormatDistance(1500.0));
}

}  // namespace
}  // namespace Mirvel::ARCalibration::Testing
