// ContentSwitch (message type 6): a kit on/off switch kept in the same state
// on every connected device. A change made here raises its event and goes
// to all users; a change received for the same `identifier` is applied
// without being sent on. Without a running peer layer it switches locally.
//
// Payload: [06][identifier: int32 length + UTF-8; 0 for empty or blank]
// [off flag: 1 = off]. A payload of another type, for another identifier,
// cut short or with bytes left over changes nothing.
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include "content/ContentQuiz.h"
#include "content/InteractivePrefab.h"
#include "multiuser/NetworkedComponent.h"
#include "multiuser/PeerLayerTypes.h"

namespace Mirvel::Multiuser {

// An identifier as it travels: empty or blank both as empty.
std::string IdentifierOnTheWire(const std::string& identifier);

class ContentSwitch : public NetworkedComponent, public IState, public Content::IContentSwitch {
 public:
  ContentSwitch() = default;
  // Copies the authored fields and the state, not the handlers.
  ContentSwitch(const ContentSwitch& other);

  bool triggerSwitchOnEnable = false;
  // The state on creation, true = on. Set before the component is awake.
  bool defaultSwitchState = false;
  Content::InteractivePrefabBoolEvent onSwitchOn;
  Content::InteractivePrefabBoolEvent onSwitchOff;

  void SwitchState();
  void SwitchOn() override;
  void SwitchOff() override;
  void TriggerCurrentSwitchState();
  bool IsOn() const { return !_switch; }

  void OnDataReceived(const ReceivedData& data) override;
  void OnStateRequested(const std::string& userId) override;
  void OnStateReceived(const ReceivedData& data) override { OnDataReceived(data); }

  // The payload announcing `off` for `identifier`.
  static Bytes Payload(const std::string& identifier, bool off);

 protected:
  void Awake() override { _switch = !defaultSwitchState; }
  void OnEnable() override;

 private:
  void UpdateStateOnNetwork();
  bool _switch = true;  // true while off
};

}  // namespace Mirvel::Multiuser
