// GuidedTourScreens: the main scene's guided-tour channel (MultipeerManager
// on the world's peer transport: this platform has none, so commands run on
// this device only), its interpreter and the guide mode controller, joined
// to tour progress, AR, the scenes (the scene manager serves them), the
// guiding line (it waits for the tour's start), the guide's start-tour
// button, the screens around guide mode and the AR rig's plane visuals.
// With guide sync on the peer connection starts with the app (the guide
// status display that would start it by the expected guests is not built).
// Every command that runs goes to the transcript ("tour: <command> <text
// parameter>"), except the channel's own chatter (hello, calibrated,
// immediate video seeks); so does the start button ("tour: start button
// shown", "... hidden").
// Thread rules: main thread only.
#pragma once

#include <functional>

#include "engine/WeakPtr.h"

namespace Mirvel::ARCalibration {
class ARCalibrationManager;
}
namespace Mirvel::ARScene {
class ARSceneManager;
}
namespace Mirvel::Data {
class DatabaseManager;
}
namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::General {
class IPointOfInterestPanel;
}
namespace Mirvel::UI {
class PoiBehaviourBase;
}
namespace Mirvel::Location {
class ContentManager;
class PreviewPanelController;
}  // namespace Mirvel::Location
namespace Mirvel::Multiuser {
class GuideModeController;
}

namespace Mirvel::App {

struct GuidedTourParts {
  Location::ContentManager* content = nullptr;
  ARCalibration::ARCalibrationManager* ar = nullptr;
  ARScene::ARSceneManager* scenes = nullptr;
  Location::PreviewPanelController* gate = nullptr;
  Engine::WeakPtr<General::IPointOfInterestPanel> panel;
  Engine::WeakPtr<UI::PoiBehaviourBase> sheet;
  Engine::Node* objectsOrigin = nullptr;
  // The canvas the start-tour button goes on; none: no button.
  Engine::Node* canvas = nullptr;
  std::function<Data::DatabaseManager*()> databaseManager;
};

Multiuser::GuideModeController* BuildGuidedTours(Engine::World& world, Engine::Node& managers,
                                                 const GuidedTourParts& parts);

}  // namespace Mirvel::App
