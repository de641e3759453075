// A venue's rooms for room recognition: each room a box on the floor plan
// (in the content origin's frame, metres), the station its content lives
// in, and the term of its signage. Read from the venue file the project
// ships ("venues/<projectName>.json"):
//   {"rooms": [{"id": "Foyer", "center": [0, 1, 2], "size": [4, 3, 4],
//               "station": "001", "sign": "Foyer.Title"}]}
// An optional "labels" table maps the room classifier's labels to stations:
//   "labels": [{"key": "K13", "station": "001", "minimumConfidence": 0.8,
//               "secondsAboveConfidenceThreshold": 2, "roomsToIgnore": "K14,K15"}]
// (the numbers default to -1: the recogniser's own threshold and time).
// Optional "exits" are the floor plan's reference points, each where a
// calibrated room exit of that id stands on the plan (yaw in degrees about
// the vertical): {"id": "Entrance", "center": [0, 0, 2], "yaw": 0}; optional
// "hallways" are points kept 1 m above the floor: {"id": "Corridor",
// "center": [6, 0, 2]} (at most 16 of each, ids unique per list).
// Optional "signTitles" is the sign authoring table: at most 64 titles of
// 1..128 bytes each.
// Outside input: ids and keys are 1..32 letters, digits, "_" or "-", room
// ids unique; stations three digits; sizes positive and finite; numbers
// finite; at most 64 rooms and 64 labels; roomsToIgnore at most 512 bytes.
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

// One row of the classifier's station table.
struct kvStationID {
  std::string key;
  std::string value;  // the station
  float minimumConfidence = -1;
  float secondsAboveConfidenceThreshold = -1;
  float secondsLastAboveConfidenceThreshold = -1;
  std::string roomsToIgnore;

  // roomsToIgnore ends with the label, or holds it followed by ",".
  bool Excludes(std::string_view label) const;
};

// A named point on the floor plan.
struct VenuePoint {
  std::string id;
  glm::vec3 position{0.0f};
  float yaw = 0;
};

struct VenueRooms {
  std::vector<VenueRoom> rooms;
  std::vector<kvStationID> stations;
  std::vector<VenuePoint> exits;
  std::vector<VenuePoint> hallways;
  std::vector<std::string> signTitles;

  // The last row whose key is the label; none without one.
  const kvStationID* Row(std::string_view key) const;

  // The room whose box holds (x, z) on the floor plan; of several, the one
  // whose centre is nearest in x and z (the first of equal distances).
  const VenueRoom* RoomAt(float x, float z) const;
  const VenueRoom* Find(std::string_view id) const;

  // Nothing, and `error` says why, for text that breaks the rules above.
  static std::optional<VenueRooms> Parse(std::string_view text, std::string& error);
};

}  // namespace Mirvel::ARScene
