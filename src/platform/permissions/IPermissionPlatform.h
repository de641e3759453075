// IPermissionPlatform: the operating system's side of runtime permissions:
// the granted test and the permission dialog, the native gallery's own test
// and request, starting a system activity (the settings pages), the API level.
// One per world (a world is one device): Register installs one; Of gives it,
// else the world's SimulatedPermissions; the world keeps it alive.
// Contract: each request's callback runs exactly once, on the main thread, in
// a later frame, never inside the call, and only once the user has answered
// (a dialog left open keeps it waiting); dropped when the platform goes.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Permissions {

// The platform's permission strings.
inline constexpr std::string_view kFineLocation = "android.permission.ACCESS_FINE_LOCATION";
inline constexpr std::string_view kCamera = "android.permission.CAMERA";
inline constexpr std::string_view kRecordAudio = "android.permission.RECORD_AUDIO";

// Settings pages and the intent parts that open them.
inline constexpr std::string_view kActionApplicationDetailsSettings = "android.settings.APPLICATION_DETAILS_SETTINGS";
inline constexpr std::string_view kActionLocationSourceSettings = "android.settings.LOCATION_SOURCE_SETTINGS";
inline constexpr std::string_view kCategoryDefault = "android.intent.category.DEFAULT";
inline constexpr int kFlagActivityNewTask = 268435456;

// The answer to a permission dialog. A refusal the system will not show a
// dialog for again is DeniedDontAskAgain; a later request of it answers
// DeniedDontAskAgain without a dialog.
enum class PermissionAnswer { Granted, Denied, DeniedDontAskAgain };

// The native gallery's permissions, always for images and videos together.
enum class GalleryAccess { Write, Read };
// The native gallery's answers: ShouldAsk = not granted, may be asked (not
// asked yet, or refused once); Denied = refused for good (no dialog any more).
enum class GalleryPermissionState { Denied, Granted, ShouldAsk };

struct Intent {
  std::string action;
  std::string data;  // an address such as "package:app.mirvel.tours"
  std::vector<std::string> categories;
  int flags = 0;
  friend bool operator==(const Intent&, const Intent&) = default;
};

// Whether StartActivity started the activity, and if not, why.
struct ActivityStart {
  bool started = false;
  std::string error;  // when not started: the platform's message
};

class IPermissionPlatform {
 public:
  using AnswerCallback = std::function<void(PermissionAnswer)>;
  using GalleryCallback = std::function<void(GalleryPermissionState)>;

  virtual ~IPermissionPlatform() = default;

  virtual bool IsGranted(std::string_view permission) = 0;
  // True after a refusal that may be asked again (the system would show a
  // rationale); false when never asked, granted or refused for good.
  virtual bool ShouldShowRationale(std::string_view permission) = 0;
  // Shows the system dialog (or answers without one when the answer is
  // already settled: granted, or refused for good).
  virtual void RequestPermission(std::string_view permission, AnswerCallback answered) = 0;

  virtual GalleryPermissionState CheckGalleryPermission(GalleryAccess access) = 0;
  virtual void RequestGalleryPermission(GalleryAccess access, GalleryCallback answered) = 0;

  // This app's package name; none when the platform call fails.
  virtual std::optional<std::string> PackageName() = 0;
  // Starts a system activity; the app loses focus while it is in front.
  virtual ActivityStart StartActivity(const Intent& intent) = 0;
  // The platform's API level; none when the platform call fails.
  virtual std::optional<int> ApiLevel() = 0;

  // Installs (or, with nullptr, removes) the world's platform.
  static void Register(Engine::World& world, std::shared_ptr<IPermissionPlatform> platform);
  // The registered platform, else the world's simulated device (never null).
  // Hold the pointer while calling it: a call may replace the registration.
  static std::shared_ptr<IPermissionPlatform> Of(Engine::World& world);
  // Of(world)->IsGranted(permission), cheap enough to poll every frame: the
  // simulated device is asked without sharing its ownership.
  static bool Granted(Engine::World& world, std::string_view permission);
};

}  // namespace Mirvel::Platform::Permissions
