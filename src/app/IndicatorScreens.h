// IndicatorScreens: the AR view's direction indicator in the main scene: the
// arrow with its look text and thumbnail on a canvas of its own, registered
// as the world's DirectionIndicator, and the behaviour that points it at the
// guiding line's distance label while directing and at the scene's first
// object once the scene is visible. Its transcript: "indicator: pointing at
// NAME" and "indicator: hidden". Beside it, a tracked indicator on the
// guiding line's end marker, shown only while directing, with the distance
// to the station on its label.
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
namespace Mirvel::ARScene {
class ARSceneManager;
class DirectionIndicator;
class TargetIndicator;
}  // namespace Mirvel::ARScene
namespace Mirvel::Location {
class ContentManager;
class IPreviewImages;
}  // namespace Mirvel::Location

namespace Mirvel::App {

ARScene::DirectionIndicator* BuildDirectionIndicator(Engine::World& world, Engine::Node& canvas,
                                                     ARCalibration::ARCalibrationManager& ar,
                                                     ARScene::ARSceneManager& scenes, Location::ContentManager& content,
                                                     Engine::WeakPtr<Location::IPreviewImages> images);

ARScene::TargetIndicator* BuildTrackedIndicator(Engine::World& world, Engine::Node& canvas);

}  // namespace Mirvel::App
