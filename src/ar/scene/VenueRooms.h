// A venue's rooms for room recognition: each room a box on the floor plan
// (in the content origin's frame, metres), the station its content lives
// in, and the term of its signage. Read from the venue file the project
// ships ("venues/<projectName>.json"):
//   {"rooms": [{"id": "Foyer", "center": [0, 1, 2], "size": [4, 3, 4],
//               "station": "001", "sign": "Foyer.Title"}]}
// Outside input: ids are 1..32 letters, digits, "_" or "-", unique;
// stations three digits; sizes positive and finite; at most 64 rooms.
// Thread rules: plain values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Bounds.h"

namespace Mirvel::ARScene {

struct VenueRoom {
  std::string id;
  Engine::Bounds bounds;
  std::string station;
  std::string sign;
};

struct VenueRooms {
  std::vector<VenueRoom> rooms;

  // The room whose box holds (x, z) on the floor plan; of several, the one
  // whose centre is nearest in x and z (the first of equal distances).
  const VenueRoom* RoomAt(float x, float z) const;
  const VenueRoom* Find(std::string_view id) const;

  // Nothing, and `error` says why, for text that breaks the rules above.
  static std::optional<VenueRooms> Parse(std::string_view text, std::string& error);
};

}  // namespace Mirvel::ARScene
