// The onboarding in a world of its own: the controller on an onboarding
// node with a canvas group, the bridge and a graph runner below it, the
// simulated permissions, recording fakes for the app's parts and a record
// of every LocationOnboardingFinishedMsg. Tweak `settings`, the preferences
// and the device, then Build() and step the world.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "frame/PermissionsManager.h"
#include "frame/ProjectConfiguration.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/permissions/IPermissionPlatform.h"
#include "platform/permissions/SimulatedPermissions.h"
#include "platform/stategraph/StateGraphRunner.h"
#include "screens/OnboardingCollaborators.h"
#include "screens/OnboardingController.h"
#include "screens/OnboardingEventsHandler.h"
#include "screens/OnboardingPageSwiper.h"

namespace Mirvel::Screens::Testing {

using General::OnboardingState;
using General::Permission;
using Platform::Permissions::SimulatedPermissions;
using Journal = std::vector<std::string>;

// Reads the whole graph file through a string stream. A file that cannot be opened raises nothing
// here and yields an empty string, so Build's expectation on the load result is the first check
// the text meets.
inline std::string ShippedGraph() {
  std::ifstream in(std::string(MIRVEL_RESOURCES_DIR) + "/onboarding/PermissionOnboarding.json");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A graph with one state per named event, each entered from anywhere by its
// event: the state changes spell out the events the graph received.
inline std::string RecordingGraph() {
  // Each name serves as both the event and the state it leads to, so a further event needs only a
  // further entry here. The names must match the events exactly, since a state is entered only
  // through the transition that carries its name.
  const char* events[] = {"onOnboardingStarted",  "onJumpToPermissions",     "onResetOnboarding",
                          "onPermissionAccepted", "onPermissionDenied",      "onPermissionDenied2",
                          "onPermissionRestricted", "onForwardToLocalization", "onForwardToCamera",
                          "onForwardToMicrophone", "onForwardToAlbum",       "onForwardToComplete",
                          "exit",                 "onScreenCompletedAndroid", "back",
                          "onScreenSkipped"};
  // Idle stands first without a comma, which lets each event state below start with one. The
  // transitions have no such fixed first entry, hence the emptiness test before their separator.
  std::string states = R"({"name": "Idle"})";
  std::string transitions;
  for (const char* e : events) {
    states += std::string(R"(, {"name": ")") + e + R"("})";
    if (!transitions.empty()) transitions += ", ";
    // For "back" this writes {"from": "*", "event": "back", "to": "back"}, so the recorded state
    // list gains "back" when the runner takes that event.
    transitions += std::string(R"({"from": "*", "event": ")") + e + R"(", "to": ")" + e + R"("})";
  }
  return R"({"start": "Idle", "states": [)" + states + R"(], "transitions": [)" + transitions + "]}";
}

// Lets a plain struct be handed to the controller's weakly held fields: the pointer pairs the
// fake's own address with the flag of the anchor inside it. The fake must therefore stay where it
// is once Weak() has been called.
template <class I>
struct Fake : I {
  Engine::WeakAnchor anchor;
  Engine::WeakPtr<I> Weak() { return Engine::WeakPtr<I>(this, anchor.Flag()); }
};

// The fakes write through `journal` without a null test, so it must be set before the first call.
// The rig points all three at one journal, which keeps the order of calls across the different
// parts visible.
struct FakeApp : Fake<IOnboardingApp> {
  Journal* journal = nullptr;
  void InitMap() override { journal->push_back("InitMap"); }
  void PlayIntroAudio() override { journal->push_back("PlayIntroAudio"); }
};

struct FakeAnalytics : Fake<IOnboardingAnalytics> {
  Journal* journal = nullptr;
  void FinishedOnboardingAnalytics(int seconds) override { journal->push_back("finished " + std::to_string(seconds)); }
  // The number and the page name share the "quit " prefix, so an entry such as "quit 3" does not
  // tell which overload was called.
  void OnboardingProgressOnQuitAnalytics(int progress) override {
    journal->push_back("quit " + std::to_string(progress));
  }
  void OnboardingProgressOnQuitAnalytics(const std::string& page) override { journal->push_back("quit " + page); }
};

struct FakeVideo : Fake<IOnboardingVideo> {
  Journal* journal = nullptr;
  void ReplayVideo() override { journal->push_back("ReplayVideo"); }
  void ToggleVideoAudio() override { journal->push_back("ToggleVideoAudio"); }
  void StopVideoPlayer() override { journal->push_back("StopVideoPlayer"); }
  void RetryStreaming() override { journal->push_back("RetryStreaming"); }
  // Only the call is noted; the clip and the loop flag are dropped, unlike the address and the
  // path that the next two methods record.
  void PlayClip(const std::shared_ptr<const Engine::VideoClip>&, bool) override { journal->push_back("PlayClip"); }
  void PlayUrl(const std::string& address, bool) override { journal->push_back("PlayUrl " + address); }
  void PlayStorage(const std::string& path, bool) override { journal->push_back("PlayStorage " + path); }
};

// Use it in order: construct, change settings, preferences or device, Build once, then step the
// world. The scene pointers stay null until Build, so a test that reaches for the controller
// earlier dereferences null.
class OnboardingRig {
 public:
  OnboardingRig() {
    // The default for each test; one that wants the onboarding held back sets this to false before
    // Build.
    settings->showOnboardingAtStart = true;
    app.journal = analytics.journal = video.journal = &journal;
    // One entry per message, stamped with the world's clock, so the size of the list tells how
    // often the onboarding finished and the values tell when.
    onFinished = [this] { finishedAt.push_back(world.GetClock().Time()); };
    // Registered in the constructor, before any component exists, so a message sent as early as
    // the first frame is still recorded.
    MessageBus::Messages::Of(world).Get<MessageBus::LocationOnboardingFinishedMsg>().AddListener(
        MessageBus::MessageHandler<>::Callable(onFinished));
  }

  // Builds the scene; the controller's set-up runs on the first frame.
  void Build(const std::string& graph = ShippedGraph(), int swipePages = 3) {
    world.Build([&] {
      permissions = world.CreateNode("PermissionsManager")->AddComponent<General::PermissionsManager>();
      Engine::Node* canvasNode = world.CreateNode("Onboarding Canvas");
      canvas = canvasNode->AddComponent<Engine::Canvas>();
      onboarding = world.CreateNode("Onboarding", canvasNode);
      group = onboarding->AddComponent<Engine::CanvasGroup>();
      controller = onboarding->AddComponent<OnboardingController>();
      // The collaborators are assigned while the scene is being built because the controller's
      // set-up reads them later; a test can still replace one between Build and the first step.
      controller->settings = settings;
      controller->app = app.Weak();
      controller->analytics = analytics.Weak();
      controller->video = video.Weak();

      Engine::Node* swiperNode = world.CreateNode("Screen Swipe", onboarding);
      swiperNode->AddComponent<Engine::RectTransform>();
      swiper = swiperNode->AddComponent<OnboardingPageSwiper>();
      Engine::Node* content = world.CreateNode("Content", swiperNode);
      swiper->content = content->AddComponent<Engine::RectTransform>()->Weak<Engine::RectTransform>();
      // Three pages give "Page 0" to "Page 2"; with zero the content node stays without children.
      for (int i = 0; i < swipePages; ++i) world.CreateNode("Page " + std::to_string(i), content);
      controller->swiper = swiper->Weak<OnboardingPageSwiper>();
      Engine::Node* paginationNode = world.CreateNode("Pagination", onboarding);
      pagination = paginationNode->AddComponent<Engine::CanvasGroup>();
      controller->pagination = pagination->Weak<Engine::CanvasGroup>();
      Engine::Node* nudgeNode = world.CreateNode("Swipe Nudge", onboarding);
      nudge = nudgeNode->AddComponent<Engine::Image>();
      // The nudge starts fully transparent, so an alpha above zero later on comes from code that
      // ran after this point.
      nudge->SetAlpha(0.0f);
      controller->swipeNudgeImage = nudge->Weak<Engine::Graphic>();

      Engine::Node* graphNode = world.CreateNode("Permission Onboarding", onboarding);
      runner = graphNode->AddComponent<Platform::StateGraphs::StateGraphRunner>();
      // The runner is switched off before its graph is loaded, and nothing else in the rig
      // switches it on. A test that expects states must have the controller enable it or do so
      // itself.
      runner->SetEnabled(false);
      // An expectation rather than an assertion: after a failed load the scene is still completed,
      // so later failures in the same test may only be consequences of this one.
      EXPECT_EQ(runner->LoadGraph(graph), Platform::StateGraphs::StateGraphLoadResult::Ok);
      bridge = graphNode->AddComponent<OnboardingEventsHandler>();
      background = world.CreateNode("Background", graphNode);
      background->SetActive(false);
      bridge->background = background->Weak();
      bridge->stateMachine = runner->Weak<Platform::StateGraphs::StateGraphRunner>();
    });
    // Must follow the build, which fills `runner`, and comes before the first step, so the states
    // entered during the controller's set-up are recorded too.
    Listen();
  }

  // Every state the graph enters, and the video events in order.
  void Listen() {
    // Each call adds another subscription, so calling Listen again after Build would record every
    // state twice.
    tokens.push_back(runner->OnStateChanged.Subscribe([this](const std::string&, const std::string& to) {
      // A change with an empty target enters no state and is left out, so `states` holds only
      // names of states entered.
      if (!to.empty()) states.push_back(to);
    }));
  }

  void Set(Permission permission, SimulatedPermissions::State state) {
    namespace P = Platform::Permissions;
    // Maps the app's permission to the names the simulated device uses. Permissions without a case
    // fall through to the default and change nothing, without any failure.
    switch (permission) {
      case Permission::FineLocation: return device.SetState(P::kFineLocation, state);
      case Permission::Camera: return device.SetState(P::kCamera, state);
      case Permission::Microphone: return device.SetState(P::kRecordAudio, state);
      // The album rests on two device permissions, which are moved together so that a test never
      // ends up with reading granted and writing denied by accident.
      case Permission::Album:
        device.SetState(SimulatedPermissions::kGalleryWrite, state);
        return device.SetState(SimulatedPermissions::kGalleryRead, state);
      default: return;
    }
  }
  void GrantAll() {
    // Going through Set means these four permissions grant five device entries, as the album
    // counts twice.
    for (Permission p : {Permission::FineLocation, Permission::Camera, Permission::Microphone, Permission::Album})
      Set(p, SimulatedPermissions::State::Granted);
  }
  // Both values are stored as given, with no range check: SetVolume(16, 15) would leave the index
  // above its maximum.
  void SetVolume(int index, int max) {
    auto& d = Platform::Device::SimulatedDevice::Of(world);
    d.musicVolumeIndex = index;
    d.musicVolumeMaxIndex = max;
  }
  General::AppStatus::AppUIState UIState() { return General::AppStatus::Instance()->appUIState(); }
  // The fallback of -1 lets a test tell a key that was never written from one stored as 0.
  int Pref(const char* key, int fallback = -1) { return world.Prefs().GetInt(key, fallback); }

  std::function<void()> onFinished;  // outlives the world's bus
  std::vector<double> finishedAt;
  Journal journal;
  FakeApp app;
  FakeAnalytics analytics;
  FakeVideo video;
  std::vector<std::string> states;
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  std::vector<Engine::EventToken> tokens;

  // Declared after the fakes, the journal, the settings and the tokens, so it is destroyed before
  // them. Components that still call a collaborator while the world goes down find it alive;
  // moving the world up would break that.
  Engine::World world;
  // Bound from `world`, so it has to be declared after it.
  SimulatedPermissions& device = SimulatedPermissions::Of(world);
  // This and the pointers below belong to the world and are filled by Build. They dangle once a
  // test destroys the node behind them.
  General::PermissionsManager* permissions = nullptr;
  Engine::Canvas* canvas = nullptr;
  Engine::Node* onboarding = nullptr;
  Engine::CanvasGroup* group = nullptr;
  OnboardingController* controller = nullptr;
  OnboardingPageSwiper* swiper = nullptr;
  Engine::CanvasGroup* pagination = nullptr;
  Engine::Image* nudge = nullptr;
  Platform::StateGraphs::StateGraphRunner* runner = nullptr;
  OnboardingEventsHandler* bridge = nullptr;
  Engine::Node* background = nullptr;
};

}  // namespace Mirvel::Screens::Testing
