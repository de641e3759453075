/*
 * Holds one flag, stored inverted, and keeps it equal across devices. A local change raises the
 * matching event, stores the flag and sends it; a received change does the same without sending,
 * so devices do not echo each other.
 */
#include "multiuser/ContentSwitch.h"

#include <algorithm>
#include <cctype>

#include "multiuser/PeerPacket.h"

namespace Mirvel::Multiuser {

namespace {

constexpr auto kType = static_cast<std::uint8_t>(NetMessageType::ContentSwitch);

}  // namespace

// Blank identifiers travel as empty ones, so they match only empty ones.
std::string IdentifierOnTheWire(const std::string& identifier) {
  // all_of is true for an empty range, so an empty identifier takes this path too. The unsigned
  // char parameter matters because isspace is undefined for negative values.
  const bool blank =
      std::all_of(identifier.begin(), identifier.end(), [](unsigned char c) { return std::isspace(c) != 0; });
  return blank ? std::string() : identifier;
}

ContentSwitch::ContentSwitch(const ContentSwitch& other)
    : NetworkedComponent(other),
      triggerSwitchOnEnable(other.triggerSwitchOnEnable),
      defaultSwitchState(other.defaultSwitchState),
      _switch(other._switch) {}

Bytes ContentSwitch::Payload(const std::string& identifier, bool off) {
  NetSerializer s;
  s.Add(kType);
  s.Add(IdentifierOnTheWire(identifier));
  s.Add(off);
  return s.GetBuffer();
}

void ContentSwitch::OnEnable() {
  NetworkedComponent::OnEnable();
  if (triggerSwitchOnEnable) SwitchState();
}

void ContentSwitch::SwitchState() {
  if (_switch)
    SwitchOn();
  else
    SwitchOff();
}

void ContentSwitch::SwitchOn() {
  // The event is raised before the flag changes, so a handler that asks IsOn() still sees the old
  // state.
  onSwitchOn.Raise(true);
  _switch = false;
  UpdateStateOnNetwork();
}

void ContentSwitch::SwitchOff() {
  onSwitchOff.Raise(false);
  _switch = true;
  UpdateStateOnNetwork();
}

// Raises the event for the state as it stands and sends it again; unlike SwitchState it flips
// nothing.
void ContentSwitch::TriggerCurrentSwitchState() {
  if (_switch)
    onSwitchOff.Raise(false);
  else
    onSwitchOn.Raise(true);
  UpdateStateOnNetwork();
}

void ContentSwitch::UpdateStateOnNetwork() { Send(Payload(identifier, _switch), PacketReliability::ReliableOrdered); }

void ContentSwitch::OnStateRequested(const std::string& userId) {
  SendToUser(Payload(identifier, _switch), userId, PacketReliability::ReliableOrdered);
}

void ContentSwitch::OnDataReceived(const ReceivedData& data) {
  // The reads must follow the order in which Payload writes, as each one moves the shared read
  // position on.
  if (serializer.GetByte(data.data) != kType) return;
  const std::string item = serializer.GetString(data.data);
  const bool off = serializer.GetBool(data.data);
  if (serializer.Failed() || serializer.Index() != data.data.size()) return;
  if (item != IdentifierOnTheWire(identifier)) return;
  if (off) {
    onSwitchOff.Raise(false);
    _switch = true;
  } else {
    onSwitchOn.Raise(true);
    _switch = false;
  }
}

}  // namespace Mirvel::Multiuser
