// The UI widgets on the assembled app: the intro video's blurred backdrop
// follows the real video, the preview backdrop's glass reads the map
// camera's blur on the map and the AR camera's once AR is on, and the log
// window folds open and shut.
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppTestDevice.h"
#include "app/TourPhones.h"
#include "app/Transcript.h"
#include "app/Global.h"
#include "content/FullscreenMediaController.h"
#include "engine/Button.h"
#include "engine/Camera.h"
#include "engine/GraphicRaycaster.h"
#include "engine/InputState.h"
#include "engine/Node.h"
#include "engine/Screen.h"
#include "platform/gestures/FingerTracker.h"
#include "engine/Material.h"
#include "engine/RectTransform.h"
#include "engine/RectTransformUtility.h"
#include "engine/VideoPlayer.h"
#include "engine/GlobalShaderProperties.h"
#include "engine/Texture2D.h"
#include "location/PreviewPanelController.h"
#include "engine/PointerEventData.h"
#include "engine/Text.h"
#include "platform/localization/LocalizationManager.h"
#include "platform/speech/SpeechVoice.h"
#include "screens/LanguageSelectorBehaviour.h"
#include "ui/Accessibility.h"
#include "ui/Blur.h"
#include "ui/BlurEnabler.h"
#include "ui/PanelHandler.h"
#include "ui/TranslucentImage.h"

namespace Mirvel::App {
namespace {

bool Said(Device& d, const std::string& part) {
  for (const std::string& line : Transcript::Of(d.world).Lines())
    if (line.find(part) != std::string::npos) return true;
  return false;
}

struct Widgets : ::testing::Test, TourPhones {
  using TourPhones::Run;
  TourPhone phone{"phone", nullptr};
  Widgets() { phones = {&phone}; }
};

TEST_F(Widgets, TheIntroVideosBackdropBlursItsFramesAtAQuarterOfTheirSize) {
  phone.Start();
  EnterFirstStation(phone);
  ASSERT_TRUE(RunUntil(phone, "video: playing station001-intro", 5)) << phone.Dump();
  Run(2.0);
  phone.On([](Engine::World& w) {
    auto* blur = w.FindComponent<UI::Blur>(true);
    auto* viewer = w.FindComponent<Content::FullscreenMediaController>(true);
    Engine::VideoPlayer* player = viewer->videoComponent.Get();
    EXPECT_GT(blur->BlurCount(), 0);
    if (!blur->_dstRT || !player->Texture()) return ADD_FAILURE() << "no blurred picture", true;
    EXPECT_EQ(blur->_dstRT->Width(), player->Texture()->Width() / 4);
    EXPECT_EQ(blur->_outputImageMaterial->GetTexture("_Blur"), blur->_dstRT);
    return true;
  });
}

TEST_F(Widgets, ThePreviewBackdropReadsTheMapCameraThenTheARCamera) {
  phone.Start();
  auto glassSource = [](Engine::World& w) -> UI::TranslucentImageSource* {
    auto* preview = w.FindComponent<Location::PreviewPanelController>(true);
    auto* glass = preview->blurBackground.Get()->GetNode().GetComponentInChildren<UI::TranslucentImage>(true);
    return glass->source.Get();
  };
  phone.On([&](Engine::World& w) {
    auto* global = w.FindComponent<General::Global>(true);
    EXPECT_EQ(glassSource(w), global->mapCameraTranslucentSource.Get());
    EXPECT_EQ(General::GlobalShaderProperties::Of(w).GetGlobalFloat("_BlurDisabled"), 0.0f);
    return true;
  });
  EnterFirstStation(phone);
  ASSERT_TRUE(RunUntil(phone, "ar: on", 5)) << phone.Dump();
  Run(1.0);
  phone.On([&](Engine::World& w) {
    UI::TranslucentImageSource* source = glassSource(w);
    EXPECT_TRUE(source && source->GetNode().GetComponent<Engine::Camera>() &&
                source != w.FindComponent<General::Global>(true)->mapCameraTranslucentSource.Get())
        << "the AR camera's source";
    EXPECT_TRUE(source && source->Enabled());
    return true;
  });
}

TEST_F(Widgets, TheLogWindowFoldsOpenAndShut) {
  phone.Start();
  const std::size_t mark = phone.timed.size();
  // The toggle's two clicks, the second while the first fold runs.
  phone.On([](Engine::World& w) {
    auto* toggle = w.FindNode("LogWindowToggle")->GetComponent<Engine::Button>();
    toggle->Press();
    toggle->Press();
    return true;
  });
  Run(1.0);
  EXPECT_FALSE(phone.Line("panel: log window opened", mark).empty()) << phone.Dump();
  EXPECT_FALSE(phone.Line("panel: log window closed", mark).empty()) << phone.Dump();
}

// The toggle is a small square in the screen's top-left corner: a finger
// that starts mid-screen reaches the AR view (home mode's and tap-to-place's
// gestures ignore fingers that start over the interface), and a tap in the
// corner folds the log window open.
TEST_F(Widgets, TheLogWindowToggleSitsInItsCornerAndLeavesTheMiddleToTheARView) {
  using TP = Engine::TouchPhase;
  phone.Start();
  EnterFirstStation(phone);
  // Past the intro video and the caution popup, which rightly cover the middle.
  ASSERT_TRUE(RunUntil(phone, "popup: Watch your step", 15)) << phone.Dump();
  phone.On([](Engine::World& w) { return AnswerPopup(w, "OK"); });
  ASSERT_TRUE(RunUntil(phone, "ar: coaching shown", 5)) << phone.Dump();
  auto touch = [&](std::vector<Engine::Touch> touches) {
    phone.On([&](Engine::World& w) {
      auto& input = w.Service<Engine::InputState>();
      input.BeginFrame();
      input.SetTouches(touches);
      return true;
    });
    Run(kPhoneFrame);
  };
  const auto [middle, corner, size] = phone.On([](Engine::World& w) {
    const Engine::Screen& screen = Engine::Screen::Of(w);
    const Engine::Node* toggle = w.FindNode("LogWindowToggle");
    const auto corners = toggle->GetComponent<Engine::RectTransform>()->GetWorldCorners();
    glm::vec2 centre(-1.0f);
    EXPECT_TRUE(Engine::RectTransformUtility::WorldToScreenPoint(*toggle, (corners[0] + corners[2]) * 0.5f, centre));
    return std::tuple{glm::vec2(screen.Width() * 0.5f, screen.Height() * 0.5f), centre,
                      glm::vec2(screen.Width(), screen.Height())};
  });
  EXPECT_LT(corner.x, size.x * 0.2f) << "left";
  EXPECT_GT(corner.y, size.y * 0.8f) << "top";
  phone.On([&](Engine::World& w) {
    for (const Engine::RaycastResult& hit : Engine::GraphicRaycaster::RaycastAll(w, middle))
      for (const Engine::Node* n = hit.GetNode(); n; n = n->Parent())
        EXPECT_NE(n->Name(), "LogWindowToggle") << "the middle of the screen is the AR view's";
    return true;
  });
  for (const glm::vec2 at : {middle, middle + glm::vec2(-100, 0), middle + glm::vec2(100, 0)}) {
    touch({{1, at, TP::Began}});
    const bool overUi = phone.On([](Engine::World& w) {
      const auto& fingers = Platform::Gestures::FingerTracker::Of(w).Fingers();
      return fingers.empty() || fingers.front().startedOverGui;
    });
    EXPECT_FALSE(overUi) << "a finger at " << at.x << ", " << at.y;
    touch({{1, at, TP::Ended}});
    touch({});
  }

  const std::size_t mark = phone.timed.size();
  touch({{1, corner, TP::Began}});
  touch({{1, corner, TP::Ended}});
  touch({});
  Run(1.0);
  EXPECT_FALSE(phone.Line("panel: log window opened", mark).empty()) << phone.Dump();
}

// The real voice: espeak-ng on the worker pool. A press with the mode on
// speaks once; a second press while the finger is down stays silent; a term
// is spoken as its translation.
TEST(TapToSpeak, APressSpeaksOnceAndASecondFingerStaysSilent) {
  Device d([](General::ProjectConfiguration& s) { s.allowAccessibilityMode = true; });
  Engine::World::Scope scope(d.world);
  d.StartMainSceneOnly();
  d.LoadTermsNow();
  d.world.RunFor(3.0);
  auto* global = d.world.FindComponent<General::Global>(true);
  std::vector<UI::Accessibility*> speaking = d.world.FindComponents<UI::Accessibility>(true);
  ASSERT_GE(speaking.size(), 2u);
  UI::Accessibility* title = speaking[0];
  UI::Accessibility* other = speaking[1];
  title->legacyText.Get()->SetText("Stephansdom");
  other->legacyText.Get()->SetText("Hofburg");
  Engine::PointerEventData press;
  title->OnPointerDown(press);
  title->OnPointerUp(press);
  d.world.RunFor(1.0);
  EXPECT_FALSE(Said(d, "speech:")) << "the mode is off";

  global->accessibilityModeEnabled = true;
  title->OnPointerDown(press);
  other->OnPointerDown(press);  // a second finger, while the first is down
  EXPECT_TRUE(global->accessibilityModeOnFingerDown);
  ASSERT_TRUE(d.world.PumpUntil([&] { return Said(d, "speech: \"Stephansdom\""); }, 20.0));
  title->OnPointerUp(press);
  EXPECT_FALSE(global->accessibilityModeOnFingerDown);
  d.world.RunFor(3.0);
  EXPECT_FALSE(Said(d, "Hofburg"));

  other->customLocalizationTerm = "Button.OK";
  const std::string translation = global->GetTermTranslationOrEmpty("Button.OK");
  ASSERT_FALSE(translation.empty());
  other->OnPointerDown(press);
  other->OnPointerUp(press);
  ASSERT_TRUE(d.world.PumpUntil([&] { return Said(d, "speech: \"" + translation + "\""); }, 20.0));
}

// The language selector chooses the voice's locale; from then on the voice
// keeps it, whatever else changes the app language. A language outside the
// table, or a project without the mode, leaves the voice alone.
TEST(TapToSpeak, TheLanguageSelectorChoosesTheVoiceLocale) {
  Device d([](General::ProjectConfiguration& s) { s.allowAccessibilityMode = true; });
  Engine::World::Scope scope(d.world);
  d.StartMainSceneOnly();
  d.LoadTermsNow();
  d.world.RunFor(3.0);
  auto* selector = d.world.FindComponent<Screens::LanguageSelectorBehaviour>(true);
  UI::IAccessibilityMode* mode = UI::IAccessibilityMode::Registered(d.world);
  ASSERT_TRUE(selector && mode);
  auto* voice = dynamic_cast<Platform::Speech::SpeechVoice*>(mode->Voice());
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->SpeechLocale(), "") << "until chosen the voice follows the app language";

  selector->OnSelectLanguage("en");
  EXPECT_EQ(voice->SpeechLocale(), "en-GB");
  EXPECT_TRUE(Said(d, "speech: voice en-GB"));
  selector->OnSelectLanguage("fr");
  EXPECT_EQ(voice->SpeechLocale(), "en-GB") << "a language outside the table changes nothing";

  Platform::Localization::LocalizationManager::Of(d.world).SetCurrentLanguage("de");
  d.world.FindComponent<General::Global>(true)->accessibilityModeEnabled = true;
  UI::Accessibility* title = d.world.FindComponents<UI::Accessibility>(true).front();
  title->legacyText.Get()->SetText("Stephansdom");
  Engine::PointerEventData press;
  title->OnPointerDown(press);
  title->OnPointerUp(press);
  ASSERT_TRUE(d.world.PumpUntil([&] { return Said(d, "speech: \"Stephansdom\" in voice en"); }, 20.0))
      << "the chosen locale speaks, not the app language";
}

TEST(TapToSpeak, WithoutTheModeTheLanguageSelectorLeavesTheVoiceAlone) {
  Device plain;
  Engine::World::Scope plainScope(plain.world);
  plain.StartMainSceneOnly();
  plain.world.RunFor(1.0);
  auto* other = plain.world.FindComponent<Screens::LanguageSelectorBehaviour>(true);
  ASSERT_NE(other, nullptr);
  other->OnSelectLanguage("de");
  EXPECT_FALSE(Said(plain, "speech: voice")) << "a project without the mode keeps its voice";
}


namespace {

// A finger on the phone's screen, one frame per touch phase.
struct Finger {
  Widgets& test;
  void At(glm::vec2 at, Engine::TouchPhase phase, double seconds = kPhoneFrame) {
    test.phone.On([&](Engine::World& w) {
      auto& input = w.Service<Engine::InputState>();
      input.BeginFrame();
      input.SetTouches({{1, at, phase}});
      return true;
    });
    test.Run(seconds);
  }
  void Lift() {
    test.phone.On([](Engine::World& w) {
      auto& input = w.Service<Engine::InputState>();
      input.BeginFrame();
      input.SetTouches({});
      return true;
    });
    test.Run(kPhoneFrame);
  }
  // Down at `from`, in `steps` moves to `to`, up; each move lasts `stepSeconds`.
  void Drag(glm::vec2 from, glm::vec2 to, int steps, double stepSeconds) {
    At(from, Engine::TouchPhase::Began);
    for (int i = 1; i <= steps; ++i) At(glm::mix(from, to, static_cast<float>(i) / steps), Engine::TouchPhase::Moved, stepSeconds);
    At(to, Engine::TouchPhase::Ended);
    Lift();
  }
  void Tap(glm::vec2 at) {
    At(at, Engine::TouchPhase::Began);
    At(at, Engine::TouchPhase::Ended);
    Lift();
  }
};

}  // namespace

// The log window through the touch input: a finger on its header strip
// drags it (it follows the finger), a double tap on the header puts it back
// at its default place, and a finger on its lower-right corner resizes it.
TEST_F(Widgets, TheLogWindowMovesResizesAndResetsUnderAFinger) {
  phone.Start();
  Finger finger{*this};
  auto centreOf = [&](const char* name) {
    return phone.On([name](Engine::World& w) {
      // The window's own header and corner; other screens have headers too.
      const Engine::Node* window = w.FindNode("LogWindow");
      const Engine::Node* node = window && window->Find(name) ? window->Find(name) : w.FindNode(name);
      EXPECT_NE(node, nullptr) << name;
      if (!node) return glm::vec2(-1.0f);
      const auto corners = node->GetComponent<Engine::RectTransform>()->GetWorldCorners();
      glm::vec2 at(-1.0f);
      EXPECT_TRUE(Engine::RectTransformUtility::WorldToScreenPoint(*node, (corners[0] + corners[2]) * 0.5f, at));
      return at;
    });
  };
  finger.Tap(centreOf("LogWindowToggle"));
  Run(1.0);
  ASSERT_FALSE(phone.Line("panel: log window opened").empty()) << phone.Dump();
  auto window = [&] {
    return phone.On([](Engine::World& w) { return w.FindNode("LogWindow")->GetComponent<Engine::RectTransform>(); });
  };
  const glm::vec2 home = window()->AnchoredPosition();
  const glm::vec2 size = window()->SizeDelta();
  const glm::vec3 before = window()->GetNode().Position();

  const glm::vec2 header = centreOf("Header");
  finger.Drag(header, header + glm::vec2(-200, -150), 4, kPhoneFrame);
  const glm::vec3 moved = window()->GetNode().Position() - before;
  EXPECT_NEAR(moved.x, -200.0f, 0.5f) << "the window follows the finger";
  EXPECT_NEAR(moved.y, -150.0f, 0.5f);
  EXPECT_EQ(window()->SizeDelta(), size) << "a drag on the header does not resize";

  const glm::vec2 header2 = centreOf("Header");
  finger.Tap(header2);
  finger.Tap(header2);
  EXPECT_NEAR(window()->AnchoredPosition().x, home.x, 0.5f) << "a double tap puts it back";
  EXPECT_NEAR(window()->AnchoredPosition().y, home.y, 0.5f);

  // Resize steps come at most every 0.05 s: the finger moves slower.
  const glm::vec2 corner = centreOf("ResizeCorner");
  finger.Drag(corner, corner + glm::vec2(-120, -90), 4, 0.1);
  const glm::vec2 resized = window()->SizeDelta();
  const glm::vec3 scale = window()->GetNode().LossyScale();
  EXPECT_NEAR(resized.x, size.x - 120.0f, 1.0f) << "narrower by the finger's leftward movement (scale " << scale.x << ")";
  EXPECT_NEAR(resized.y, size.y + 90.0f, 1.0f) << "taller by its downward movement";
}

}  // namespace
}  // namespace Mirvel::App
