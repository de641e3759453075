/*
 * Relays between the controller and the state graph in both directions. Towards the graph, the
 * controller's calls become named events that go through Send. Back from it, hooks registered in
 * the runner's table under their names, or called directly, raise events that SubscribeController
 * has bound to controller methods. Awake makes those bindings first and prepares the runner
 * second, leaving it disabled until StartOnboarding or OnOnboardingResetted enables it.
 * Controller, runner and background are held weakly and checked at each use, so a missing one
 * turns its part of the relay into a no-op.
 */
#include "screens/OnboardingEventsHandler.h"

#include <utility>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "platform/stategraph/StateGraphRunner.h"
#include "screens/OnboardingController.h"

namespace Mirvel::Screens {

namespace {

using General::AppStatus;
using Platform::StateGraphs::BoolArgument;
using Platform::StateGraphs::HookArgument;
using Platform::StateGraphs::IntArgument;
using Platform::StateGraphs::StateGraphRunner;

// Without an AppStatus instance the UI state is left alone and the flow goes on.
void SetUIState(AppStatus::AppUIState state) {
  if (AppStatus* status = AppStatus::Instance()) status->SetAppUIState(state);
}

}  // namespace

// The switch has no default, so the compiler can warn when a step is added without an event. A
// value cast from outside the enum falls through to nullptr, which OnForwardToState checks for.
const char* OnboardingEventsHandler::ForwardEventOf(OnboardingState state) {
  switch (state) {
    case OnboardingState::FineLocation: return "onForwardToLocalization";
    case OnboardingState::Camera: return "onForwardToCamera";
    case OnboardingState::Microphone: return "onForwardToMicrophone";
    case OnboardingState::Album: return "onForwardToAlbum";
    case OnboardingState::Complete: return "onForwardToComplete";
  }
  return nullptr;
}

// ---------------------------------------------------------------- set-up

void OnboardingEventsHandler::Awake() {
  if (!controller.Get())
    if (auto* c = GetNode().GetComponentInParent<OnboardingController>(true))
      controller = c->Weak<OnboardingController>();
  // This is the one place where the events are bound, so a controller assigned after Awake
  // receives none of them.
  SubscribeController();

  OnboardingController* c = controller.Get();
  // The reference below may bind to this object, so it has to be a named local that lives until
  // the end of Awake.
  const General::ProjectConfiguration defaults;
  const General::ProjectConfiguration& s = c ? c->Settings() : defaults;
  // A runner set in the scene skips the lookup. A failed lookup is only logged here, because
  // StartOnboarding calls TakeRunner again.
  if (s.permissionBasedOnboarding && s.showOnboardingAtStart && !stateMachine.Get()) {
    if (!TakeRunner()) Engine::Log::Error("No state machine found");
  }
  // Off until the flow starts.
  if (StateGraphRunner* runner = stateMachine.Get()) {
    // TakeRunner may have filled the table already, in which case this returns at once. The call
    // is needed for a runner set in the scene, which never went through TakeRunner here.
    FillHooks(*runner);
    runner->SetEnabled(false);
  }
  hasInitialized = true;
}

void OnboardingEventsHandler::OnDestroy() {
  // The tokens owned by this component go with it; the runner's table may outlive it.
  if (StateGraphRunner* runner = hookedRunner_.Get())
    for (const std::string& name : hookNames_) runner->hooks.erase(name);
  hookNames_.clear();
}

// Binds events to controller methods, and does nothing without a controller. The arguments are
// forwarded unchanged, so an event's parameters must fit its method: OnSkipButton.Raise(true) ends
// in SkipScreen(true).
void OnboardingEventsHandler::SubscribeController() {
  OnboardingController* c = controller.Get();
  if (!c) return;
  Engine::WeakPtr<OnboardingController> weak = controller;
  // Each handler checks the controller, which may go first.
  auto to = [weak](auto method) {
    return [weak, method](auto&&... args) {
      if (OnboardingController* target = weak.Get()) (target->*method)(std::forward<decltype(args)>(args)...);
    };
  };
  Listen(OnReplayVideo, to(&OnboardingController::ReplayVideo));
  Listen(OnToggleAudio, to(&OnboardingController::ToggleVideoAudio));
  Listen(OnStopVideo, to(&OnboardingController::StopVideoPlayer));
  Listen(OnNextButton, to(&OnboardingController::NextScreen));
  Listen(OnBackButton, to(&OnboardingController::PreviousScreen));
  Listen(OnSkipButton, to(&OnboardingController::SkipScreen));
  Listen(OnRequestPermission, to(&OnboardingController::RequestPermission));
  Listen(OnOnboardingCompleted, to(&OnboardingController::FinishedOnboarding));
  Listen(OnOnboardingSkippedDebug, to(&OnboardingController::SkippedOnboardingDebug));
  Listen(OnOpenSettings, to(&OnboardingController::OpenSettingsAndWaitPermission));
  Listen(OnPlayVideo, to(&OnboardingController::PlayVideoClip));
  Listen(OnPlayVideoUrl, to(&OnboardingController::PlayVideoUrl));
  Listen(OnPlayVideoStorage, to(&OnboardingController::PlayVideoStorage));
  Listen(OnEvaluatePermissions, to(&OnboardingController::ForwardToState));
  Listen(OnJumpToPreviousState, to(&OnboardingController::JumpToPreviousState));
  Listen(OnCheckToShowPreparation, to(&OnboardingController::CheckToShowPreparation));
  // One swipe reaches three controller methods, each with the same page index.
  Listen(OnSwipeScreenChanged, to(&OnboardingController::StopAccessibilityAudio));
  Listen(OnSwipeScreenChanged, to(&OnboardingController::UpdateScreenImages));
  Listen(OnSwipeScreenChanged, to(&OnboardingController::HidePaginationOnLastScreen));
  Listen(OnRetryStreaming, to(&OnboardingController::RetryStreaming));
}

// A runner that is already set wins over the one on this node. The hooks are filled before the
// runner is handed back, so callers can enable it straight away; they must still check for null.
StateGraphRunner* OnboardingEventsHandler::TakeRunner() {
  if (!stateMachine.Get())
    if (auto* runner = GetNode().GetComponent<StateGraphRunner>()) stateMachine = runner->Weak<StateGraphRunner>();
  StateGraphRunner* runner = stateMachine.Get();
  if (runner) FillHooks(*runner);
  return runner;
}

void OnboardingEventsHandler::FillHooks(StateGraphRunner& runner) {
  // Repeated calls for the same runner stop here. Otherwise each start or reset would add another
  // OnStateChanged subscription and list every hook name again.
  if (hookedRunner_.Get() == &runner) return;
  hookedRunner_ = runner.Weak<StateGraphRunner>();
  auto weak = Weak<OnboardingEventsHandler>();
  auto add = [&](const char* name, std::function<void(OnboardingEventsHandler&, const HookArgument&)> fn) {
    // The table belongs to the runner, which can outlive this bridge, so the stored function holds
    // a weak pointer and does nothing once the bridge is gone. An entry already under that name is
    // replaced.
    runner.hooks[name] = [weak, fn = std::move(fn)](const HookArgument& argument) {
      if (OnboardingEventsHandler* self = weak.Get()) fn(*self, argument);
    };
    // Remembered so that OnDestroy removes just these entries and leaves any others in the table.
    hookNames_.emplace_back(name);
  };
  using H = OnboardingEventsHandler;
  add("ScreenSwipped", [](H& h, const HookArgument& a) { h.ScreenSwipped(IntArgument(a)); });
  add("NextButtonClicked", [](H& h, const HookArgument&) { h.NextButtonClicked(); });
  add("BackButtonClicked", [](H& h, const HookArgument&) { h.BackButtonClicked(); });
  add("ReplayButtonClicked", [](H& h, const HookArgument&) { h.ReplayButtonClicked(); });
  add("RetryStreamingButtonClicked", [](H& h, const HookArgument&) { h.RetryStreamingButtonClicked(); });
  add("AudioButtonClicked", [](H& h, const HookArgument&) { h.AudioButtonClicked(); });
  add("SkipButtonClicked", [](H& h, const HookArgument& a) { h.SkipButtonClicked(BoolArgument(a)); });
  add("OpenSettingsClicked", [](H& h, const HookArgument&) { h.OpenSettingsClicked(); });
  // Without an argument the background is not a video.
  add("ResetBackground", [](H& h, const HookArgument& a) { h.ResetBackground(IntArgument(a, -1)); });
  add("EvaluatePermissions", [](H& h, const HookArgument&) { h.EvaluatePermissions(); });
  add("GoToPreviousState", [](H& h, const HookArgument&) { h.GoToPreviousState(); });
  add("BeforePreparation", [](H& h, const HookArgument&) { h.BeforePreparation(); });
  add("RequestPermission", [](H& h, const HookArgument&) { h.RequestPermission(); });
  add("OnboardingCompleted", [](H& h, const HookArgument&) { h.OnboardingCompleted(); });
  add("OnboardingSkippedDebug", [](H& h, const HookArgument&) { h.OnboardingSkippedDebug(); });
  add("WaitForVolume", [](H& h, const HookArgument&) { h.WaitForVolume(); });
  // The graph's states are the pages.
  Own(runner.OnStateChanged.Subscribe([weak](const std::string&, const std::string& state) {
    // An empty state name is ignored, so CurrentScreen keeps the last real page.
    if (OnboardingEventsHandler* self = weak.Get())
      if (!state.empty()) self->currentScreen_ = state;
  }));
}

// ---------------------------------------------------------------- operations

void OnboardingEventsHandler::StartOnboarding() {
  SetUIState(AppStatus::AppUIState::onboarding);
  // Fills the hooks before the runner is enabled and the first event is sent, so a state that
  // calls a hook on entry finds it in the table.
  StateGraphRunner* runner = TakeRunner();
  SetBackground(true);
  if (runner) runner->SetEnabled(true);
  // A missing key reads as 0 and counts as not seen. A stored 1 sends "onJumpToPermissions"; any
  // other value sends "onOnboardingStarted".
  Send(GetWorld().Prefs().GetInt(kWelcomeSeenKey, 0) == 1 ? kJumpToPermissions : kOnboardingStarted);
  OnOnboardingStarted.Raise();
  // The map start comes last, after the graph has its first event and the listeners have been
  // told. It needs both a controller and an app set on it.
  OnboardingController* c = controller.Get();
  if (IOnboardingApp* app = c ? c->app.Get() : nullptr) app->InitMap();
}

void OnboardingEventsHandler::StopOnboarding() {
  if (StateGraphRunner* runner = stateMachine.Get()) runner->SetEnabled(false);
  SetBackground(false);
  SetUIState(AppStatus::AppUIState::map);
}

// Unlike StartOnboarding, this raises OnOnboardingStarted before sending its event, ignores the
// stored welcome flag, and touches neither the app's UI state nor the map.
void OnboardingEventsHandler::OnOnboardingResetted() {
  StateGraphRunner* runner = TakeRunner();
  SetBackground(true);
  if (runner) runner->SetEnabled(true);
  OnOnboardingStarted.Raise();
  Send(kResetOnboarding);
}

// For Camera the graph receives "onForwardToCamera" and then "exit". The forward event must go
// first, as "exit" follows for every step and says nothing about the target.
void OnboardingEventsHandler::OnForwardToState(OnboardingState state) {
  if (const char* event = ForwardEventOf(state)) Send(event);
  ExitState();
}

void OnboardingEventsHandler::ExitState() { Send(kExit); }
void OnboardingEventsHandler::OnPermissionAccepted() { Send(kPermissionAccepted); }
void OnboardingEventsHandler::OnPermissionDenied() { Send(kPermissionDenied); }
// Uses its own event, "onPermissionDenied2", so the graph can tell this answer from a plain
// refusal.
void OnboardingEventsHandler::OnPermissionNeverShowAgain() { Send(kPermissionDenied2); }
void OnboardingEventsHandler::OnPermissionRestricted() { Send(kPermissionRestricted); }
// The event text ends in "Android", but it is sent without any platform check.
void OnboardingEventsHandler::OnScreenCompleted() { Send(kScreenCompleted); }
void OnboardingEventsHandler::OnPreviousScreen() { Send(kBack); }
void OnboardingEventsHandler::OnScreenSkipped() { Send(kScreenSkipped); }

// Uses the runner already taken and does not look for one. An event sent before that is dropped,
// not queued.
void OnboardingEventsHandler::Send(const char* eventName) {
  if (StateGraphRunner* runner = stateMachine.Get()) runner->TriggerEvent(eventName);
}

void OnboardingEventsHandler::SetBackground(bool active) {
  if (Engine::Node* node = background.Get()) node->SetActive(active);
}

// ---------------------------------------------------------------- hooks

void OnboardingEventsHandler::ScreenSwipped(int pageIndex) { OnSwipeScreenChanged.Raise(pageIndex); }
void OnboardingEventsHandler::NextButtonClicked() { OnNextButton.Raise(); }
void OnboardingEventsHandler::BackButtonClicked() { OnBackButton.Raise(); }
void OnboardingEventsHandler::ReplayButtonClicked() { OnReplayVideo.Raise(); }
void OnboardingEventsHandler::RetryStreamingButtonClicked() { OnRetryStreaming.Raise(); }
void OnboardingEventsHandler::AudioButtonClicked() { OnToggleAudio.Raise(); }
void OnboardingEventsHandler::SkipButtonClicked(bool skipOnboardingState) { OnSkipButton.Raise(skipOnboardingState); }
void OnboardingEventsHandler::OpenSettingsClicked() { OnOpenSettings.Raise(); }

// The hook passes -1 when the graph gives no argument, which fails this test and leaves the video
// alone.
void OnboardingEventsHandler::ResetBackground(int backgroundType) {
  if (backgroundType == 0) OnStopVideo.Raise();
}

void OnboardingEventsHandler::EvaluatePermissions() { OnEvaluatePermissions.Raise(); }
void OnboardingEventsHandler::GoToPreviousState() { OnJumpToPreviousState.Raise(); }
void OnboardingEventsHandler::BeforePreparation() { OnCheckToShowPreparation.Raise(); }
void OnboardingEventsHandler::RequestPermission() { OnRequestPermission.Raise(); }
void OnboardingEventsHandler::OnboardingCompleted() { OnOnboardingCompleted.Raise(); }
void OnboardingEventsHandler::OnboardingSkippedDebug() { OnOnboardingSkippedDebug.Raise(); }
// SubscribeController binds nothing to this event, so it reaches only those who subscribe to the
// bridge themselves.
void OnboardingEventsHandler::WaitForVolume() { OnWaitForVolume.Raise(); }

// Raises no OnStartedLoadingVideo, unlike the overload for addresses; a listener that shows a
// loading state must not expect it for clips.
void OnboardingEventsHandler::PlayVideo(const std::shared_ptr<const Engine::VideoClip>& clip, bool loop) {
  OnPlayVideo.Raise(clip, loop);
}

void OnboardingEventsHandler::PlayVideo(const std::string& address, bool loop, bool inStorage) {
  if (inStorage)
    OnPlayVideoStorage.Raise(address, loop);
  else
    OnPlayVideoUrl.Raise(address, loop);
  // Raised after the play request, so the play listeners have already run when a loading display
  // reacts.
  OnStartedLoadingVideo.Raise();
}

// ---------------------------------------------------------------- video notifications

void OnboardingEventsHandler::LoopPointReached(bool isLooping) { OnLoopPointReached.Raise(isLooping); }
// The controller is not bound to the video notifications in this group; they serve listeners that
// subscribe to the bridge directly.
void OnboardingEventsHandler::NoInternetAvailable() { OnNoInternetAvailable.Raise(); }
void OnboardingEventsHandler::SetMuteButtonStatus() { OnMuteStatusChanged.Raise(); }
// The texture arrives as a reference to a shared pointer, so a listener that keeps it beyond the
// call must copy the pointer.
void OnboardingEventsHandler::VideoStarted(const std::shared_ptr<Engine::Texture2D>& texture) {
  OnVideoStarted.Raise(texture);
}
void OnboardingEventsHandler::VideoStopped() { OnVideoStopped.Raise(); }
void OnboardingEventsHandler::VideoIsNotPlaying(int frames) { OnVideoNotPlaying.Raise(frames); }
// Passes a plain pointer without ownership; a listener that stores it has to watch the player's
// lifetime itself.
void OnboardingEventsHandler::VideoIsPlaying(Engine::VideoPlayer* player) { OnVideoPlaying.Raise(player); }

}  // namespace Mirvel::Screens
