// RoomTrackingBehaviour: the venue's floor plan (its rooms) and its signs,
// one sign node per room (named after the room, a "Title" text below it).
// Entering a room shows that room's sign with its translated term and hides
// the others. Owner: the recogniser's floor-plan node ("RoomTracking").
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

namespace Mirvel::ARScene {

class RoomTrackingBehaviour : public Engine::Component {
 public:
  static constexpr const char* cTitle = "Title";

  VenueRooms venue;
  Engine::WeakPtr<Engine::Node> signsParent;
  std::vector<Engine::WeakPtr<Engine::Node>> signs;
  std::string shownRoom;
  // The room whose sign is up and its title as shown.
  Engine::Event<const std::string&, const std::string&> OnSignageChanged;

  // One sign node per room under signsParent, hidden.
  void BuildSigns();
  void ToggleSigns(bool active);
  void ShowSignage(const std::string& roomId);
};

}  // namespace Mirvel::ARScene
