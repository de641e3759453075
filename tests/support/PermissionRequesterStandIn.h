// PermissionRequesterStandIn: an IPermissionRequester keeping the granted
// permissions in memory; the stand-in for the runtime-permissions manager
// until that exists, and a scriptable platform for tests.
//
// Granted permissions answer true at once, Null and unknown values false at
// once; other requests wait in arrival order for Answer or AnswerAll (unless
// autoAnswer answers them at once); a "granted" answer grants the permission.
//
// Owned by its maker; hands out weak handles. Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "engine/WeakPtr.h"
#include "frame/IPermissionRequester.h"

namespace Mirvel::General {

class PermissionRequesterStandIn : public IPermissionRequester {
 public:
  // When set, waiting requests are answered at once with this value.
  std::optional<bool> autoAnswer;

  bool CheckPermission(Permission permission) override;
  void RequestPermission(Permission permission, std::function<void(bool granted)> onAnswered) override;

  void Grant(Permission permission) { granted_.insert(permission); }
  void Revoke(Permission permission) { granted_.erase(permission); }

  // Requests still waiting, in arrival order.
  std::size_t PendingCount() const { return pending_.size(); }
  Permission PendingPermission(std::size_t index) const { return pending_.at(index).permission; }
  // Answers the waiting request at `index`; returns false when there is none.
  bool Answer(std::size_t index, bool granted);
  void AnswerAll(bool granted);
  // Every permission asked through RequestPermission, in order.
  const std::vector<Permission>& Requested() const { return requested_; }

  const Engine::WeakAnchor& Anchor() const { return anchor_; }
  Engine::WeakPtr<IPermissionRequester> Weak() {
    return Engine::WeakPtr<IPermissionRequester>(this, anchor_.Flag());
  }

 private:
  struct Pending {
    Permission permission;
    std::function<void(bool)> onAnswered;
  };

  std::set<Permission> granted_;
  std::vector<Pending> pending_;
  std::vector<Permission> requested_;
  Engine::WeakAnchor anchor_;
};

}  // namespace Mirvel::General
