// RoomTrackingBehaviour: the venue's floor plan (its rooms) and its signs,
// one sign node per room (named after the room, a "Title" text below it).
// Entering a room shows that room's sign with its translated term and hides
// the others; a change of language re-titles every sign. Signs stand at
// their rooms' centres and hover above the floor (QTVSignageBehaviour).
// Owner: the recogniser's floor-plan node ("RoomTracking").
// Thread rules: main thread only.
#pragma once

#include <string>
#include <vector>

#include "ar/scene/VenueRooms.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Node;
}
namespace Mirvel::ARCalibration {
class ARCalibrationManager;
}

namespace Mirvel::ARScene {

class RoomTrackingBehaviour : public Engine::Component {
 public:
  static constexpr const char* cTitle = "Title";
  // A sign's term when its room names none: the node name and "Title".
  std::string titleFormat = "{0}.{1}";
  Engine::WeakPtr<ARCalibration::ARCalibrationManager> arCalibrationManager;

  VenueRooms venue;
  Engine::WeakPtr<Engine::Node> signsParent;
  std::vector<Engine::WeakPtr<Engine::Node>> signs;
  std::string shownRoom;
  // The room whose sign is up and its title as shown.
  Engine::Event<const std::string&, const std::string&> OnSignageChanged;

  // One sign node per room under signsParent, hidden.
  void BuildSigns();
  // A sign named `name` under `parent`: a layout panel with a "Title" text.
  Engine::Node* MakeSign(const std::string& name, Engine::Node* parent);
  // Below the floor plan: each exit's reference point ("ExitPoint_" + id,
  // identified by the id) and each hallway (a node kept 1 m above the floor).
  void BuildPoints();
  void ToggleSigns(bool active);
  void ShowSignage(const std::string& roomId);
  // Every sign's title in the current language (empty translations skip).
  void RetitleSigns();

 protected:
  void Awake() override;

 private:
  std::string TermOf(const std::string& signName) const;
  static void SetTitle(Engine::Node& sign, const std::string& title);
};

}  // namespace Mirvel::ARScene
