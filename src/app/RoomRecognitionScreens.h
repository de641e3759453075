// Room recognition at a venue (projects with useMLRoomRecognition): the
// recogniser, the floor plan with one sign per room read from the venue
// file "venues/<projectName>.json" (read off the main thread), and the
// load button "RoomLoadButton" ("ML.FindContent"). Writes "rooms:" and
// "signage:" lines to the transcript.
//
// Built once with the main scene; lives as long as it.
#pragma once

#include <filesystem>

namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::ARCalibration {
class ARCalibrationManager;
}

namespace Mirvel::App {

void BuildRoomRecognition(Engine::World& world, Engine::Node& canvas, ARCalibration::ARCalibrationManager& ar,
                          const std::filesystem::path& resourcesDir);

}  // namespace Mirvel::App
