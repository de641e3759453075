/*
 * Answers permission requests from a set kept in memory. A request ends at the first rule that
 * fits: already granted, not askable, autoAnswer, and otherwise it waits in pending_. Where an
 * answer grants, the grant comes before the callback, so a callback that checks the permission
 * sees it.
 */
#include "support/PermissionRequesterStandIn.h"

#include <utility>

namespace Mirvel::General {

namespace {
bool Askable(Permission p) {
  return p == Permission::FineLocation || p == Permission::Camera || p == Permission::Microphone ||
         p == Permission::Album;
}
}  // namespace

bool PermissionRequesterStandIn::CheckPermission(Permission permission) {
  // Background location counts as granted without any Grant, and Revoke does not change that.
  if (permission == Permission::BackgroundLocation) return true;
  return Askable(permission) && granted_.count(permission) != 0;
}

void PermissionRequesterStandIn::RequestPermission(Permission permission, std::function<void(bool)> onAnswered) {
  requested_.push_back(permission);
  if (!onAnswered) onAnswered = [](bool) {};
  if (CheckPermission(permission)) return onAnswered(true);
  if (!Askable(permission)) return onAnswered(false);
  if (autoAnswer) {
    if (*autoAnswer) Grant(permission);
    return onAnswered(*autoAnswer);
  }
  pending_.push_back({permission, std::move(onAnswered)});
}

bool PermissionRequesterStandIn::Answer(std::size_t index, bool granted) {
  if (index >= pending_.size()) return false;
  // Taken out before the callback runs, because the callback may request again and change
  // pending_.
  Pending request = std::move(pending_[index]);
  pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index));
  if (granted) Grant(request.permission);
  request.onAnswered(granted);
  return true;
}

void PermissionRequesterStandIn::AnswerAll(bool granted) {
  // Requests made by these callbacks land in the emptied list and wait for the next answer.
  auto all = std::exchange(pending_, {});
  for (auto& request : all) {
    if (granted) Grant(request.permission);
    request.onAnswered(granted);
  }
}

}  // namespace Mirvel::General
