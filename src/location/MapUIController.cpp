/*
 * Switches between the map and the AR view and keeps the deridiri button in step with the
 * persona's access. ShowMap does its work at once, while HideMap works in two stages: touch,
 * gestures and the AR camera change immediately, the map camera and its listener only after the
 * hide has ended. mapVisible links the stages: each late step reads it again, so a ShowMap that
 * comes during the hide wins.
 */
#include "location/MapUIController.h"

#include <charconv>
#include <string>

#include "data/UserManager.h"
#include "engine/AudioListener.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "frame/SceneNodeExtensions.h"
#include "location/CurrentLocationManager.h"
#include "location/MapCameraMovementController.h"
#include "location/MapController.h"
#include "platform/map/MapView.h"

namespace Mirvel::Location {

// from_chars takes no leading plus and ignores the locale, so the plus is skipped by hand and the
// decimal sign must be a point: "+52.5" gives 52.5, while "52,5" stops at the comma and gives 0,
// as does an empty text.
float ParseStartCoordinate(const std::string& text) {
  float value = 0.0f;
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  const auto result = std::from_chars(begin, end, value);
  // A text that does not parse in full counts as 0.
  if (result.ec != std::errc() || result.ptr != end) return 0.0f;
  return value;
}

void MapUIController::Awake() {
  AbstractViewController::Awake();
  MessageBus::Messages::Of(GetWorld()).Get<MessageBus::VarevedodoPreviewCanceledMsg>().AddListener(
      MessageBus::MessageHandler<>::Bind<&MapUIController::OnVarevedodoPreviewCanceled>(this));
}

void MapUIController::Start() {
  // The search by name runs only when the scene has set no button.
  if (!deridiriButton.Get())
    if (Engine::Node* button = Helpers::SceneNodeExtensions::FindChildByName(&GetNode(), kDeridiriButtonName))
      deridiriButton = button->Weak();
  // The listener covers later persona changes; the direct call below applies the persona that is
  // current now.
  Listen(Data::UserManager::OnPersonaChanged(), [this](const std::shared_ptr<Data::Persona>&) { ApplyDeridiriAccess(); });
  ApplyDeridiriAccess();
}

void MapUIController::OnDestroy() {
  MessageBus::Messages::Of(GetWorld()).Get<MessageBus::VarevedodoPreviewCanceledMsg>().RemoveListener(
      MessageBus::MessageHandler<>::Bind<&MapUIController::OnVarevedodoPreviewCanceled>(this));
  // Ends a wait for the AR camera that may still be pending, so it cannot resume on a destroyed
  // screen.
  GetWorld().GetScheduler().Abort(hideRoutine_);
  AbstractViewController::OnDestroy();
}

void MapUIController::ApplyDeridiriAccess() {
  if (Engine::Node* button = deridiriButton.Get())
    button->SetActive(Data::UserManager::CurrentPersona()->Can(Data::Access::Deridiri));
}

void MapUIController::OnVarevedodoPreviewCanceled() {
  if (CurrentLocationManager::isInstantiated())
    if (CurrentLocationManager* location = CurrentLocationManager::Instance()) location->isCameraUIStarted = false;
}

void MapUIController::ShowMap(bool moveToUser, bool moveToUserAndStation) {
  auto settings = General::ActiveProjectConfiguration::Current();
  // Both refusals come before anything is changed, so the AR view stays as it was.
  if (!Data::UserManager::CurrentPersona()->Can(Data::Access::Map)) return;
  if (settings && settings->appFlow == General::AppFlow::SelfGuidedWithoutMap) return;
  // mapVisible alone would not do: it starts as true, and the first show would then raise no
  // OnMapShown.
  const bool wasShown = shownOnce_ && mapVisible;
  GetWorld().GetScheduler().Abort(hideRoutine_);
  if (Engine::Camera* ar = ARCamera()) ar->SetEnabled(false);
  Platform::Map::MapView* view = map.Get();
  if (view) view->SetEnabled(true);
  const float latitude = settings ? ParseStartCoordinate(settings->mapStartingLat) : 0.0f;
  const float longitude = settings ? ParseStartCoordinate(settings->mapStartingLon) : 0.0f;
  // Without a view the flag stays false, and the next ShowMap tries again.
  if (!_mapInitialized && view) {
    const float startZoom = settings ? settings->mapStartingZoom : 12.8f;
    // The cast drops the fraction: the default of 12.8 starts the map at zoom 12.
    view->Initialize({latitude, longitude}, static_cast<int>(startZoom));
    _mapInitialized = true;
    // After the first show this zoom runs whatever the two arguments say. The controller is looked
    // up when the delay ends, not now.
    Own(GetWorld().GetScheduler().After(
        kStartZoomDelaySeconds,
        [this] {
          if (MapController* controller = mapController.Get())
            controller->ZoomOnUserAndCurrentStation(General::CenterMapType::Auto);
        },
        Anchor().Flag()));
  }
  if (Engine::AudioListener* ear = mapAudioListener.Get()) ear->SetEnabled(true);
  if (Engine::Camera* camera = mapCamera.Get()) camera->GetNode().SetActive(true);
  if (Engine::Node* touch = mapMarkerTouch.Get()) touch->SetActive(true);
  MapCameraMovementController* movement = movementController.Get();
  if (movement) movement->isMovementEnabled = true;
  mapVisible = true;
  shownOnce_ = true;
  if (MapController* controller = mapController.Get()) {
    // moveToUserAndStation takes precedence when both arguments are true.
    if (moveToUserAndStation)
      controller->ZoomOnUserAndCurrentStation(General::CenterMapType::Auto);
    else if (moveToUser)
      controller->MoveToUserLocationMarker();
  }
  if (IMapMarkerTouch* touch = markerTouch.Get()) touch->SetMarkersTouchable(true);
  // Raised at every show, whether or not the zoom has moved.
  if (movement) movement->OnMapZoomChanged.Raise();
  Show();
  if (!wasShown) OnMapShown.Raise();
}

void MapUIController::HideMap() {
  if (!mapVisible) return;
  // The AR camera comes on before the hide ends, while the map camera is still active.
  if (Engine::Camera* ar = ARCamera()) ar->SetEnabled(true);
  if (Engine::Node* touch = mapMarkerTouch.Get()) touch->SetActive(false);
  if (MapCameraMovementController* movement = movementController.Get()) movement->isMovementEnabled = false;
  mapVisible = false;
  if (IMapMarkerTouch* touch = markerTouch.Get()) touch->SetMarkersTouchable(false);
  Engine::WeakPtr<MapUIController> self = Weak<MapUIController>();
  Hide([self] {
    MapUIController* ui = self.Get();
    // The screen may be gone by now, or shown again; in both cases the cameras are left alone.
    if (!ui || ui->mapVisible) return;
    ui->GetWorld().GetScheduler().Abort(ui->hideRoutine_);
    if (Engine::AudioListener* ear = ui->mapAudioListener.Get()) ear->SetEnabled(false);
    // The AR camera is usually there by now: the map camera goes in this frame.
    if (ui->ARCamera()) return ui->SwitchOffMapCamera();
    // With no AR camera yet, the map camera stays on until one exists, so there is a camera to
    // take over.
    ui->hideRoutine_ = ui->GetWorld().GetScheduler().StartRoutine(ui->SwitchOffMapCameraAfterHide(), ui->Anchor().Flag());
  });
  // Raised without waiting for the callback above, so the map camera may still be on when
  // listeners run.
  OnMapHidden.Raise();
}

Engine::Routine MapUIController::SwitchOffMapCameraAfterHide() {
  co_await Engine::Wait::Until([this] { return ARCamera() != nullptr; });
  SwitchOffMapCamera();
}

void MapUIController::SwitchOffMapCamera() {
  // Guards the direct call and the routine alike against a map that has been shown again.
  if (mapVisible) return;
  if (Engine::Camera* camera = mapCamera.Get()) camera->GetNode().SetActive(false);
}

}  // namespace Mirvel::Location
