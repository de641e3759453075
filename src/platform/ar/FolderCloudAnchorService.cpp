/*
 * Keeps hosted anchors as one JSON file per id, and holds the record format and id rules that
 * other anchor services can share. It also keeps the service registered for each world, falling
 * back to the folder service. Store and Fetch check the id, hand the file work to PostWork and
 * pass its result to the caller's completion.
 */
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/InputNesting.h"
#include "engine/World.h"
#include "platform/ar/ICloudAnchorService.h"
#include "platform/storage/AtomicFile.h"

namespace Mirvel::Platform::AR {

namespace {

// Wraps the pointer in a type of its own, which serves as the key for the world's service slot.
struct Registered {
  std::shared_ptr<ICloudAnchorService> service;
};

constexpr std::size_t kMaxIdLength = 64;
// A record is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxRecordBytes = 4096;

// Checks the shape by position, not the calendar: 20 characters, with dashes in the time as well,
// so "2030-01-02T03:04:05Z" is refused for its colons.
bool IsExpiryText(const std::string& t) {
  // "YYYY-MM-DDTHH-MM-SSZ"
  if (t.size() != 20) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (i == 4 || i == 7 || i == 13 || i == 16) {
      if (c != '-') return false;
    } else if (i == 10) {
      if (c != 'T') return false;
    } else if (i == 19) {
      if (c != 'Z') return false;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

}  // namespace

// Ids become file names and storage paths, so dots and slashes must stay out: "hall_2-b" passes,
// "../hall" does not. Widening the set affects every service that builds a path from an id.
bool IsValidCloudAnchorId(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdLength) return false;
  for (char c : id)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

std::string EncodeHostedAnchor(const HostedAnchorRecord& r) {
  // The ordered type writes keys in the order they are set here, so equal records give equal text.
  nlohmann::ordered_json j;
  j["id"] = r.id;
  j["latitude"] = r.latitude;
  j["longitude"] = r.longitude;
  j["altitude"] = r.altitude;
  nlohmann::ordered_json q;
  q["x"] = r.eunRotation.x;
  q["y"] = r.eunRotation.y;
  q["z"] = r.eunRotation.z;
  q["w"] = r.eunRotation.w;
  j["eunRotation"] = q;
  j["expiry"] = r.expiry;
  return j.dump(2) + "\n";
}

bool DecodeHostedAnchor(std::string_view text, HostedAnchorRecord& out) {
  // Both limits are tested before parsing, so oversized or deeply nested text never reaches the
  // parser.
  if (text.size() > kMaxRecordBytes || !Engine::JsonNestingWithin(text)) return false;
  // With exceptions switched off, malformed text yields a discarded value, which the object test
  // then rejects.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return false;
  // Integers are accepted as well as fractions, so an altitude written as 12 reads as 12.0.
  auto number = [&](const nlohmann::json& o, const char* key, double& v) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return false;
    v = it->get<double>();
    return true;
  };
  // Filled separately and moved to out only at the end, so a failed decode leaves the caller's
  // record untouched.
  HostedAnchorRecord r;
  auto id = j.find("id");
  auto expiry = j.find("expiry");
  auto rotation = j.find("eunRotation");
  if (id == j.end() || !id->is_string() || expiry == j.end() || !expiry->is_string() || rotation == j.end() ||
      !rotation->is_object())
    return false;
  r.id = id->get<std::string>();
  r.expiry = expiry->get<std::string>();
  if (!IsValidCloudAnchorId(r.id) || !IsExpiryText(r.expiry)) return false;
  double x = 0, y = 0, z = 0, w = 0;
  if (!number(j, "latitude", r.latitude) || !number(j, "longitude", r.longitude) || !number(j, "altitude", r.altitude) ||
      !number(*rotation, "x", x) || !number(*rotation, "y", y) || !number(*rotation, "z", z) ||
      !number(*rotation, "w", w))
    return false;
  // The limits themselves are valid: latitude 90 and longitude -180 both pass.
  if (r.latitude < -90 || r.latitude > 90 || r.longitude < -180 || r.longitude > 180) return false;
  // This constructor takes w first, unlike the x, y, z, w order of the file.
  r.eunRotation = glm::quat(static_cast<float>(w), static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  out = std::move(r);
  return true;
}

// The folder service is made only when nothing is registered at the first request. Don't keep the
// reference across a later Register, which lets go of the service it points to.
ICloudAnchorService& ICloudAnchorService::Of(Engine::World& world) {
  Registered& registered = world.Service<Registered>();
  if (!registered.service)
    registered.service = std::make_shared<FolderCloudAnchorService>(world, world.DataFolder() / "CloudAnchors");
  return *registered.service;
}

// Registering null empties the slot, and the next Of makes a folder service again.
void ICloudAnchorService::Register(Engine::World& world, std::shared_ptr<ICloudAnchorService> service) {
  world.Service<Registered>().service = std::move(service);
}

FolderCloudAnchorService::FolderCloudAnchorService(Engine::World& world, std::filesystem::path folder)
    : world_(&world), folder_(std::move(folder)) {}

void FolderCloudAnchorService::Store(HostedAnchorRecord record, std::function<void(bool)> done) {
  if (!IsValidCloudAnchorId(record.id)) {
    world_->MainQueue().Post([done = std::move(done)] { done(false); });
    return;
  }
  const std::filesystem::path file = folder_ / (record.id + ".json");
  std::string text = EncodeHostedAnchor(record);
  // The work captures copies and not this, so it can finish even if the service is replaced
  // meanwhile.
  world_->PostWork(
      [folder = folder_, file, text = std::move(text)] {
        // The error is not looked at here: if the folder could not be made, the write fails and
        // reports it.
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        return Storage::WriteAtomically(file, text).empty();
      },
      [done = std::move(done)](bool stored) { done(stored); });
}

void FolderCloudAnchorService::Fetch(std::string id, std::function<void(FetchOutcome, HostedAnchorRecord)> done) {
  if (!IsValidCloudAnchorId(id)) {
    world_->MainQueue().Post([done = std::move(done)] { done(FetchOutcome::NotFound, {}); });
    return;
  }
  const std::filesystem::path file = folder_ / (id + ".json");
  world_->PostWork(
      [file, id] {
        std::pair<FetchOutcome, HostedAnchorRecord> result{FetchOutcome::NotFound, {}};
        std::error_code ec;
        // Tells an absent anchor from an unreadable one. The error_code form does not throw, and a
        // failed check counts as absent.
        if (!std::filesystem::exists(file, ec)) return result;
        std::optional<std::string> text = Storage::ReadWholeFile(file);
        // A record under another id's name is not this anchor.
        if (!text || !DecodeHostedAnchor(*text, result.second) || result.second.id != id) {
          // Resets the record too, because a decode that succeeded under the wrong id has already
          // filled it: a.json holding id "b" must give Failed with an empty record.
          result = {FetchOutcome::Failed, {}};
          return result;
        }
        result.first = FetchOutcome::Found;
        return result;
      },
      [done = std::move(done)](std::pair<FetchOutcome, HostedAnchorRecord> result) {
        done(result.first, std::move(result.second));
      });
}

}  // namespace Mirvel::Platform::AR
