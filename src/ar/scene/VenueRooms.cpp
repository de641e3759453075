#include "ar/scene/VenueRooms.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace Mirvel::ARScene {

namespace {
constexpr std::size_t kMaxRooms = 64;
constexpr std::size_t kMaxIdLength = 32;
constexpr std::size_t kMaxTermLength = 128;

bool ValidId(const std::string& id) {
  if (id.empty() || id.size() > kMaxIdLength) return false;
  for (char c : id)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}
bool ValidStation(const std::string& s) {
  return s.size() == 3 && std::isdigit(static_cast<unsigned char>(s[0])) &&
         std::isdigit(static_cast<unsigned char>(s[1])) && std::isdigit(static_cast<unsigned char>(s[2]));
}
bool ReadVec3(const nlohmann::json& j, glm::vec3& out) {
  if (!j.is_array() || j.size() != 3) return false;
  for (int i = 0; i < 3; ++i) {
    if (!j[i].is_number()) return false;
    out[i] = j[i].get<float>();
    if (!std::isfinite(out[i])) return false;
  }
  return true;
}
}  // namespace

const VenueRoom* VenueRooms::RoomAt(float x, float z) const {
  const VenueRoom* best = nullptr;
  float bestDistance = 0;
  for (const VenueRoom& room : rooms) {
    if (!room.bounds.Contains({x, room.bounds.center.y, z})) continue;
    const float dx = room.bounds.center.x - x, dz = room.bounds.center.z - z;
    const float distance = dx * dx + dz * dz;
    if (!best || distance < bestDistance) {
      best = &room;
      bestDistance = distance;
    }
  }
  return best;
}

const VenueRoom* VenueRooms::Find(std::string_view id) const {
  for (const VenueRoom& room : rooms)
    if (room.id == id) return &room;
  return nullptr;
}

std::optional<VenueRooms> VenueRooms::Parse(std::string_view text, std::string& error) {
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
    if (r.contains("sign")) {
      if (!r["sign"].is_string() || r["sign"].get<std::string>().size() > kMaxTermLength) {
        error = where + ": sign is a term of at most 128 characters";
        return std::nullopt;
      }
      room.sign = r["sign"].get<std::string>();
    }
    venue.rooms.push_back(std::move(room));
  }
  return venue;
}

}  // namespace Mirvel::ARScene
