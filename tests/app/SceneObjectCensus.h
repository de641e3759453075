// The census of the scene-object services: the media services of scene
// videos, and the scene manager's video templates carrying a video object.
#pragma once

#include <algorithm>

#include <string>
#include <type_traits>

#include "ar/scene/ARGroundplaneHighlighter.h"
#include "ar/scene/ARPOIManager.h"
#include "ar/scene/BloomDebugUIController.h"
#include "ar/scene/MirvelVerticalPlaneMeshVisualizer.h"
#include "ar/scene/ARPOISceneObjectBehaviour.h"
#include "ar/scene/ARPOISelection.h"
#include "ar/scene/POICanvasDistanceSwitcher.h"
#include "ar/scene/POIPresentation.h"
#include "ar/scene/Portal.h"
#include "ar/scene/SceneContentBehaviours.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/VideoObjectCollaborators.h"
#include "ar/scene/VideoPrefabBehaviour.h"
#include "ar/scene/WorldUIUpdater.h"
#include "content/ContentAppStateSwitch.h"
#include "content/ContentGetRandomNumber.h"
#include "content/ContentMaterialColorFader.h"
#include "content/ContentMovementMasterController.h"
#include "content/ContentNotificationTrigger.h"
#include "content/ContentTapToMove.h"
#include "content/ContentTriggeredByTrigger.h"
#include "content/ContentMoveBehaviour.h"
#include "content/ContentTriggeredByLookingAt.h"
#include "content/ContentUIShake.h"
#include "content/ContentPlayerPrefsManager.h"
#include "content/ContentQuiz.h"
#include "content/ContentAnimateBehaviour.h"
#include "content/ContentGetTransform.h"
#include "content/ContentOnlyVisibleInEditMode.h"
#include "content/ContentSnapToCamera.h"
#include "content/ContentSplineController.h"
#include "content/ContentTriggeredByRaycast.h"
#include "content/ContentUITextUpdater.h"
#include "content/KitBundleComponents.h"
#include "platform/media/ContentBundle.h"
#include "content/ContentTriggeredByDistance.h"
#include "content/ContentLocalization.h"
#include "content/ContentPrefabLocalization.h"
#include "content/HourglassAnimation.h"
#include "content/KitchenMachineLocalizationAudioSwitcher.h"
#include "content/LanguageEventTrigger.h"
#include "content/LoopingVideoBehaviour.h"
#include "content/ScavengerHuntGameController.h"
#include "content/ScavengerHuntSpawnPoint.h"
#include "content/VideoEventTrigger.h"
#include "content/VideoObjectServices.h"
#include "multiuser/ContentSwitch.h"
#include "multiuser/ContentWorldTrigger.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::App::Census {

// Takes the collector as a template parameter, so any type with One, Need and Link will do. Need
// is given a condition that must hold, the type to blame and the text of the gap; Link is given a
// field with its owner's and its own name. When One yields null, the follow-up check is skipped.
// The services come first, then the scene manager's templates are tried out by placing temporary
// copies in the world and removing them again.
template <class Gaps>
void TakeSceneObjectCensus(Gaps& g, Engine::World& world) {
  // Finding the component is not enough: the one found must also be the one scene videos get when
  // they look the service up.
  if (auto* services = g.template One<Content::VideoObjectServices>("VideoObjectServices"))
    g.Need(ARScene::IVideoObjectServices::Registered(world) == services, "VideoObjectServices",
           "not registered for scene videos");
  // Compares addresses, so a component that exists but is not what Instance() returns counts as a
  // gap.
  if (auto* gaze = g.template One<ARScene::ARPOIManager>("ARPOIManager"))
    g.Need(ARScene::ARPOIManager::Instance() == gaze, "ARPOIManager", "not the single instance");
  g.template One<ARScene::WorldUIUpdater>("WorldUIUpdater");
  // Everything below reads the scene manager's templates, so without one these checks are skipped.
  if (auto* scenes = world.FindComponent<ARScene::ARSceneManager>(true)) {
    // The pointer argument is only a tag that lets the lambda deduce T; it is null and never
    // dereferenced. For a Portal* argument, T becomes Portal. The text in what is used for the
    // report alone and has to be kept in step with the type by hand.
    auto carries = [&](const char* path, auto* type, const char* what) {
      using T = std::remove_pointer_t<decltype(type)>;
      // A missing template is reported once for each component expected on it, since every call
      // looks the path up anew.
      const auto found = scenes->builtInPrefabs.find(path);
      if (found == scenes->builtInPrefabs.end()) {
        g.Need(false, "ARSceneManager", std::string("no built-in template ") + path);
        return;
      }
      // Switched off before anything is placed below it, so the copies never sit under an active
      // parent.
      Engine::Node* holder = world.CreateNode("CensusHolder");
      holder->SetActive(false);
      Engine::Node* made = world.Instantiate(found->second, holder);
      // Placing copies the template's node: the copy must keep its components.
      Engine::Node* placed = world.Instantiate(*made, holder);
      // Searches the copy's whole subtree, so the component may sit on a child, and one is enough.
      // The check is made on the second copy, which catches a component that the template builds
      // but that copying a node loses.
      g.Need(!placed->GetComponentsInChildren<T>(true).empty(), "ARSceneManager",
             std::string(path) + " places no " + what);
      // Takes both copies along with the holder, so nothing is left behind for the next call. It
      // has to come after the search, which reads the placed copy.
      world.DestroyImmediate(holder);
    };
    // Each call places and removes its own copies, even when the path repeats, so one probe cannot
    // influence another.
    carries("builtin/Portal", static_cast<ARScene::Portal*>(nullptr), "Portal");
    carries("builtin/WallpaperRoom", static_cast<ARScene::ARGroundplaneHighlighter*>(nullptr), "ARGroundplaneHighlighter");
    carries("builtin/WallpaperRoom", static_cast<ARScene::MirvelVerticalPlaneMeshVisualizer*>(nullptr),
            "MirvelVerticalPlaneMeshVisualizer");
    carries("builtin/PostProcessingPanel", static_cast<ARScene::BloomDebugUIController*>(nullptr), "BloomDebugUIController");
    carries("builtin/PostProcessingPanel", static_cast<ARScene::BloomDebugUIMenuItem*>(nullptr), "BloomDebugUIMenuItem");
    // This template is expected to hold the selection, the point's behaviour, its hovering and its
    // distance switch together.
    carries("builtin/PointOfInterest", static_cast<ARScene::SelectionManager*>(nullptr), "SelectionManager");
    carries("builtin/PointOfInterest", static_cast<ARScene::ARPOISceneObjectBehaviour*>(nullptr), "ARPOISceneObjectBehaviour");
    carries("builtin/PointOfInterest", static_cast<ARScene::ARPOIHoveringBehaviour*>(nullptr), "ARPOIHoveringBehaviour");
    carries("builtin/PointOfInterest", static_cast<ARScene::POICanvasDistanceSwitcher*>(nullptr),
            "POICanvasDistanceSwitcher");
    carries("builtin/OrientationArrow", static_cast<ARScene::RotateSceneToUser*>(nullptr), "RotateSceneToUser");
    // A single template carries this long run of content components. Probing them one by one makes
    // the report name exactly the type that is absent. A new component of this kind needs its own
    // line here as well as a place on the template.
    carries("builtin/InteractiveStation", static_cast<Content::ContentTriggeredByDistance*>(nullptr), "ContentTriggeredByDistance");
    carries("builtin/InteractiveStation", static_cast<Content::ContentMoveBehaviour*>(nullptr), "ContentMoveBehaviour");
    carries("builtin/InteractiveStation", static_cast<Content::ContentQuiz*>(nullptr), "ContentQuiz");
    carries("builtin/InteractiveStation", static_cast<Content::ContentPlayerPrefsManager*>(nullptr), "ContentPlayerPrefsManager");
    // The shared switch and world trigger come from the multi-user layer but are expected on the
    // same template.
    carries("builtin/InteractiveStation", static_cast<Multiuser::ContentSwitch*>(nullptr), "ContentSwitch");
    carries("builtin/InteractiveStation", static_cast<Multiuser::ContentWorldTrigger*>(nullptr), "ContentWorldTrigger");
    carries("builtin/InteractiveStation", static_cast<Content::ContentMaterialColorFader*>(nullptr), "ContentMaterialColorFader");
    carries("builtin/InteractiveStation", static_cast<Content::ContentUIShake*>(nullptr), "ContentUIShake");
    carries("builtin/InteractiveStation", static_cast<Content::ContentTriggeredByLookingAt*>(nullptr), "ContentTriggeredByLookingAt");
    carries("builtin/InteractiveStation", static_cast<Content::ContentAppStateSwitch*>(nullptr), "ContentAppStateSwitch");
    carries("builtin/InteractiveStation", static_cast<Content::ContentGetRandomNumber*>(nullptr), "ContentGetRandomNumber");
    carries("builtin/InteractiveStation", static_cast<Content::ContentMovementMasterController*>(nullptr), "ContentMovementMasterController");
    carries("builtin/InteractiveStation", static_cast<Content::ContentNotificationTrigger*>(nullptr), "ContentNotificationTrigger");
    carries("builtin/InteractiveStation", static_cast<Content::ContentTapToMove*>(nullptr), "ContentTapToMove");
    carries("builtin/InteractiveStation", static_cast<Content::ContentTriggeredByTrigger*>(nullptr), "ContentTriggeredByTrigger");
    carries("builtin/InteractiveStation", static_cast<Content::ContentTriggeredByRaycast*>(nullptr), "ContentTriggeredByRaycast");
    carries("builtin/InteractiveStation", static_cast<Content::ContentOnlyVisibleInEditMode*>(nullptr), "ContentOnlyVisibleInEditMode");
    carries("builtin/InteractiveStation", static_cast<Content::ContentUITextUpdater*>(nullptr), "ContentUITextUpdater");
    carries("builtin/InteractiveStation", static_cast<Content::ContentAnimateBehaviour*>(nullptr), "ContentAnimateBehaviour");
    carries("builtin/InteractiveStation", static_cast<Content::ContentSnapToCamera*>(nullptr), "ContentSnapToCamera");
    carries("builtin/InteractiveStation", static_cast<Content::ContentSplineController*>(nullptr), "ContentSplineController");
    carries("builtin/InteractiveStation", static_cast<Content::ContentGetTransform*>(nullptr), "ContentGetTransform");
    // Content bundles carry the kit (the bundled workshop its UI drag and
    // drop, its quiz, and the multi-user layer's shared switch and world trigger).
    if (auto* kit = dynamic_cast<Content::KitBundleComponents*>(Platform::Media::BundleComponentKitOf(world))) {
      // Kept in a local so that begin and end below belong to the same container, whatever
      // TypeNames returns.
      const auto names = kit->TypeNames();
      // The kit is asked by type name, not by C++ type. The two drag and drop types are checked
      // only here, while the other four are also probed on the station template above, because
      // being on a template does not put a type into the kit.
      for (const char* type : {"ContentUIDrag", "ContentUIDropAndHover", "ContentTriggeredByRaycast", "ContentQuiz",
                               "ContentSwitch", "ContentWorldTrigger"})
        g.Need(std::find(names.begin(), names.end(), type) != names.end(), "KitBundleComponents",
               std::string("bundles cannot carry ") + type);
    } else {
      // The cast gives null both when no kit is registered and when the registered one is of
      // another type, so both end in this report.
      g.Need(false, "KitBundleComponents", "not registered: content bundles cannot carry kit components");
    }
    // The AR aids' templates reach the app's services through what the builder set.
    if (const auto found = scenes->builtInPrefabs.find("builtin/WallpaperRoom"); found != scenes->builtInPrefabs.end()) {
      // Placed by hand, not through carries, because the component itself is needed to read its
      // fields. No report is made here when the path is missing, since the carries calls for the
      // room have already made one.
      Engine::Node* holder = world.CreateNode("CensusHolder");
      holder->SetActive(false);
      Engine::Node* made = world.Instantiate(found->second, holder);
      // Looks on the root of the copy only, unlike carries, which searches the children too.
      if (auto* room = made->GetComponent<ARScene::ARGroundplaneHighlighter>()) {
        // The links are read from a placed copy, so they must have survived placing and not merely
        // be set on the template.
        g.Link(room->arCalibrationManager, "ARGroundplaneHighlighter", "arCalibrationManager");
        g.Link(room->oneshotAudioSource, "ARGroundplaneHighlighter", "oneshotAudioSource");
        g.Link(room->verticalPlaneMeshVisualizerPrefab, "ARGroundplaneHighlighter", "verticalPlaneMeshVisualizerPrefab");
        g.Need(!room->wallwapers.empty(), "ARGroundplaneHighlighter", "no wallpapers");
      }
      // Only after the last read through room, which dies with the holder.
      world.DestroyImmediate(holder);
    }
    if (const auto found = scenes->builtInPrefabs.find("builtin/PostProcessingPanel");
        found != scenes->builtInPrefabs.end()) {
      // The same steps as for the wallpaper room: an inactive holder, one copy, the links read
      // from its root, then removal. A missing panel template was reported by its carries calls.
      Engine::Node* holder = world.CreateNode("CensusHolder");
      holder->SetActive(false);
      Engine::Node* made = world.Instantiate(found->second, holder);
      // If the root has no controller, the link checks are passed over; its absence from the whole
      // tree is what carries reports.
      if (auto* panel = made->GetComponent<ARScene::BloomDebugUIController>()) {
        g.Link(panel->arCalibrationManager, "BloomDebugUIController", "arCalibrationManager");
        g.Link(panel->loginState, "BloomDebugUIController", "loginState");
        g.Link(panel->volume, "BloomDebugUIController", "volume");
        g.Link(panel->menuItemTemplate, "BloomDebugUIController", "menuItemTemplate");
      }
      world.DestroyImmediate(holder);
    }
    // Back to plain presence checks: the game controller, its spawn points and the hourglass must
    // all arrive with one placed hunt.
    carries("builtin/ScavengerHunt", static_cast<Content::ScavengerHuntGameController*>(nullptr), "ScavengerHuntGameController");
    carries("builtin/ScavengerHunt", static_cast<Content::ScavengerHuntSpawnPoint*>(nullptr), "ScavengerHuntSpawnPoint");
    carries("builtin/ScavengerHunt", static_cast<Content::HourglassAnimation*>(nullptr), "HourglassAnimation");
    // The language components share a template with the video event trigger, which is therefore
    // probed here too.
    carries("builtin/LanguageContent", static_cast<Content::ContentLocalization*>(nullptr), "ContentLocalization");
    carries("builtin/LanguageContent", static_cast<Content::ContentPrefabLocalization*>(nullptr), "ContentPrefabLocalization");
    carries("builtin/LanguageContent", static_cast<Content::LanguageEventTrigger*>(nullptr), "LanguageEventTrigger");
    carries("builtin/LanguageContent", static_cast<Content::VideoEventTrigger*>(nullptr), "VideoEventTrigger");
    carries("builtin/LanguageContent", static_cast<Content::KitchenMachineLocalizationAudioSwitcher*>(nullptr),
            "KitchenMachineLocalizationAudioSwitcher");
    // For templates the scene manager holds as fields, so there is no path to look up and none to
    // report missing. It is stricter than carries about position, as the component must sit on the
    // root, but it places the template just once and does not copy the copy.
    auto videoTemplateCarries = [&](const Engine::Template& templ, auto* type, const char* what) {
      using T = std::remove_pointer_t<decltype(type)>;
      Engine::Node* holder = world.CreateNode("CensusHolder");
      holder->SetActive(false);
      Engine::Node* made = world.Instantiate(templ, holder);
      // The template's own name goes into the report, which tells the plain video template from
      // the looping one.
      g.Need(made->GetComponent<T>() != nullptr, "ARSceneManager", templ.name + " carries no " + what);
      world.DestroyImmediate(holder);
    };
    // The last argument is wording for the report, not a type name: a gap reads as the template's
    // name followed by "carries no video object".
    videoTemplateCarries(scenes->videoPrefab, static_cast<ARScene::VideoPrefabBehaviour*>(nullptr), "video object");
    videoTemplateCarries(scenes->videoLoopPrefab, static_cast<Content::LoopingVideoBehaviour*>(nullptr),
                         "looping video object");
  }
}

}  // namespace Mirvel::App::Census
