/*
 * Keeps the mini map's open state and turns it into camera, texture and marker changes. Start
 * subscribes to AR state, the AR switch and screen size; those events lead to Open, Close or a new
 * texture. Open saves the map camera's size and sets its own, and Close puts the saved size back,
 * so the two share previousMapCameraSize and one camera. While open, LateUpdate passes through a
 * time limit to DrawPicture, which fills the shared texture and raises OnPictureChanged when the
 * counts differ.
 */
#include "location/MiniMapViewController.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "data/Access.h"
#include "data/Persona.h"
#include "data/UserManager.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/RawImage.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/IARSwitch.h"
#include "frame/IAnalytics.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "frame/MobileDeviceInfo.h"
#include "location/MapController.h"
#include "location/MapUIController.h"
#include "location/UserLocationMarkerController.h"
#include "platform/map/MapView.h"
#include "ui/DetectDeviceOrientationChange.h"

namespace Mirvel::Location {

using General::AppStatus;

namespace {

bool UseMiniMap() {
  auto settings = General::ActiveProjectConfiguration::Current();
  return settings && settings->useMiniMap;
}

bool AROn() {
  General::IARSwitch* ar = General::IARSwitch::Registered();
  return ar && ar->IsAREnabled();
}

bool InMapState() {
  AppStatus* status = AppStatus::Instance();
  return status && status->appUIState() == AppStatus::AppUIState::map;
}

bool Yes(const std::function<bool()>& f) { return f && f(); }

void Analytics(Engine::World& world, const char* name, const std::string& value) {
  if (General::IAnalytics* analytics = General::IAnalytics::Registered(world)) analytics->SendAnalyticsEvent(name, value);
}

}  // namespace

float MiniMapViewController::MapSize() const {
  return General::MobileDeviceInfo::GetDeviceType() == General::MobileDeviceInfo::MobileDeviceType::Phone ? phoneMapSize
                                                                                                          : tabletMapSize;
}

void MiniMapViewController::Start() {
  // When the project has no mini map, started_ stays false and nothing is subscribed. Open, Close,
  // OnDimensionsChanged and OnTourStateChanged each test started_, so they do nothing from then
  // on.
  if (!UseMiniMap()) return;
  started_ = true;
  MapUIController* ui = mapUIController.Get();
  // Close writes this value back to the camera and may run before the first Open, for example when
  // AR goes off. Without this early copy the camera would then get size 0.
  if (Engine::Camera* camera = ui ? ui->mapCamera.Get() : nullptr) previousMapCameraSize = camera->orthographicSize;
  if (AppStatus* status = AppStatus::Instance())
    Listen(status->OnARStateUpdated,
           [this](AppStatus::ARState, AppStatus::ARState to) { OnARStateChanged(static_cast<int>(to)); });
  if (General::IARSwitch* ar = General::IARSwitch::Registered())
    Listen(ar->OnARChanged(), [this](bool on) {
      if (!on) Close();
    });
  if (UI::DetectDeviceOrientationChange* detector = UI::DetectDeviceOrientationChange::Instance())
    Listen(detector->OnDimensionsChanged, [this] { OnDimensionsChanged(); });
  Hide();
}

void MiniMapViewController::OnARStateChanged(int toValue) {
  // State changes on the map screen or with AR off neither open nor close the mini map here; AR
  // going off is handled by the switch listener in Start.
  if (InMapState() || !AROn()) return;
  switch (static_cast<AppStatus::ARState>(toValue)) {
    case AppStatus::ARState::init:
    case AppStatus::ARState::sceneVisible:
      Close();
      break;
    case AppStatus::ARState::calibrated:
      // Calibrated may be reported while isCalibrating still says yes; then nothing opens. Open
      // checks its own conditions again, so passing here does not guarantee an open mini map.
      if (!Yes(isCalibrating) && Yes(currentSceneIsFirstOfStation)) {
        Open();
        if (hideSheet) hideSheet();
      }
      break;
    case AppStatus::ARState::directingToScene:
      break;
  }
}

void MiniMapViewController::OnDimensionsChanged() {
  if (!started_) return;
  MapUIController* ui = mapUIController.Get();
  Engine::Camera* camera = ui ? ui->mapCamera.Get() : nullptr;
  // The map camera draws on the screen again: no texture of its own.
  if (!AROn() || InMapState()) {
    _renderTexture.reset();
    if (Engine::RawImage* image = mapTexture.Get()) image->SetTexture(nullptr);
    return;
  }
  MakeRenderTexture();
  if (camera) camera->orthographicSize = MapSize();
  // A negative time lets the next LateUpdate draw at once, so the new, still undrawn texture does
  // not wait for the redraw interval.
  lastDrawTime_ = -1.0;
  // Each size change replaces the pending one, so after several in a row the radius is computed
  // once, 0.25 s after the last.
  GetWorld().GetScheduler().Abort(cornerDelay_);
  cornerDelay_ = GetWorld().GetScheduler().After(kCornerDelaySeconds, [this] { SetCornerRadius(); }, Anchor().Flag());
}

void MiniMapViewController::OnTourStateChanged() {
  if (started_ && AROn() && Yes(isTourStarted) && !InMapState()) Open();
}

void MiniMapViewController::Open() {
  if (!started_ || opened_ || !AROn() || !UseMiniMap() || InMapState() || Yes(isEditToolbarShown) ||
      !Data::UserManager::CurrentPersona()->Can(Data::Access::Minimap) || !Yes(isTourStarted) ||
      Yes(isCurrentStationUsingFreePlacement))
    return;
  // Set before the callbacks run, so an Open from inside one of them returns at the guard.
  // DrawPicture at the end also needs it to be true.
  opened_ = true;
  if (hideSheet) hideSheet();
  if (showOtherStationMarkers) showOtherStationMarkers(false);
  Show();
  MakeRenderTexture();
  MapUIController* ui = mapUIController.Get();
  if (Engine::Camera* camera = ui ? ui->mapCamera.Get() : nullptr) {
    camera->GetNode().SetActive(true);
    // Must be read before the next line overwrites the size, because Close restores exactly this
    // value.
    previousMapCameraSize = camera->orthographicSize;
    camera->orthographicSize = MapSize();
    // Update compares the camera's turn with this angle, so opening does not count as a turn in
    // itself.
    _lastMapCameraYRotation = camera->GetNode().EulerAngles().y;
  }
  if (MapController* map = mapController.Get()) {
    map->keepFocusOnUserLocation = true;
    map->StartKeepingFocusOnUserLocation();
  }
  SetCornerRadius();
  navigationStartTime = GetWorld().GetClock().Time();
  lastDrawTime_ = -1.0;
  // Draws right away, so the texture has a picture without waiting for LateUpdate.
  DrawPicture();
}

void MiniMapViewController::Close() {
  if (!started_) return;
  opened_ = false;
  if (showOtherStationMarkers) showOtherStationMarkers(true);
  MapUIController* ui = mapUIController.Get();
  MapController* map = mapController.Get();
  // Following the user stops first and the saved size comes back before the zoom, so the zoom
  // starts from the map screen's own size.
  if (map) map->StopKeepingFocusOnUserLocation();
  if (Engine::Camera* camera = ui ? ui->mapCamera.Get() : nullptr) camera->orthographicSize = previousMapCameraSize;
  if (map) map->ZoomOnUserAndCurrentStation(General::CenterMapType::Auto);
  Hide();
  if (!previousMapStyleURL.empty() && ui && ui->MapInitialized())
    if (Platform::Map::MapView* view = ui->map.Get()) {
      view->ClearTiles();
      view->SetImagerySource(previousMapStyleURL);
      view->UpdateMap();
    }
  // Zero means that no time is being measured, so closing twice sends one event. Opened at 12.0
  // and closed at 42.5, the value sent is "30.500000".
  if (navigationStartTime != 0.0) {
    Analytics(GetWorld(), "time_spent_navigating", std::to_string(GetWorld().GetClock().Time() - navigationStartTime));
    navigationStartTime = 0.0;
  }
  _renderTexture.reset();
  if (Engine::RawImage* image = mapTexture.Get()) image->SetTexture(nullptr);
  // Back to default counts, so the first picture of the next opening is compared with those and
  // not with the picture shown before closing.
  lastPicture_ = {};
}

void MiniMapViewController::BackToMapButtonClicked() {
  MessageBus::Messages::Of(GetWorld()).Get<MessageBus::CloseARMsg>().Send();
  Analytics(GetWorld(), "ar_navigation_aborted", "");
}

void MiniMapViewController::MakeRenderTexture() {
  const Engine::Screen& screen = Engine::Screen::Of(GetWorld());
  // The shorter screen side fits the square in both orientations: 1170 x 2532 gives 1170. The
  // lower limit of 1 keeps a screen of size 0 from asking for an empty texture.
  const int side = std::max(1, std::min(screen.Width(), screen.Height()));
  _renderTexture = std::make_shared<Engine::Texture2D>(side, side);
  if (Engine::RawImage* image = mapTexture.Get()) image->SetTexture(_renderTexture);
}

void MiniMapViewController::DrawPicture() {
  MapUIController* ui = mapUIController.Get();
  Engine::Camera* camera = ui ? ui->mapCamera.Get() : nullptr;
  if (!opened_ || !_renderTexture || !camera) return;
  lastDrawTime_ = GetWorld().GetClock().Time();
  MapController* map = mapController.Get();
  MiniMapPictureParts parts;
  parts.map = ui->map.Get();
  parts.mapRoot = map ? map->mapParent.Get() : nullptr;
  parts.markers = map ? map->stationMarkerSet.Get() : nullptr;
  parts.userMarker = userMarker.Get();
  parts.tilePicture = tilePicture;
  const MiniMapPictureCounts counts = DrawMiniMapPicture(parts, *camera, camera->orthographicSize, *_renderTexture);
  const bool changed = counts.tiles != lastPicture_.tiles || counts.stationMarkers != lastPicture_.stationMarkers ||
                       counts.userMarker != lastPicture_.userMarker;
  // Stored before the event, so a listener that reads LastPicture gets the same counts it is
  // handed.
  lastPicture_ = counts;
  if (changed) OnPictureChanged.Raise(counts);
}

void MiniMapViewController::LateUpdate() {
  if (!opened_ || !_renderTexture) return;
  // Drawn at 5.00, the picture is left alone at 5.06 and drawn again at 5.12. A negative
  // lastDrawTime_ skips the wait.
  if (lastDrawTime_ >= 0.0 && GetWorld().GetClock().Time() - lastDrawTime_ < kRedrawSeconds) return;
  DrawPicture();
}

void MiniMapViewController::SetCornerRadius() {
  if (General::MobileDeviceInfo::GetDeviceType() == General::MobileDeviceInfo::MobileDeviceType::Phone) {
    const auto* rect = GetNode().GetComponent<Engine::RectTransform>();
    // Just under half the scaled width, which makes the top nearly a half circle: width 400 at
    // scale 1 gives 198. Without a RectTransform the corners are square.
    cornerRadius = rect ? rect->Rect().width * GetNode().LocalScale().x * 0.495f : 0.0f;
  } else {
    cornerRadius = kTabletCornerRadius;
  }
}

void MiniMapViewController::Update() {
  if (!isVisible) return;
  MapUIController* ui = mapUIController.Get();
  Engine::Camera* camera = ui ? ui->mapCamera.Get() : nullptr;
  if (!camera) return;
  const float yaw = camera->GetNode().EulerAngles().y;
  // The user marker turns with the map camera.
  if (std::abs(yaw - _lastMapCameraYRotation) <= 0.01f) return;
  // Stored only when the marker is told to update, so very slow turning adds up until it passes
  // the 0.01 limit instead of being lost step by step.
  _lastMapCameraYRotation = yaw;
  if (UserLocationMarkerController* marker = userMarker.Get()) marker->shouldUpdateMarker = true;
}

}  // namespace Mirvel::Location
