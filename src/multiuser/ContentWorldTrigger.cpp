/*
 * Gathers nodes by testing their colliders' bounds against the trigger box, then switches the
 * gathered nodes on or off as a group. The list in content_ only grows until it is cleared, and
 * later show, hide and received states all work on it. Local changes are sent after they are
 * applied; received ones stop at this device.
 */
#include "multiuser/ContentWorldTrigger.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/Bounds.h"
#include "engine/Collider.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "multiuser/ContentSwitch.h"
#include "multiuser/PeerPacket.h"

namespace Mirvel::Multiuser {

namespace {

constexpr auto kType = static_cast<std::uint8_t>(NetMessageType::WorldTrigger);

// Whether a turned box (centre, half extents, rotation) meets an axis-aligned
// one, tested on the face axes of both boxes.
bool Overlaps(glm::vec3 centre, glm::vec3 half, glm::quat turn, const Engine::Bounds& box) {
  const glm::vec3 axes[3] = {turn * glm::vec3(1, 0, 0), turn * glm::vec3(0, 1, 0), turn * glm::vec3(0, 0, 1)};
  const glm::vec3 boxHalf = box.size * 0.5f;
  const glm::vec3 d = box.center - centre;
  auto separated = [&](glm::vec3 axis) {
    // r1 and r2 are the half widths of the two boxes' shadows on the axis. Two unturned boxes of
    // size 2 have r1 = r2 = 1 along x; with centres 2 apart the test 2 > 2 fails, so boxes that
    // just touch count as meeting.
    const float r1 = half.x * std::abs(glm::dot(axes[0], axis)) + half.y * std::abs(glm::dot(axes[1], axis)) +
                     half.z * std::abs(glm::dot(axes[2], axis));
    const float r2 = boxHalf.x * std::abs(axis.x) + boxHalf.y * std::abs(axis.y) + boxHalf.z * std::abs(axis.z);
    return std::abs(glm::dot(d, axis)) > r1 + r2;
  };
  for (const glm::vec3& a : axes)
    if (separated(a)) return false;
  for (const glm::vec3& a : {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)})
    if (separated(a)) return false;
  return true;
}

}  // namespace

ContentWorldTrigger::ContentWorldTrigger(const ContentWorldTrigger& other)
    : NetworkedComponent(other), layerMask(other.layerMask) {}

void ContentWorldTrigger::Awake() {
  if (auto* own = GetNode().GetComponent<Engine::Collider>()) collider_ = own->Weak<Engine::Collider>();
}

Bytes ContentWorldTrigger::Payload(const std::string& identifier, bool shown) {
  NetSerializer s;
  s.Add(kType);
  s.Add(IdentifierOnTheWire(identifier));
  s.Add(shown);
  return s.GetBuffer();
}

void ContentWorldTrigger::GetColliderOverlappingWithTriggerBox() {
  Engine::Collider* own = collider_.Get();
  const bool ownWasEnabled = own && own->Enabled();
  // The node's own collider is off during the search and gets its earlier state back at the end,
  // so one that was already off stays off.
  if (own) own->SetEnabled(false);
  const Engine::Node& node = GetNode();
  const glm::vec3 half = node.LocalScale() * 0.5f;
  for (Engine::Collider* c : GetWorld().FindComponents<Engine::Collider>(false)) {
    if (c == own || !c->IsActiveAndEnabled()) continue;
    const int layer = c->Layer();
    // The range check comes first because shifting a 32-bit value by a negative count or by 32 and
    // more is undefined. A mask of 5 (binary 101) lets layers 0 and 2 through.
    if (layer < 0 || layer > 31 || (layerMask & (1u << layer)) == 0) continue;
    if (!Overlaps(node.Position(), half, node.Rotation(), c->WorldBounds())) continue;
    Engine::Node* found = &c->GetNode();
    // A node with several colliders, or one found by an earlier search, is listed once.
    const bool listed =
        std::any_of(content_.begin(), content_.end(), [found](const auto& w) { return w.Get() == found; });
    if (!listed) content_.push_back(found->Weak());
  }
  if (own) own->SetEnabled(ownWasEnabled);
}

void ContentWorldTrigger::SetContentActive(bool active) {
  for (const auto& weak : content_)
    if (Engine::Node* n = weak.Get()) n->SetActive(active);
}

void ContentWorldTrigger::ShowContent() {
  SetContentActive(true);
  _contentShown = true;
  SyncState();
}

void ContentWorldTrigger::HideContent() {
  SetContentActive(false);
  _contentShown = false;
  SyncState();
}

// Collecting has to come first: the search skips colliders that are not active and enabled, so
// hidden content would not be found.
void ContentWorldTrigger::GetAndHideContent() {
  GetColliderOverlappingWithTriggerBox();
  HideContent();
}

// The content is shown before the list is emptied, because afterwards this component no longer
// knows which nodes it hid.
void ContentWorldTrigger::ClearContentList() {
  ShowContent();
  content_.clear();
}

void ContentWorldTrigger::SyncState() { Send(Payload(identifier, _contentShown), PacketReliability::ReliableOrdered); }

void ContentWorldTrigger::OnStateRequested(const std::string&) {
  // Answered to everyone, as the state is everyone's.
  SyncState();
}

void ContentWorldTrigger::OnDataReceived(const ReceivedData& data) {
  if (serializer.GetByte(data.data) != kType) return;
  const std::string item = serializer.GetString(data.data);
  const bool shown = serializer.GetBool(data.data);
  if (serializer.Failed() || serializer.Index() != data.data.size()) return;
  if (item != IdentifierOnTheWire(identifier)) return;
  // A device that has not collected yet searches its own scene here, since the payload names no
  // nodes.
  if (content_.empty()) GetColliderOverlappingWithTriggerBox();
  SetContentActive(shown);
  _contentShown = shown;
}

}  // namespace Mirvel::Multiuser
