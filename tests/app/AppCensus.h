// The census of the assembled app: every component the main scene is meant
// to hold, each with the collaborators it needs. A component built but never
// placed, or placed with its links left unset, makes the app silently lack
// it; the census names each such gap. Add every new component here.
//
// Left unset because what would serve them is not built yet (each gets the
// neutral behaviour its interface describes):
// - Nothing in the scene asks for per-tour routes
//   (MapController::CalculateWalkingRouteBetweenStations is the entry point).
// - The calibration sound (ARMedia) and point clouds (the simulated AR
//   framework has none).
// - Room recognition (VisionMLManager, RoomTrackingBehaviour, the load
//   button, the room indicator) is built only for projects with
//   useMLRoomRecognition; the VenueRooms scenario and RoomRecognitionAppTest
//   drive it, with the venue file's room exits (RoomExitBehaviour under the
//   content origin) and hallways (HallwayOffset). No real room classifier
//   ships (the simulated RoomClassifier reports what the VenueClassifier
//   walk shows it), and no authoring tool runs the sign authoring command
//   (QTVSignageManager, placed with the venue file's sign titles).
// - The help desk behind the support menu is the embedded desk (no help-desk
//   SDK or account, so no new replies ever come; its help centre is two
//   built-in sections). It keeps no support request ids on the device, so
//   the login screen's supportRequestIds and clearSupportStorage stay unset.
// - The undo history the settings screen's maintenance tools would reset
//   (not built).
// - The volume page's mute-switch detector (the platform reports no silent
//   switch); the onboarding's shared next control is not faded in (flows and
//   scripts walk it at once); the media preloader has no entries (the
//   shipped pages stream no video; OnboardingStreamingAppTest gives the
//   welcome page an address to drive the loading spinner and retry panel).
// - No input element stands inside a scroll view or the bottom sheet, so
//   nothing carries PassInputScrollEvent. The multi-face buttons are the
//   in-AR editor's manipulation panel.
// - The interactive kit's UI drag and drop are carried by the bundled
//   workshop (resources/content/templates/Workshop.prefab), not by a
//   built-in template. The built-in scavenger hunt and language content
//   carry the hunt's and the language and video components, and so do the
//   bundled ones (BundledHunt.prefab, BundledLanguage.prefab). Which
//   components content bundles can name is the bundle-type census
//   (BundleTypeCensusTest). TextPOIManager
//   is an authoring command that nothing runs in the app, so the scene has
//   none.
#pragma once

#include <tuple>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/CloudAnchorCalibration.h"
#include "ar/calibration/FreePlacementInteraction.h"
#include "ar/calibration/GeospatialCalibration.h"
#include "ar/calibration/GeospatialCalibrationAsync.h"
#include "ar/calibration/HomeModeController.h"
#include "ar/calibration/ARGroundShadowsManager.h"
#include "ar/calibration/CameraMaterial.h"
#include "ar/calibration/DeviceRestingDetection.h"
#include "ar/calibration/LightEstimation.h"
#include "engine/Dropdown.h"
#include "engine/Light.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/calibration/DeveloperARTools.h"
#include "frame/Logger.h"
#include "frame/MessageSender.h"
#include "ar/calibration/SceneLightManager.h"
#include "ar/calibration/SunController.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/SceneObjectCollaborators.h"
#include "ar/scene/DirectionIndicator.h"
#include "ar/scene/DirectionIndicatorBehaviour.h"
#include "ar/scene/GuidingSplineManager.h"
#include "ar/scene/IndicatorController.h"
#include "ar/scene/TargetIndicator.h"
#include "ar/scene/SyncedVideoCollaborators.h"
#include "app/CalibrationScreens.h"
#include "app/CloudBackendLink.h"
#include "data/CloudBackendHandler.h"
#include "screens/GlimoButtonBehaviour.h"
#include "screens/GlimoFilter.h"
#include "engine/PostProcessVolume.h"
#include "platform/ar/ARCameraManager.h"
#include "screens/GlimoViewController.h"
#include "screens/WebUIMananger.h"
#include "screens/IdleScreenBehaviour.h"
#include "screens/LoginViewController.h"
#include "app/Global.h"
#include "app/ARPhotoCapture.h"
#include "app/WebMenuScreen.h"
#include "app/ImageServiceLinks.h"
#include "app/PoiRowTemplates.h"
#include "app/ModeSelector.h"
#include "app/StationScreens.h"
#include "content/AudioManager.h"
#include "content/FullscreenMediaController.h"
#include "content/ScavengerHuntProgressbar.h"
#include "data/GetInfoFromTheasoftXML.h"
#include "data/DeepLinkManager.h"
#include "screens/TourShareURL.h"
#include "data/UserManager.h"
#include "editor/CameraAdjustmentComponent.h"
#include "editor/CameraAdjustmentController.h"
#include "editor/DeridiriManager.h"
#include "ui/NavButton.h"
#include "editor/EditToolbar.h"
#include "editor/ObjectManipulation.h"
#include "editor/StationCalibrationEditor.h"
#include "editor/UndoRedoStack.h"
#include "editor/ObjectOrganizer.h"
#include "editor/PullToRefresh.h"
#include "editor/RecyclingListView.h"
#include "editor/SceneListItemManager.h"
#include "editor/DeridiriItemField.h"
#include "editor/SceneOrganizer.h"
#include "editor/StationListItemManager.h"
#include "editor/StationOrganizer.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/BaseMessageSystem.h"
#include "frame/DebugLogMessage.h"
#include "frame/DirectMessageSystem.h"
#include "frame/IARSwitch.h"
#include "frame/ILocationStatus.h"
#include "frame/INotificationService.h"
#include "frame/IPersonaRights.h"
#include "frame/IToastService.h"
#include "frame/InternetChecker.h"
#include "frame/Logger.h"
#include "frame/MirvelProjectManager.h"
#include "frame/MirvelSDK.h"
#include "frame/PermissionsManager.h"
#include "frame/RequestPermission.h"
#include "frame/StatusChecker.h"
#include "location/ContentManager.h"
#include "location/CurrentLocationManager.h"
#include "location/DirectionsController.h"
#include "location/DirectionsLineRendererManager.h"
#include "location/DurationLabelManager.h"
#include "location/MapController.h"
#include "location/MiniMapViewController.h"
#include "location/UserLocationMarkerController.h"
#include "platform/map/DirectionsServices.h"
#include "location/MapDecorations.h"
#include "location/MapUIController.h"
#include "location/MapLocationService.h"
#include "location/PreviewPanelController.h"
#include "location/StationMarkerSet.h"
#include "multiuser/GuideModeController.h"
#include "multiuser/GuideIndicatorController.h"
#include "multiuser/LivestreamModeController.h"
#include "multiuser/MultiPeerBackend.h"
#include "multiuser/MultipeerManager.h"
#include "multiuser/PaparazzoUIController.h"
#include "multiuser/ScreenSwipeGesture.h"
#include "multiuser/StartStationButtonLogic.h"
#include "multiuser/StationAndSceneSync.h"
#include "multiuser/SyncedUserLocation.h"
#include "multiuser/ToggleTopMenu.h"
#include "multiuser/SyncedVideoChannel.h"
#include "multiuser/TourCommandInterpreter.h"
#include "screens/IdleScreenBehaviour.h"
#include "screens/OnboardingController.h"
#include "screens/LanguageSelectorBehaviour.h"
#include "screens/OnboardingMediaPreloader.h"
#include "screens/OnboardingScreen.h"
#include "screens/OnboardingScreenMedia.h"
#include "engine/AspectRatioFitter.h"
#include "ui/RawImageAspectFitter.h"
#include "screens/OnboardingText.h"
#include "screens/OnboardingRetryStreaming.h"
#include "screens/OnboardingSkipButton.h"
#include "screens/OnboardingVideoPlayer.h"
#include "screens/PermissionOnboardingSpinner.h"
#include "frame/PerformanceGraph.h"
#include "engine/Graphic.h"
#include "screens/SettingsMaintenanceTools.h"
#include "screens/SettingsViewController.h"
#include "screens/SupportNotificationController.h"
#include "screens/SupportViewController.h"
#include "screens/SliderValueToText.h"
#include "screens/ToggleSlider.h"
#include "screens/GenerateButtons.h"
#include "screens/SupportContactFormView.h"
#include "location/MapUIController.h"
#include "engine/Button.h"
#include "engine/RawImage.h"
#include "engine/CanvasGroup.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "screens/CameraOnboardingViewController.h"
#include "ui/MultiButton.h"
#include "ui/HelpScreenOpener.h"
#include "ui/HelpScreenViewController.h"
#include "ui/InfoOverlay.h"
#include "ui/Notification.h"
#include "ui/PoiBehaviour.h"
#include "ui/PoiVideoComponent.h"
#include "ui/PopupWindow.h"
#include "ui/UIManager.h"
#include "editor/TagToggleBehaviour.h"
#include "app/SceneObjectCensus.h"
#include "WidgetCensus.h"

namespace Mirvel::App::Census {

// Collects what is missing, one line per gap: "<Component>: <what>".
class Gaps {
 public:
  // The world is kept by reference, so a Gaps object must not outlive the world it checks.
  // TakeCensus makes one per run and passes it by reference to each helper, so that all gaps land
  // in one list in the order the checks run.
  explicit Gaps(Engine::World& world) : world_(world) {}

  // The one component of type T (inactive ones count), or a gap.
  template <class T>
  T* One(const std::string& name) {
    // Passing true makes the search take in inactive components as well, so a screen that is
    // hidden at start still counts as present. Without it the census would report such a screen as
    // missing although it stands in the scene.
    const auto all = world_.FindComponents<T>(true);
    // A missing component gives one line and a null result. Callers wrap their link checks in an
    // if on that result, so one absent component does not also list each of its links, and nothing
    // is read through a null pointer.
    if (all.empty()) {
      lines_.push_back(name + ": not in the main scene");
      return nullptr;
    }
    // A duplicate is a gap too, but the first instance is still returned so its links get checked.
    // With two popups the line reads "PopupWindow: 2 in the main scene, not one", and the links of
    // the second one are not looked at.
    if (all.size() > 1) lines_.push_back(name + ": " + std::to_string(all.size()) + " in the main scene, not one");
    return all.front();
  }
  void Need(bool present, const std::string& name, const std::string& what) {
    // The condition is worked out by the caller before this method runs, so a condition that reads
    // through a pointer has to guard itself with && or an enclosing if. The method itself only
    // decides whether a line is added.
    if (!present) lines_.push_back(name + ": " + what);
  }
  template <class P>
  void Link(const P& handle, const std::string& name, const std::string& field) {
    // P can be any handle type whose Get() compares with nullptr, which lets the same method serve
    // component, node and interface links. Callers pass the handle itself rather than its target,
    // so an unset handle becomes a line instead of a null access.
    Need(handle.Get() != nullptr, name, field + " not set");
  }
  // The reference is valid as long as the Gaps object lives. TakeCensus returns the list by value,
  // which copies the lines out before its local Gaps object is destroyed.
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  // A reference member also means a Gaps object cannot be assigned over, so each census run needs
  // its own.
  Engine::World& world_;
  // Lines are only ever appended, so their order is the order of the checks. An empty list is the
  // passing result.
  std::vector<std::string> lines_;
};

// The scene editor's own controls: every switch and the slider bound to its
// operation, every field with its parts, the tap targets and buttons.
inline void SceneEditorControlsCensus(Gaps& g, Editor::SceneListItemManager& detail) {
  const std::string s = "SceneListItemManager";
  // The list holds pointers to the handles, so each handle is read where it lives and not from a
  // copy. The first entry spells out std::pair because the element type is taken from it; the
  // braced entries after it are converted to that type, so their handles must have the same type.
  for (const auto& [ref, name] : {std::pair{&detail.keepSceneVisibleToggle, "keepSceneVisibleToggle"},
                                  {&detail.humanSegmentationToggle, "humanSegmentationToggle"},
                                  {&detail.glimoModeToggle, "glimoModeToggle"},
                                  {&detail.dirIndicatorToggle, "dirIndicatorToggle"},
                                  {&detail.indoorShadowsToggle, "indoorShadowsToggle"},
                                  {&detail.shadowsEnabled, "shadowsEnabled"},
                                  {&detail.audioAutoPlayToggle, "audioAutoPlayToggle"}}) {
    // An unset handle gives its one line here, and the checks below are skipped for it, so a
    // missing switch is not also reported as a switch that calls nothing.
    g.Link(*ref, s, name);
    if (Screens::ToggleSlider* toggle = ref->Get()) {
      // Both directions need a listener. A switch bound only for turning on would work once and
      // then change nothing when turned off, so either event being empty counts as a gap.
      g.Need(!toggle->onEnable.Empty() && !toggle->onDisable.Empty(), s, std::string(name) + " calls nothing");
      // A switch whose parent is the editor's own node has not been put in a row. Only the direct
      // parent is compared, so any node in between is enough to pass.
      g.Need(toggle->GetNode().Parent() != &detail.GetNode(), s, std::string(name) + " has no row of its own");
    }
  }
  // The slider has a single change event, so unlike the switches it takes one listener check, made
  // only once the link is known to be set.
  g.Link(detail.showSceneDistanceSlider, s, "showSceneDistanceSlider");
  if (Engine::Slider* slider = detail.showSceneDistanceSlider.Get())
    g.Need(!slider->OnValueChanged.Empty(), s, "showSceneDistanceSlider calls nothing");
  for (const auto& [ref, name] : {std::pair{&detail.dateItemField, "dateItemField"},
                                  {&detail.descriptionItemField, "descriptionItemField"},
                                  {&detail.locationItemField, "locationItemField"},
                                  {&detail.audioItemField, "audioItemField"}}) {
    // The four fields share one type and are checked for the same parts: the assigned and
    // unassigned views, the input, the label and the assign and clear buttons. One message covers
    // them all, so "dateItemField lacks a part" means at least one of those handles is null.
    g.Link(*ref, s, name);
    if (Editor::DeridiriItemField* field = ref->Get())
      g.Need(field->Assigned.Get() && field->Unassigned.Get() && field->valueInputField.Get() &&
                 field->valueLabel.Get() && field->assignButton.Get() && field->clearButton.Get(),
             s, std::string(name) + " lacks a part");
  }
  // This handle points to a node and not to a button, so being set does not prove that it can be
  // tapped. The Button component on the node is looked up separately.
  g.Link(detail.assignToStationButton, s, "assignToStationButton");
  if (Engine::Node* station = detail.assignToStationButton.Get())
    g.Need(station->GetComponent<Engine::Button>() != nullptr, s, "assignToStationButton takes no tap");
  // An unset title is passed over here because TakeCensus reports it as detailEditor.titleText
  // before it calls this function. This check adds only that the text's node can be tapped.
  if (Engine::Text* title = detail.titleText.Get())
    g.Need(title->GetNode().GetComponent<Engine::Button>() != nullptr, s, "its title takes no tap");
  // These buttons have no handle on the editor, so they are found by path, for example
  // "Controls/DeleteScene" under the editor's node. Renaming or moving one of the nodes without
  // changing this list makes the census report it as missing.
  for (const char* button : {"DeleteScene", "DeleteAllObjects", "ShowInAR", "CloseSceneEditor"}) {
    Engine::Node* node = detail.GetNode().Find(std::string("Controls/") + button);
    auto* b = node ? node->GetComponent<Engine::Button>() : nullptr;
    // A missing node, a node without a button and a button without a listener all end in the same
    // line, since each leaves the person with nothing to press. The null test comes first because
    // OnClick is read through the pointer.
    g.Need(b && !b->OnClick().Empty(), s, std::string("no ") + button + " button");
  }
  // The canvas group is looked for on the editor's own node; one on a child or a parent would not
  // satisfy the check.
  g.Need(detail.GetNode().GetComponent<Engine::CanvasGroup>() != nullptr, s, "it cannot come in as a page");
}

// The station editor's own controls, each bound to its operation: the
// title's and number's taps (OnTitleTapped, OnOrderTapped), the date,
// progress and no-AR text fields (OnDateFromPressed/ClearDateFrom,
// OnDateToPressed/ClearDateTo, OnProgressPressed/ClearProgress, AssignNotes),
// the switches (OnToggleAR, OnTogglePinned, OnToggleMultiUser, OnToggleECA),
// PlaceOnMap and CloseDetailView; the thumbnail row's buttons
// (SelectStationThumbnail, ClearStationThumbnail), the intro video field
// (OnSelectIntroVideo, ClearIntroVideo), the tag switches' template
// (TagToggleBehaviour.OnTagToggle); and its calibration section: the mode's
// dropdown (OnCalibrationMethodChanged), the anchors section's AddAnchor and
// DeleteAnchors, both previews (ShowInAR) and DeleteStation.
inline void StationEditorControlsCensus(Gaps& g, Editor::StationListItemManager& detail) {
  const std::string s = "StationListItemManager";
  for (const auto& [text, name] : {std::pair{&detail.titleText, "titleText"}, {&detail.stationOrder, "stationOrder"}})
    if (Engine::Text* t = text->Get()) {
      // The Button is expected on the same node as the text. A title with a button but no listener
      // is reported just like one without a button, as a tap would do nothing in either case.
      auto* b = t->GetNode().GetComponent<Engine::Button>();
      g.Need(b && !b->OnClick().Empty(), s, std::string(name) + " takes no tap");
    }
  // The third value tells how a field takes its content: true means the field must have onSelect,
  // false means it must have onAssign. Only the notes field is marked false. A new field in this
  // list needs the right value, or it is checked for the wrong callback.
  for (const auto& [field, name, selects] :
       {std::tuple{&detail.dateFromField, "dateFromField", true}, {&detail.dateToField, "dateToField", true},
        {&detail.progressField, "progressField", true}, {&detail.notesItemField, "notesItemField", false},
        {&detail.introVideoItemField, "introVideoItemField", true}}) {
    // Here the handle sits one level deeper than in the scene editor, in the field's control
    // member, so the list points to the wrapping struct and the link is read through it.
    g.Link(field->control, s, name);
    if (Editor::DeridiriItemField* f = field->control.Get()) {
      g.Need(f->Assigned.Get() && f->Unassigned.Get() && f->valueInputField.Get() && f->valueLabel.Get() &&
                 f->assignButton.Get() && f->clearButton.Get(),
             s, std::string(name) + " lacks a part");
      // onClear is required of every field, and then one of onSelect and onAssign by the flag
      // above. For dateFromField the test is onClear and onSelect; for notesItemField it is
      // onClear and onAssign.
      g.Need(static_cast<bool>(f->onClear) && (selects ? static_cast<bool>(f->onSelect) : static_cast<bool>(f->onAssign)),
             s, std::string(name) + " calls nothing");
    }
  }
  // The same tests as for the scene editor's switches, again through a control member: the link is
  // set, both events have listeners, and the switch has a parent of its own below the editor's
  // node.
  for (const auto& [toggle, name] :
       {std::pair{&detail.isARToggle, "isARToggle"}, {&detail.isPinnedToggle, "isPinnedToggle"},
        {&detail.enableMultiUserToggle, "enableMultiUserToggle"}, {&detail.cloudAnchorsToggle, "cloudAnchorsToggle"}}) {
    g.Link(toggle->control, s, name);
    if (Screens::ToggleSlider* t = toggle->control.Get()) {
      // Emptiness is all that is tested. The census sees that something is bound to each event,
      // not which operation it is, so a switch bound to the wrong operation still passes here.
      g.Need(!t->onEnable.Empty() && !t->onDisable.Empty(), s, std::string(name) + " calls nothing");
      g.Need(t->GetNode().Parent() != &detail.GetNode(), s, std::string(name) + " has no row of its own");
    }
  }
  // Entries may contain a further level, since the path is joined before the search:
  // "Anchors/AddAnchor" is looked up as "Controls/Anchors/AddAnchor". Moving a button between
  // sections therefore means changing its entry here.
  for (const char* button : {"PlaceOnMap", "CloseStationEditor", "DeleteStation", "Anchors/AddAnchor",
                             "Anchors/DeleteAnchors", "ARPreview", "NoARPreview", "SelectThumbnail",
                             "ClearThumbnail"}) {
    Engine::Node* node = detail.GetNode().Find(std::string("Controls/") + button);
    auto* b = node ? node->GetComponent<Engine::Button>() : nullptr;
    g.Need(b && !b->OnClick().Empty(), s, std::string("no ") + button + " button");
  }
  // The tag switches are made from the template when the editor first fills.
  g.Need(detail.deridiriTagsListSection.Get() && static_cast<bool>(detail.tagToggleObject.build), s,
         "no tag section or tag template");
  // The template can be checked for its wiring only by building a copy, because no tag switch
  // stands in the scene until the editor fills. Both the section and the template must be set
  // first; if either is missing, the line above has already said so.
  if (Engine::Node* tags = detail.deridiriTagsListSection.Get(); tags && detail.tagToggleObject.build) {
    // The copy is made under the real tag section, in the world being checked. For a moment the
    // scene therefore holds one more switch than it should, which is why it is removed again in
    // this same block.
    Engine::Node* probe = detail.GetWorld().Instantiate(detail.tagToggleObject, tags);
    auto* tag = probe ? probe->GetComponent<Editor::TagToggleBehaviour>() : nullptr;
    // Each step passes null on to the next, so a template without the tag component, or a tag
    // component without its switch, ends as a null toggle and is reported by the one check that
    // follows.
    Screens::ToggleSlider* toggle = tag ? tag->tagSwitch.Get() : nullptr;
    g.Need(toggle && !toggle->onEnable.Empty() && !toggle->onDisable.Empty(), s, "its tag switches call nothing");
    // The copy has to go at once. Left in place, it would stay in the section as a stray tag and
    // be found by later searches of this world. The tag and toggle pointers must not be used after
    // this call.
    if (probe) detail.GetWorld().DestroyImmediate(probe);
  }
  // The calibration section is expected on the detail editor's own node. EditToolCensus separately
  // checks that the scene holds exactly one such component and that its links are set, so here
  // only its place and its dropdown matter.
  auto* calibration = detail.GetNode().GetComponent<Editor::StationCalibrationEditor>();
  g.Need(calibration != nullptr, s, "its detail editor has no calibration section");
  if (calibration) {
    g.Link(calibration->calibrationMethodDropdown, "StationCalibrationEditor", "calibrationMethodDropdown");
    if (Engine::Dropdown* d = calibration->calibrationMethodDropdown.Get())
      g.Need(!d->OnValueChanged.Empty(), "StationCalibrationEditor", "calibrationMethodDropdown calls nothing");
  }
}

// The in-AR editor: manipulation, toolbar and tools, history, camera panel.
inline void EditToolCensus(Gaps& g, Engine::World& world) {
  // A missing manipulation component gives its single line from One, and the whole block of link
  // checks below is then passed over.
  auto* manipulation = g.One<Editor::ObjectManipulation>("ObjectManipulation");
  if (manipulation) {
    const std::string n = "ObjectManipulation";
    g.Link(manipulation->arSceneManager, n, "arSceneManager");
    g.Link(manipulation->contentManager, n, "contentManager");
    g.Link(manipulation->objectsOrigin, n, "objectsOrigin");
    g.Link(manipulation->deridiriManager, n, "deridiriManager");
    g.Link(manipulation->editToolbar, n, "editToolbar");
    g.Link(manipulation->removeObjectButton, n, "removeObjectButton");
    g.Link(manipulation->popup, n, "popup");
    g.Link(manipulation->objectManipulationPanel, n, "objectManipulationPanel");
    g.Link(manipulation->panelContent, n, "panelContent");
    g.Link(manipulation->panelEnableToggle, n, "panelEnableToggle");
    g.Link(manipulation->sceneButtonText, n, "sceneButtonText");
    g.Link(manipulation->pickupButton, n, "pickupButton");
    // The exact number guards the loop that follows: an empty list would pass the loop without a
    // single check, and a fourth button would mean this expectation has to be changed along with
    // the panel.
    g.Need(manipulation->TransformPanelButtons().size() == 3, n, "not the move, rotate and scale buttons");
    for (UI::MultiButton* b : manipulation->TransformPanelButtons())
      g.Need(!b->buttonFaces.empty() && b->button.Get(), n, b->GetNode().Name() + " has no faces or no button");
    // The pick-up button is checked apart from the three transform buttons and must have exactly
    // two faces. If its handle is unset, the link check above has already reported it.
    if (UI::MultiButton* pickup = manipulation->pickupButton.Get())
      g.Need(pickup->buttonFaces.size() == 2, n, "the pick-up button has not its two faces");
    // This and the three hooks after it are callables and not handles, so they have no Get() for
    // Link to test. Converting to bool tells whether a function has been assigned, without calling
    // it.
    g.Need(static_cast<bool>(manipulation->isCalibrated), n, "isCalibrated not set");
    g.Need(static_cast<bool>(manipulation->arCamera), n, "arCamera not set");
    g.Need(static_cast<bool>(manipulation->arRig), n, "arRig not set (the carried object's plane raycast)");
    g.Need(static_cast<bool>(manipulation->switchPlaneDetection), n, "switchPlaneDetection not set (edit mode's planes)");
    // Identity is compared, not just presence. If another host were registered for this world, the
    // scenes would talk to that one while the component found here stayed idle, and a plain null
    // test would not show it.
    g.Need(ARScene::ISceneEditingHost::Registered(world) == manipulation, n, "not the scenes' editing host");
    if (auto* scenes = world.FindComponent<ARScene::ARSceneManager>(true))
      g.Need(scenes->editor.Get() == manipulation, n, "not the scene manager's editor");
  }
  // The tools, the edit buttons and the links back to the toolbar are all checked inside this
  // block, so a missing toolbar gives one line and leaves the rest of the block out.
  if (auto* toolbar = g.One<Editor::EditToolbar>("EditToolbar")) {
    const std::string n = "EditToolbar";
    g.Link(toolbar->deridiriManager, n, "deridiriManager");
    g.Link(toolbar->objectManipulation, n, "objectManipulation");
    g.Link(toolbar->guideModeController, n, "guideModeController");
    g.Link(toolbar->arSceneManager, n, "arSceneManager");
    g.Need(static_cast<bool>(toolbar->hideMiniMap), n, "hideMiniMap not set");
    // This ties the census to the state right after start. Taken after something has opened the
    // toolbar, it would report a gap although every link is in order.
    g.Need(!toolbar->IsShown(), n, "shown at start");
    // All components derived from EditTool under the toolbar are counted, inactive ones included.
    // Adding or removing a tool means changing this number, besides giving the tool its own checks
    // below.
    g.Need(toolbar->GetNode().GetComponentsInChildren<Editor::EditTool>(true).size() == 6, n, "not the six tools");
    if (auto* tool = g.One<Editor::UndoRedoTool>("UndoRedoTool")) {
      g.Link(tool->undoButton, "UndoRedoTool", "undoButton");
      g.Link(tool->redoButton, "UndoRedoTool", "redoButton");
    }
    if (auto* tool = g.One<Editor::CameraAdjustmentTool>("CameraAdjustmentTool"))
      g.Link(tool->cameraAdjustmentController, "CameraAdjustmentTool", "cameraAdjustmentController");
    // The content-screen button: over AR without a calibration it asks to
    // calibrate by hand, which takes the station as its QR code would.
    if (auto* tool = g.One<Editor::DeridiriTool>("DeridiriTool")) {
      // The button must be on the tool's own node and must have a listener. A button on a child
      // node does not count.
      Engine::Button* open = tool->GetNode().GetComponent<Engine::Button>();
      g.Need(open && !open->OnClick().Empty(), "DeridiriTool", "no button opening the content screen");
    }
    // The ways into editing: the edit button (map and AR: the content
    // screen) and the AR screen's edit-mode button (the edit toolbar).
    for (const char* name : {"EditContentButton", "EditModeButton"}) {
      // The buttons are found by node name among the navigation buttons, wherever they stand in
      // the scene, so they can be moved freely but not renamed. If two carried the same name, the
      // last one found would be checked.
      Engine::Node* node = nullptr;
      for (auto* nav : world.FindComponents<UI::NavButton>(true))
        if (nav->GetNode().Name() == name) node = &nav->GetNode();
      auto* b = node ? node->GetComponent<Engine::Button>() : nullptr;
      g.Need(b && !b->OnClick().Empty(), name, "takes no tap");
    }
    // Only the manipulation link is checked here, with the other editing tools. The same
    // component's content screen and toolbar links are checked in TakeCensus, so a new link on it
    // can go in either place but should not be listed twice.
    if (auto* link = g.One<CalibrationEditingLink>("CalibrationEditingLink"))
      g.Link(link->objectManipulation, "CalibrationEditingLink", "objectManipulation");
    // FindComponent is used and not One, because TakeCensus already reports a missing or doubled
    // DeridiriManager. Using One again would put the same line in the list twice. The mini map
    // below is treated alike.
    if (auto* screen = world.FindComponent<Editor::DeridiriManager>(true))
      g.Link(screen->editToolbar, "DeridiriManager", "editToolbar");
    if (auto* mini = world.FindComponent<Location::MiniMapViewController>(true))
      g.Need(static_cast<bool>(mini->isEditToolbarShown), "MiniMapViewController", "isEditToolbarShown not set");
  }
  // One also makes sure there is no second calibration section in the scene, which the lookup on
  // the station editor's node alone would not show.
  if (auto* calibration = g.One<Editor::StationCalibrationEditor>("StationCalibrationEditor")) {
    const std::string n = "StationCalibrationEditor";
    g.Link(calibration->stationEditor, n, "stationEditor");
    g.Link(calibration->deridiriManager, n, "deridiriManager");
    g.Link(calibration->arCalibration, n, "arCalibration");
    g.Link(calibration->contentManager, n, "contentManager");
    g.Link(calibration->previewPanel, n, "previewPanel");
    g.Link(calibration->editToolbar, n, "editToolbar");
    g.Link(calibration->objectManipulation, n, "objectManipulation");
    g.Link(calibration->popup, n, "popup");
    g.Link(calibration->deridiriAnchorsListParent, n, "deridiriAnchorsListParent");
    g.Link(calibration->deridiriAnchorsList, n, "deridiriAnchorsList");
    // The database is reached through a callable and not through a handle, so what is tested is
    // that a function is assigned. Whether that function returns a database is not tried here.
    g.Need(static_cast<bool>(calibration->databaseManager), n, "databaseManager not set");
  }
  // The history needs links to what it acts on as well as to the peer connection; each is reported
  // on its own line so that a single forgotten assignment can be told from a component that was
  // never connected.
  if (auto* history = g.One<Editor::UndoRedoController>("UndoRedoController")) {
    const std::string n = "UndoRedoController";
    g.Link(history->objectManipulation, n, "objectManipulation");
    g.Link(history->cameraAdjustmentController, n, "cameraAdjustmentController");
    g.Link(history->contentManager, n, "contentManager");
    g.Link(history->multipeerManager, n, "multipeerManager");
  }
  // Besides its links, the camera panel has to offer a control for each property it lists, which
  // the loop at the end of this block compares by name.
  if (auto* camera = g.One<Editor::CameraAdjustmentController>("CameraAdjustmentController")) {
    const std::string n = "CameraAdjustmentController";
    g.Link(camera->panel, n, "panel");
    g.Link(camera->presetParentContainer, n, "presetParentContainer");
    g.Link(camera->contentManager, n, "contentManager");
    g.Link(camera->popup, n, "popup");
    g.Link(camera->stationTitle, n, "stationTitle");
    g.Link(camera->guideModeController, n, "guideModeController");
    g.Link(camera->presetButtonTemplate, n, "presetButtonTemplate");
    g.Need(static_cast<bool>(camera->isPopupOpen), n, "isPopupOpen not set");
    // One control, bound to its widget, for every property the panel edits.
    const auto controls = camera->GetNode().GetComponentsInChildren<Editor::CameraAdjustmentComponent>(true);
    // The panel's own list of properties drives the loop, so a property added to shownControls
    // without a control is reported by name. The reverse is not checked: a control whose property
    // is not in the list is passed over.
    for (const std::string& name : camera->shownControls) {
      const auto it = std::find_if(controls.begin(), controls.end(),
                                   [&](const Editor::CameraAdjustmentComponent* c) { return c->shaderProperty == name; });
      g.Need(it != controls.end(), n, "no control for " + name);
      // The iterator must not be read when nothing was found, so the two link checks are skipped
      // for a property that has no control.
      if (it == controls.end()) continue;
      g.Link((*it)->widget, "CameraAdjustmentComponent " + name, "widget");
      g.Link((*it)->controller, "CameraAdjustmentComponent " + name, "controller");
    }
  }
}

// The gaps of the main scene in `world` (empty: everything is there and connected).
inline std::vector<std::string> TakeCensus(Engine::World& world) {
  // All checks in this function and in the helpers it calls write to this one object. A gap does
  // not stop the run, so one census shows every gap found and not just the first.
  Gaps g(world);
  using General::Global;

  // The global object comes first, as many other components are reached through it. Its links are
  // tested one by one, so a member added to it is covered only if a line is added here as well.
  if (auto* global = g.One<Global>("Global")) {
    const std::string n = "Global";
    // This asks the object itself whether its wiring ran; the lines that follow test single
    // members. If the wiring did not run, expect this line at the head of a longer run of unset
    // links.
    g.Need(global->IsWired(), n, "not wired at wake");
    // The configuration and the database are compared with nullptr directly and not through Link,
    // whose message would speak of a link that is not set and not of missing data.
    g.Need(global->settings != nullptr, n, "no working configuration");
    g.Need(global->databaseManager != nullptr, n, "no tour database");
    g.Link(global->projectManager, n, "projectManager");
    g.Link(global->cloudBackendHandler, n, "cloudBackendHandler");
    g.Link(global->loginState, n, "loginState");
    g.Link(global->cloudBackend, n, "cloudBackend");
    g.Need(static_cast<bool>(global->saveEditsAfterLoginDownload), n, "saveEditsAfterLoginDownload not set");
    g.Link(global->arCalibrationManager, n, "arCalibrationManager");
    g.Link(global->objectsOrigin, n, "objectsOrigin");
    g.Link(global->mapController, n, "mapController");
    g.Link(global->currentLocationManager, n, "currentLocationManager");
    g.Link(global->contentManager, n, "contentManager");
    g.Link(global->tourContent, n, "tourContent");
    g.Link(global->previewPanelController, n, "previewPanelController");
    g.Link(global->poiPanel, n, "poiPanel");
    g.Link(global->onboardingController, n, "onboardingController");
    g.Link(global->deridiriManager, n, "deridiriManager");
    g.Link(global->multipeerManager, n, "multipeerManager");
    g.Link(global->genericPopup, n, "genericPopup");
    g.Link(global->genericNotification, n, "genericNotification");
    g.Link(global->infoOverlay, n, "infoOverlay");
    g.Link(global->masterCanvas, n, "masterCanvas");
    g.Link(global->popUpCanvas, n, "popUpCanvas");
    g.Link(global->uiManager, n, "uiManager");
    g.Link(global->adminLogger, n, "adminLogger");
    g.Link(global->performanceGraph, n, "performanceGraph");
    g.Link(global->guestModeSettingsButton, n, "guestModeSettingsButton");
    g.Link(global->oneshotAudioSource, n, "oneshotAudioSource");
    g.Link(global->permissionsManager, n, "permissionsManager");
    g.Link(global->messageSystem, n, "messageSystem");
    g.Link(global->internetChecker, n, "internetChecker");
    g.Link(global->statusChecker, n, "statusChecker");
    g.Link(global->modeSelector, n, "modeSelector");
    g.Link(global->editToolbar, n, "editToolbar");
  }
  // The result is not used: for this component the census asks only that there is exactly one in
  // the scene, and it checks no links.
  g.One<General::MirvelProjectManager>("MirvelProjectManager");
  // The user manager and the cloud handler below point to each other, and each end is set
  // separately. Both directions are therefore checked, since one can be set while the other is
  // still null.
  if (auto* users = g.One<Data::UserManager>("UserManager")) {
    g.Link(users->cloudBackendHandler, "UserManager", "cloudBackendHandler");
    g.Need(static_cast<bool>(users->databaseManager), "UserManager", "databaseManager not set");
  }
  if (auto* cloud = g.One<Data::CloudBackendHandler>("CloudBackendHandler")) {
    g.Link(cloud->userManager, "CloudBackendHandler", "userManager");
    g.Need(static_cast<bool>(cloud->databaseManager), "CloudBackendHandler", "databaseManager not set");
    // The link checks cannot show whether the handler has a backend behind it, so it is asked
    // directly. A handler with all its links set but not initialised still counts as a gap.
    g.Need(cloud->IsInitialized(), "CloudBackendHandler", "no cloud backend");
  }
  if (auto* link = g.One<CloudBackendLink>("CloudBackendLink")) g.Link(link->handler, "CloudBackendLink", "handler");
  // The login screen mixes handles, tested with Link, and callables such as returnToMap, tested by
  // converting them to bool. An unassigned callable would otherwise come to light only when a
  // person reaches that step.
  if (auto* login = g.One<Screens::LoginViewController>("LoginViewController")) {
    const std::string n = "LoginViewController";
    g.Link(login->usernameInputField, n, "usernameInputField");
    g.Link(login->passwordInputField, n, "passwordInputField");
    g.Link(login->loginButton, n, "loginButton");
    g.Link(login->userManager, n, "userManager");
    g.Link(login->popup, n, "popup");
    g.Need(static_cast<bool>(login->databaseManager), n, "databaseManager not set");
    g.Need(static_cast<bool>(login->returnToMap), n, "returnToMap not set");
    g.Link(login->contentLayoutGroup, n, "contentLayoutGroup");
    g.Link(login->backButton, n, "backButton");
    g.Link(login->settingsScreen, n, "settingsScreen");
    g.Need(static_cast<bool>(login->setHelpDeskIdentity), n, "setHelpDeskIdentity not set");
  }
  // The login screen's fields give live feedback (the e-mail field its address check).
  if (auto* email = g.One<Screens::EmailFieldController>("EmailFieldController")) {
    // The two feedback images and the two texts are separate links, so a field that can show
    // success but not an error is reported for exactly the missing part.
    const std::string n = "EmailFieldController";
    g.Link(email->inputField, n, "inputField");
    g.Link(email->outline, n, "outline");
    g.Link(email->errorFeedbackImage, n, "errorFeedbackImage");
    g.Link(email->successFeedbackImage, n, "successFeedbackImage");
    g.Link(email->errorFeedbackText, n, "errorFeedbackText");
    g.Link(email->errorEmailIDText, n, "errorEmailIDText");
  }
  g.One<General::Logger>("Logger");
  if (auto* status = g.One<General::AppStatus>("AppStatus")) g.Link(status->contentManager, "AppStatus", "contentManager");

  // Core services: permissions, the SDK and its text commands, connectivity.
  auto* permissions = g.One<General::PermissionsManager>("PermissionsManager");
  // Being in the scene is not enough for the SDK: it must also report itself initialised, so the
  // census has to be taken after the app has started up.
  if (auto* sdk = g.One<Core::MirvelSDK>("MirvelSDK")) g.Need(sdk->IsInitialized(), "MirvelSDK", "not initialised");
  // The dispatcher is checked for what has registered with it as well as for its own place. A
  // command without a handler would leave no unset link behind, so the handlers have to be looked
  // through.
  if (auto* commands = g.One<Core::DirectMessageSystem>("DirectMessageSystem")) {
    const std::string n = "DirectMessageSystem";
    // The static instance and the component in the scene must be the same object. Otherwise
    // handlers could be registered with one dispatcher while messages go to the other.
    g.Need(Core::BaseMessageSystem::Instance() == commands, n, "not the dispatcher's single instance");
    // The flags are set while walking the handlers and tested after the loop, so the order of
    // registration does not matter and handlers of other types are simply passed over.
    bool log = false, request = false;
    for (Core::CoreMessageBase* handler : commands->RegisteredHandlers()) {
      if (dynamic_cast<Core::DebugLogMessage*>(handler)) log = true;
      // The cast serves two ends: it shows that a handler of this type is registered, and it gives
      // access to the requester. A handler without a requester sets the flag but still gives a
      // line of its own.
      if (auto* r = dynamic_cast<Core::RequestPermission*>(handler)) {
        request = true;
        g.Need(r->HasPermissionRequester(), n, "\"requestPermission\" has no permission requester");
      }
    }
    g.Need(log, n, "no \"log\" handler registered");
    g.Need(request, n, "no \"requestPermission\" handler registered");
  }
  if (auto* internet = g.One<General::InternetChecker>("InternetChecker")) {
    // Code that asks for the static instance must get the component that is in the scene, so the
    // two pointers are compared and a null instance fails as well.
    g.Need(General::InternetChecker::Instance() == internet, "InternetChecker", "not the single instance");
    // Toasts and the AR switch are reached through registered interfaces, not through links on the
    // checker. They are listed under its name because it would be left without them, even though
    // the missing registration belongs elsewhere.
    g.Need(General::IToastService::Registered() != nullptr, "InternetChecker", "no toast service registered");
    g.Need(General::IARSwitch::Registered() != nullptr, "InternetChecker", "no AR switch registered");
  }
  if (auto* watchdog = g.One<General::StatusChecker>("StatusChecker")) {
    // Both parts must hold: the component is active and enabled, and its currentTime is above
    // zero. With currentTime at exactly 0 an enabled checker is reported, so the world has to be
    // in a running state when the census is taken.
    g.Need(watchdog->IsActiveAndEnabled() && watchdog->currentTime > 0, "StatusChecker", "not ticking");
    // The three interfaces below are registered by other parts of the app. A null here says that
    // no provider has registered, while the checker itself may be placed and enabled correctly.
    g.Need(General::IPersonaRights::Registered() != nullptr, "StatusChecker", "no persona rights registered");
    g.Need(General::ILocationStatus::Registered() != nullptr, "StatusChecker", "no location status registered");
    g.Need(General::INotificationService::Registered() != nullptr, "StatusChecker", "no notification service");
  }

  // Location and map.
  if (auto* service = g.One<Location::MapLocationService>("MapLocationService"))
    g.Need(permissions && service->permissionsManager.Get() == permissions, "MapLocationService",
           "permissionsManager not the scene's");
  // The content manager, the map, the preview panel and the location manager refer to one another.
  // Each block tests only the handles its own component holds, so a link missing on one side shows
  // under the component that lacks it.
  if (auto* content = g.One<Location::ContentManager>("ContentManager")) {
    const std::string n = "ContentManager";
    g.Link(content->mapController, n, "mapController");
    g.Link(content->previewPanelController, n, "previewPanelController");
    g.Link(content->arCalibrationManager, n, "arCalibrationManager");
    g.Link(content->arSceneManager, n, "arSceneManager");
    g.Link(content->currentLocationManager, n, "currentLocationManager");
    g.Link(content->loginState, n, "loginState");
  }
  // These links overlap with those of the content manager but are separate handles. That one
  // component knows the scene manager does not mean the other does, so each set is tested in full.
  if (auto* location = g.One<Location::CurrentLocationManager>("CurrentLocationManager")) {
    const std::string n = "CurrentLocationManager";
    g.Link(location->mapController, n, "mapController");
    g.Link(location->contentManager, n, "contentManager");
    g.Link(location->previewPanelController, n, "previewPanelController");
    g.Link(location->arCalibrationManager, n, "arCalibrationManager");
    g.Link(location->arSceneManager, n, "arSceneManager");
    g.Link(location->guidingSplineManager, n, "guidingSplineManager");
    g.Link(location->objectsOrigin, n, "objectsOrigin");
  }
  if (auto* preview = g.One<Location::PreviewPanelController>("PreviewPanelController")) {
    const std::string n = "PreviewPanelController";
    g.Link(preview->contentManager, n, "contentManager");
    g.Link(preview->currentLocationManager, n, "currentLocationManager");
    g.Link(preview->mapUIController, n, "mapUIController");
    g.Link(preview->poiPanel, n, "poiPanel");
    g.Link(preview->images, n, "images");
    g.Link(preview->fullscreenMedia, n, "fullscreenMedia");
    g.Link(preview->commandChannel, n, "commandChannel");
    // This handle and the no-AR indicator are set up with the panel's own content. They are tested
    // like the service links, as an unset one would leave the panel without that part.
    g.Link(preview->scrollContentMediaElement, n, "scrollContentMediaElement");
    g.Link(preview->noARIndicator, n, "noARIndicator");
    // The loop goes over pointers to the three node handles. For each, the handle is tested before
    // its node is asked for a Button, so an unset handle gives a line and not a null access. The
    // message is shared and does not say which of the three failed.
    for (const auto* button : {&preview->previewFinishedButton, &preview->previewSelectedButton, &preview->closeButton})
      g.Need(button->Get() && button->Get()->GetComponent<Engine::Button>(), n,
             "a preview button (finished, selected or close) is unset or carries no button");
  }
  if (auto* map = g.One<Location::MapController>("MapController")) {
    const std::string n = "MapController";
    g.Link(map->stationMarkerSet, n, "stationMarkerSet");
    g.Link(map->contentManager, n, "contentManager");
    g.Link(map->mapUIController, n, "mapUIController");
    // The handle is set to a node, and what counts is the component on that node. A handle that
    // points to some other node would pass a null test, so the TitleManager is looked up through
    // it.
    g.Need(map->cityTitle.Get() && map->cityTitle->GetComponent<Location::TitleManager>(), n,
           "cityTitle does not carry the TitleManager");
    g.Need(map->adminGpsMarker.Get() && map->adminGpsMarker->GetComponent<Location::AdminMarkersManager>(), n,
           "adminGpsMarker does not carry the AdminMarkersManager");
  }
  if (auto* directions = g.One<Location::DirectionsController>("DirectionsController")) {
    const std::string n = "DirectionsController";
    g.Link(directions->mapController, n, "mapController");
    g.Link(directions->walkingDirectionsLine, n, "walkingDirectionsLine");
    g.Link(directions->directionsLineRendererManager, n, "directionsLineRendererManager");
    g.Link(directions->durationLabel, n, "durationLabel");
    g.Need(static_cast<bool>(directions->walkingRoutePrefab.build), n, "walkingRoutePrefab not set");
    // The map is fetched again without One, since its absence has been reported above. Each use
    // below tests the pointer first, so with no map these checks give lines and do not crash.
    auto* map = world.FindComponent<Location::MapController>(true);
    // The link is checked from the map's side: it must lead to this very controller. The
    // controller's own mapController link, tested above, does not prove that the map points back.
    g.Need(map && map->directionsController.Get() == directions, n, "not the map's directionsController");
    g.Need(map && map->userLocationMarker.Get(), "MapController", "userLocationMarker not set");
    // The service belongs to the world and not to a component, so it is asked for through the
    // world. Without one the controller and its line could be fully linked and still get no route.
    g.Need(Platform::Map::DirectionsServices::Of(world).Service() != nullptr, n, "no directions service");
  }
  if (auto* line = g.One<Location::DirectionsLineRendererManager>("DirectionsLineRendererManager"))
    g.Link(line->map, "DirectionsLineRendererManager", "map");
  // The label has to know both the map and its text. With only one of the two set it would still
  // be in the scene and pass the presence check.
  if (auto* label = g.One<Location::DurationLabelManager>("DurationLabelManager")) {
    g.Link(label->map, "DurationLabelManager", "map");
    g.Link(label->durationText, "DurationLabelManager", "durationText");
  }
  if (auto* indicator = g.One<ARScene::DirectionIndicator>("DirectionIndicator")) {
    const std::string n = "DirectionIndicator";
    // Other code gets the indicator through the world's registration, so the registered object
    // must be the one found in the scene. An indicator that is placed but not registered is
    // reported here.
    g.Need(ARScene::DirectionIndicator::Registered(world) == indicator, n, "not the world's direction indicator");
    g.Link(indicator->_indicatorRect, n, "_indicatorRect");
    g.Link(indicator->_canvasGroup, n, "_canvasGroup");
    g.Link(indicator->_directionText, n, "_directionText");
    g.Link(indicator->indicatorImageParent, n, "indicatorImageParent");
    // The camera is supplied by a callable, so it can be assigned before any AR camera exists.
    // Only the assignment is tested; the callable is not run.
    g.Need(static_cast<bool>(indicator->arCamera), n, "arCamera not set");
    g.Need(static_cast<bool>(indicator->isFreePlacementStation), n, "isFreePlacementStation not set");
  }
  if (auto* behaviour = g.One<ARScene::DirectionIndicatorBehaviour>("DirectionIndicatorBehaviour")) {
    const std::string n = "DirectionIndicatorBehaviour";
    g.Link(behaviour->canvas, n, "canvas");
    g.Link(behaviour->guidingLine, n, "guidingLine");
    g.Link(behaviour->sceneManager, n, "sceneManager");
    g.Link(behaviour->images, n, "images");
    // Three providers share one line, so it says that at least one of camera, AR state and current
    // scene is not assigned, and the setup code has to be read to see which.
    g.Need(behaviour->arCamera && behaviour->isAROn && behaviour->currentScene, n, "camera, AR or scene providers not set");
  }
  if (auto* tracked = g.One<ARScene::TargetIndicator>("TargetIndicator")) {
    const std::string n = "TargetIndicator";
    // Three stages are told apart: the template to build from, the rectangle to put the copy in,
    // and the copy itself. The last can be missing while the first two are set, if the indicator
    // was never built.
    g.Need(static_cast<bool>(tracked->indicatorNode.build), n, "indicatorNode not set");
    g.Need(tracked->ParentNode() != nullptr, n, "no parent rectangle");
    g.Need(tracked->NodeIndicator() != nullptr, n, "no indicator instance");
  }
  if (auto* label = g.One<ARScene::IndicatorController>("IndicatorController")) {
    const std::string n = "IndicatorController";
    // The label's parts are tested one by one, so a template changed without one of them is
    // reported with the name of the exact field that was lost.
    g.Link(label->indicatorRectTransform, n, "indicatorRectTransform");
    g.Link(label->indicatorText, n, "indicatorText");
    g.Link(label->indicatorTextRect, n, "indicatorTextRect");
    g.Link(label->textBoxBackgroundSprite, n, "textBoxBackgroundSprite");
    g.Link(label->distanceText, n, "distanceText");
    g.Link(label->thumbnail, n, "thumbnail");
  }
  if (auto* marker = g.One<Location::UserLocationMarkerController>("UserLocationMarkerController")) {
    const std::string n = "UserLocationMarkerController";
    g.Link(marker->mapController, n, "mapController");
    g.Link(marker->rotateParent, n, "rotateParent");
    g.Link(marker->userLocationAccuracyParent, n, "userLocationAccuracyParent");
    // The map's handle to the marker is compared with this marker's own node. A map that points to
    // some other node would pass the earlier null test in the directions block but fails here.
    auto* map = world.FindComponent<Location::MapController>(true);
    g.Need(map && map->userLocationMarker.Get() == &marker->GetNode(), n, "not the map's userLocationMarker");
    // The marker needs a parent node because that is what gets shifted to move it. A marker placed
    // at the top of the scene, with no parent, is reported.
    g.Need(marker->GetNode().Parent() != nullptr, n, "no parent to shift it");
  }
  if (auto* mini = g.One<Location::MiniMapViewController>("MiniMapViewController")) {
    const std::string n = "MiniMapViewController";
    g.Link(mini->mapController, n, "mapController");
    g.Link(mini->mapUIController, n, "mapUIController");
    g.Link(mini->mapTexture, n, "mapTexture");
    g.Link(mini->userMarker, n, "userMarker");
    // The six providers are joined in one test because they are callables of the same standing. A
    // new provider on the mini map has to be added to this condition, or its absence goes
    // unreported.
    g.Need(mini->isCalibrating && mini->isTourStarted && mini->currentSceneIsFirstOfStation &&
               mini->isCurrentStationUsingFreePlacement && mini->hideSheet && mini->showOtherStationMarkers,
           n, "a provider is not set");
    auto* map = world.FindComponent<Location::MapController>(true);
    g.Need(map && map->isMiniMapVisible, "MapController", "isMiniMapVisible not set");
    // The back button has no handle, so it is looked up by name under the mini map's node. It
    // needs a listener as well, as it would otherwise be drawn and do nothing when tapped.
    Engine::Node* back = mini->GetNode().Find("BackToMapButton");
    auto* backButton = back ? back->GetComponent<Engine::Button>() : nullptr;
    g.Need(backButton && !backButton->OnClick().Empty(), n, "no back-to-map button");
  }
  if (auto* mapUi = g.One<Location::MapUIController>("MapUIController")) {
    const std::string n = "MapUIController";
    g.Link(mapUi->mapCamera, n, "mapCamera");
    g.Link(mapUi->mapAudioListener, n, "mapAudioListener");
    // The map camera and its listener are links to things in the scene, while the AR camera comes
    // from a callable, hence the different test.
    g.Need(static_cast<bool>(mapUi->arCamera), n, "arCamera not set");
  }
  // The title is checked from its own side here, for its link to the map. That the map's cityTitle
  // handle leads to a node with this component is checked in the map's block.
  if (auto* title = g.One<Location::TitleManager>("TitleManager")) g.Link(title->map, "TitleManager", "map");
  if (auto* admin = g.One<Location::AdminMarkersManager>("AdminMarkersManager"))
    g.Link(admin->map, "AdminMarkersManager", "map");
  g.One<Location::StationMarkerSet>("StationMarkerSet");
  if (auto* selector = g.One<General::ModeSelector>("ModeSelector")) {
    // The canvas group must be on the selector's own node, as for the scene editor.
    g.Need(selector->GetNode().GetComponent<Engine::CanvasGroup>() != nullptr, "ModeSelector", "no canvas group");
    // The environment behind the Go button is looked up inside this block, so it is not reported
    // when there is no selector at all. It must hold this selector and not merely some selector.
    auto* stations = g.One<StationEnvironment>("StationEnvironment");
    g.Need(stations && stations->modeSelector.Get() == selector, "ModeSelector", "not behind the Go button");
  }

  // UI.
  g.One<UI::UIManager>("UIManager");
  if (auto* panel = g.One<UI::PoiBehaviour>("PoiBehaviour")) {
    // The video row's template carries its row component with every part
    // (built in a world of its own: the census changes nothing it counts).
    Engine::World scratch;
    // Building the row in a separate world keeps the copy out of later searches and counts in the
    // main one. The scratch world is a local of this block, so the row goes with it and needs no
    // explicit removal. An empty template gives a null row.
    Engine::Node* row = panel->videoElement.build ? scratch.Instantiate(panel->videoElement) : nullptr;
    // A null row is passed on as a null component, so the check below reports both an unset
    // template and a template that lacks the component, with the same line.
    UI::PoiVideoComponent* video = row ? row->GetComponent<UI::PoiVideoComponent>() : nullptr;
    g.Need(video != nullptr, "PoiBehaviour", "videoElement has no PoiVideoComponent");
    if (video)
      g.Need(video->playButton.Get() && video->playButtonText.Get() && video->progressBar.Get() &&
                 video->referencedVideoPlayer.Get(),
             "PoiVideoComponent", "a part of the video row is not set");
  }
  // Every prompt lies below the onboarding and the fullscreen viewer.
  auto screensSet = [&g](const UI::Prompt& prompt, const std::string& n) {
    // Both hooks are needed together: one says whether the onboarding is shown, the other gives
    // its sort order. Knowing that it is visible without knowing its order is not enough to place
    // a prompt below it.
    g.Need(prompt.screens.onboardingVisible && prompt.screens.onboardingSortOrder, n, "screens: no onboarding");
    g.Need(prompt.screens.fullscreenMediaVisible && prompt.screens.fullscreenMediaSortOrder, n,
           "screens: no fullscreen viewer");
    g.Need(static_cast<bool>(prompt.screens.guideModeContentVisible), n, "screens: no content screen");
  };
  // The popup, the notification and the help window all pass through the same lambda, which takes
  // them as Prompt. A new kind of prompt needs a call of its own here to be held to the same rule.
  if (auto* popup = g.One<UI::PopupWindow>("PopupWindow")) screensSet(*popup, "PopupWindow");
  if (auto* notification = g.One<UI::Notification>("Notification")) screensSet(*notification, "Notification");
  if (auto* help = g.One<UI::HelpScreenViewController>("HelpScreenViewController")) {
    screensSet(*help, "HelpScreenViewController");
    // Beyond the common prompt hooks the help window has needs of its own, which are tested
    // directly and not in the shared lambda.
    g.Link(help->popUpCanvas, "HelpScreenViewController", "popUpCanvas");
    g.Need(static_cast<bool>(help->usesCloudAnchors), "HelpScreenViewController", "usesCloudAnchors not set");
    // This lookup sits inside the help window's block, because the opener is only worth checking
    // against an existing window. Without the window, a missing camera onboarding is not reported
    // either.
    auto* camera = g.One<Screens::CameraOnboardingViewController>("CameraOnboardingViewController");
    UI::HelpScreenOpener* opener = camera ? camera->helpScreenOpener.Get() : nullptr;
    // The opener must lead to this window and have at least one page. An opener with an empty page
    // list would pass every link check and still have nothing to show.
    g.Need(opener && opener->helpWindow.Get() == help && !opener->pages.empty(), "CameraOnboardingViewController",
           "no camera help opener on the help window");
  }
  if (auto* overlay = g.One<UI::InfoOverlay>("InfoOverlay"))
    g.Need(overlay->iconByName && overlay->iconByName("NoInternet") != nullptr, "InfoOverlay",
           "iconByName finds no toast icons");

  // AR, scenes, guided tours, media, screens and the editor.
  if (auto* ar = g.One<ARCalibration::ARCalibrationManager>("ARCalibrationManager")) {
    // Most of these handles lead to interfaces served by other components, some of them small link
    // components in the app layer. The census sees that something is attached; the blocks further
    // down test what those link components hold themselves.
    const std::string n = "ARCalibrationManager";
    g.Link(ar->contentManager, n, "contentManager");
    g.Link(ar->currentLocationManager, n, "currentLocationManager");
    g.Link(ar->mapUIController, n, "mapUIController");
    g.Link(ar->objectsOrigin, n, "objectsOrigin");
    g.Link(ar->infoOverlay, n, "infoOverlay");
    g.Link(ar->popup, n, "popup");
    g.Link(ar->poiPanel, n, "poiPanel");
    g.Link(ar->loadingScreen, n, "loadingScreen");
    g.Link(ar->cameraOnboarding, n, "cameraOnboarding");
    g.Link(ar->arSceneControl, n, "arSceneControl");
    g.Link(ar->media, n, "media");
    g.Link(ar->imageCaches, n, "imageCaches");
    g.Link(ar->guideTools, n, "guideTools");
    g.Link(ar->markerCalibrator, n, "markerCalibrator");
    g.Link(ar->geospatialCalibrator, n, "geospatialCalibrator");
    g.Link(ar->cloudAnchorCalibrator, n, "cloudAnchorCalibrator");
    g.Link(ar->calibrationEditing, n, "calibrationEditing");
    g.Link(ar->homeModeViewController, n, "homeModeViewController");
    // The mesh and the material are tested together since an anchor cannot be drawn with just one
    // of them.
    g.Need(ar->anchorMesh && ar->anchorMeshInstancedMaterial, n, "no anchor mesh and material to draw anchors with");
  }
  // The scene is meant to hold this component and the polled one in the next block at the same
  // time. Their needs are the same but the handles are separate, so a link added to one has to be
  // added to the other and to both lists.
  if (auto* geo = g.One<ARCalibration::GeospatialCalibrationAsync>("GeospatialCalibrationAsync")) {
    const std::string n = "GeospatialCalibrationAsync";
    g.Link(geo->calibrationManager, n, "calibrationManager");
    g.Link(geo->contentManager, n, "contentManager");
    g.Link(geo->objectsOrigin, n, "objectsOrigin");
    g.Link(geo->locateEcaStep, n, "locateEcaStep");
    g.Link(geo->locateEcaStepFailed, n, "locateEcaStepFailed");
    g.Link(geo->anchorPrefabBehaviour, n, "anchorPrefabBehaviour");
    g.Link(geo->editing, n, "editing");
    g.Need(static_cast<bool>(geo->authorize), n, "authorize not set");
  }
  if (auto* polled = g.One<ARCalibration::GeospatialCalibration>("GeospatialCalibration")) {
    const std::string n = "GeospatialCalibration";
    g.Link(polled->calibrationManager, n, "calibrationManager");
    g.Link(polled->contentManager, n, "contentManager");
    g.Link(polled->objectsOrigin, n, "objectsOrigin");
    g.Link(polled->locateEcaStep, n, "locateEcaStep");
    g.Link(polled->locateEcaStepFailed, n, "locateEcaStepFailed");
    g.Link(polled->anchorPrefabBehaviour, n, "anchorPrefabBehaviour");
    g.Link(polled->editing, n, "editing");
    // The authorize hook is a callable; the test asks whether it is assigned and does not start an
    // authorisation.
    g.Need(static_cast<bool>(polled->authorize), n, "authorize not set");
  }
  if (auto* cloud = g.One<ARCalibration::CloudAnchorCalibration>("CloudAnchorCalibration")) {
    const std::string n = "CloudAnchorCalibration";
    g.Link(cloud->calibrationManager, n, "calibrationManager");
    g.Link(cloud->contentManager, n, "contentManager");
    g.Link(cloud->objectsOrigin, n, "objectsOrigin");
    g.Link(cloud->infoOverlay, n, "infoOverlay");
    g.Link(cloud->popup, n, "popup");
    g.Link(cloud->editing, n, "editing");
    g.Need(static_cast<bool>(cloud->authorize), n, "authorize not set");
    // Templates are tested by their build function, because a template is a value and not a
    // handle: a template object always exists, and an empty build function is what marks it as
    // unset.
    g.Need(static_cast<bool>(cloud->CloudAnchorPrefab.build) && static_cast<bool>(cloud->MapQualityIndicatorPrefab.build),
           n, "anchor and quality-ring templates not set");
  }
  if (auto* home = g.One<ARCalibration::HomeModeController>("HomeModeController")) {
    const std::string n = "HomeModeController";
    g.Link(home->groundShadows, n, "groundShadows");
    g.Link(home->calibrationManager, n, "calibrationManager");
    g.Link(home->scenes, n, "scenes");
    g.Link(home->contentManager, n, "contentManager");
    g.Link(home->objectsOrigin, n, "objectsOrigin");
    g.Link(home->infoOverlay, n, "infoOverlay");
    g.Link(home->poiPanel, n, "poiPanel");
    g.Link(home->editing, n, "editing");
    g.Link(home->sceneAudio, n, "sceneAudio");
    g.Link(home->captureView, n, "captureView");
    g.Link(home->gestures, n, "gestures");
    g.Link(home->handPlacement, n, "handPlacement");
    // The circle is asked for through a method, as it is not a handle set from outside. Null means
    // the controller has no circle, whatever the state of its links.
    g.Need(home->FloorCircle() != nullptr, n, "no floor circle");
  }
  // The controller's sceneAudio link shows only that something is attached. This test looks one
  // step further, at whether the link component itself reaches the audio.
  if (auto* audio = g.One<HomeModeAudioLink>("HomeModeAudioLink")) g.Link(audio->audio, "HomeModeAudioLink", "audio");
  if (auto* gestures = g.One<HomeModeGesturesLink>("HomeModeGesturesLink"))
    g.Need(static_cast<bool>(gestures->arCamera), "HomeModeGesturesLink", "arCamera not set");
  if (auto* sun = g.One<ARCalibration::SunController>("SunController"))
    g.Link(sun->arCalibrationManager, "SunController", "arCalibrationManager");
  if (auto* light = g.One<ARCalibration::SceneLightManager>("SceneLightManager")) {
    g.Link(light->sunController, "SceneLightManager", "sunController");
    g.Link(light->arCalibrationManager, "SceneLightManager", "arCalibrationManager");
    // The manager is asked for its light, which depends on the node it was placed on. Its handles
    // can all be set while the node carries no light.
    g.Need(light->GetLight() != nullptr, "SceneLightManager", "no light on its node");
  }
  if (auto* estimate = g.One<ARCalibration::LightEstimation>("LightEstimation")) {
    g.Link(estimate->arCalibrationManager, "LightEstimation", "arCalibrationManager");
    // For the estimate the light is looked up on the node directly and not through an accessor; it
    // has to be on the same node as the component.
    g.Need(estimate->GetNode().GetComponent<Engine::Light>() != nullptr, "LightEstimation", "no light on its node");
  }
  {
    // The rig exists only in AR: its template must give the background its own material.
    Engine::Node* holder = world.CreateNode("CensusRigHolder");
    // The holder is switched off before the rig is built under it, so the rig does not become
    // active in the scene that is being counted. This order matters: switching it off afterwards
    // would let the rig be active for a while.
    holder->SetActive(false);
    Engine::Node* rig = world.Instantiate(ARCalibration::ARSetupTemplate(""), holder);
    // The search passes true because everything under the switched-off holder is inactive in the
    // scene, and a search for active components alone would miss it.
    auto* copy = rig->GetComponentInChildren<ARCalibration::CameraMaterial>(true);
    g.Need(copy && copy->cameraMaterial, "ARSetupTemplate", "no CameraMaterial with the camera material");
    // The volume must be on the same node as the camera manager. A volume elsewhere in the rig
    // does not satisfy the check.
    auto* cameras = rig->GetComponentInChildren<Platform::AR::ARCameraManager>(true);
    g.Need(cameras && cameras->GetNode().GetComponent<Engine::PostProcessVolume>(), "ARSetupTemplate",
           "the AR camera has no post-processing volume for the capture filters");
    // Destroying the holder takes the rig with it. It has to happen at once, because searches
    // later in this run would otherwise find the rig's camera and its other components in the main
    // scene. The copy and cameras pointers are dead after this line.
    world.DestroyImmediate(holder);
  }
  if (auto* shadows = g.One<ARCalibration::ARGroundShadowsManager>("ARGroundShadowsManager")) {
    g.Link(shadows->arCalibrationManager, "ARGroundShadowsManager", "arCalibrationManager");
    g.Need(static_cast<bool>(shadows->environmentOcclusionEnabled), "ARGroundShadowsManager",
           "environmentOcclusionEnabled not set");
  }
  if (auto* rest = g.One<ARCalibration::DeviceRestingDetection>("DeviceRestingDetection"))
    g.Link(rest->arCalibrationManager, "DeviceRestingDetection", "arCalibrationManager");
  // Debug builds only (the census runs in one).
  if (General::Logger::GetBuildFlags().debugBuild) {
    // These tools are looked for only in a debug build, so in another build their absence is not a
    // gap. The simulated site is checked inside, as it is needed only together with the tools.
    if (auto* tools = g.One<ARCalibration::EditorArDebuggingManager>("EditorArDebuggingManager")) {
      g.Link(tools->arCalibrationManager, "EditorArDebuggingManager", "arCalibrationManager");
      g.Link(tools->mapView, "EditorArDebuggingManager", "mapView");
      g.Link(tools->simulatedAREnvironment, "EditorArDebuggingManager", "simulatedAREnvironment");
      if (auto* site = g.One<ARCalibration::SimulatedAREnvironmentController>("SimulatedAREnvironmentController")) {
        g.Link(site->ground, "SimulatedAREnvironmentController", "ground");
        // A site with a ground but without markers would pass the link check, so the list is
        // tested for being filled.
        g.Need(!site->ARMarkers.empty(), "SimulatedAREnvironmentController", "no markers");
      }
    }
    if (auto* change = g.One<ARCalibration::DebugStationChange>("DebugStationChange"))
      g.Link(change->arCalibrationManager, "DebugStationChange", "arCalibrationManager");
  }
  if (auto* placement = g.One<ARCalibration::FreePlacementInteraction>("FreePlacementInteraction")) {
    const std::string n = "FreePlacementInteraction";
    g.Link(placement->calibrationManager, n, "calibrationManager");
    g.Link(placement->contentManager, n, "contentManager");
    g.Link(placement->infoOverlay, n, "infoOverlay");
    g.Link(placement->checkmarkButton, n, "checkmarkButton");
    g.Need(static_cast<bool>(placement->startFreePlacement), n, "startFreePlacement not set");
    // This is an event that others subscribe to, so the gap is a missing listener and not an unset
    // link. The line stands under the placement component even though the subscriber is what is
    // missing.
    g.Need(!placement->OnPlacementStarted.Empty(), n, "nothing settles the scene's parent as a placement starts");
  }

  // The component was looked up in EditToolCensus as well, or will be: that function runs near the
  // end and tests the remaining link, to the manipulation. Between the two places all three links
  // are covered.
  if (auto* link = g.One<CalibrationEditingLink>("CalibrationEditingLink")) {
    g.Link(link->contentScreen, "CalibrationEditingLink", "contentScreen");
    g.Link(link->editToolbar, "CalibrationEditingLink", "editToolbar");
  }
  if (auto* line = g.One<ARScene::GuidingSplineManager>("GuidingSplineManager"))
    g.Link(line->tour, "GuidingSplineManager", "tour");
  // The login state is the one link tested here. The image source that scene objects use is a
  // separate registration and is checked on its own in the next statement.
  if (auto* images = g.One<Data::ImageManager>("ImageManager")) g.Link(images->loginState, "ImageManager", "loginState");
  // Image scene objects take their pictures from the image service.
  g.Need(ARScene::IVistaImageSource::Registered(world) != nullptr, "IVistaImageSource", "no image source registered");
  // The type looked up is ImageServiceLinks, but the gap is reported under "ImageManager". When
  // reading a line with that name, consider both types, as this block and the one above use the
  // same label.
  if (auto* links = g.One<ImageServiceLinks>("ImageManager")) g.Link(links->images, "ImageManager", "images");
  // Only presence and number are checked; ARPhotoAppTest covers what the component does.
  g.One<ARPhotoCapture>("ARPhotoCapture");
  if (auto* menu = g.One<Screens::WebUIMananger>("WebUIMananger")) {
    g.Link(menu->permissions, "WebUIMananger", "permissions");
    // The host is not a handle, so it is compared with nullptr directly.
    g.Need(menu->host != nullptr, "WebUIMananger", "host not set");
    // All buttons are gathered once, inactive ones included, and the list is used again below for
    // the menu button.
    const auto buttons = world.FindComponents<Engine::Button>(true);
    g.Need(std::any_of(buttons.begin(), buttons.end(),
                       [](Engine::Button* b) { return b->GetNode().Name() == kHomeModeButtonName; }),
           "WebUIMananger", "home-mode button not built");
    g.Link(menu->webViewBackground, "WebUIMananger", "webViewBackground");
    // A project that names its menu page opens it at start; the AR screen's
    // menu button brings it back.
    if (auto settings = General::ActiveProjectConfiguration::Current(); settings && !settings->webMenuBaseURL.empty()) {
      // The address in the component is compared with the one in the configuration, so an address
      // left over from elsewhere is reported and not just an empty one. This runs only if the
      // project names a menu page; for other projects the menu button is not expected.
      g.Need(menu->baseURL == settings->webMenuBaseURL, "WebUIMananger", "baseURL not the project's");
      g.Need(std::any_of(buttons.begin(), buttons.end(),
                         [](Engine::Button* b) { return b->GetNode().Name() == kWebMenuButtonName; }),
             "WebUIMananger", "menu button not built");
    }
  }
  // The type is GlimoViewController but its gaps are listed as "GlimoView", so search for that
  // label when tracing a line back to this block.
  if (auto* capture = g.One<Screens::GlimoViewController>("GlimoView")) {
    g.Link(capture->permissions, "GlimoView", "permissions");
    // Unlike the links around it, this is a callable, and the uploader below is compared with
    // nullptr. The kind of member decides which test is used.
    g.Need(static_cast<bool>(capture->sceneCanvases), "GlimoView", "sceneCanvases not set");
    g.Link(capture->analytics, "GlimoView", "analytics");
    g.Need(capture->uploader != nullptr, "GlimoView", "uploader not set");
    g.Link(capture->qrCodeImage, "GlimoView", "qrCodeImage");
    g.Link(capture->firstThumbnail, "GlimoView", "firstThumbnail");
    g.Link(capture->secondThumbnail, "GlimoView", "secondThumbnail");
    // The same two handles were tested just above for being set. Here the question is whether a
    // tap can reach them, so an unset strip gives a second line with the tap message.
    for (const Engine::RawImage* strip : {capture->firstThumbnail.Get(), capture->secondThumbnail.Get()})
      g.Need(strip && strip->GetNode().GetComponent<Engine::Button>(), "GlimoView",
             "a thumbnail takes no tap for the gallery picker");
    g.Link(capture->countdownText, "GlimoView", "countdownText");
    g.Link(capture->modeMenu, "GlimoView", "modeMenu");
    g.Link(capture->galleryGroup.previewImage, "GlimoView", "galleryGroup.previewImage");
    g.Link(capture->galleryGroup.videoPlayer, "GlimoView", "galleryGroup.videoPlayer");
    g.Link(capture->playButtonSprite, "GlimoView", "playButtonSprite");
    g.Link(capture->photoLabel, "GlimoView", "photoLabel");
    g.Link(capture->videoLabel, "GlimoView", "videoLabel");
    g.Link(capture->recordingProgressIndicator, "GlimoView", "recordingProgressIndicator");
    g.Link(capture->galleryGroup.previewFitter, "GlimoView", "galleryGroup.previewFitter");
    g.Link(capture->galleryGroup.videoFitter, "GlimoView", "galleryGroup.videoFitter");
    g.Need(static_cast<bool>(capture->restoreScreenOrientations), "GlimoView", "restoreScreenOrientations not set");
    // The group is a list of elements that are handled together. An empty list is no null link, so
    // it has to be tested for its size.
    g.Need(!capture->captureGroup.uiElements.empty(), "GlimoView", "captureGroup has no elements");
    g.Need(capture->watermarkArtwork != nullptr, "GlimoView", "watermarkArtwork not loaded");
    // The filters are counted across the whole world and not just under this view, and inactive
    // ones count. Fewer than two gives a single line, whatever the number found.
    const auto filters = world.FindComponents<Screens::GlimoFilter>(true);
    g.Need(filters.size() >= 2, "GlimoView", "picture filters not built");
  }
  // The gaps of this component are listed as "GlimoButtonGroup", not under its type name.
  if (auto* button = g.One<Screens::GlimoButtonBehaviour>("GlimoButtonGroup")) {
    const std::string n = "GlimoButtonGroup";
    g.Link(button->button, n, "button");
    g.Link(button->view, n, "view");
    g.Link(button->ar, n, "ar");
    g.Link(button->content, n, "content");
    g.Link(button->panel, n, "panel");
    g.Link(button->analytics, n, "analytics");
    // The permission prompt is reached through a callable. If it were unassigned, the button could
    // still be shown and linked, and the gap would come up only when a permission is missing.
    g.Need(static_cast<bool>(button->showForRemainingPermissions), n, "showForRemainingPermissions not set");
  }
  // The scene manager's viewer, guiding line and placement links are handles to parts that have
  // their own blocks. Those blocks show that the parts exist; this one shows that the manager
  // knows them.
  if (auto* scenes = g.One<ARScene::ARSceneManager>("ARSceneManager")) {
    const std::string n = "ARSceneManager";
    g.Link(scenes->objectsOrigin, n, "objectsOrigin");
    g.Link(scenes->contentManager, n, "contentManager");
    g.Link(scenes->loadingScreen, n, "loadingScreen");
    g.Link(scenes->popup, n, "popup");
    g.Link(scenes->introVideoViewer, n, "introVideoViewer");
    g.Link(scenes->guidingLine, n, "guidingLine");
    g.Link(scenes->occlusionSettings, n, "occlusionSettings");
    g.Link(scenes->freePlacementInteraction, n, "freePlacementInteraction");
    g.Link(scenes->poiPanel, n, "poiPanel");
  }
  // The livestream link of this controller is not in this list; it is tested in a second lookup
  // further down, after the interpreter.
  if (auto* guide = g.One<Multiuser::GuideModeController>("GuideModeController")) {
    const std::string n = "GuideModeController";
    g.Link(guide->multipeerManager, n, "multipeerManager");
    g.Link(guide->interpreter, n, "interpreter");
    g.Link(guide->contentManager, n, "contentManager");
    g.Link(guide->arCalibration, n, "arCalibration");
    g.Link(guide->idleScreen, n, "idleScreen");
    g.Link(guide->scenes, n, "scenes");
    g.Link(guide->startTourButton, n, "startTourButton");
    g.Link(guide->screen, n, "screen");
    g.Link(guide->debugVisuals, n, "debugVisuals");
  }
  // The channel and the interpreter hold handles to each other. This block tests the channel's
  // side and the next one the interpreter's, so a one-way connection is reported.
  if (auto* channel = g.One<Multiuser::MultipeerManager>("MultipeerManager")) {
    g.Link(channel->interpreter, "MultipeerManager", "interpreter");
    g.Link(channel->currentStation, "MultipeerManager", "currentStation");
  }
  // The interpreter passes commands on to many parts of the app, so its list is long. A target
  // that is not linked here would leave its commands without effect on this device.
  if (auto* interpreter = g.One<Multiuser::TourCommandInterpreter>("TourCommandInterpreter")) {
    const std::string n = "TourCommandInterpreter";
    g.Link(interpreter->multipeerManager, n, "multipeerManager");
    g.Link(interpreter->guideModeController, n, "guideModeController");
    g.Link(interpreter->contentManager, n, "contentManager");
    // The database is supplied by a callable, as in the other multi-user components, so it is
    // tested by converting to bool.
    g.Need(static_cast<bool>(interpreter->databaseManager), n, "databaseManager not set");
    g.Link(interpreter->arCalibration, n, "arCalibration");
    g.Link(interpreter->scenes, n, "scenes");
    g.Link(interpreter->audio, n, "audio");
    g.Link(interpreter->idleScreen, n, "idleScreen");
    g.Link(interpreter->fullscreenMedia, n, "fullscreenMedia");
    g.Link(interpreter->images, n, "images");
    g.Link(interpreter->poiPanel, n, "poiPanel");
    g.Link(interpreter->livestream, n, "livestream");
    g.Link(interpreter->cameraAdjustment, n, "cameraAdjustment");
  }
  // The guide controller is looked up a second time, for its livestream link alone. The first
  // lookup already covers its absence, so with no controller both lookups add the same line.
  if (auto* guide = g.One<Multiuser::GuideModeController>("GuideModeController"))
    g.Link(guide->livestream, "GuideModeController", "livestream");
  // The peer packet layer and its components.
  if (auto* network = g.One<Multiuser::MultiPeerBackend>("MultiPeerBackend")) {
    // The comparison is made only if there is a Global instance, since its absence has its own
    // line at the top. The handle there must lead to this very component.
    if (General::Global* global = General::Global::Instance())
      g.Need(global->networkManager.Get() == network, "MultiPeerBackend", "not Global's networkManager");
  }
  // This component turns station and scene changes into packets and back through its links, so it
  // needs the network as well as the parts whose state it carries.
  if (auto* sync = g.One<Multiuser::StationAndSceneSync>("StationAndSceneSync")) {
    const std::string n = "StationAndSceneSync";
    g.Link(sync->networkManager, n, "networkManager");
    g.Link(sync->contentManager, n, "contentManager");
    g.Link(sync->arCalibration, n, "arCalibration");
    g.Link(sync->guideModeController, n, "guideModeController");
    g.Link(sync->interpreter, n, "interpreter");
    g.Need(static_cast<bool>(sync->databaseManager), n, "databaseManager not set");
  }
  if (auto* poses = g.One<Multiuser::SyncedUserLocation>("SyncedUserLocation")) {
    g.Link(poses->networkManager, "SyncedUserLocation", "networkManager");
    g.Link(poses->objectsOrigin, "SyncedUserLocation", "objectsOrigin");
    g.Link(poses->arCalibration, "SyncedUserLocation", "arCalibration");
    // The avatar is made from a template per user, so no avatar stands in the scene at census
    // time. The template's build function is the thing that can be tested.
    g.Need(static_cast<bool>(poses->userTemplate.build), "SyncedUserLocation", "no avatar template");
  }
  // The guide's status display, start-station logic, top menu and modes.
  if (auto* display = g.One<Multiuser::GuideIndicatorController>("GuideIndicatorController")) {
    const std::string n = "GuideIndicatorController";
    g.Link(display->multipeerManager, n, "multipeerManager");
    g.Link(display->guestSlider, n, "guestSlider");
    g.Link(display->headerText, n, "headerText");
    g.Link(display->buttonText, n, "buttonText");
    g.Link(display->indicatorButton, n, "indicatorButton");
    g.Link(display->indicatorHeader, n, "indicatorHeader");
    // The text that names the followed guide has no handle, so it is found by node name under the
    // display. The node must carry a Text itself.
    Engine::Node* followed = display->GetNode().Find("FollowedGuide");
    g.Need(followed && followed->GetComponent<Engine::Text>(), n, "no FollowedGuide text naming the guide a guest follows");
  }
  // The active and inactive buttons are separate links. If just one were set, the logic could show
  // one of its two states and not the other.
  if (auto* start = g.One<Multiuser::StartStationButtonLogic>("StartStationButtonLogic")) {
    const std::string n = "StartStationButtonLogic";
    g.Link(start->guideIndicatorController, n, "guideIndicatorController");
    g.Link(start->guideModeController, n, "guideModeController");
    g.Link(start->arCalibration, n, "arCalibration");
    g.Link(start->startTourButton, n, "startTourButton");
    g.Link(start->activeButton, n, "activeButton");
    g.Link(start->inactiveButton, n, "inactiveButton");
    g.Link(start->audioEffect, n, "audioEffect");
  }
  // The menu links to the AR state, the guide display and the popup; each is a separate handle and
  // gives a separate line.
  if (auto* menu = g.One<Multiuser::ToggleTopMenu>("ToggleTopMenu")) {
    g.Link(menu->arCalibration, "ToggleTopMenu", "arCalibration");
    g.Link(menu->guideIndicator, "ToggleTopMenu", "guideIndicator");
    g.Link(menu->popup, "ToggleTopMenu", "popup");
  }
  if (auto* paparazzo = g.One<Multiuser::PaparazzoUIController>("PaparazzoUIController"))
    g.Link(paparazzo->paparazzoUI, "PaparazzoUIController", "paparazzoUI");
  {
    // The settings switch a person taps writes the preference the layer reads.
    Engine::Node* node = world.FindNode("PaparazzoModeSwitch");
    // The switch is found by its node name anywhere in the world, because it stands on the
    // settings screen and not under the controller it serves. Renaming the node breaks this
    // lookup.
    auto* toggle = node ? node->GetComponent<Screens::ToggleSlider>() : nullptr;
    // Both directions must be bound, so that the preference can be switched off again as well as
    // on. The gap is listed under the controller, though the switch is what has to be mended.
    g.Need(toggle && !toggle->onEnable.Empty() && !toggle->onDisable.Empty(), "PaparazzoUIController",
           "no settings switch PaparazzoModeSwitch bound to its preference");
  }
  if (auto* live = g.One<Multiuser::LivestreamModeController>("LivestreamModeController")) {
    const std::string n = "LivestreamModeController";
    g.Link(live->multipeerManager, n, "multipeerManager");
    g.Link(live->arCalibration, n, "arCalibration");
    g.Link(live->liveStreamWatermark, n, "liveStreamWatermark");
    g.Link(live->markerTutorial, n, "markerTutorial");
    // The list holds what disappears during a livestream. It is tested for being filled because an
    // empty list is valid to walk and would simply hide nothing.
    g.Need(!live->liveStreamUIHideables.empty(), n, "nothing to hide");
  }
  if (auto* gesture = g.One<Multiuser::ScreenSwipeGesture>("ScreenSwipeGesture"))
    g.Link(gesture->arCalibration, "ScreenSwipeGesture", "arCalibration");
  if (auto* video = g.One<Multiuser::SyncedVideoChannel>("SyncedVideoChannel"))
    g.Need(ARScene::ISyncedVideoChannel::Registered(world) == video, "SyncedVideoChannel",
           "not the world's video channel");
  // The rows on the station panel reach the guide mode through this environment, so its one link
  // decides whether they can.
  if (auto* rows = g.One<PoiSceneRowsEnvironment>("PoiSceneRowsEnvironment"))
    g.Link(rows->guide, "PoiSceneRowsEnvironment", "guide");
  if (auto* audio = g.One<Content::AudioManager>("AudioManager")) {
    g.Link(audio->contentManager, "AudioManager", "contentManager");
    g.Link(audio->guideSync, "AudioManager", "guideSync");
    // Either source is enough: a switch linked to this component, or one registered for the whole
    // app. The line appears only when both are missing.
    g.Need(audio->arSwitch.Get() || General::IARSwitch::Registered(), "AudioManager", "no AR switch");
  }
  if (auto* viewer = g.One<Content::FullscreenMediaController>("FullscreenMediaController"))
    g.Link(viewer->contentManager, "FullscreenMediaController", "contentManager");
  if (auto* hud = g.One<Content::ScavengerHuntProgressbar>("ScavengerHuntProgressbar")) {
    const std::string n = "ScavengerHuntProgressbar";
    // Content finds the display through the world's registration, so the registered object is
    // compared with the one in the scene. Global's own handle is a second way to it and is tested
    // separately.
    g.Need(Content::ScavengerHuntProgressbar::Registered(world) == hud, n, "not the hunt's registered HUD");
    // Global is searched for in this world and not taken from the static instance. If it is
    // missing, the condition below fails without reading through a null pointer.
    General::Global* global = world.FindComponent<General::Global>(true);
    g.Need(global && global->scavengerHuntProgressbar.Get() == hud, n, "not Global.scavengerHuntProgressbar");
    g.Need(hud->currentLogin && hud->currentStationID, n, "a hook not set");
    g.Link(hud->popup, n, "popup");
    g.Link(hud->captureView, n, "captureView");
    // The terms are strings, so an unset one is an empty string. Both must be filled; the census
    // does not look up what they translate to.
    g.Need(!hud->winURLTerm.empty() && !hud->tutorialURLTerm.empty(), n, "no page terms");
  }
  // The controller is checked only for being there once. Its video part is compared further down,
  // in the block of the video player, and its pages are walked near the end.
  g.One<Screens::OnboardingController>("OnboardingController");
  // The settings screen and what it reaches, the onboarding's pages and media.
  if (auto* settings = g.One<Screens::SettingsViewController>("SettingsViewController")) {
    const std::string n = "SettingsViewController";
    g.Link(settings->loginState, n, "loginState");
    g.Link(settings->languageSelector, n, "languageSelector");
    g.Link(settings->supportView, n, "supportView");
    g.Link(settings->shareLinkRoot, n, "shareLinkRoot");
    g.Link(settings->copyDbButtonRoot, n, "copyDbButtonRoot");
    g.Link(settings->maintenanceTools, n, "maintenanceTools");
    // The settings screen reaches the onboarding through a callable, so that reopening it does not
    // need a handle to the controller.
    g.Need(static_cast<bool>(settings->showOnboarding), n, "showOnboarding not set");
    g.Link(settings->cloudBackend, n, "cloudBackend");
    g.Link(settings->loginView, n, "loginView");
    // These handles all share one type, which is what allows them to stand in one list. Handles to
    // the switches have another type and therefore need the separate loop below.
    for (const auto& [ref, name] :
         {std::pair{&settings->loginInfoRoot, "loginInfoRoot"}, {&settings->logoutRoot, "logoutRoot"},
          {&settings->guideModeRoot, "guideModeRoot"}, {&settings->occlusionRoot, "occlusionRoot"},
          {&settings->humanOcclusionRoot, "humanOcclusionRoot"},
          {&settings->environmentOcclusionRoot, "environmentOcclusionRoot"},
          {&settings->developerOptionsRoot, "developerOptionsRoot"}, {&settings->buildInfoRoot, "buildInfoRoot"},
          {&settings->guideLog, "guideLog"}, {&settings->performanceGraph, "performanceGraph"}})
      g.Link(*ref, n, name);
    // A row that is present without its switch, or the other way round, is told apart because the
    // roots and the switches are listed by name in two loops.
    for (const auto& [ref, name] : {std::pair{&settings->guideToggleSlider, "guideToggleSlider"},
                                    {&settings->humanOcclusionToggle, "humanOcclusionToggle"},
                                    {&settings->environmentOcclusionToggle, "environmentOcclusionToggle"},
                                    {&settings->logToggle, "logToggle"},
                                    {&settings->performanceGraphToggle, "performanceGraphToggle"}})
      g.Link(*ref, n, name);
    g.Link(settings->portraitLayoutElement, n, "portraitLayoutElement");
    // Six callables are tested in one condition, so the line does not say which is missing. A new
    // hook has to be added to the condition to be covered.
    g.Need(settings->enableGuideMode && settings->humanOcclusionSupported && settings->environmentOcclusionSupported &&
               settings->databaseLogin && settings->databaseChanged && settings->loadBuildInfo,
           n, "a collaborator hook not set");
    // The flag gathers the result over all buttons in the world; one match anywhere is enough, and
    // the order of the buttons does not matter.
    bool opener = false;
    // Three things must agree: the node's name, that it has a parent, and that the parent carries
    // the map's UI controller. A button of the same name on another screen therefore does not
    // count. The parent is tested before it is asked for a component.
    for (auto* button : world.FindComponents<Engine::Button>(true))
      opener = opener || (button->GetNode().Name() == "SettingsButton" && button->GetNode().Parent() &&
                          button->GetNode().Parent()->GetComponent<Location::MapUIController>());
    g.Need(opener, n, "no settings button on the map");
  }
  // Choosing a language has effects outside the selector, which reach the map and the speech
  // service through these two callables. Either one missing gives the same line.
  if (auto* selector = g.One<Screens::LanguageSelectorBehaviour>("LanguageSelectorBehaviour"))
    g.Need(selector->refreshMap && selector->setSpeechLocale, "LanguageSelectorBehaviour",
           "refreshMap or setSpeechLocale not set");
  if (auto* support = g.One<Screens::SupportViewController>("SupportViewController")) {
    g.Link(support->desk, "SupportViewController", "desk");
    g.Link(support->loginState, "SupportViewController", "loginState");
    g.Link(support->formView, "SupportViewController", "formView");
    // The settings screen's support entry reaches the menu through the bus.
    const auto senders = world.FindComponents<MessageBus::MessageSender>(true);
    // The message name must match exactly, as sender and receiver share nothing but this string.
    // One sender anywhere in the world is enough, including on an inactive node.
    g.Need(std::any_of(senders.begin(), senders.end(),
                       [](MessageBus::MessageSender* m) { return m->messageName == "Mirvel.MessageBus.OpenSupportMenu"; }),
           "SupportViewController", "nothing sends OpenSupportMenu");
  }
  if (auto* form = g.One<Screens::SupportContactFormView>("SupportContactFormView")) {
    const std::string n = "SupportContactFormView";
    g.Link(form->desk, n, "desk");
    g.Link(form->emailInputField, n, "emailInputField");
    g.Link(form->nameInputField, n, "nameInputField");
    g.Link(form->submitButton, n, "submitButton");
    // The error text is tested with the input fields, because without it an address that is turned
    // down would leave the person with no explanation.
    g.Link(form->ValidEmailIdError, n, "ValidEmailIdError");
    g.Link(form->contentLayoutGroup, n, "contentLayoutGroup");
  }
  {
    // There can be several section buttons, so One does not fit; the list only must not be empty.
    // Each section found is then tested for a text and at least one help entry.
    const auto sections = world.FindComponents<Screens::GenerateButtons>(true);
    g.Need(!sections.empty(), "GenerateButtons", "no help-centre section buttons");
    for (Screens::GenerateButtons* section : sections)
      g.Need(section->sectionText.Get() && !section->helpObjects.empty(), "GenerateButtons", "a section button not filled");
  }
  if (auto* tools = g.One<Screens::SettingsMaintenanceTools>("SettingsMaintenanceTools")) {
    const std::string n = "SettingsMaintenanceTools";
    g.Link(tools->popup, n, "popup");
    // These hooks supply data and logins, while the longer condition below holds the operations
    // the maintenance buttons carry out. Splitting them gives two different messages, so a gap can
    // be narrowed to one of the groups.
    g.Need(tools->currentLogin && tools->downloadLoginList && tools->importTerms && tools->copyDatabaseFrom, n,
           "a collaborator hook not set");
    // Nine hooks are joined here. If one is forgotten during setup, the matching button would be
    // there but lack its operation, so the line asks for the whole group to be looked through.
    g.Need(tools->databaseManager && tools->hasDeepLink && tools->downloadWorldMaps && tools->markListsDirty &&
               tools->isReachable && tools->resetProgress && tools->releaseThumbnails && tools->keepPaths &&
               tools->refillPanel,
           n, "a maintenance hook not set");
    g.Link(tools->downloadDbFillImage, n, "downloadDbFillImage");
    g.Link(tools->downloadContentFillImage, n, "downloadContentFillImage");
    g.Link(tools->deleteDbFillImage, n, "deleteDbFillImage");
    g.Link(tools->clearCacheButton, n, "clearCacheButton");
  }
  // The notification controller and the badge are separate components: the first needs the help
  // desk to hear of replies, the second a text to show the number in.
  if (auto* notifications = g.One<Screens::SupportNotificationController>("SupportNotificationController"))
    g.Link(notifications->desk, "SupportNotificationController", "desk");
  if (auto* badge = g.One<Screens::SupportNotificationListener>("SupportNotificationListener"))
    g.Link(badge->text, "SupportNotificationListener", "text");
  // The onboarding's two preloaders: the videos and the preview pictures.
  {
    // Both preloaders have the same type, so One would report them as duplicates. They are told
    // apart by the file ending each is set to.
    const auto preloaders = world.FindComponents<Screens::OnboardingMediaPreloader>(true);
    const auto has = [&](const char* ending) {
      // Exactly one match is asked for. With two ".mp4" preloaders and no ".jpg" one, the count
      // for ".mp4" is 2 and the test fails, although the total of two is right.
      return std::count_if(preloaders.begin(), preloaders.end(),
                           [ending](Screens::OnboardingMediaPreloader* p) { return p->fileEnding == ending; }) == 1;
    };
    // The total guards against a third preloader with some other ending, which the two single
    // counts would not notice.
    g.Need(has(".mp4") && has(".jpg") && preloaders.size() == 2, "OnboardingMediaPreloader",
           "not one video preloader and one preview preloader");
  }
  // The onboarding's video part, its loading spinner and its retry panel.
  if (auto* part = g.One<Screens::OnboardingVideoPlayer>("OnboardingVideoPlayer")) {
    const std::string n = "OnboardingVideoPlayer";
    g.Link(part->player, n, "player");
    g.Link(part->eventsHandler, n, "eventsHandler");
    // The controller is fetched without One, as it was already counted above. If it is missing,
    // the condition below fails and adds its line under the video player.
    auto* controller = world.FindComponent<Screens::OnboardingController>(true);
    // The controller holds the part as an IOnboardingVideo, so the part is cast to that interface
    // before the comparison. This way both pointers name the same base object, which matters when
    // a class has several bases.
    g.Need(controller && controller->video.Get() == static_cast<Screens::IOnboardingVideo*>(part), n,
           "not the controller's video");
  }
  if (auto* spinner = g.One<Screens::PermissionOnboardingSpinner>("PermissionOnboardingSpinner")) {
    g.Link(spinner->eventsHandler, "PermissionOnboardingSpinner", "eventsHandler");
    // Any kind of Graphic will do, since the lookup is by base class, but it must be on the
    // spinner's own node.
    g.Need(spinner->GetNode().GetComponent<Engine::Graphic>() != nullptr, "PermissionOnboardingSpinner",
           "no spinner image");
  }
  if (auto* skip = g.One<Screens::OnboardingSkipButton>("OnboardingSkipButton")) {
    g.Link(skip->eventsHandler, "OnboardingSkipButton", "eventsHandler");
    // The control is expected as the first child, so putting another node before it makes this
    // check fail. The children are tested for being there before the first one is read.
    g.Need(!skip->GetNode().Children().empty() &&
               skip->GetNode().Children().front()->GetComponent<Engine::Button>() != nullptr,
           "OnboardingSkipButton", "no skip control");
  }
  if (auto* retry = g.One<Screens::OnboardingRetryStreaming>("OnboardingRetryStreaming")) {
    g.Link(retry->eventsHandler, "OnboardingRetryStreaming", "eventsHandler");
    g.Link(retry->button, "OnboardingRetryStreaming", "button");
    // The panel is a child of the retry node. The component can stay active while its panel is
    // hidden, so the panel is tested apart from the links.
    g.Need(!retry->GetNode().Children().empty(), "OnboardingRetryStreaming", "no panel");
  }
  if (auto* graph = g.One<General::PerformanceGraph>("PerformanceGraph")) {
    g.Link(graph->graph, "PerformanceGraph", "graph");
    g.Link(graph->label, "PerformanceGraph", "label");
  }
  {
    // There are several pages, so they are walked as a list. The check for an empty list matters
    // because the loops below would otherwise run zero times and find nothing wrong.
    const auto pages = world.FindComponents<Screens::OnboardingScreen>(true);
    g.Need(!pages.empty(), "OnboardingScreen", "no onboarding pages");
    bool video = false;
    for (Screens::OnboardingScreen* page : pages) {
      // The media part may be null; every use below tests it first. A page without one gives
      // several lines, each naming the page, because each check treats the missing part as a
      // failure.
      Screens::OnboardingScreenMedia* media = page->screenMedia.Get();
      g.Need(media && media->player.Get() && media->videoPreloader.Get() && media->background.Get(),
             "OnboardingScreen " + page->ScreenName(), "media, player, preloader or background not set");
      // The preview preloader must be set and also be the one for ".jpg" files; a page linked to
      // the video preloader by mistake is caught by the ending. The fitter's node needs the
      // engine's aspect ratio component too.
      g.Need(media && media->imagePreloader.Get() && media->imagePreloader.Get()->fileEnding == ".jpg" &&
                 media->rawImageFitter.Get() && media->rawImageFitter.Get()->GetNode().GetComponent<Engine::AspectRatioFitter>(),
             "OnboardingScreen " + page->ScreenName(), "preview preloader or the background's aspect fitter not set");
      // The result is kept once true, so a single page with a background clip is enough. The
      // verdict can only be given after the loop.
      video = video || (media && media->backgroundVideoClip);
      const auto* text = page->GetNode().GetComponent<Screens::OnboardingText>();
      // Every page needs its text component with a layout element and a button, whatever its type.
      // The text is looked up on the page's own node.
      g.Need(text && text->panelLayoutElement.Get() && text->button.Get(), "OnboardingScreen " + page->ScreenName(),
             "no text or its layout");
      // The skip button is asked of every page with media, while the countdown, the replay and
      // mute buttons and the analytics hook are asked only of video pages. For a page of another
      // type the second half of the condition is true without looking at them.
      if (media)
        g.Need(media->skipButton.Get() && (media->screenType != Screens::OnboardingScreenMedia::ScreenType::Video ||
                                           (media->countdownText.Get() && media->replayButton.Get() &&
                                            media->muteButtonGameobject.Get() && media->completionAnalytics)),
               "OnboardingScreen " + page->ScreenName(), "a media control not set");
    }
    g.Need(video, "OnboardingScreen", "no video page");
    bool volume = false;
    // All parts have to be on the same page: the special type, the slider, the unmute prompt and,
    // under the slider, its value label. Two pages that each have half of them do not pass.
    for (Screens::OnboardingScreen* page : pages)
      volume = volume || (page->specialScreenType == Screens::SpecialScreenType::VolumeSlider &&
                          page->volumeSlider.Get() && page->unmutePrompt.Get() &&
                          page->volumeSlider.Get()->GetNode().GetComponentInChildren<Screens::SliderValueToText>(true));
    g.Need(volume, "OnboardingScreen", "no volume page with its slider and its label");
  }
  // The idle screen must be able to reach both the station panel and the login screen.
  if (auto* idle = g.One<Screens::IdleScreenBehaviour>("IdleScreenBehaviour")) {
    g.Link(idle->poiPanel, "IdleScreenBehaviour", "poiPanel");
    g.Link(idle->loginScreen, "IdleScreenBehaviour", "loginScreen");
  }
  if (auto* editor = g.One<Editor::DeridiriManager>("DeridiriManager")) {
    // This block goes beyond the manager's own links and follows them into its pages, lists and
    // detail editors, because those parts are reached through the manager and are not looked up
    // with One here.
    const std::string n = "DeridiriManager";
    g.Link(editor->multipeerManager, n, "multipeerManager");
    g.Link(editor->popup, n, "popup");
    g.Link(editor->contentManager, n, "contentManager");
    g.Link(editor->arCalibration, n, "arCalibration");
    g.Link(editor->arScenes, n, "arScenes");
    g.Link(editor->map, n, "map");
    g.Link(editor->poiPanel, n, "poiPanel");
    g.Link(editor->location, n, "location");
    g.Link(editor->databaseUploader, n, "databaseUploader");
    g.Link(editor->loginGate, n, "loginGate");
    g.Link(editor->stationPlacementParent, n, "stationPlacementParent");
    g.Link(editor->markerText, n, "markerText");
    // The screen's own buttons (OnBackButton, AddNewListItem, placement of
    // a new station) and the placement overlay's confirm (PlaceMarker).
    {
      // The add button is tested as a link, and its tap is tested below by path together with the
      // other buttons.
      g.Link(editor->addContentButton, n, "addContentButton");
      Engine::Node* view = editor->view.Get();
      Engine::Node* overlay = editor->stationPlacementParent.Get();
      // Each entry pairs a starting node with a path below it, since the confirm button lies on
      // the placement overlay and the others on the main view. Either start may be null, which the
      // loop allows for.
      const std::pair<Engine::Node*, const char*> buttons[] = {
          {view, "BackButton"}, {view, "AddButton"}, {view, "Stations/PlaceNewStationButton"},
          {overlay, "PlaceMarkerButton"}};
      for (const auto& [parent, path] : buttons) {
        // An unset view or overlay gives a null node here, so its buttons are reported as taking
        // no tap and nothing is read through the missing parent.
        Engine::Node* node = parent ? parent->Find(path) : nullptr;
        auto* b = node ? node->GetComponent<Engine::Button>() : nullptr;
        g.Need(b && !b->OnClick().Empty(), n, std::string(path) + " takes no tap");
      }
    }
    g.Link(editor->loadingBar, n, "loadingBar");
    g.Link(editor->loadingBarProgressImage, n, "loadingBarProgressImage");
    // The manager hands out its pages by type as a common base, so the cast shows whether the
    // station page really has a station list. A page that is missing altogether gives null here as
    // well.
    auto* stations =
        dynamic_cast<Editor::StationOrganizer*>(editor->Organizer(Editor::DeridiriManager::DeridiriScreenType::Stations));
    g.Need(stations != nullptr, n, "the station page has no station list");
    if (stations) {
      const std::string s = "StationOrganizer";
      g.Link(stations->deridiriManager, s, "deridiriManager");
      g.Link(stations->scrollList, s, "scrollList");
      g.Link(stations->detailEditor, s, "detailEditor");
      // The list makes its rows on demand through the factory. Without one it would be linked and
      // shown but stay empty, so the factory is tested on top of the link.
      if (Editor::RecyclingListView* list = stations->scrollList.Get())
        g.Need(static_cast<bool>(list->cellFactory), s, "its list makes no cells");
      if (Editor::StationListItemManager* detail = stations->detailEditor.Get()) {
        // The same class serves both as a list row and as the full editor, and this flag tells the
        // two apart. An editor that is not marked as the detail view would behave as a row.
        g.Need(detail->isDetailView, s, "its detail editor is a row");
        g.Link(detail->deridiriManager, s, "detailEditor.deridiriManager");
        g.Link(detail->titleText, s, "detailEditor.titleText");
        g.Link(detail->deridiriStationSceneParent, s, "detailEditor.deridiriStationSceneParent");
        g.Link(detail->deridiriMediaObjectParent, s, "detailEditor.deridiriMediaObjectParent");
        // Three templates are joined in one check: the scene card, the media card and the card for
        // adding content. They are tested by their build functions, as nothing is built from them
        // until a station is opened.
        g.Need(detail->sceneCardTemplate.build && detail->mediaCardTemplate.build && detail->addContentCard.build, s,
               "its detail editor has no card templates");
        g.Link(detail->thumbnailImage, s, "detailEditor.thumbnailImage");
        g.Link(detail->deridiriTagsListSection, s, "detailEditor.deridiriTagsListSection");
        g.Need(static_cast<bool>(detail->tagToggleObject.build), s, "its detail editor has no tag switch template");
        // The wiring of the single controls is left to the helper, which runs only when a detail
        // editor is linked. The handles tested above are the ones it takes as already reported.
        StationEditorControlsCensus(g, *detail);
      }
    }
    g.Link(editor->contextMenu, n, "contextMenu");
    g.Link(editor->mediaPicker, n, "mediaPicker");
    g.Link(editor->filterField, n, "filterField");
    g.Link(editor->sortByTypeUI, n, "sortByTypeUI");
    // The table pairs each page type with the name used in its gap lines. The station page is not
    // in it because its checks differ and are made above.
    const std::pair<Editor::DeridiriManager::DeridiriScreenType, const char*> lists[] = {
        {Editor::DeridiriManager::DeridiriScreenType::Scenes, "SceneOrganizer"},
        {Editor::DeridiriManager::DeridiriScreenType::Objects, "ObjectOrganizer"}};
    for (const auto& [type, name] : lists) {
      Editor::AbstractOrganizer* list = editor->Organizer(type);
      // The type decides which class is expected: for Scenes the list must be a SceneOrganizer,
      // for the other entry an ObjectOrganizer. Casting a null list gives null, so a missing page
      // is also reported by the line below.
      const bool real = type == Editor::DeridiriManager::DeridiriScreenType::Scenes
                            ? dynamic_cast<Editor::SceneOrganizer*>(list) != nullptr
                            : dynamic_cast<Editor::ObjectOrganizer*>(list) != nullptr;
      g.Need(real, n, std::string("its page has no ") + name);
      // The base pointer is enough for the checks that follow, so they run even for a list of the
      // wrong class. Only a missing list has to be passed over.
      if (!list) continue;
      g.Link(list->deridiriManager, name, "deridiriManager");
      g.Link(list->scrollList, name, "scrollList");
      if (Editor::RecyclingListView* view = list->scrollList.Get())
        g.Need(static_cast<bool>(view->cellFactory), name, "its list makes no cells");
    }
    // This goes over every page the manager has, not just the types named above, so a page added
    // later is held to the same rule without a change here.
    for (const auto& page : editor->screens) {
      Editor::AbstractOrganizer* list = page.organizer.Get();
      const auto* pull = list ? list->GetNode().GetComponent<Editor::PullToRefresh>() : nullptr;
      // The pull component must sit on the list's own node and point back to that same list. If it
      // pointed to another page's list, pulling here would refresh the wrong one.
      g.Need(pull && pull->organizer.Get() == list, n, "a page's list cannot be pulled to refresh");
    }
    // The type filter is asked only of the object page, and only if there is one.
    if (Editor::AbstractOrganizer* assets = editor->Organizer(Editor::DeridiriManager::DeridiriScreenType::Objects))
      g.Link(assets->filterListTypeDropdown, "ObjectOrganizer", "filterListTypeDropdown");
    if (auto* scenes =
            dynamic_cast<Editor::SceneOrganizer*>(editor->Organizer(Editor::DeridiriManager::DeridiriScreenType::Scenes))) {
      const std::string s = "SceneOrganizer";
      g.Link(scenes->detailEditor, s, "detailEditor");
      // The editor is checked in the same two steps as the station editor: first its links and
      // templates here, then its controls in the helper.
      if (Editor::SceneListItemManager* detail = scenes->detailEditor.Get()) {
        g.Need(detail->isDetailView, s, "its scene editor is a row");
        g.Link(detail->deridiriManager, s, "detailEditor.deridiriManager");
        g.Link(detail->titleText, s, "detailEditor.titleText");
        g.Link(detail->idText, s, "detailEditor.idText");
        g.Link(detail->deridiriSceneObjectParent, s, "detailEditor.deridiriSceneObjectParent");
        g.Link(detail->deridiriStationsNumbersParent, s, "detailEditor.deridiriStationsNumbersParent");
        // The cards for objects and for adding content and the station number badge are all made
        // from templates when a scene is opened, so an unset one would not show in the scene
        // beforehand.
        g.Need(detail->deridiriSceneObjectTemplate.build && detail->addContentCard.build &&
                   detail->deridiriStationsNumbersTemplate.build,
               s, "its scene editor has no card or badge templates");
        g.Link(detail->previewPanel, s, "detailEditor.previewPanel");
        g.Link(detail->editToolbar, s, "detailEditor.editToolbar");
        g.Link(detail->objectManipulation, s, "detailEditor.objectManipulation");
        // The helper relies on the title's link having been tested above, since it passes over an
        // unset title without a line.
        SceneEditorControlsCensus(g, *detail);
      }
    }
  }
  // This runs whether or not the content screen was found, so the in-AR tools are still checked
  // when that screen is missing.
  EditToolCensus(g, world);
  if (auto* events = g.One<Data::GetInfoFromTheasoftXML>("GetInfoFromTheasoftXML")) {
    const std::string n = "GetInfoFromTheasoftXML";
    g.Link(events->titleText, n, "titleText");
    g.Link(events->productionTypeText, n, "productionTypeText");
    g.Link(events->dateText, n, "dateText");
    // The configuration may be null, so it is tested before its fields are read. No configuration
    // is treated like a project without an events feed.
    const auto settings = General::ActiveProjectConfiguration::Current();
    const std::string site = settings ? settings->eventsFeedSite : std::string();
    // The component's address must equal the project's, and two empty strings count as equal, so a
    // project without a feed passes this line.
    g.Need(events->feedSite == site, n, "not the project's events feed site");
    // Visibility must follow the address. With no site the expected state is inactive, with a site
    // it is active; ActiveSelf is used so that a hidden parent does not count against the node.
    g.Need(events->GetNode().ActiveSelf() == !site.empty(), n, "shown without a feed, or hidden with one");
  }
  if (auto* links = g.One<Data::DeepLinkManager>("DeepLinkManager")) {
    const std::string n = "DeepLinkManager";
    // The collaborators are held in one struct, bound here by reference so that the handles are
    // tested in place.
    const Data::DeepLinkCollaborators& c = links->links;
    g.Need(links->tourSharingHandler != nullptr, n, "no share-code handler");
    g.Link(c.cloud, n, "cloud");
    g.Link(c.loginState, n, "loginState");
    // The prefix is tested only for not being empty. Share links could not be built or recognised
    // without it.
    g.Need(!c.shareUrlPrefix.empty(), n, "no share site");
    const auto settings = General::ActiveProjectConfiguration::Current();
    // The scheme must be the project's own, because links that open the app carry it. A missing
    // configuration fails the check as well, since there is nothing to compare with.
    g.Need(settings && c.urlScheme == settings->urlScheme, n, "not the project's URL scheme");
    // The hooks are the steps a deep link goes through, from the loading screen to entering the
    // station, and they share one line. With any of them unassigned, a link could be taken and
    // then stop part of the way.
    g.Need(c.databaseManager && c.showLoadingScreen && c.hideViews && c.locationReady && c.selectStation &&
               c.findActiveStationMarker && c.enterStation && c.showStationErrorPopup,
           n, "a hook not set");
  }
  if (auto* share = g.One<Screens::TourShareURL>("TourShareURL")) {
    const std::string n = "TourShareURL";
    g.Link(share->tourShareURLField, n, "tourShareURLField");
    g.Link(share->settingsView, n, "settingsView");
    g.Link(share->cloud, n, "cloud");
    g.Link(share->userManager, n, "userManager");
    // The share screen and the deep link manager each hold a handler for share codes. This one is
    // for making links and the other for opening them, so both are tested.
    g.Need(share->tourSharingHandler != nullptr, n, "no share-code handler");
    g.Need(static_cast<bool>(share->databaseManager) && static_cast<bool>(share->showSharePopup), n, "a hook not set");
    g.Need(!share->tourShareUrlPrefix.empty(), n, "no share site");
  }
  // Scene objects and the small widgets have censuses of their own, which write into the same Gaps
  // object. They come last, so their lines follow those of the app's main parts.
  TakeSceneObjectCensus(g, world);
  WidgetCensus(g, world);
  // The list is copied out, so the caller may keep it after the world is gone. A test can print it
  // line by line, since each line already names its component.
  return g.Lines();
}

}  // namespace Mirvel::App::Census
