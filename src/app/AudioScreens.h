// AudioScreens: the main scene's scene-audio player (AudioManager with its
// main audio source and the media pause), joined to the guided-tour
// controller's synced audio commands, to the interpreter that runs them and
// to the bottom sheet's audio row. Play and pause, with the position, go to
// the transcript ("audio: playing at 0.0 s").
// Thread rules: main thread only.
#pragma once

namespace Mirvel::Content {
class AudioManager;
}
namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::Location {
class ContentManager;
}
namespace Mirvel::Multiuser {
class GuideModeController;
class TourCommandInterpreter;
}  // namespace Mirvel::Multiuser

namespace Mirvel::App {

Content::AudioManager* BuildSceneAudio(Engine::World& world, Engine::Node& managers, Location::ContentManager& content,
                                       Multiuser::GuideModeController& guide,
                                       Multiuser::TourCommandInterpreter& interpreter);

}  // namespace Mirvel::App
