// MultiUserScreens: the main scene's peer packet layer: the network manager
// on the world's peer transport (Global's networkManager), started with the
// guided-tour channel when guide sync is on; the station-and-scene sync,
// which follows the guide the channel follows; the shared user poses on a
// viewpoint that follows the AR camera. A guest asks each peer that joins for
// the guide's state, so one that started late or restarted catches up. Writes the group's comings and
// goings to the transcript ("peer: ID connected", "peer: ID disconnected",
// "multiuser: user ID joined", "multiuser: user ID timed out after S s
// without a ping").
//
// On the canvas: the guide status display (shown to a guide; its expected
// guests slider "ExpectedGuests" with the buttons "GuestsMore" and
// "GuestsLess"), the start-station logic on the start-tour button, the
// guide's top menu ("TopMenu" with "BackToMap"), the paparazzo layer, the
// live-stream mode (the interpreter's and the controller's) with its
// watermark, and the hidden calibration-reset gesture.
// Thread rules: main thread only.
#pragma once

#include <functional>

#include "engine/WeakPtr.h"

namespace Mirvel::ARCalibration {
class ARCalibrationManager;
}
namespace Mirvel::Data {
class DatabaseManager;
}
namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::General {
class IPopupWindow;
}
namespace Mirvel::Location {
class ContentManager;
}
namespace Mirvel::Multiuser {
class GuideModeController;
class MultiPeerBackend;
}  // namespace Mirvel::Multiuser

namespace Mirvel::App {

struct MultiUserParts {
  Location::ContentManager* content = nullptr;
  ARCalibration::ARCalibrationManager* ar = nullptr;
  Multiuser::GuideModeController* guide = nullptr;
  Engine::Node* objectsOrigin = nullptr;
  std::function<Data::DatabaseManager*()> databaseManager;
  // The canvas the guide's status display and top menu go on; none: neither.
  Engine::Node* canvas = nullptr;
  Engine::WeakPtr<General::IPopupWindow> popup;
};

Multiuser::MultiPeerBackend* BuildMultiUserLayer(Engine::World& world, Engine::Node& managers,
                                                 const MultiUserParts& parts);

}  // namespace Mirvel::App
