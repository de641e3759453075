// The interactive sample station built into the app ("builtin/InteractiveStation"):
// a door that opens when the visitor comes within 2 m of it, a quiz whose
// answer is stored as a content value ("station.quiz": 1 right, 0 wrong),
// a lamp whose switch is shared with the other devices of a tour, and an
// exhibit that a shared world trigger hides ("station: <n> exhibits hidden")
// and that sends the door to itself when tapped (and is selected); a right
// answer also shows a toast, and the stored value shows on a score board.
// The guide button points the guiding line at the exhibit, the souvenir
// button snaps a souvenir to the camera it finds, and notes for the author
// show to a creator in edit mode only. Its transcript: "station: door opening" / "... door open", "station: quiz
// answered right" / "... wrong", "station: quiz stored <n>", "station: lamp
// on" / "... off", "station: door animator play Open", "station: exhibit
// selected", "station: guiding line to the exhibit", "station: found
// AR Camera", "station: souvenir on the camera", "station: score shows <n>".
//
// AddInteractiveKit lets content bundles carry the kit's components (see
// Content::KitBundleComponents).
#pragma once

namespace Mirvel::ARScene {
class ARSceneManager;
}
namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::App {

inline constexpr const char* kBuiltInInteractiveStation = "builtin/InteractiveStation";
inline constexpr const char* kStationQuizKey = "station.quiz";

void AddInteractiveStationTemplate(ARScene::ARSceneManager& scenes);
void AddInteractiveKit(Engine::World& world);

}  // namespace Mirvel::App
