/*
 * Shares this node's position and view direction with the group and shows the other users as
 * avatars. OnNetworkUpdate sends the pose relative to objectsOrigin, OnDataReceived turns a
 * received one back into world space and stores it in _users, and Update moves the avatars towards
 * the stored values. Receiving sets only targets, so motion stays smooth between packets.
 */
#include "multiuser/SyncedUserLocation.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

#include "engine/Node.h"
#include "multiuser/NetworkManagerBase.h"
#include "multiuser/PeerPacket.h"

namespace Mirvel::Multiuser {

namespace {

constexpr auto kType = static_cast<std::uint8_t>(NetMessageType::UserPose);
constexpr glm::vec3 kForward{0.0f, 0.0f, 1.0f};

glm::quat LookAlong(const glm::vec3& direction) {
  const float length = glm::length(direction);
  // Too short a direction cannot be normalised, so it gives no rotation.
  if (length < 1e-6f) return glm::quat(1, 0, 0, 0);
  return glm::rotation(kForward, direction / length);
}

// Turns `from` towards `to` by at most `maxRadians`, keeping its length.
glm::vec3 RotateTowards(const glm::vec3& from, const glm::vec3& to, float maxRadians) {
  const float lf = glm::length(from), lt = glm::length(to);
  if (lf < 1e-6f || lt < 1e-6f) return to;
  const glm::vec3 a = from / lf, b = to / lt;
  // Rounding can push the dot product slightly past 1, where acos gives NaN.
  const float angle = std::acos(std::clamp(glm::dot(a, b), -1.0f, 1.0f));
  if (angle <= maxRadians) return b * lf;
  glm::vec3 axis = glm::cross(a, b);
  // Opposite vectors have no usable cross product, and normalising it would give NaN, so a fixed
  // axis is used instead.
  if (glm::length(axis) < 1e-6f) axis = std::abs(a.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
  return glm::angleAxis(maxRadians, glm::normalize(axis)) * a * lf;
}

}  // namespace

void SyncedUserLocation::OnNetworkUpdate() {
  Engine::Node* origin = objectsOrigin.Get();
  if (!origin) return;
  const Engine::Node& self = GetNode();
  const glm::vec3 position = origin->InverseTransformPoint(self.Position());
  // A direction needs only the rotation undone, not the origin's position.
  const glm::vec3 forward = glm::inverse(origin->Rotation()) * self.Forward();
  serializer.Reset();
  serializer.Add(kType);
  for (float f : {position.x, position.y, position.z, forward.x, forward.y, forward.z}) serializer.Add(f);
  Send(serializer.GetBuffer(), PacketReliability::UnreliableUnordered);
}

void SyncedUserLocation::OnDataReceived(const ReceivedData& data) {
  if (serializer.GetByte(data.data) != kType) return;
  NetworkManagerBase* manager = NetworkManager();
  if (manager && data.fromUserId == manager->GetLocalUserId()) return;
  float f[6];
  for (float& v : f) v = serializer.GetFloat(data.data);
  // A NaN or infinity would spread through the blending in Update, so the whole packet is dropped.
  if (serializer.Failed() || serializer.Index() != data.data.size() ||
      !std::all_of(std::begin(f), std::end(f), [](float v) { return std::isfinite(v); }))
    return;
  Engine::Node* origin = objectsOrigin.Get();
  if (!origin) return;
  auto it = _users.find(data.fromUserId);
  if (it == _users.end()) {
    // Known users are still updated at the limit; only new ones are turned away.
    if (_users.size() >= kMaxAvatars) return;
    UserEntry entry;
    if (userTemplate.build) {
      if (Engine::Node* avatar = GetWorld().Instantiate(userTemplate, origin)) {
        // Stays hidden until Update has placed it, so it does not show up at the wrong spot.
        avatar->SetActive(false);
        entry.go = avatar->Weak();
      }
    }
    it = _users.emplace(data.fromUserId, entry).first;
  }
  it->second.position = origin->TransformPoint({f[0], f[1], f[2]});
  it->second.direction = origin->Rotation() * glm::vec3(f[3], f[4], f[5]);
}

void SyncedUserLocation::Update() {
  IGuideAR* ar = arCalibration.Get();
  NetworkManagerBase* manager = networkManager.Get();
  if (!ar || !ar->IsCalibrated() || !manager || !manager->IsSupported()) return;
  const float dt = static_cast<float>(GetWorld().GetClock().DeltaTime());
  for (auto& [id, entry] : _users) {
    Engine::Node* avatar = entry.go.Get();
    if (!avatar) continue;
    // The first pose is taken over directly; blending would make the avatar glide in from where it
    // was created.
    if (!entry.initialized) {
      avatar->SetPosition(entry.position);
      avatar->SetRotation(LookAlong(entry.direction));
      avatar->SetActive(true);
      entry.initialized = true;
      continue;
    }
    // At 0.02 s per frame t is 0.2, a fifth of the remaining way. From 0.1 s on it stays at 1, so
    // a slow frame cannot overshoot.
    const float t = std::clamp(dt * 10.0f, 0.0f, 1.0f);
    avatar->SetPosition(avatar->Position() + (entry.position - avatar->Position()) * t);
    // Turns at no more than 10 radians per second, 0.2 in a 0.02 s frame.
    avatar->SetRotation(LookAlong(RotateTowards(avatar->Forward(), entry.direction, dt * 10.0f)));
  }
}

}  // namespace Mirvel::Multiuser
