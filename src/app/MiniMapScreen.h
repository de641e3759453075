// MiniMapScreen: the mini map in the AR view (MiniMapViewController) on the
// master canvas, with its map picture, wired to the map, tour progress, AR
// calibration, the bottom sheet and the guided tour; the map reads its
// visibility. It reports as the view "MiniMap" ("screen: MiniMap shown").
// Thread rules: main thread only.
#pragma once

#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::ARCalibration {
class ARCalibrationManager;
}
namespace Mirvel::General {
class IPointOfInterestPanel;
}
namespace Mirvel::Location {
class ContentManager;
class MapController;
class MiniMapViewController;
}  // namespace Mirvel::Location
namespace Mirvel::Multiuser {
class GuideModeController;
}

namespace Mirvel::App {

Location::MiniMapViewController* BuildMiniMap(Engine::World& world, Engine::Node& canvas, Location::MapController& map,
                                              Location::ContentManager& content, ARCalibration::ARCalibrationManager& ar,
                                              Engine::WeakPtr<General::IPointOfInterestPanel> panel,
                                              Multiuser::GuideModeController& guide);

}  // namespace Mirvel::App
