/*
 * Translates between the app's values and the words used in transcripts and scenarios. The
 * functions keep no state, and unknown input gets a fallback: "?", nothing, or the key itself.
 */
#include "app/TranscriptWords.h"

#include <iomanip>
#include <sstream>

#include "platform/permissions/IPermissionPlatform.h"
#include "platform/permissions/SimulatedPermissions.h"

namespace Mirvel::App {

using General::AppStatus;

// Fixed notation keeps small values readable: 0.00001 gives "0.00001", not "1e-05", and 16.3 gives
// "16.30000".
std::string DegreesText(double value) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(5) << value;
  return out.str();
}

const char* UIStateText(AppStatus::AppUIState state) {
  switch (state) {
    case AppStatus::AppUIState::init:
      return "init";
    case AppStatus::AppUIState::onboarding:
      return "onboarding";
    case AppStatus::AppUIState::map:
      return "map";
    case AppStatus::AppUIState::AR:
      return "AR";
  }
  // Reached just by a value outside the enum; with no default case, compilers can warn when a new
  // state is left out.
  return "?";
}

const char* ARStateText(AppStatus::ARState state) {
  switch (state) {
    case AppStatus::ARState::init:
      return "init";
    case AppStatus::ARState::calibrated:
      return "calibrated";
    case AppStatus::ARState::directingToScene:
      return "directingToScene";
    case AppStatus::ARState::sceneVisible:
      return "sceneVisible";
  }
  return "?";
}

std::optional<std::string> PermissionKey(std::string_view name) {
  using namespace Platform::Permissions;
  if (name == "camera") return std::string(kCamera);
  if (name == "location") return std::string(kFineLocation);
  if (name == "microphone") return std::string(kRecordAudio);
  if (name == SimulatedPermissions::kGalleryRead || name == SimulatedPermissions::kGalleryWrite)
    return std::string(name);
  constexpr std::string_view kPrefix = "android.permission.";
  // The strict size test refuses the bare prefix: "android.permission." has 19 characters and
  // yields nothing, while one more character passes.
  if (name.size() > kPrefix.size() && name.substr(0, kPrefix.size()) == kPrefix) return std::string(name);
  return std::nullopt;
}

// Gallery keys and full permission strings pass through unchanged, as PermissionKey takes them in
// that form too.
std::string PermissionName(std::string_view key) {
  using namespace Platform::Permissions;
  if (key == kCamera) return "camera";
  if (key == kFineLocation) return "location";
  if (key == kRecordAudio) return "microphone";
  return std::string(key);
}

}  // namespace Mirvel::App
