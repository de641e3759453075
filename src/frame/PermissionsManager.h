// PermissionsManager: the one place where the app tests and asks runtime
// permissions (location, camera, microphone, gallery), asks lists one after
// another, waits for one after the settings page and opens settings pages.
// Each answer to RequestPermission is reported to analytics ("permission_" +
// name, "allowed" / "denied" / "never_show_again"); a refusal for good sets
// the "NeverAskAgain_" key, a grant clears it.
// A main-scene component (Global's permissionsManager) alive for the whole
// run, without state of its own. Waits are its routines (StopAllRoutines ends
// them without a call); requests and lists are not. Answers arriving after it
// is gone are dropped. Main thread only.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "frame/IPermissionRequester.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Permissions {
enum class GalleryPermissionState;
}

namespace Mirvel::General {

class PermissionsManager : public Engine::Component, public IPermissionRequester {
 public:
  using Callback = std::function<void()>;

  PermissionsManager() = default;
  PermissionsManager(const PermissionsManager&) = default;

  // Asks one permission; exactly one of the callbacks (each may be empty)
  // runs once, on the main thread: synchronously when the answer is known at
  // once (granted already, BackgroundLocation, Null), else when the user
  // answers. A refusal for good calls onNeverShowAgain, or onDenied when that
  // is empty. Null and unknown values call onDenied and report nothing.
  // With all three empty, pass nothing rather than {} (ambiguous).
  void RequestPermission(Permission permission, Callback onAllowed = {}, Callback onDenied = {},
                         Callback onNeverShowAgain = {});
  // Asks each permission of the list in order, the next one on the frame
  // after the previous answer (or after finding it granted), whatever the
  // answer. Separate lists are not queued against each other.
  void AskForListOfPermissions(std::vector<Permission> permissionList);
  // The first FineLocation, Camera, Microphone or Album entry not granted; Null when none.
  Permission GetNextUnallowedPermission(const std::vector<Permission>& permissionList);
  // False when the permission's "NeverAskAgain_" key holds 1, and for
  // BackgroundLocation; true otherwise (Null and unknown values too).
  bool CanPermissionBeShown(Permission permission);
  // Tests the permission now and every 0.5 s; when granted, calls OnAllowed
  // one frame later. Ends without a call once more than timeOut seconds of
  // waiting have passed; time while the app is away (no focus, as on the
  // settings page) does not count, and the test repeats on its return.
  // BackgroundLocation, Null and unknown values: OnAllowed after one frame.
  // Needs OnAllowed and this component active.
  void WaitForPermission(Permission permission, Callback OnAllowed, float timeOut);
  // The system settings page of this app; a failure is logged, not returned.
  void OpenSettings();
  // The system's location-source settings page; a failure is logged.
  void AndroidLocationPopup();
  // The current world's platform API level; none when the platform call fails.
  static std::optional<int> GetAndroidAPILevel();

  // IPermissionRequester (the text command): no side effects.
  bool CheckPermission(Permission permission) override;
  // IPermissionRequester: asks the platform directly, like the three-callback
  // form, but reports nothing and leaves the "NeverAskAgain_" keys alone.
  void RequestPermission(Permission permission, std::function<void(bool granted)> onAnswered) override;

  // The granted test in a given world (BackgroundLocation: true; Album: the
  // gallery's write and read both granted; Null and unknown values: false).
  static bool CheckPermissionIn(Engine::World& world, Permission permission);
  // "FineLocation", ... as in the analytics names; empty for unknown values.
  static std::string_view PermissionName(Permission permission);
  // "NeverAskAgain_Location", ...; empty for BackgroundLocation, Null and unknown values.
  static std::string_view NeverAskAgainKey(Permission permission);

 private:
  enum class Outcome { Allowed, Denied, NeverAskAgain };
  struct Request {
    Permission permission = Permission::Null;
    Callback onAllowed;
    Callback onDenied;
    Callback onNeverShowAgain;
    bool reports = true;  // analytics and the "NeverAskAgain_" keys
    bool finished = false;
  };
  using ListQueue = std::shared_ptr<std::deque<Permission>>;

  void Ask(std::shared_ptr<Request> request);
  void AskGallery(std::shared_ptr<Request> request, int attempt);
  void OnGalleryAnswers(std::shared_ptr<Request> request, int attempt,
                        Platform::Permissions::GalleryPermissionState write,
                        Platform::Permissions::GalleryPermissionState read);
  static void Finish(Engine::World& world, Request& request, Outcome outcome);
  void AskNextOfList(ListQueue queue);
  void AskNextOfListNextFrame(ListQueue queue);
  Engine::Routine WaitRoutine(Permission permission, Callback onAllowed, double timeOut);
  void StartSettingsActivity(std::string_view action, std::string_view caller);
};

}  // namespace Mirvel::General
