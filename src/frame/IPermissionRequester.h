// IPermissionRequester: how the text command "requestPermission" tests and
// asks a runtime permission. The runtime-permissions manager implements it;
// tests stand in for it with PermissionRequesterStandIn (tests/support).
//
// Contract: RequestPermission calls onAnswered exactly once, on the main
// thread, now or in a later frame: true when granted, false for every other
// outcome (denied, never ask again, Null, an unknown value). Holders keep the
// requester as a weak handle. Thread rules: main thread only.
#pragma once

#include <functional>

namespace Mirvel::General {

enum class Permission : int {
  FineLocation = 0,
  BackgroundLocation = 1,
  Camera = 2,
  Microphone = 3,
  Album = 4,
  Null = 5,
};

class IPermissionRequester {
 public:
  virtual ~IPermissionRequester() = default;
  // Whether the platform reports the permission granted; no side effects.
  virtual bool CheckPermission(Permission permission) = 0;
  // Asks the platform (the user); see the contract above.
  virtual void RequestPermission(Permission permission, std::function<void(bool granted)> onAnswered) = 0;
};

}  // namespace Mirvel::General
