/*
 * Keeps a splash on top while the main scene loads additively, then fades it out and unloads the
 * splash scene. Start first gives the localization terms a chance to refresh, and both the direct
 * path and the import callback lead into StartLoad, which launches the coroutine. That coroutine
 * activates the main scene, waits for the app to be ready or for a timeout, and hands over to
 * OnFadedOut. A failed import or a missing map state is logged and does not stop the sequence.
 */
#include "app/SplashscreenController.h"

#include "app/Global.h"
#include "app/SceneLoadingHelpers.h"
#include "app/Transcript.h"
#include "engine/Canvas.h"
#include "engine/Screen.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/MobileDeviceInfo.h"
#include "frame/SceneNodeUtilities.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/localization/LocalizationManager.h"

namespace Mirvel::App {

using Engine::Wait::NextFrame;
using Engine::Wait::Seconds;
using General::AppStatus;

void SplashscreenController::Awake() {
  Engine::CanvasGroup* group = canvasGroup.Get();
  // With fadeIn set, alpha starts at 0 so that the fade begun in Start rises from an invisible
  // splash; otherwise it is opaque at once.
  if (group) {
    group->SetAlpha(fadeIn ? 0.0f : 1.0f);
    // The top sort order keeps the splash above canvases of the main scene, which is loaded
    // alongside it.
    if (auto* canvas = group->GetNode().GetComponent<Engine::Canvas>()) canvas->SetSortOrder(Engine::Canvas::kMaxSortOrder);
  }
  // Tablets may rotate to all four orientations; other devices keep their orientation settings and
  // only shift the background, if there is one.
  const auto kind = General::MobileDeviceInfo::GetDeviceType(Platform::Device::SimulatedDevice::Of(GetWorld()));
  if (kind == General::MobileDeviceInfo::MobileDeviceType::Tablet) {
    Engine::Screen& screen = Engine::Screen::Of(GetWorld());
    screen.autorotateToPortrait = screen.autorotateToPortraitUpsideDown = true;
    screen.autorotateToLandscapeLeft = screen.autorotateToLandscapeRight = true;
    screen.SetOrientation(Engine::ScreenOrientation::AutoRotation);
  } else if (background) {
    backgroundUvX = -0.8f;
  }
}

void SplashscreenController::Start() {
  if (fadeIn) Helpers::SceneNodeUtilities::FadeCanvasAlpha(canvasGroup.Get(), true, 0.25);
  auto& localization = Platform::Localization::LocalizationManager::Of(GetWorld());
  // With no source to update there is no callback to wait for, so loading begins directly.
  if (localization.UpdateSources() == 0) return StartLoad();
  Platform::Localization::LanguageSource* source = localization.FirstSource();
  termToken_ = source->OnUpdatedFromSpreadsheet.Subscribe(
      [this](Platform::Localization::SpreadsheetResult result, const std::string& error) {
        // Unsubscribing first makes this a one-shot handler: later updates of the source do not
        // run it again.
        termToken_.Remove();
        Platform::Localization::LocalizationManager::Of(GetWorld()).UpdateSources();
        if (error.empty())
          GetWorld().GetLog().Write(Engine::LogLevel::Info, "Localization terms updated from the spreadsheet");
        else
          GetWorld().GetLog().Write(Engine::LogLevel::Error, error);
        (void)result;
        StartLoad();
      });
  // Requested after subscribing, so even an import that finishes immediately reaches the handler.
  source->ImportFromSpreadsheet(true);
}

void SplashscreenController::StartLoad() {
  // The flag is set only once the checks pass, so a call while disabled leaves a later call free
  // to start the load, while a repeat cannot load the scene twice.
  if (loadStarted_ || !IsActiveAndEnabled()) return;
  loadStarted_ = true;
  StartRoutine(LoadRoutine());
}

Engine::Routine SplashscreenController::LoadRoutine() {
  Engine::World& world = GetWorld();
  auto op = world.LoadSceneAsync(SceneLoadingHelpers::sceneNameMain, Engine::LoadSceneMode::Additive);
  // Activation is held until progress reaches 0.89 or the load is done: at 0.88 the loop waits
  // another frame.
  op->SetAllowSceneActivation(false);
  Transcript::Of(world).Write(std::string("scene: loading \"") + SceneLoadingHelpers::sceneNameMain + "\"");
  while (op->Progress() < 0.89f && !op->IsDone()) co_await NextFrame();
  op->SetAllowSceneActivation(true);
  co_await Seconds(timeDelayInSeconds);

  // Taken after the load and the fixed delay, so the timeout covers only the wait for readiness.
  const double waitStarted = world.GetClock().Time();
  const double timeout = mapStateTimeoutSeconds;
  auto reachedMapOrGaveUp = Engine::Wait::Until([&world, waitStarted, timeout] {
    AppStatus* status = AppStatus::Instance();
    if (status && status->appUIState() == AppStatus::AppUIState::map) return true;
    // The flow without a map never enters the map state: its wiring is all there is to wait for.
    auto settings = General::ActiveProjectConfiguration::Current();
    General::Global* global = General::Global::isInstantiated() ? General::Global::Instance() : nullptr;
    if (settings && settings->appFlow == General::AppFlow::SelfGuidedWithoutMap && global && global->IsWired())
      return true;
    return world.GetClock().Time() - waitStarted >= timeout;
  });
  co_await std::move(reachedMapOrGaveUp);
  AppStatus* status = AppStatus::Instance();
  // The wait does not say which condition ended it, so the state is read again.
  if (!status || status->appUIState() != AppStatus::AppUIState::map)
    world.GetLog().Write(Engine::LogLevel::Warning, "Splashscreen: the app is not in the map state; hiding the splash");
  co_await Seconds(2.0);
  // The fade may outlast this component; the weak pointer then turns the callback into a no-op.
  Engine::WeakPtr<SplashscreenController> self = Weak<SplashscreenController>();
  if (Engine::CanvasGroup* group = canvasGroup.Get()) {
    auto tween = Helpers::SceneNodeUtilities::FadeCanvasAlpha(group, false, 0.5, [self] {
      if (SplashscreenController* s = self.Get()) s->OnFadedOut();
    });
    (void)tween;
  } else {
    OnFadedOut();  // nothing to fade
  }
}

void SplashscreenController::OnFadedOut() {
  Engine::World& world = GetWorld();
  General::Global* global = General::Global::isInstantiated() ? General::Global::Instance() : nullptr;
  if (global) {
    // The panel is shown only when onboarding is absent or hidden, so the two do not appear
    // together.
    General::IOnboardingController* onboarding = global->onboardingController.Get();
    if (!onboarding || !onboarding->IsVisible())
      if (General::IPointOfInterestPanel* panel = global->poiPanel.Get()) panel->Show(true, false, 125.0f, {});
  }
  Transcript::Of(world).Write(std::string("scene: unloading \"") + SceneLoadingHelpers::sceneNameSplashscreen + "\"");
  world.UnloadSceneAsync(SceneLoadingHelpers::sceneNameSplashscreen);
}

}  // namespace Mirvel::App
