// ContentWorldTrigger (message type 10): collects the content nodes whose
// colliders lie in a box around its node (the node's local scale is the
// box's size, turned with the node) and shows or hides them together on
// every connected device. A state received for the same `identifier` is
// applied (collecting first when nothing was collected yet) without being
// sent on.
//
// Payload: [0a][identifier: int32 length + UTF-8; 0 for empty or blank]
// [shown flag: 1 = shown]. Other types, identifiers, cut or overlong
// payloads change nothing.
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/WeakPtr.h"
#include "multiuser/NetworkedComponent.h"
#include "multiuser/PeerLayerTypes.h"

namespace Mirvel::Engine {
class Collider;
class Node;
}  // namespace Mirvel::Engine

namespace Mirvel::Multiuser {

class ContentWorldTrigger : public NetworkedComponent, public IState {
 public:
  ContentWorldTrigger() = default;
  ContentWorldTrigger(const ContentWorldTrigger& other);

  std::uint32_t layerMask = ~0u;

  void GetColliderOverlappingWithTriggerBox();
  void ShowContent();
  void HideContent();
  void GetAndHideContent();
  void ClearContentList();
  void SyncState();
  const std::vector<Engine::WeakPtr<Engine::Node>>& Content() const { return content_; }
  bool IsContentShown() const { return _contentShown; }

  void OnDataReceived(const ReceivedData& data) override;
  void OnStateRequested(const std::string& userId) override;
  void OnStateReceived(const ReceivedData& data) override { OnDataReceived(data); }

  static Bytes Payload(const std::string& identifier, bool shown);

 protected:
  void Awake() override;

 private:
  void SetContentActive(bool active);

  std::vector<Engine::WeakPtr<Engine::Node>> content_;
  Engine::WeakPtr<Engine::Collider> collider_;
  bool _contentShown = false;
};

}  // namespace Mirvel::Multiuser
