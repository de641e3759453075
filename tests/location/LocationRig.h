// A world with the map's location service, the location manager and
// recording fakes of everything they call, on virtual time. The simulated
// device stands in Munich; the configured map start point is Vienna.
#pragma once

#include <functional>
#include <memory>

#include "LocationFakes.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "frame/ProjectConfiguration.h"
#include "location/CurrentLocationManager.h"
#include "location/MapLocationService.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/permissions/IPermissionPlatform.h"
#include "platform/permissions/SimulatedPermissions.h"

namespace Mirvel::Location::Testing {

// Near 48 a float steps by about 0.000004, so a position that passed through a float anywhere
// would miss these digits by enough for a tight comparison to notice.
inline constexpr double kDeviceLat = 48.137433123456;  // more digits than a float keeps
inline constexpr double kDeviceLon = 11.575490987654;
// The same numbers are written as strings in the LocationRig constructor; change both together.
inline constexpr double kStartLat = 48.2085;
inline constexpr double kStartLon = 16.3725;

// Member order matters: world comes first because device and permissions are references obtained
// from it during initialisation, and it is destroyed after the members declared below it.
struct LocationRig {
  using Permissions = Platform::Permissions::SimulatedPermissions;

  Engine::World world;
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  Platform::Device::SimulatedLocation& device = Platform::Device::SimulatedLocation::Of(world);
  Permissions& permissions = Permissions::Of(world);
  FakeToasts* toasts = nullptr;
  FakeAnalytics* analytics = nullptr;
  FakeTranslator* terms = nullptr;
  FakeAR* ar = nullptr;
  FakeContent* content = nullptr;
  FakeMap* map = nullptr;
  FakeScenes* scenes = nullptr;
  FakeNotifications* notes = nullptr;
  Engine::Node* centerButton = nullptr;
  Engine::Node* origin = nullptr;
  MapLocationService* service = nullptr;
  CurrentLocationManager* manager = nullptr;
  int deniedMessages = 0;
  // The lambda holds this rig's address, so a copied or moved rig would still count into the old
  // one.
  std::function<void()> onDenied = [this] { ++deniedMessages; };

  // The hook runs after the default start point is set and before the settings are published, so a
  // test can override any value and the components added further down find the final ones.
  explicit LocationRig(const std::function<void(General::ProjectConfiguration&)>& configure = {}) {
    settings->mapStartingLat = "48.2085";
    settings->mapStartingLon = "16.3725";
    if (configure) configure(*settings);
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    // The status is reached through Instance() and not through the world, so each rig sets the map
    // state itself and does not rely on what was there before.
    General::AppStatus::Instance()->SetAppUIState(General::AppStatus::AppUIState::map);
    device.SetPosition(kDeviceLat, kDeviceLon);

    Engine::Node* fakes = world.CreateNode("Fakes");
    toasts = fakes->AddComponent<FakeToasts>();
    analytics = fakes->AddComponent<FakeAnalytics>();
    terms = fakes->AddComponent<FakeTranslator>();
    ar = fakes->AddComponent<FakeAR>();
    content = fakes->AddComponent<FakeContent>();
    map = fakes->AddComponent<FakeMap>();
    scenes = fakes->AddComponent<FakeScenes>();
    notes = fakes->AddComponent<FakeNotifications>();
    // The fakes are registered before the service and the manager are added, so both can find them
    // from their first moment.
    General::IToastService::Register(world, toasts->Weak<General::IToastService>());
    General::IAnalytics::Register(world, analytics->Weak<General::IAnalytics>());
    General::ITermTranslator::Register(world, terms->Weak<General::ITermTranslator>());
    General::IARSwitch::Register(world, ar->Weak<General::IARSwitch>());
    centerButton = world.CreateNode("CenterOnUserButton");
    origin = world.CreateNode("ObjectsOrigin");
    // Subscribed before the components exist, so a denial sent while they start up is counted too.
    MessageBus::Messages::Of(world).Get<MessageBus::LocationPermissionDeniedMsg>().AddListener(
        MessageBus::MessageHandler<>::Callable(onDenied));

    Engine::Node* node = world.CreateNode("Location");
    service = node->AddComponent<MapLocationService>();
    manager = node->AddComponent<CurrentLocationManager>();
    // One fake fills several roles here: content is also the entry gate, and scenes is also the
    // guiding line and the sheet. The references are weak, so they do not keep the fakes alive.
    manager->mapController = map->Weak<ILocationMap>();
    manager->contentManager = content->Weak<ILocationTourContent>();
    manager->previewPanelController = content->Weak<IStationEntryGate>();
    manager->arCalibrationManager = ar->Weak<IARCalibrationState>();
    manager->arSceneManager = scenes->Weak<IARScenes>();
    manager->guidingSplineManager = scenes->Weak<IGuidingLine>();
    manager->poiPanel = scenes->Weak<INavigationSheet>();
    manager->notifications = notes->Weak<IButtonNotifications>();
    manager->centerOnUserButton = centerButton->Weak();
    manager->objectsOrigin = origin->Weak();
  }

  // Allow sets the default answer for permission requests, while Grant sets the fine location
  // state directly, with no request involved.
  void Allow() { permissions.defaultChoice = Permissions::Choice::Allow; }
  void Grant() { permissions.SetState(Platform::Permissions::kFineLocation, Permissions::State::Granted); }
  template <class M>
  void Send() {
    MessageBus::Messages::Of(world).Get<M>().Send();
  }
  // Fills in only the id and the position, and does not make the station current; a test assigns
  // it to content->station for that. Two stations need explicit ids to differ, since the default
  // is the same.
  std::shared_ptr<Data::StationRecord> MakeStation(double lat, double lon, std::string id = "001") {
    auto station = std::make_shared<Data::StationRecord>();
    station->stationID = std::move(id);
    station->latitude = lat;
    station->longitude = lon;
    return station;
  }
  // Writes the manager's fields directly, past the device and the service, so the simulated device
  // stays where it was.
  void PlaceUser(double lat, double lon) {
    manager->currentLatitude = lat;
    manager->currentLongitude = lon;
  }
};

}  // namespace Mirvel::Location::Testing
