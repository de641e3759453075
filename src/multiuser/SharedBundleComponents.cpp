/*
 * Describes three multi-user components to the bundle kit and registers them under the names
 * bundles use. Each builder function pairs text names with member pointers, and
 * AddSharedBundleComponents hands the finished descriptions to the world's kit, so the kit has to
 * exist before it is called.
 */
#include "multiuser/SharedBundleComponents.h"

#include "content/KitBundleComponents.h"
#include "content/KitBundleTypeBuilder.h"
#include "multiuser/ContentSwitch.h"
#include "multiuser/ContentWorldTrigger.h"
#include "multiuser/NetEventTrigger.h"

namespace Mirvel::Multiuser {

namespace {

using Content::internal::TypeBuilder;

// The strings are the names the kit knows; the member pointers say what they reach. Renaming a C++
// member leaves bundles unaffected as long as its string stays the same. Text, Bool and Event
// expose fields, Op exposes a method.
Content::internal::KitType SwitchType() {
  return TypeBuilder<ContentSwitch>()
      .Text("identifier", &ContentSwitch::identifier)
      .Bool("triggerSwitchOnEnable", &ContentSwitch::triggerSwitchOnEnable)
      .Bool("defaultSwitchState", &ContentSwitch::defaultSwitchState)
      .Event("onSwitchOn", &ContentSwitch::onSwitchOn)
      .Event("onSwitchOff", &ContentSwitch::onSwitchOff)
      .Op("SwitchState", &ContentSwitch::SwitchState)
      .Op("SwitchOn", &ContentSwitch::SwitchOn)
      .Op("SwitchOff", &ContentSwitch::SwitchOff)
      .Op("TriggerCurrentSwitchState", &ContentSwitch::TriggerCurrentSwitchState)
      .Done();
}

// The layer mask has its own kind of entry, Mask, instead of a plain number or text.
Content::internal::KitType WorldTriggerType() {
  return TypeBuilder<ContentWorldTrigger>()
      .Text("identifier", &ContentWorldTrigger::identifier)
      .Mask("layerMask", &ContentWorldTrigger::layerMask)
      .Op("GetColliderOverlappingWithTriggerBox", &ContentWorldTrigger::GetColliderOverlappingWithTriggerBox)
      .Op("ShowContent", &ContentWorldTrigger::ShowContent)
      .Op("HideContent", &ContentWorldTrigger::HideContent)
      .Op("GetAndHideContent", &ContentWorldTrigger::GetAndHideContent)
      .Op("ClearContentList", &ContentWorldTrigger::ClearContentList)
      .Op("SyncState", &ContentWorldTrigger::SyncState)
      .Done();
}

Content::internal::KitType NetEventTriggerType() {
  return TypeBuilder<NetEventTrigger>()
      .Text("identifier", &NetEventTrigger::identifier)
      .Bool("tryToSyncTime", &NetEventTrigger::tryToSyncTime)
      .Event("onTrigger", &NetEventTrigger::onTrigger)
      .Op("Trigger", &NetEventTrigger::Trigger)
      .Done();
}

}  // namespace

bool AddSharedBundleComponents(Engine::World& world) {
  Content::KitBundleComponents* kit = Content::KitBundleComponents::Of(world);
  if (!kit) return false;
  // The results are kept in variables so that all three types are tried. Chaining the calls with
  // && would skip the later types after the first one refused.
  const bool addedSwitch = kit->AddType("ContentSwitch", SwitchType());
  const bool addedTrigger = kit->AddType("ContentWorldTrigger", WorldTriggerType());
  const bool addedNetEvent = kit->AddType("NetEventTrigger", NetEventTriggerType());
  return addedSwitch && addedTrigger && addedNetEvent;
}

}  // namespace Mirvel::Multiuser
