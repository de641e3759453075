// The census of content bundle types: every component the app gives content
// authors is nameable in a content bundle through the app's one registry of
// bundle types (the kit as the app assembles it), and the registry holds
// nothing this census does not know. A component left out of the registry,
// or a type added to it without an entry here, fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/InteractiveStationTemplate.h"
#include "content/KitBundleComponents.h"
#include "engine/World.h"

namespace Mirvel::App {
namespace {

// One family of components. The names are compared with the registry letter by letter, so spelling
// and case have to match the registered type name.
struct Group {
  // Serves the failure message, to tell a maintainer which part of the kit a missing name belongs
  // to.
  const char* what;
  std::vector<std::string> components;
};

// The components content authors attach to nodes, by what they serve.
const Group kContentComponents[] = {
    {"the app frame's video and collider helpers",
     {"PlayVideoOnEnable", "DelayedVideoAutoplay", "ShowVideoFrame", "ColliderTriggerEvents"}},
    {"messages and navigation without code", {"MessageListener", "MessageSender", "NavigationStateSetter"}},
    {"point-of-interest presentation",
     {"ARPOIHoveringBehaviour", "LookAtUser", "PersistentCameraViewSize", "POIGlow", "POIRescale",
      "SimplePOIInteractable"}},
    {"scene content behaviours",
     {"RotateSceneToUser", "ContentMaterialPropertiesUpdater", "ContentTriggerOnBounds", "SceneObjectRelationship"}},
    {"labels and billboards", {"CharacterBillboard", "FlipToFaceCamera", "POICanvasDistanceSwitcher", "WorldUIUpdater"}},
    {"portals", {"Portal", "PortalObjectMaterialSwapper", "PortalManager", "PortalController", "TagsAndLayers"}},
    {"client content scripts", {"SetVHSDateTime", "AutomaticButtonClick"}},
    {"the interactive kit's triggers",
     {"ContentTriggeredByDistance", "ContentTriggeredByLookingAt", "ContentTriggeredByRaycast", "ContentTriggeredByTimer",
      "ContentTriggeredByTrigger"}},
    {"motion actions",
     {"ContentMoveBehaviour", "ContentRotateBehaviour", "ContentTapToMove", "ContentMovementMasterController"}},
    {"shared switches and world triggers", {"ContentSwitch", "ContentWorldTrigger"}},
    {"quiz, state switches, notifications and stored values",
     {"ContentQuiz", "ContentAppStateSwitch", "ContentOnlyVisibleInEditMode", "ContentNotificationTrigger",
      "ContentPlayerPrefsManager"}},
    {"UI gesture and text actions", {"ContentUIShake", "ContentUIDrag", "ContentUIDropAndHover", "ContentUITextUpdater"}},
    {"appearance, camera and lookup actions",
     {"ContentMaterialColorFader", "ContentAnimateBehaviour", "ContentSnapToCamera", "ContentSplineController",
      "ContentGetTransform", "ContentGetRandomNumber"}},
    {"the looping AR video", {"LoopingVideoBehaviour"}},
    {"language-dependent content", {"ContentLocalization"}},
    {"the scavenger hunt and its HUD",
     {"ScavengerHuntGameController", "ScavengerHuntSpawnPoint", "HourglassAnimation", "ScavengerHuntProgressbar"}},
    {"language and video event triggers",
     {"ContentPrefabLocalization", "LanguageEventTrigger", "VideoEventTrigger", "KitchenMachineLocalizationAudioSwitcher"}},
    {"what other devices see", {"NetEventTrigger"}},
    {"the engine parts the components work on",
     {"BoxCollider", "Button", "Animator", "Canvas", "RectTransform", "Image", "Text", "VideoPlayer", "AudioSource"}},
};

// Registers the kit in a short-lived world the way the app does and returns the names by value, so
// they outlive that world.
std::vector<std::string> RegistryOfTheApp() {
  Engine::World world;
  // Declared after the world, so the scope ends before the world is destroyed.
  Engine::World::Scope scope(world);
  // Has to come before the lookup below, which asks the world for the kit this call registers.
  AddInteractiveKit(world);
  Content::KitBundleComponents* kit = Content::KitBundleComponents::Of(world);
  // No kit gives an empty list, which the test reports as one clear failure.
  return kit ? kit->TypeNames() : std::vector<std::string>();
}

// Compares both ways. With A and B in the census and B and C in the registry, A fails in the first
// loop as not nameable, and C fails in the last one as not counted.
TEST(BundleTypeCensus, EveryContentComponentIsABundleTypeAndEveryBundleTypeIsCounted) {
  const std::vector<std::string> registry = RegistryOfTheApp();
  // Stops here, since against an empty registry each name in the census would fail on its own and
  // bury the cause.
  ASSERT_FALSE(registry.empty()) << "the app registers a kit";
  std::set<std::string> counted;
  for (const Group& group : kContentComponents)
    for (const std::string& name : group.components) {
      // insert gives false when the name is already there. The set keeps a single entry either
      // way, so a name listed in two groups would go unnoticed without this check.
      EXPECT_TRUE(counted.insert(name).second) << name << " is counted twice";
      EXPECT_NE(std::find(registry.begin(), registry.end(), name), registry.end())
          << name << " (" << group.what << ") cannot be named in a content bundle";
    }
  // Runs after the first loop because `counted` is complete only then; earlier, registered names
  // would seem to be missing.
  for (const std::string& name : registry)
    EXPECT_TRUE(counted.count(name)) << "the bundle type " << name << " is missing from this census";
}

}  // namespace
}  // namespace Mirvel::App
