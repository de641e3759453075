/*
 * Runs the onboarding in one of two modes, a swipe pager or a chain of permission steps whose
 * screens are driven through the events handler. SetUp picks the mode, wires the listeners and
 * last decides whether to show anything; if not, a delayed finished message still goes out. In
 * permission mode currentOnboardingState_ is the shared cursor: it is moved first and the bridge
 * is told afterwards. Closing hides the canvas at once, then sends the finished message and
 * switches the node off after a delay. Delayed work holds weak handles and checks them before it
 * touches the controller.
 */
#include "screens/OnboardingController.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/Graphic.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/Logger.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "frame/MobileDeviceInfo.h"
#include "frame/PermissionsManager.h"
#include "frame/SceneNodeUtilities.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/device/TextToSpeech.h"
#include "screens/AndroidNativeVolume.h"
#include "screens/OnboardingEventsHandler.h"
#include "screens/OnboardingPageSwiper.h"
#include "screens/OnboardingVideoPlayer.h"
#include "ui/DetectDeviceOrientationChange.h"
#include "ui/ImageAspectLayoutFitter.h"

namespace Mirvel::Screens {

namespace {

using General::AppStatus;
using MessageBus::LocationOnboardingFinishedMsg;
using FinishedHandler = MessageBus::MessageHandler<>;

// The static local lives until the program ends, so Settings() can hand out a reference to it when
// no configuration is set.
const General::ProjectConfiguration& DefaultSettings() {
  static const General::ProjectConfiguration defaults;
  return defaults;
}

}  // namespace

// A state without a permission of its own, Complete among them, maps to Null. StateOf turns Null
// back into Complete, which is how "nothing left to ask" becomes the final step.
General::Permission OnboardingController::PermissionOf(OnboardingState state) {
  switch (state) {
    case OnboardingState::FineLocation: return Permission::FineLocation;
    case OnboardingState::Camera: return Permission::Camera;
    case OnboardingState::Microphone: return Permission::Microphone;
    case OnboardingState::Album: return Permission::Album;
    default: return Permission::Null;
  }
}

// None means the permission has no onboarding step; GetNextDisallowedPermission then leaves the
// current state as it was.
std::optional<General::OnboardingState> OnboardingController::StateOf(Permission permission) {
  switch (permission) {
    case Permission::FineLocation: return OnboardingState::FineLocation;
    case Permission::Camera: return OnboardingState::Camera;
    case Permission::Microphone: return OnboardingState::Microphone;
    case Permission::Album: return OnboardingState::Album;
    case Permission::Null: return OnboardingState::Complete;
    default: return std::nullopt;
  }
}

const General::ProjectConfiguration& OnboardingController::Settings() const {
  return settings ? *settings : DefaultSettings();
}

// ---------------------------------------------------------------- set-up

void OnboardingController::Awake() {
  // Each lookup here runs only while its field is empty, so a reference set before Awake wins over
  // what the node tree offers.
  if (!settings) settings = General::ActiveProjectConfiguration::Current();
  if (!canvasGroup.Get())
    if (auto* group = GetNode().GetComponent<Engine::CanvasGroup>()) canvasGroup = group->Weak<Engine::CanvasGroup>();
  if (!onboardingCanvas.Get())
    if (auto* canvas = GetNode().GetComponentInParent<Engine::Canvas>(true))
      onboardingCanvas = canvas->Weak<Engine::Canvas>();
  if (!onboardingObject.Get()) onboardingObject = GetNode().Weak();
  if (!eventsHandler.Get())
    if (auto* bridge = GetNode().GetComponentInChildren<OnboardingEventsHandler>(true))
      eventsHandler = bridge->Weak<OnboardingEventsHandler>();
}

// After every Awake, so the bridge below has subscribed and the scene's
// references are in place.
void OnboardingController::Start() { SetUp(); }

// The show check must stay last: it branches on the mode and may show the first screen straight
// away, so the mode, the starting state, the listeners and the video player have to be in place by
// then.
void OnboardingController::SetUp() {
  const General::ProjectConfiguration& s = Settings();
  onboardingMode = s.permissionBasedOnboarding ? OnboardingMode::Permission : OnboardingMode::Swipe;

  // kPellow is left out because ShowOnboarding treats that project the other way round: the sheet
  // is hidden and then raised above the onboarding canvas.
  if (s.projectName != kPellow) CoverBottomSheet();

  // With the onboarding switched off no step will ask for permissions, so they are requested here
  // at once. The camera is not part of this list.
  if (!s.showOnboardingAtStart) AskPermissions({Permission::FineLocation, Permission::Microphone, Permission::Album});

  if (onboardingMode == OnboardingMode::Swipe) {
    if (auto* detector = UI::DetectDeviceOrientationChange::Instance()) {
      Engine::WeakPtr<OnboardingPageSwiper> weakSwiper = swiper;
      Listen(detector->OnDimensionsChanged, [weakSwiper] {
        if (OnboardingPageSwiper* s = weakSwiper.Get()) s->GoToPage(s->CurrentPage(), false);
      });
    }
    if (OnboardingPageSwiper* s = swiper.Get()) {
      auto weak = Weak<OnboardingController>();
      Own(s->OnDragBegan.Subscribe([weak] {
        if (auto* self = weak.Get()) self->CancelSwipeNudge();
      }));
      Own(s->OnPageChanged.Subscribe([weak](int page) {
        if (auto* self = weak.Get()) self->OnPageChanged(page);
      }));
    }
    MessageBus::Messages::Of(GetWorld())
        .Get<LocationOnboardingFinishedMsg>()
        .AddListener(FinishedHandler::Bind<&OnboardingController::OnLocationOnboardingFinished>(this));
    // Remembers that the listener was added, so OnDestroy removes it only in that case. Permission
    // mode does not subscribe and relies on the timer in CloseOnboarding to switch the node off.
    listensForFinish_ = true;
  } else {
    // An empty screen order leaves the state at its initial value.
    if (!s.onboardingScreenOrder.empty()) currentOnboardingState_ = s.onboardingScreenOrder.front();
    if (!eventsHandler.Get()) Engine::Log::Error("No onboardingEventsHandler found");
    if (!video.Get()) {
      auto* part = GetNode().GetComponent<OnboardingVideoPlayer>();
      // A player already on the node is used as it stands; only one added here is given the events
      // handler.
      if (!part) {
        part = GetNode().AddComponent<OnboardingVideoPlayer>();
        part->eventsHandler = eventsHandler;
      }
      video = part->Weak<IOnboardingVideo>();
    }
  }

  CheckIfOnboardingShouldBeShown();
}

void OnboardingController::OnDestroy() {
  if (listensForFinish_) {
    MessageBus::Messages::Of(GetWorld())
        .Get<LocationOnboardingFinishedMsg>()
        .RemoveListener(FinishedHandler::Bind<&OnboardingController::OnLocationOnboardingFinished>(this));
    listensForFinish_ = false;
  }
  if (nudgeTween_.IsSet()) GetWorld().Tweens().Kill(nudgeTween_);
}

// Nothing is reported unless the onboarding is visible and the bridge names a current screen, and
// that holds for swipe mode too. The argument type picks the overload: the saved page number in
// swipe mode, the screen name in permission mode.
void OnboardingController::OnApplicationQuit() {
  OnboardingEventsHandler* bridge = eventsHandler.Get();
  if (!isVisible || !bridge || bridge->CurrentScreen().empty()) return;
  IOnboardingAnalytics* a = analytics.Get();
  if (!a) return;
  if (onboardingMode == OnboardingMode::Swipe)
    a->OnboardingProgressOnQuitAnalytics(Progress());
  else
    a->OnboardingProgressOnQuitAnalytics(bridge->CurrentScreen());
}

// ---------------------------------------------------------------- start-up rule

void OnboardingController::CheckIfOnboardingShouldBeShown() {
  const General::ProjectConfiguration& s = Settings();
  // Nothing will be shown, yet the finished message is still sent, so whoever waits for the end of
  // the onboarding can go on.
  if (!s.showOnboardingAtStart) {
    SendFinishedMessageAfter(kNotShownFinishDelay);
    return;
  }
  Engine::World& world = GetWorld();
  // One true condition is enough. The stored flag defaults to 1 for a first run and
  // CloseOnboarding sets it to 0. For example, in swipe mode with the every-time setting off and
  // the flag at 0, a volume of 0.6 keeps the onboarding hidden, while exactly 0.5 shows it.
  const bool show =
      s.showOnboardingEveryTime || world.Prefs().GetInt(AppStatus::showStartOnboardingKey, 1) == 1 ||
      AndroidNativeVolume::GetSystemVolume(Platform::Device::SimulatedDevice::Of(world)) <= 0.5f ||
      (s.permissionBasedOnboarding && (!Granted(Permission::Camera) || !Granted(Permission::FineLocation)));
  if (!show) {
    SendFinishedMessageAfter(kHiddenFinishDelay);
    return;
  }
  if (onboardingMode == OnboardingMode::Permission)
    ShowForRemainingPermissions();
  else
    ShowOnboarding(false);
}

// ---------------------------------------------------------------- showing and hiding

void OnboardingController::ShowForRemainingPermissions() {
  // Stores 1 for a run that covers just the outstanding permissions; a forced run in
  // ShowOnboarding stores 0 under the same key.
  GetWorld().Prefs().SetInt(kOnlyPermissionsKey, 1);
  permissionsSkipped_.clear();
  General::Logger::LogToConsole("Getting next disallowed permission");
  GetNextDisallowedPermission();
  ShowBridgeBackground();
  StartGraphLater();
  SetAlpha(1.0f);
}

// A forced run starts again at the first page or step, whatever is already granted or seen. An
// unforced run in permission mode starts at the first permission still missing. Show subscribers
// are called before isVisible and forcingOnboarding_ change, so they still see the old values.
void OnboardingController::ShowOnboarding(bool force) {
  OnOnboardingShow.Raise();
  if (Settings().projectName == kPellow)
    ShowPellowSheet();
  else
    CoverBottomSheet();
  isVisible = true;
  forcingOnboarding_ = force;

  if (onboardingMode == OnboardingMode::Swipe) {
    OnboardingPageSwiper* s = swiper.Get();
    if (force) {
      SetOnboardingActive(true);
      if (s) s->GoToPage(0, false);
      ShowPagination(true);
      SetAlpha(1.0f);
      return;
    }
    // Progress is a page index, so it stays below the count even at the end: with five pages the
    // highest stored value is 4, and 4 < 5 holds. Without a swiper the test is 0 < 0 at best, and
    // neither page nor alpha is touched.
    if (Progress() < (s ? s->PageCount() : 0)) {
      if (s) s->GoToPage(0, false);
      SetAlpha(1.0f);
    }
    onboardingStartTime = Now();
    return;
  }

  if (force) {
    SetOnboardingActive(true);
    GetWorld().Prefs().SetInt(kOnlyPermissionsKey, 0);
    permissionsSkipped_.clear();
    const auto& order = Settings().onboardingScreenOrder;
    if (!order.empty()) currentOnboardingState_ = order.front();
    // The bridge is reset after the state has been set to the first step, so it does not restart
    // while the old step is still current.
    if (OnboardingEventsHandler* bridge = eventsHandler.Get()) bridge->OnOnboardingResetted();
    SetAlpha(1.0f);
    return;
  }
  permissionsSkipped_.clear();
  // Chooses the step now because the bridge is started only after kGraphStartDelay; by then the
  // state is settled.
  GetNextDisallowedPermission();
  SetAlpha(1.0f);
  ShowBridgeBackground();
  StartGraphLater();
  onboardingStartTime = Now();
}

void OnboardingController::HideOnboarding() {
  SetAlpha(0.0f);
  IOnboardingBottomSheet* sheet = bottomSheet.Get();
  // Copies back only the scrollable area into the sheet's present preferences. Writing the saved
  // preferences back whole would undo other layout changes made while the onboarding was up.
  // Without saved values, as when ShowPellowSheet never ran, the layout stays as it is.
  if (sheet && poiPortrait_ && poiLandscape_) {
    UI::LayoutPreference portrait = sheet->PortraitPreference();
    UI::LayoutPreference landscape = sheet->LandscapePreference();
    portrait.scrollableScreenArea = poiPortrait_->scrollableScreenArea;
    landscape.scrollableScreenArea = poiLandscape_->scrollableScreenArea;
    sheet->SetPortraitPreference(portrait);
    sheet->SetLandscapePreference(landscape);
  }
  isVisible = false;
  OnOnboardingHide.Raise();
  // A value of -1 means no order was saved, which is the case until the sheet's hide callback has
  // run.
  if (sheet && Settings().projectName == kPellow && previousSortOrder != -1) sheet->SetCanvasSortOrder(previousSortOrder);
}

void OnboardingController::FinishedOnboarding() {
  CloseOnboarding();
  // The cast drops the fraction, so 61.8 seconds is reported as 61.
  if (IOnboardingAnalytics* a = analytics.Get())
    a->FinishedOnboardingAnalytics(static_cast<int>(Now() - onboardingStartTime));
}

void OnboardingController::SkippedOnboardingDebug() {
  CloseOnboarding();
  AskPermissions({Permission::FineLocation, Permission::Camera, Permission::Microphone, Permission::Album});
}

void OnboardingController::CloseOnboarding() {
  HideOnboarding();
  if (IOnboardingApp* a = app.Get()) a->PlayIntroAudio();
  if (IOnboardingVideo* v = video.Get()) v->StopVideoPlayer();

  auto weak = Weak<OnboardingController>();
  // The hidden canvas stays active for this delay; the finished message is sent before the node is
  // switched off.
  Own(GetWorld().GetScheduler().After(
      kHiddenFinishDelay,
      [weak] {
        OnboardingController* self = weak.Get();
        if (!self) return;
        MessageBus::Messages::Of(self->GetWorld()).Get<LocationOnboardingFinishedMsg>().Send();
        // A listener may destroy this controller while the message is being sent, so the handle is
        // checked again before self is used.
        if (!weak.Get()) return;
        // Layouts measured under the onboarding refresh once it is gone.
        self->Own(self->GetWorld().GetScheduler().After(
            kLayoutRefreshDelay,
            [] {
              if (UI::DetectDeviceOrientationChange::isInstantiated())
                if (auto* detector = UI::DetectDeviceOrientationChange::Instance())
                  detector->TriggerOrientationChangeEvent();
            },
            self->Anchor().Flag()));
        // The node goes inactive before alpha returns to 1, so the canvas does not flash up again,
        // and the next forced show finds it opaque.
        self->SetOnboardingActive(false);
        self->SetAlpha(1.0f);
      },
      Anchor().Flag()));

  // With the flag at 0, the start-up rule needs one of its other conditions to show the onboarding
  // again.
  GetWorld().Prefs().SetInt(AppStatus::showStartOnboardingKey, 0);

  if (onboardingMode == OnboardingMode::Permission) {
    if (OnboardingEventsHandler* bridge = eventsHandler.Get()) bridge->StopOnboarding();
    if (General::PermissionsManager* p = Permissions()) p->StopAllRoutines();
    StopAllRoutines();
  } else {
    if (OnboardingPageSwiper* s = swiper.Get()) s->GoToPage(0, false);
    // Must come before the flag below is set: CancelSwipeNudge returns early once that flag is
    // true, and a visible nudge would never fade out.
    CancelSwipeNudge();
    swipeNudgeWasDisabledAfterOnboarding = true;
    AskPermissions({Permission::FineLocation, Permission::Microphone, Permission::Album});
  }
}

// Reached in swipe mode only, also when the onboarding was never shown, since the start-up rule
// sends the same message. Running it twice does no harm, as both calls set fixed values.
void OnboardingController::OnLocationOnboardingFinished() {
  SetAlpha(1.0f);
  SetOnboardingActive(false);
}

// ---------------------------------------------------------------- permission steps

void OnboardingController::GetNextDisallowedPermission() {
  // Collects the permissions in configured order, without Complete and the steps skipped in this
  // run, and lets the manager pick the next one. With the order FineLocation, Camera, Complete and
  // FineLocation skipped, the list is just Camera; if the manager answers Null, the state becomes
  // Complete.
  std::vector<Permission> list;
  for (OnboardingState state : Settings().onboardingScreenOrder) {
    if (state == OnboardingState::Complete) continue;
    if (std::find(permissionsSkipped_.begin(), permissionsSkipped_.end(), state) != permissionsSkipped_.end())
      continue;
    list.push_back(PermissionOf(state));
  }
  General::PermissionsManager* p = Permissions();
  const Permission next = p ? p->GetNextUnallowedPermission(list) : Permission::Null;
  if (std::optional<OnboardingState> state = StateOf(next)) currentOnboardingState_ = *state;
}

// Moves exactly one place along the configured order and does not look at what is granted. With
// Camera, Microphone, Complete, Camera leads to Microphone. The last state, or one that is not in
// the order, stays put.
void OnboardingController::SetNextState() {
  const auto& order = Settings().onboardingScreenOrder;
  auto it = std::find(order.begin(), order.end(), currentOnboardingState_);
  if (it == order.end() || std::next(it) == order.end()) return;
  currentOnboardingState_ = *std::next(it);
}

void OnboardingController::NextScreen() {
  if (OnboardingEventsHandler* bridge = eventsHandler.Get()) bridge->OnScreenCompleted();
}

void OnboardingController::PreviousScreen() {
  if (OnboardingEventsHandler* bridge = eventsHandler.Get()) bridge->OnPreviousScreen();
}

// With true, the current state is remembered as skipped, which keeps it out of later searches, and
// the cursor moves on. The state has to be recorded before SetNextState overwrites it. With false,
// only the bridge is told and the cursor stays.
void OnboardingController::SkipScreen(bool skipOnboardingState) {
  if (skipOnboardingState) {
    permissionsSkipped_.push_back(currentOnboardingState_);
    SetNextState();
  }
  if (OnboardingEventsHandler* bridge = eventsHandler.Get()) bridge->OnScreenSkipped();
}

// Sends the bridge one of three answers: restricted when no step is left or the system prompt
// cannot be shown, skipped when the permission is already granted, and completed when the prompt
// can follow.
void OnboardingController::CheckToShowPreparation() {
  OnboardingEventsHandler* bridge = eventsHandler.Get();
  if (currentOnboardingState_ == OnboardingState::Complete) {
    if (bridge) bridge->OnPermissionRestricted();
    return;
  }
  const Permission permission = PermissionOf(currentOnboardingState_);
  if (Granted(permission)) {
    SkipScreen(false);
    return;
  }
  General::PermissionsManager* p = Permissions();
  if (p && !p->CanPermissionBeShown(permission)) {
    if (bridge) bridge->OnPermissionRestricted();
  } else if (bridge) {
    bridge->OnScreenCompleted();
  }
}

void OnboardingController::RequestPermission() {
  // Written before the early returns, so the welcome counts as seen even when there is nothing to
  // request.
  GetWorld().Prefs().SetInt(OnboardingEventsHandler::kWelcomeSeenKey, 1);
  if (currentOnboardingState_ == OnboardingState::Complete) return;
  General::PermissionsManager* p = Permissions();
  if (!p) return;
  auto weak = Weak<OnboardingController>();
  // Wraps a member function in a callback that holds only a weak handle, so an answer that arrives
  // after the controller is gone does nothing.
  auto call = [weak](void (OnboardingController::*answer)()) {
    return [weak, answer] {
      if (OnboardingController* self = weak.Get()) (self->*answer)();
    };
  };
  p->RequestPermission(PermissionOf(currentOnboardingState_), call(&OnboardingController::OnAllow),
                       call(&OnboardingController::OnDeny), call(&OnboardingController::OnNever));
}

void OnboardingController::OnAllow() {
  auto weak = Weak<OnboardingController>();
  Own(GetWorld().GetScheduler().After(
      kAllowedStepDelay,
      [weak] {
        OnboardingController* self = weak.Get();
        if (!self) return;
        // The state advances before the bridge hears of the grant, so the bridge's reaction
        // already finds the next step current.
        self->SetNextState();
        if (OnboardingEventsHandler* bridge = self->eventsHandler.Get()) bridge->OnPermissionAccepted();
      },
      Anchor().Flag()));
}

// The state does not move on a refusal, here or in OnNever, so a later request asks for the same
// permission again.
void OnboardingController::OnDeny() {
  if (OnboardingEventsHandler* bridge = eventsHandler.Get()) bridge->OnPermissionDenied();
}

void OnboardingController::OnNever() {
  if (OnboardingEventsHandler* bridge = eventsHandler.Get()) bridge->OnPermissionNeverShowAgain();
}

void OnboardingController::OpenSettingsAndWaitPermission() {
  General::PermissionsManager* p = Permissions();
  if (!p) return;
  p->OpenSettings();
  const Permission permission = PermissionOf(currentOnboardingState_);
  // Settings has opened by now in any case, but a state without a permission leaves nothing to
  // wait for. A grant made there continues through OnAllow, just like one made in the prompt.
  if (permission == Permission::Null) return;
  auto weak = Weak<OnboardingController>();
  p->WaitForPermission(
      permission,
      [weak] {
        if (OnboardingController* self = weak.Get()) self->OnAllow();
      },
      kSettingsWaitSeconds);
}

void OnboardingController::ForwardToState() {
  // A forced run keeps the cursor where it is; searching again would jump over steps whose
  // permission is already granted.
  if (!forcingOnboarding_) GetNextDisallowedPermission();
  if (OnboardingEventsHandler* bridge = eventsHandler.Get()) bridge->OnForwardToState(currentOnboardingState_);
}

void OnboardingController::JumpToPreviousState() {
  const auto& order = Settings().onboardingScreenOrder;
  auto it = std::find(order.begin(), order.end(), currentOnboardingState_);
  if (it == order.end()) return;
  OnboardingEventsHandler* bridge = eventsHandler.Get();
  // Goes back one place in the configured order, granted or not: with FineLocation, Camera,
  // Complete, Camera leads to FineLocation. From the first step there is nothing before it, so the
  // bridge is reset and leaves its state instead.
  if (it != order.begin()) {
    currentOnboardingState_ = *std::prev(it);
    if (bridge) bridge->OnForwardToState(currentOnboardingState_);
    return;
  }
  if (!bridge) return;
  bridge->OnOnboardingResetted();
  bridge->ExitState();
}

// ---------------------------------------------------------------- page changes

void OnboardingController::OnPageChanged(int page) {
  // When a bridge exists it receives the page and the steps below do not run here; they are the
  // direct route for a scene without one.
  if (OnboardingEventsHandler* bridge = eventsHandler.Get()) {
    bridge->ScreenSwipped(page);
    return;
  }
  StopAccessibilityAudio(page);
  UpdateScreenImages(page);
  HidePaginationOnLastScreen(page);
}

void OnboardingController::HidePaginationOnLastScreen(int page) {
  OnboardingPageSwiper* s = swiper.Get();
  const int count = s ? s->PageCount() : 0;
  // With five pages, page 4 gives 4 + 1 == 5 and hides the dots. Without a swiper the count is 0
  // and they stay visible.
  ShowPagination(page + 1 != count);
  // Progress only grows here: swiping back from page 3 to page 1 leaves 3 stored. Page 0 needs no
  // entry because 0 is the default when reading.
  if (page > 0 && Progress() < page) GetWorld().Prefs().SetInt(kProgressKey, page);
}

void OnboardingController::UpdateScreenImages(int page) {
  OnboardingPageSwiper* s = swiper.Get();
  Engine::RectTransform* content = s ? s->content.Get() : nullptr;
  if (!content || page < 0) return;
  int index = 0;
  for (Engine::Node* child : content->GetNode().Children()) {
    if (!child->ActiveSelf()) continue;
    // The index counts active children only. If the second of three children is inactive, page 1
    // means the third child.
    if (index++ != page) continue;
    if (auto* fitter = child->GetComponentInChildren<UI::ImageAspectLayoutFitter>(true)) fitter->UpdatePreferredSize();
    return;
  }
}

void OnboardingController::StopAccessibilityAudio(int /*page*/) {
  if (Settings().allowAccessibilityMode) Platform::Device::TextToSpeech::Of(GetWorld()).Stop();
}

// ---------------------------------------------------------------- swipe nudge

void OnboardingController::Update() {
  if (onboardingMode == OnboardingMode::Swipe && !swipeNudgeWasDisabledAfterOnboarding) UpdateSwipeNudge();
}

void OnboardingController::UpdateSwipeNudge() {
  OnboardingPageSwiper* s = swiper.Get();
  if (!s || swipeNudgeIsVisible) return;
  // The wait restarts from lastScreenSwipeTime, which is set when a nudge has faded out.
  if (Now() - lastScreenSwipeTime <= showSwipeNudgeAfterSeconds) return;
  const int count = s->PageCount();
  // A single page offers nothing to swipe to. The second test uses the furthest page stored, not
  // the one on screen: with four pages, a progress of 3 ends the nudge even after swiping back.
  if (count <= 1 || Progress() >= count - 1) return;
  if (s->CurrentPage() != 0 && !showSwipeNudgeForAllScreens) return;
  ShowSwipeNudge();
}

void OnboardingController::ShowSwipeNudge() {
  swipeNudgePlaying_ = true;
  // Set before the fade begins, so the next Update does not start another one.
  swipeNudgeIsVisible = true;
  FadeNudge(1.0f, {});
}

void OnboardingController::CancelSwipeNudge() {
  if (swipeNudgeWasDisabledAfterOnboarding || !swipeNudgeIsVisible) return;
  auto weak = Weak<OnboardingController>();
  // The flags are cleared only once the fade has completed. Until then the nudge counts as
  // visible, which stops Update from fading it in again halfway through.
  FadeNudge(0.0f, [weak] {
    OnboardingController* self = weak.Get();
    if (!self) return;
    self->swipeNudgePlaying_ = false;
    self->swipeNudgeIsVisible = false;
    self->lastScreenSwipeTime = self->Now();
  });
}

void OnboardingController::FadeNudge(float to, std::function<void()> done) {
  Engine::TweenManager& tweens = GetWorld().Tweens();
  // Ends the running fade first, so that two tweens do not set the same alpha against each other.
  // The new one starts from the present alpha: a fade-in cancelled at 0.4 runs from 0.4 down to 0.
  if (nudgeTween_.IsSet()) tweens.Kill(nudgeTween_);
  Engine::Graphic* image = swipeNudgeImage.Get();
  if (!image) {
    // Nothing to fade: the nudge's state still follows.
    if (done) done();
    return;
  }
  Engine::WeakPtr<Engine::Graphic> weakImage = swipeNudgeImage;
  Engine::Tween& tween = tweens
                             .Float(image->Alpha(), to, kNudgeFadeSeconds,
                                    [weakImage](float a) {
                                      if (Engine::Graphic* g = weakImage.Get()) g->SetAlpha(a);
                                    })
                             .SetTarget(Anchor().Flag());
  if (done) tween.OnComplete(std::move(done));
  nudgeTween_ = tween.Handle();
}

// ---------------------------------------------------------------- helpers

void OnboardingController::SendFinishedMessageAfter(double seconds) {
  auto weak = Weak<OnboardingController>();
  Own(GetWorld().GetScheduler().After(
      seconds,
      [weak] {
        if (OnboardingController* self = weak.Get())
          MessageBus::Messages::Of(self->GetWorld()).Get<LocationOnboardingFinishedMsg>().Send();
      },
      Anchor().Flag()));
}

void OnboardingController::StartGraphLater() {
  auto weak = Weak<OnboardingController>();
  Own(GetWorld().GetScheduler().After(
      kGraphStartDelay,
      [weak] {
        OnboardingController* self = weak.Get();
        if (!self) return;
        // The bridge is looked up when the timer fires, so one that has gone in the meantime is
        // simply not started.
        if (OnboardingEventsHandler* bridge = self->eventsHandler.Get()) bridge->StartOnboarding();
      },
      Anchor().Flag()));
}

void OnboardingController::ShowBridgeBackground() {
  OnboardingEventsHandler* bridge = eventsHandler.Get();
  if (Engine::Node* background = bridge ? bridge->background.Get() : nullptr) background->SetActive(true);
}

void OnboardingController::CoverBottomSheet() {
  IOnboardingBottomSheet* sheet = bottomSheet.Get();
  Engine::Canvas* canvas = onboardingCanvas.Get();
  // One above the sheet is enough to draw over it: a sheet at order 10 puts the onboarding at 11.
  if (sheet && canvas) canvas->SetSortOrder(sheet->CanvasSortOrder() + 1);
}

void OnboardingController::ShowPellowSheet() {
  IOnboardingBottomSheet* sheet = bottomSheet.Get();
  if (!sheet) return;
  auto weak = Weak<OnboardingController>();
  Engine::WeakPtr<IOnboardingBottomSheet> weakSheet = bottomSheet;
  sheet->HideFully([weak, weakSheet] {
    OnboardingController* self = weak.Get();
    IOnboardingBottomSheet* s = weakSheet.Get();
    if (!self || !s) return;
    // The old order must be read before the next line replaces it; HideOnboarding puts it back.
    self->previousSortOrder = s->CanvasSortOrder();
    if (Engine::Canvas* canvas = self->onboardingCanvas.Get()) s->SetCanvasSortOrder(canvas->SortOrder() + 1);
  });
  poiPortrait_ = sheet->PortraitPreference();
  poiLandscape_ = sheet->LandscapePreference();
  // The changes go into copies, so the saved preferences keep the original scrollable areas for
  // HideOnboarding to restore.
  UI::LayoutPreference portrait = *poiPortrait_;
  UI::LayoutPreference landscape = *poiLandscape_;
  const bool phone = General::MobileDeviceInfo::GetDeviceType(Platform::Device::SimulatedDevice::Of(GetWorld())) ==
                     General::MobileDeviceInfo::MobileDeviceType::Phone;
  portrait.scrollableScreenArea = phone ? 0.95f : 0.7f;
  landscape.scrollableScreenArea = 1.0f;
  sheet->SetPortraitPreference(portrait);
  sheet->SetLandscapePreference(landscape);
}

void OnboardingController::SetAlpha(float alpha) {
  if (Engine::CanvasGroup* group = canvasGroup.Get()) group->SetAlpha(alpha);
}

void OnboardingController::SetOnboardingActive(bool active) {
  if (Engine::Node* node = onboardingObject.Get()) node->SetActive(active);
}

void OnboardingController::ShowPagination(bool show) {
  if (Engine::CanvasGroup* group = pagination.Get())
    Helpers::SceneNodeUtilities::SetCanvasGroupVisibleInteractable(group, show, false);
}

void OnboardingController::AskPermissions(std::vector<Permission> list) {
  if (General::PermissionsManager* p = Permissions()) p->AskForListOfPermissions(std::move(list));
}

bool OnboardingController::Granted(Permission permission) {
  General::PermissionsManager* p = Permissions();
  return p ? p->CheckPermission(permission) : General::PermissionsManager::CheckPermissionIn(GetWorld(), permission);
}

// Looks for a manager in the handle, then in the world, and finally adds one to this node. Even a
// plain Granted check at start-up can therefore create the component. If the cached one goes away,
// the next call searches again.
General::PermissionsManager* OnboardingController::Permissions() {
  if (General::PermissionsManager* p = permissionsManager.Get()) return p;
  General::PermissionsManager* p = GetWorld().FindComponent<General::PermissionsManager>(true);
  if (!p) p = GetNode().AddComponent<General::PermissionsManager>();
  if (p) permissionsManager = p->Weak<General::PermissionsManager>();
  return p;
}

float OnboardingController::Now() const { return static_cast<float>(GetWorld().GetClock().Time()); }

// The furthest page stored by HidePaginationOnLastScreen, or 0 when nothing is stored.
int OnboardingController::Progress() const { return GetWorld().Prefs().GetInt(kProgressKey, 0); }

// ---------------------------------------------------------------- video controls

void OnboardingController::ReplayVideo() {
  // This and the controls below forward to the player if there is one. SetUp creates a player only
  // in permission mode, so in swipe mode they do nothing unless one was set from outside.
  if (IOnboardingVideo* v = video.Get()) v->ReplayVideo();
}
void OnboardingController::ToggleVideoAudio() {
  if (IOnboardingVideo* v = video.Get()) v->ToggleVideoAudio();
}
void OnboardingController::StopVideoPlayer() {
  if (IOnboardingVideo* v = video.Get()) v->StopVideoPlayer();
}
void OnboardingController::RetryStreaming() {
  if (IOnboardingVideo* v = video.Get()) v->RetryStreaming();
}
void OnboardingController::PlayVideoClip(const std::shared_ptr<const Engine::VideoClip>& clip, bool loop) {
  if (IOnboardingVideo* v = video.Get()) v->PlayClip(clip, loop);
}
void OnboardingController::PlayVideoUrl(const std::string& address, bool loop) {
  if (IOnboardingVideo* v = video.Get()) v->PlayUrl(address, loop);
}
void OnboardingController::PlayVideoStorage(const std::string& path, bool loop) {
  if (IOnboardingVideo* v = video.Get()) v->PlayStorage(path, loop);
}

}  // namespace Mirvel::Screens
