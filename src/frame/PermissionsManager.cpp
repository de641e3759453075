/*
 * Turns a permission request into one answer: test what is granted, ask the platform if needed,
 * translate its reply into an Outcome and run the matching callback. Both RequestPermission forms
 * build a shared Request, which the pending platform callbacks keep alive until Finish settles it.
 * Lists and waits rest on the same granted test; a list steps on through the scheduler, a wait
 * runs as a routine. Refusals for good are remembered in the world's preferences, written by
 * Finish and read by CanPermissionBeShown.
 */
#include "frame/PermissionsManager.h"

#include <string>
#include <utility>

#include "engine/Log.h"
#include "engine/World.h"
#include "frame/IAnalytics.h"
#include "platform/permissions/IPermissionPlatform.h"

namespace Mirvel::General {

namespace {

using Platform::Permissions::GalleryAccess;
using Platform::Permissions::GalleryPermissionState;
using Platform::Permissions::IPermissionPlatform;
using Platform::Permissions::PermissionAnswer;

// The platform string of a runtime permission; empty for the others.
std::string_view PlatformString(Permission permission) {
  switch (permission) {
    case Permission::FineLocation:
      return Platform::Permissions::kFineLocation;
    case Permission::Camera:
      return Platform::Permissions::kCamera;
    case Permission::Microphone:
      return Platform::Permissions::kRecordAudio;
    default:
      return {};
  }
}

// Album has no platform string because it goes through the gallery calls, so it is named here;
// BackgroundLocation and Null fail both tests.
bool IsAskable(Permission permission) { return !PlatformString(permission).empty() || permission == Permission::Album; }

void Report(Engine::World& world, Permission permission, std::string_view userResponse) {
  if (IAnalytics* analytics = IAnalytics::Registered(world))
    analytics->SendAnalyticsEvent("permission_" + std::string(PermissionsManager::PermissionName(permission)),
                                  userResponse);
}

}  // namespace

std::string_view PermissionsManager::PermissionName(Permission permission) {
  switch (permission) {
    case Permission::FineLocation:
      return "FineLocation";
    case Permission::BackgroundLocation:
      return "BackgroundLocation";
    case Permission::Camera:
      return "Camera";
    case Permission::Microphone:
      return "Microphone";
    case Permission::Album:
      return "Album";
    case Permission::Null:
      return "Null";
  }
  // Reached only by a value outside the enum; with no default label, a compiler can warn when a
  // new enumerator is left out.
  return {};
}

// These strings are preference keys that outlive a run, so renaming one loses the refusals saved
// under it. They can't be built from PermissionName: FineLocation's key ends in "Location".
std::string_view PermissionsManager::NeverAskAgainKey(Permission permission) {
  switch (permission) {
    case Permission::FineLocation:
      return "NeverAskAgain_Location";
    case Permission::Camera:
      return "NeverAskAgain_Camera";
    case Permission::Microphone:
      return "NeverAskAgain_Microphone";
    case Permission::Album:
      return "NeverAskAgain_Album";
    default:
      return {};
  }
}

bool PermissionsManager::CheckPermissionIn(Engine::World& world, Permission permission) {
  // Must come before the IsAskable test, which would turn BackgroundLocation into false.
  if (permission == Permission::BackgroundLocation) return true;
  if (!IsAskable(permission)) return false;
  auto platform = IPermissionPlatform::Of(world);
  // ShouldAsk counts as not granted here, just like Denied; read is looked up only when write is
  // granted.
  if (permission == Permission::Album)
    return platform->CheckGalleryPermission(GalleryAccess::Write) == GalleryPermissionState::Granted &&
           platform->CheckGalleryPermission(GalleryAccess::Read) == GalleryPermissionState::Granted;
  return platform->IsGranted(PlatformString(permission));
}

bool PermissionsManager::CheckPermission(Permission permission) { return CheckPermissionIn(GetWorld(), permission); }

// ---------------------------------------------------------------- asking one

void PermissionsManager::RequestPermission(Permission permission, Callback onAllowed, Callback onDenied,
                                           Callback onNeverShowAgain) {
  auto request = std::make_shared<Request>();
  request->permission = permission;
  request->onAllowed = std::move(onAllowed);
  request->onDenied = std::move(onDenied);
  request->onNeverShowAgain = std::move(onNeverShowAgain);
  Ask(std::move(request));
}

void PermissionsManager::RequestPermission(Permission permission, std::function<void(bool)> onAnswered) {
  // The three callbacks share one function object instead of holding a copy each, so state inside
  // it stays common to them.
  auto answered = std::make_shared<std::function<void(bool)>>(std::move(onAnswered));
  auto say = [answered](bool granted) {
    return [answered, granted] {
      // The wrappers are never empty, so Finish can't see that onAnswered is; the test has to be
      // made here.
      if (*answered) (*answered)(granted);
    };
  };
  auto request = std::make_shared<Request>();
  request->permission = permission;
  request->onAllowed = say(true);
  request->onDenied = say(false);
  request->onNeverShowAgain = say(false);
  // Switches off both the analytics event and the writing or clearing of the preference key in
  // Finish.
  request->reports = false;
  Ask(std::move(request));
}

void PermissionsManager::Ask(std::shared_ptr<Request> request) {
  Engine::World& world = GetWorld();
  const Permission permission = request->permission;
  if (permission == Permission::BackgroundLocation) return Finish(world, *request, Outcome::Allowed);
  if (!IsAskable(permission)) {
    // Nothing to ask: the caller still hears back once, and nothing is reported.
    request->reports = false;
    return Finish(world, *request, Outcome::Denied);
  }
  // An existing grant ends here without a dialog, but still passes through Finish, so it is
  // reported and clears an old refusal key.
  if (CheckPermissionIn(world, permission)) return Finish(world, *request, Outcome::Allowed);
  if (permission == Permission::Album) return AskGallery(std::move(request), 0);

  auto platform = IPermissionPlatform::Of(world);
  platform->RequestPermission(PlatformString(permission),
                              [self = Weak<PermissionsManager>(), request](PermissionAnswer answer) {
                                PermissionsManager* manager = self.Get();
                                if (!manager) return;
                                // Whatever is neither Granted nor Denied is taken as a refusal for
                                // good, so a new PermissionAnswer value would land there too.
                                const Outcome outcome = answer == PermissionAnswer::Granted  ? Outcome::Allowed
                                                        : answer == PermissionAnswer::Denied ? Outcome::Denied
                                                                                             : Outcome::NeverAskAgain;
                                // The world is taken from the manager again, as the reference held
                                // in Ask may no longer be valid when the user answers.
                                Finish(manager->GetWorld(), *request, outcome);
                              });
}

// The gallery asks its write permission, then its read permission. A refusal
// that may be asked again is asked once more (attempt 1); a second such
// refusal is a plain denial, so a user who keeps refusing is not asked
// forever. The callbacks look the platform up again rather than holding it:
// a held platform would keep itself alive through its own pending dialog.
void PermissionsManager::AskGallery(std::shared_ptr<Request> request, int attempt) {
  auto platform = IPermissionPlatform::Of(GetWorld());
  // Read is requested from inside write's answer, so the two requests never overlap. It is
  // requested even when write was refused, because OnGalleryAnswers judges the pair.
  platform->RequestGalleryPermission(GalleryAccess::Write, [self = Weak<PermissionsManager>(), request,
                                                            attempt](GalleryPermissionState write) {
    PermissionsManager* manager = self.Get();
    if (!manager) return;
    IPermissionPlatform::Of(manager->GetWorld())
        ->RequestGalleryPermission(GalleryAccess::Read, [self, request, attempt, write](GalleryPermissionState read) {
          if (PermissionsManager* m = self.Get()) m->OnGalleryAnswers(request, attempt, write, read);
        });
  });
}

// Example: write Granted and read ShouldAsk on attempt 0 leads to a second round; the same pair on
// attempt 1 ends as Denied. With write Denied and read ShouldAsk, attempt 0 still asks again, and
// attempt 1 ends as NeverAskAgain because the refusal for good is tested first.
void PermissionsManager::OnGalleryAnswers(std::shared_ptr<Request> request, int attempt, GalleryPermissionState write,
                                          GalleryPermissionState read) {
  Engine::World& world = GetWorld();
  const bool mayAskAgain = write == GalleryPermissionState::ShouldAsk || read == GalleryPermissionState::ShouldAsk;
  const bool refusedForGood = write == GalleryPermissionState::Denied || read == GalleryPermissionState::Denied;
  if (mayAskAgain && attempt == 0) {
    // The current state is tested before asking again, so a gallery that is granted by now doesn't
    // bring up a second round.
    if (CheckPermissionIn(world, Permission::Album)) return Finish(world, *request, Outcome::Allowed);
    return AskGallery(std::move(request), 1);
  }
  if (refusedForGood) return Finish(world, *request, Outcome::NeverAskAgain);
  if (mayAskAgain) return Finish(world, *request, Outcome::Denied);
  Finish(world, *request, Outcome::Allowed);
}

void PermissionsManager::Finish(Engine::World& world, Request& request, Outcome outcome) {
  // Keeps the promise of a single callback: a second answer for the same request does nothing.
  if (request.finished) return;
  request.finished = true;
  // Moved out first: a callback may drop the last owner of the request.
  const Permission permission = request.permission;
  const bool reports = request.reports;
  Callback onAllowed = std::move(request.onAllowed);
  Callback onDenied = std::move(request.onDenied);
  Callback onNeverShowAgain = std::move(request.onNeverShowAgain);
  const std::string key(NeverAskAgainKey(permission));
  Engine::PlayerPreferences& prefs = world.Prefs();

  switch (outcome) {
    case Outcome::Allowed:
      // A grant makes an earlier "don't ask again" stale (revoking in the
      // settings lets the system ask again).
      if (reports && !key.empty() && prefs.HasKey(key)) {
        prefs.DeleteKey(key);
        prefs.Save();
      }
      if (onAllowed) onAllowed();
      // Uses the local copies only, since the request may be gone once the callback has run.
      if (reports) Report(world, permission, "allowed");
      return;
    case Outcome::Denied:
      if (onDenied) onDenied();
      if (reports) Report(world, permission, "denied");
      return;
    case Outcome::NeverAskAgain:
      if (reports) {
        if (!key.empty()) {
          // Stored before the callback, so code that runs in it and asks CanPermissionBeShown
          // already gets false.
          prefs.SetInt(key, 1);
          prefs.Save();
        }
        Report(world, permission, "never_show_again");
      }
      if (onNeverShowAgain)
        onNeverShowAgain();
      else if (onDenied)
        onDenied();
      return;
  }
}

// ---------------------------------------------------------------- lists and tests

void PermissionsManager::AskForListOfPermissions(std::vector<Permission> permissionList) {
  // The queue is shared because the pending callbacks and the scheduled step must all work on the
  // same remaining entries.
  AskNextOfList(std::make_shared<std::deque<Permission>>(permissionList.begin(), permissionList.end()));
}

void PermissionsManager::AskNextOfList(ListQueue queue) {
  if (queue->empty()) return;
  const Permission permission = queue->front();
  queue->pop_front();
  // Entries already granted skip RequestPermission, so they produce no analytics event.
  // BackgroundLocation takes this path too.
  if (CheckPermission(permission)) return AskNextOfListNextFrame(std::move(queue));
  // Passed as both callbacks; Finish runs just one of them, so each entry moves the list on by one
  // step.
  auto next = [self = Weak<PermissionsManager>(), queue] {
    if (PermissionsManager* manager = self.Get()) manager->AskNextOfListNextFrame(queue);
  };
  // A refusal for good falls back to the denied callback, so the list goes on.
  RequestPermission(permission, next, next);
}

void PermissionsManager::AskNextOfListNextFrame(ListQueue queue) {
  // Going through the scheduler keeps the stack flat: a long list of granted entries takes one
  // step per frame instead of recursing.
  static_cast<void>(GetWorld().GetScheduler().NextFrame(
      [this, queue = std::move(queue)]() mutable { AskNextOfList(std::move(queue)); }, Anchor().Flag()));
}

Permission PermissionsManager::GetNextUnallowedPermission(const std::vector<Permission>& permissionList) {
  // Without the IsAskable test a Null entry would count as not granted and end the search early,
  // hiding later entries. With BackgroundLocation, a granted Camera and an ungranted Album, the
  // result is Album.
  for (Permission permission : permissionList)
    if (IsAskable(permission) && !CheckPermission(permission)) return permission;
  return Permission::Null;
}

bool PermissionsManager::CanPermissionBeShown(Permission permission) {
  // BackgroundLocation has an empty key and would otherwise come out as true below.
  if (permission == Permission::BackgroundLocation) return false;
  const std::string_view key = NeverAskAgainKey(permission);
  return key.empty() || GetWorld().Prefs().GetInt(std::string(key)) != 1;
}

// ---------------------------------------------------------------- waiting

void PermissionsManager::WaitForPermission(Permission permission, Callback OnAllowed, float timeOut) {
  // Checked up front because WaitRoutine calls onAllowed without testing it.
  if (!OnAllowed) {
    Engine::Log::Error("PermissionsManager.WaitForPermission needs an OnAllowed callback; nothing is waited for.");
    return;
  }
  StartRoutine(WaitRoutine(permission, std::move(OnAllowed), timeOut));
}

// Parameters are taken by value because the routine outlives the call that starts it; references
// could dangle after the first co_await.
Engine::Routine PermissionsManager::WaitRoutine(Permission permission, Callback onAllowed, double timeOut) {
  if (IsAskable(permission)) {
    double waited = 0;
    // With timeOut 1 the test runs at 0, 0.5 and 1 s; at 1.5 s waited exceeds the limit and the
    // routine ends without another test.
    while (!CheckPermission(permission)) {
      co_await Engine::Wait::Seconds(0.5);
      // Checked before the half second is added, so an interval that ends without focus isn't
      // counted.
      if (!GetWorld().HasFocus()) {
        // On a phone the app is paused while away: that time is not waiting
        // time, and the user may come back having granted it.
        Engine::Wait::Until back([this] { return GetWorld().HasFocus(); });
        co_await std::move(back);
        continue;
      }
      waited += 0.5;
      if (waited > timeOut) co_return;
    }
  }
  // Even a permission granted from the start is answered a frame later, so onAllowed never runs
  // inside the WaitForPermission call.
  co_await Engine::Wait::NextFrame();
  onAllowed();
}

// ---------------------------------------------------------------- settings pages

void PermissionsManager::OpenSettings() {
  StartSettingsActivity(Platform::Permissions::kActionApplicationDetailsSettings, "OpenSettings");
}

void PermissionsManager::AndroidLocationPopup() {
  StartSettingsActivity(Platform::Permissions::kActionLocationSourceSettings, "AndroidLocationPopup");
}

// Shared by both settings pages; caller only names the public method in the log text.
void PermissionsManager::StartSettingsActivity(std::string_view action, std::string_view caller) {
  auto platform = IPermissionPlatform::Of(GetWorld());
  const std::optional<std::string> package = platform->PackageName();
  if (!package) {
    Engine::Log::Error("PermissionsManager." + std::string(caller) +
                       " failed: getPackageName gave no package name; the settings page stays closed.");
    return;
  }
  Platform::Permissions::Intent intent;
  intent.action = std::string(action);
  // Names the app as a URI: package "a.b" gives "package:a.b".
  intent.data = "package:" + *package;
  intent.categories.emplace_back(Platform::Permissions::kCategoryDefault);
  // Android requires this flag when an activity is started from a context that is not itself an
  // activity.
  intent.flags = Platform::Permissions::kFlagActivityNewTask;
  const Platform::Permissions::ActivityStart started = platform->StartActivity(intent);
  if (!started.started) Engine::Log::Error("PermissionsManager." + std::string(caller) + " failed: " + started.error);
}

std::optional<int> PermissionsManager::GetAndroidAPILevel() {
  Engine::World* world = Engine::World::Current();
  // Being static, this has no component to take a world from, so a missing current world also
  // gives an empty result.
  if (!world) return std::nullopt;
  return IPermissionPlatform::Of(*world)->ApiLevel();
}

}  // namespace Mirvel::General
