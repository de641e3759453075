/*
 * Runs hosting and resolving of cloud anchors as promises over the world's cloud anchor service.
 * Hosting converts the anchor's session pose to a geographic record and finishes when the service
 * answers. Resolving takes two stages: the fetch callback either fails the promise or marks the
 * record as fetched, and Update later finishes it once time, tracking and range allow. Resolves
 * under way live in resolves_, and Update drops them when their promise is no longer pending.
 */
#include "platform/ar/ARCloudAnchorManager.h"

#include <cstdio>
#include <random>

#include "engine/Node.h"
#include "engine/World.h"
#include "platform/ar/ARAnchorManager.h"
#include "platform/ar/ARSessionOrigin.h"
#include "platform/ar/ARSimulation.h"

namespace Mirvel::Platform::AR {

namespace {

// Zero-padded fields from year down to second make texts of equal length, so comparing them as
// strings compares the times. The result has 20 characters, which fits the buffer with its
// terminator.
std::string FormatUtc(const Engine::DateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d-%02d-%02dZ", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

std::string NewAnchorId() {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device device;
  // Two draws from the device fill the 64-bit seed. The id is then the prefix and 24 characters
  // out of 36, 27 in all.
  std::mt19937_64 random((static_cast<std::uint64_t>(device()) << 32) ^ device());
  std::string id = "ua-";
  for (int i = 0; i < 24; ++i) id += kDigits[random() % 36];
  return id;
}

}  // namespace

CloudAnchorSimulation& CloudAnchorSimulation::Of(Engine::World& world) {
  return world.Service<CloudAnchorSimulation>();
}

bool ARCloudAnchorManager::CanRequest() const {
  return cloudAnchorMode && IsActiveAndEnabled() && ARSimulation::Of(GetWorld()).IsTracking();
}

std::string ARCloudAnchorManager::ExpiryFor(int days) const {
  // The day count is widened before the multiplication: 25 days are already 2,160,000,000 ms, more
  // than a 32-bit int holds.
  const std::int64_t at = GetWorld().GetClock().UnixMillisNow() + static_cast<std::int64_t>(days) * 86400000;
  return FormatUtc(Engine::Clock::FromUnixMillis(at));
}

FeatureMapQuality ARCloudAnchorManager::EstimateFeatureMapQualityForHosting(const Pose&) const {
  const CloudAnchorSimulation& sim = CloudAnchorSimulation::Of(GetWorld());
  if (!CanRequest()) return FeatureMapQuality::Insufficient;
  // The higher threshold is tested first. With the default 1 and 2 seconds, 1.5 seconds of
  // tracking gives Sufficient. The pose passed in plays no part.
  if (modeTrackingSeconds_ >= sim.goodAfterSeconds) return FeatureMapQuality::Good;
  if (modeTrackingSeconds_ >= sim.sufficientAfterSeconds) return FeatureMapQuality::Sufficient;
  return FeatureMapQuality::Insufficient;
}

std::shared_ptr<ARPromise<HostCloudAnchorResult>> ARCloudAnchorManager::HostCloudAnchorAsync(ARAnchor& anchor,
                                                                                            int lifetimeDays) {
  auto promise = std::make_shared<ARPromise<HostCloudAnchorResult>>();
  // An anchor still pending is refused, as is a lifetime outside 1 to 365 days. The promise is
  // already finished when the caller receives it.
  if (!CanRequest() || anchor.Pending() || lifetimeDays < 1 || lifetimeDays > 365) {
    promise->Finish({CloudAnchorState::ErrorInternal, {}});
    return promise;
  }
  ARSimulation& ar = ARSimulation::Of(GetWorld());
  const Pose session = anchor.SessionPose();
  const ARSimulation::GeoPoint geo = ar.SessionToGeo(session.position);
  HostedAnchorRecord record;
  record.id = NewAnchorId();
  record.latitude = geo.latitude;
  record.longitude = geo.longitude;
  record.altitude = geo.altitude;
  record.eunRotation = ar.SessionToEun(session.rotation);
  record.expiry = ExpiryFor(lifetimeDays);
  // Copied out because the record is moved into Store, while the reply still needs the id. The
  // callback holds the promise itself, so the answer reaches the caller even if this manager is
  // gone.
  const std::string id = record.id;
  ICloudAnchorService::Of(GetWorld()).Store(std::move(record), [promise, id](bool stored) {
    promise->Finish(stored ? HostCloudAnchorResult{CloudAnchorState::Success, id}
                           : HostCloudAnchorResult{CloudAnchorState::ErrorHostingServiceUnavailable, {}});
  });
  return promise;
}

std::shared_ptr<ARPromise<ResolveCloudAnchorResult>> ARCloudAnchorManager::ResolveCloudAnchorAsync(
    const std::string& cloudAnchorId) {
  auto promise = std::make_shared<ARPromise<ResolveCloudAnchorResult>>();
  if (!CanRequest() || !IsValidCloudAnchorId(cloudAnchorId)) {
    promise->Finish({CloudAnchorState::ErrorInternal, {}});
    return promise;
  }
  auto resolve = std::make_shared<Resolve>();
  resolve->promise = promise;
  resolve->since = GetWorld().GetClock().UnscaledTime();
  resolves_.push_back(resolve);
  // Zero days ahead is the present moment, taken when the request is made and not when the reply
  // comes. A record expiring at exactly this second counts as expired.
  const std::string now = ExpiryFor(0);
  // Only resolves_ owns the entry. If it has been dropped by the time the service replies, the
  // lock fails and the reply is ignored.
  std::weak_ptr<Resolve> weak = resolve;
  ICloudAnchorService::Of(GetWorld()).Fetch(cloudAnchorId, [weak, now](FetchOutcome outcome, HostedAnchorRecord record) {
    auto r = weak.lock();
    if (!r) return;
    if (outcome == FetchOutcome::NotFound) {
      r->promise->Finish({CloudAnchorState::ErrorResolvingCloudIdNotFound, {}});
    } else if (outcome == FetchOutcome::Failed) {
      r->promise->Finish({CloudAnchorState::ErrorInternal, {}});
    } else if (record.expiry <= now) {
      // The expiry texts sort as the instants they name.
      r->promise->Finish({CloudAnchorState::ErrorResolvingExpired, {}});
    } else {
      r->record = std::move(record);
      r->fetched = true;
    }
  });
  return promise;
}

void ARCloudAnchorManager::Update() {
  ARSimulation& ar = ARSimulation::Of(GetWorld());
  // Losing tracking with the mode on pauses the count, while turning the mode off resets it: 1.5
  // seconds, a loss and 0.5 seconds more make 2.
  if (cloudAnchorMode && ar.IsTracking())
    modeTrackingSeconds_ += GetWorld().GetClock().UnscaledDeltaTime();
  else if (!cloudAnchorMode)
    modeTrackingSeconds_ = 0.0;
  const double now = GetWorld().GetClock().UnscaledTime();
  const CloudAnchorSimulation& sim = CloudAnchorSimulation::Of(GetWorld());
  for (auto& resolve : resolves_) {
    if (resolve->promise->State() != PromiseState::Pending || !resolve->fetched || !ar.IsTracking()) continue;
    // The wait runs from the request, so time spent fetching counts towards it. A record that is
    // too early or out of range stays pending and is tried again at the next update.
    if (now - resolve->since < sim.resolveSeconds) continue;
    const glm::vec3 at = ar.GeoToSession({resolve->record.latitude, resolve->record.longitude, resolve->record.altitude});
    if (glm::length(at - ar.CameraPose().position) > sim.resolveRange) continue;
    FinishResolve(*resolve);
  }
  // Erased after the loop so that the iteration above stays valid. This also clears entries the
  // fetch callback has failed.
  std::erase_if(resolves_, [](const auto& r) { return r->promise->State() != PromiseState::Pending; });
}

// The record is turned into a session pose, then through the rig's origin into the world pose
// AddAnchor takes. Without an anchor manager, an origin or a new anchor, the promise ends in
// ErrorInternal. The result carries a weak pointer, so holding the promise does not keep the
// anchor alive.
void ARCloudAnchorManager::FinishResolve(Resolve& resolve) {
  ARSimulation& ar = ARSimulation::Of(GetWorld());
  ARAnchorManager* anchors = GetNode().GetComponent<ARAnchorManager>();
  ARSessionOrigin* origin = anchors ? anchors->Origin() : nullptr;
  if (!anchors || !origin) {
    resolve.promise->Finish({CloudAnchorState::ErrorInternal, {}});
    return;
  }
  Pose session;
  session.position = ar.GeoToSession({resolve.record.latitude, resolve.record.longitude, resolve.record.altitude});
  session.rotation = ar.EunToSession(resolve.record.eunRotation);
  ARAnchor* anchor = anchors->AddAnchor(origin->SessionToWorld(session));
  if (!anchor) {
    resolve.promise->Finish({CloudAnchorState::ErrorInternal, {}});
    return;
  }
  resolve.promise->Finish({CloudAnchorState::Success, anchor->Weak<ARAnchor>()});
}

}  // namespace Mirvel::Platform::AR
