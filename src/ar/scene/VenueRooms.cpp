/*
 * Reads a venue's floor plan from JSON text and answers lookups on it. Parse checks the raw text,
 * then rooms, labels, exits, hallways and sign titles in that order, and stops at the first broken
 * rule with a message in error, so a caller gets a complete venue or nothing. The small readers
 * fill the vectors of the venue under construction, and the entry numbers in their messages come
 * from the size of those vectors. The lookups scan the vectors in order and return pointers into
 * them, which last only until the vector changes.
 */
#include "ar/scene/VenueRooms.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/InputNesting.h"

namespace Mirvel::ARScene {

namespace {
// The same limit holds for labels and sign titles.
constexpr std::size_t kMaxRooms = 64;
constexpr std::size_t kMaxIdLength = 32;
constexpr std::size_t kMaxTermLength = 128;

bool ValidId(const std::string& id) {
  if (id.empty() || id.size() > kMaxIdLength) return false;
  // The cast matters: isalnum is undefined for negative values, which a plain char can hold for
  // bytes above 127.
  for (char c : id)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}
// Stations stay text, so the leading zeros of "001" are kept.
bool ValidStation(const std::string& s) {
  return s.size() == 3 && std::isdigit(static_cast<unsigned char>(s[0])) &&
         std::isdigit(static_cast<unsigned char>(s[1])) && std::isdigit(static_cast<unsigned char>(s[2]));
}
bool ReadVec3(const nlohmann::json& j, glm::vec3& out) {
  if (!j.is_array() || j.size() != 3) return false;
  for (int i = 0; i < 3; ++i) {
    if (!j[i].is_number()) return false;
    out[i] = j[i].get<float>();
    // Checked after narrowing, because a number that is finite as a double can be too large for a
    // float. A refusal can leave out partly written.
    if (!std::isfinite(out[i])) return false;
  }
  return true;
}
}  // namespace

const VenueRoom* VenueRooms::RoomAt(float x, float z) const {
  const VenueRoom* best = nullptr;
  float bestDistance = 0;
  for (const VenueRoom& room : rooms) {
    // The box's own centre height stands in for y, so only the floor plan counts.
    if (!room.bounds.Contains({x, room.bounds.center.y, z})) continue;
    const float dx = room.bounds.center.x - x, dz = room.bounds.center.z - z;
    const float distance = dx * dx + dz * dz;
    // Squared distances order the same way as real ones. With centres at x 0 and 3 and both boxes
    // 4 wide, x 1.8 at the same z as the centres lies in both; 3.24 against 1.44 picks the second.
    if (!best || distance < bestDistance) {
      best = &room;
      bestDistance = distance;
    }
  }
  return best;
}

bool kvStationID::Excludes(std::string_view label) const {
  // An empty label would count as the end of any text.
  if (label.empty()) return false;
  const std::string_view ignore = roomsToIgnore;
  // For "K14,K15" the label "K15" is found at the end and "K14" by its comma.
  const bool endsWith = ignore.size() >= label.size() && ignore.substr(ignore.size() - label.size()) == label;
  return endsWith || ignore.find(std::string(label) + ",") != std::string_view::npos;
}

const kvStationID* VenueRooms::Row(std::string_view key) const {
  const kvStationID* found = nullptr;
  // No early exit: ReadLabels accepts repeated keys, and the later row wins.
  for (const kvStationID& row : stations)
    if (row.key == key) found = &row;
  return found;
}

namespace {
bool ReadLabels(const nlohmann::json& list, std::vector<kvStationID>& out, std::string& error) {
  if (!list.is_array() || list.size() > kMaxRooms) {
    error = "labels is a list of at most 64 rows";
    return false;
  }
  for (const auto& r : list) {
    const std::string where = "label " + std::to_string(out.size() + 1);
    kvStationID row;
    if (!r.is_object() || !r.contains("key") || !r["key"].is_string() || !ValidId(r["key"].get<std::string>())) {
      error = where + ": no valid key";
      return false;
    }
    row.key = r["key"].get<std::string>();
    if (!r.contains("station") || !r["station"].is_string() || !ValidStation(r["station"].get<std::string>())) {
      error = where + ": station is a three-digit id";
      return false;
    }
    row.value = r["station"].get<std::string>();
    // A field left out keeps its -1. The size limit is checked on the double, before the value is
    // narrowed to float; negative values pass.
    for (auto [name, field] : {std::pair{"minimumConfidence", &row.minimumConfidence},
                               std::pair{"secondsAboveConfidenceThreshold", &row.secondsAboveConfidenceThreshold}}) {
      if (!r.contains(name)) continue;
      if (!r[name].is_number() || !std::isfinite(r[name].get<double>()) || std::abs(r[name].get<double>()) > 1e6) {
        error = where + ": " + name + " is a finite number";
        return false;
      }
      *field = r[name].get<float>();
    }
    if (r.contains("roomsToIgnore")) {
      if (!r["roomsToIgnore"].is_string() || r["roomsToIgnore"].get<std::string>().size() > 512) {
        error = where + ": roomsToIgnore is a text of at most 512 bytes";
        return false;
      }
      row.roomsToIgnore = r["roomsToIgnore"].get<std::string>();
    }
    out.push_back(std::move(row));
  }
  return true;
}
constexpr std::size_t kMaxPoints = 16;

bool ReadPoints(const nlohmann::json& j, const char* list, std::vector<VenuePoint>& out, std::string& error) {
  // An absent list is no error and leaves out as it is.
  if (!j.contains(list)) return true;
  const nlohmann::json& points = j[list];
  if (!points.is_array() || points.size() > kMaxPoints) {
    error = std::string(list) + " is a list of at most 16 points";
    return false;
  }
  for (const auto& p : points) {
    const std::string where = std::string(list) + " " + std::to_string(out.size() + 1);
    VenuePoint point;
    if (!p.is_object() || !p.contains("id") || !p["id"].is_string() || !ValidId(p["id"].get<std::string>())) {
      error = where + ": no valid id";
      return false;
    }
    point.id = p["id"].get<std::string>();
    // Only this list is searched, so an exit and a hallway may share an id.
    for (const VenuePoint& other : out)
      if (other.id == point.id) {
        error = where + ": id " + point.id + " twice";
        return false;
      }
    if (!p.contains("center") || !ReadVec3(p["center"], point.position)) {
      error = where + ": center is three finite numbers";
      return false;
    }
    if (p.contains("yaw")) {
      if (!p["yaw"].is_number() || !std::isfinite(p["yaw"].get<double>()) || std::abs(p["yaw"].get<double>()) > 360) {
        error = where + ": yaw is a number of degrees";
        return false;
      }
      point.yaw = p["yaw"].get<float>();
    }
    out.push_back(std::move(point));
  }
  return true;
}
}  // namespace

const VenueRoom* VenueRooms::Find(std::string_view id) const {
  for (const VenueRoom& room : rooms)
    if (room.id == id) return &room;
  return nullptr;
}

std::optional<VenueRooms> VenueRooms::Parse(std::string_view text, std::string& error) {
  // The nesting depth is checked on the raw text, before a tree is built from it.
  if (!Engine::JsonNestingWithin(text)) {
    error = "a venue file is refused: " + Engine::NestingRefusal();
    return std::nullopt;
  }
  // With exceptions switched off, malformed text comes back as a discarded value, which the next
  // test catches.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("rooms") || !j["rooms"].is_array()) {
    error = "a venue file is an object with a \"rooms\" list";
    return std::nullopt;
  }
  if (j["rooms"].size() > kMaxRooms) {
    error = "more than 64 rooms";
    return std::nullopt;
  }
  VenueRooms venue;
  for (const auto& r : j["rooms"]) {
    VenueRoom room;
    const std::string where = "room " + std::to_string(venue.rooms.size() + 1);
    if (!r.is_object() || !r.contains("id") || !r["id"].is_string() || !ValidId(r["id"].get<std::string>())) {
      error = where + ": no valid id";
      return std::nullopt;
    }
    room.id = r["id"].get<std::string>();
    // The new room is not in the list yet, so a hit is an earlier room with the same id.
    if (venue.Find(room.id)) {
      error = where + ": id " + room.id + " twice";
      return std::nullopt;
    }
    glm::vec3 center{0.0f}, size{0.0f};
    if (!r.contains("center") || !ReadVec3(r["center"], center) || !r.contains("size") || !ReadVec3(r["size"], size) ||
        size.x <= 0 || size.y <= 0 || size.z <= 0) {
      error = where + ": center and size are three finite numbers, sizes positive";
      return std::nullopt;
    }
    room.bounds = Engine::Bounds(center, size);
    if (!r.contains("station") || !r["station"].is_string() || !ValidStation(r["station"].get<std::string>())) {
      error = where + ": station is a three-digit id";
      return std::nullopt;
    }
    room.station = r["station"].get<std::string>();
    // An empty sign passes here, unlike an empty entry in signTitles.
    if (r.contains("sign")) {
      if (!r["sign"].is_string() || r["sign"].get<std::string>().size() > kMaxTermLength) {
        error = where + ": sign is a term of at most 128 characters";
        return std::nullopt;
      }
      room.sign = r["sign"].get<std::string>();
    }
    venue.rooms.push_back(std::move(room));
  }
  if (j.contains("labels") && !ReadLabels(j["labels"], venue.stations, error)) return std::nullopt;
  // The second list is not read once the first has failed, so error keeps the first message.
  if (!ReadPoints(j, "exits", venue.exits, error) || !ReadPoints(j, "hallways", venue.hallways, error))
    return std::nullopt;
  if (j.contains("signTitles")) {
    const nlohmann::json& titles = j["signTitles"];
    if (!titles.is_array() || titles.size() > kMaxRooms) {
      error = "signTitles is a list of at most 64 titles";
      return std::nullopt;
    }
    for (const auto& t : titles) {
      if (!t.is_string() || t.get<std::string>().empty() || t.get<std::string>().size() > kMaxTermLength) {
        error = "sign title " + std::to_string(venue.signTitles.size() + 1) + ": a text of 1 to 128 bytes";
        return std::nullopt;
      }
      venue.signTitles.push_back(t.get<std::string>());
    }
  }
  return venue;
}

}  // namespace Mirvel::ARScene
