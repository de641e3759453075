// The bundle types of the components that the app frame and the AR scene
// give content authors: video and collider helpers, message wiring, the
// navigation state setter, point-of-interest presentation, scene content
// behaviours, labels and billboards, portals and the client content
// scripts. Part of the kit's one table of types (KitTypes); see
// KitBundleComponents.h for the rules every type follows.
#include <string>

#include "ar/scene/ARPOISceneObjectBehaviour.h"
#include "ar/scene/CharacterBillboard.h"
#include "ar/scene/ClientContentScripts.h"
#include "ar/scene/FlipToFaceCamera.h"
#include "ar/scene/POICanvasDistanceSwitcher.h"
#include "ar/scene/POIPresentation.h"
#include "ar/scene/Portal.h"
#include "ar/scene/SceneContentBehaviours.h"
#include "ar/scene/WorldUIUpdater.h"
#include "content/KitBundleTypeBuilder.h"
#include "content/KitBundleTypes.h"
#include "engine/Button.h"
#include "engine/Collider.h"
#include "engine/Renderer.h"
#include "engine/Text.h"
#include "engine/VideoPlayer.h"
#include "frame/ColliderTriggerEvents.h"
#include "frame/DelayedVideoAutoplay.h"
#include "frame/MessageListener.h"
#include "frame/MessageSender.h"
#include "frame/NavigationStateSetter.h"
#include "frame/PlayVideoOnEnable.h"
#include "frame/ShowVideoFrame.h"

namespace Mirvel::Content::internal {

namespace {

using Member = Platform::Media::BundleRecord::Member;

// A bundle may only name a message the app lists, one without a payload.
template <class T>
std::string ReadMessageName(T& c, const Value& v) {
  // Returns an empty text on success and otherwise the reason for refusal, as the other readers in
  // this table do. The kind is checked first because v.text is meant for a Text value.
  if (v.kind != Kind::Text) return Want("the full name of a message type");
  // The lookup comes before the assignment, so a misspelt name is reported while the bundle is
  // read and the component keeps the messageName it had.
  if (!MessageBus::MessageComponentBase::GetMessageTypeForName(v.text))
    return "names no message type (\"" + v.text + "\")";
  c.messageName = v.text;
  return {};
}

// {"propertyName": <text>, "type": "Position" | "Rotation" | ..., "value": n}
std::string ReadMaterialProperties(const Value& v, std::vector<ARScene::MaterialProperty>& out) {
  // Built once at the top because each refusal below starts with it; the later ones add the
  // entry's index and the member at fault.
  const std::string shape = Want(
      "an array of {\"propertyName\": <text>, \"type\": \"Color\", \"Float\", \"Vector\", \"Texture\", \"Position\" or "
      "\"Rotation\", \"value\": <number>}");
  if (v.kind != Kind::Records) return shape;
  // The words are compared exactly, so "Color" is accepted and "color" is refused. A new
  // PropertyType needs a row here and its word in the shape text above.
  constexpr std::pair<const char*, ARScene::PropertyType> kTypes[] = {
      {"Color", ARScene::PropertyType::Color},       {"Float", ARScene::PropertyType::Float},
      {"Vector", ARScene::PropertyType::Vector},     {"Texture", ARScene::PropertyType::Texture},
      {"Position", ARScene::PropertyType::Position}, {"Rotation", ARScene::PropertyType::Rotation}};
  // Entries gather in a local list, and out is replaced only after the last one has passed. If the
  // third of three entries is bad, the component keeps its old list instead of receiving the first
  // two.
  std::vector<ARScene::MaterialProperty> properties;
  for (std::size_t i = 0; i < v.records.size(); ++i) {
    // Starts with the defaults of MaterialProperty. Just "propertyName" is required below, so an
    // entry without "type" or "value" keeps the default for it.
    ARScene::MaterialProperty p;
    bool named = false;
    for (const Member& m : v.records[i].members) {
      // Starts as false for each member and turns true only in a branch that accepted it. An
      // unknown name, a wrong kind, a number that fails FitsFloat and an unknown type word
      // therefore all end in the same refusal. A name given twice is no error: the later one wins.
      bool ok = false;
      if (m.name == "propertyName" && m.kind == Member::Kind::Text) {
        p.propertyName = m.text;
        ok = named = true;
      } else if (m.name == "value" && m.kind == Member::Kind::Number && FitsFloat(m.number)) {
        // FitsFloat has to come before this cast, since converting a double outside float's range
        // is undefined in C++.
        p.value = static_cast<float>(m.number);
        ok = true;
      } else if (m.name == "type" && m.kind == Member::Kind::Text) {
        // Runs through the whole table without a break; the names in it differ, so at most one row
        // can match. With no match ok stays false.
        for (const auto& [name, type] : kTypes)
          if (m.text == name) {
            p.type = type;
            ok = true;
          }
      }
      // Entries count from 0. For a first entry {"propertyName": "_A", "type": "Glow"} the name
      // passes, "Glow" matches no row, and the message says that entry 0 has "type" of the wrong
      // kind or unknown.
      if (!ok) return shape + "; entry " + std::to_string(i) + " has \"" + m.name + "\" of the wrong kind or unknown";
    }
    // Catches an entry with no members too, for which the inner loop never runs. An empty text as
    // the name still counts as named.
    if (!named) return shape + "; entry " + std::to_string(i) + " has no \"propertyName\"";
    properties.push_back(std::move(p));
  }
  // Replaces the old list rather than adding to it, so reading the field twice does not double the
  // entries.
  out = std::move(properties);
  return {};
}

}  // namespace

// Fills the table with an entry for each component type, under the name a bundle uses for it. A
// chain pairs bundle keys with members of the C++ type, or with a small reader where a value needs
// its own check, and Done() yields the entry. The keys are plain strings that the compiler does
// not compare with the members: after renaming a member, keep its string, or bundles that use the
// old key no longer match.
void AddSceneTypes(KitTypeTable& t) {
  // Video and collider helpers of the app frame.
  t["PlayVideoOnEnable"] =
      TypeBuilder<Helpers::PlayVideoOnEnable>().ComponentRef("videoPlayer", &Helpers::PlayVideoOnEnable::videoPlayer).Done();
  t["DelayedVideoAutoplay"] =
      TypeBuilder<Helpers::DelayedVideoAutoplay>()
          .ComponentRef("videoPlayer", &Helpers::DelayedVideoAutoplay::videoPlayer)
          .Field("delayTime",
                 [](Helpers::DelayedVideoAutoplay& c, const Value& v, Engine::Node&) -> std::string {
                   // The kind is tested first, then the range. A delay of 0 is accepted and -0.5
                   // is refused, in which case delayTime keeps its value.
                   if (v.kind != Kind::Number || !FitsFloat(v.number) || v.number < 0)
                     return Want("a number of seconds, 0 or more");
                   c.delayTime = v.number;
                   return {};
                 })
          .Done();
  t["ShowVideoFrame"] =
      TypeBuilder<Helpers::ShowVideoFrame>()
          .ComponentRef("videoPlayer", &Helpers::ShowVideoFrame::videoPlayer)
          .Done();
  // Has events and no settings: what happens on enter and exit is decided by what the author
  // connects to them.
  t["ColliderTriggerEvents"] = TypeBuilder<Helpers::ColliderTriggerEvents>()
                                   .Event("onTriggerEnter", &Helpers::ColliderTriggerEvents::onTriggerEnter)
                                   .Event("onTriggerExit", &Helpers::ColliderTriggerEvents::onTriggerExit)
                                   .Done();
  // Messages without code, and the navigation state.
  t["MessageListener"] =
      TypeBuilder<MessageBus::MessageListener>()
          .Field("messageName", [](MessageBus::MessageListener& c, const Value& v,
                                   Engine::Node&) { return ReadMessageName(c, v); })
          .Bool("onlyCallWhenObjectActive", &MessageBus::MessageListener::onlyCallWhenObjectActive)
          .Event("onMessageReceived", &MessageBus::MessageListener::onMessageReceived)
          .Op("AddListener", &MessageBus::MessageListener::AddListener)
          .Done();
  // Shares ReadMessageName with MessageListener, so both ends accept exactly the same names and
  // refuse the others with the same words.
  t["MessageSender"] = TypeBuilder<MessageBus::MessageSender>()
                           .Field("messageName", [](MessageBus::MessageSender& c, const Value& v,
                                                    Engine::Node&) { return ReadMessageName(c, v); })
                           .Op("Send", &MessageBus::MessageSender::Send)
                           .Done();
  t["NavigationStateSetter"] =
      TypeBuilder<General::NavigationStateSetter>()
          .Field("uiState",
                 [](General::NavigationStateSetter& c, const Value& v, Engine::Node&) -> std::string {
                   using S = General::AppStatus::AppUIState;
                   // A value that is not text becomes an empty name, which matches no state below.
                   // A number and an unknown word thus get the same refusal without a separate
                   // check.
                   const std::string name = v.kind == Kind::Text ? v.text : "";
                   // The comparison is exact, so "AR" is accepted and "ar" is not. A further state
                   // needs a branch here and its word in the refusal text.
                   if (name == "init") c.uiState = S::init;
                   else if (name == "onboarding") c.uiState = S::onboarding;
                   else if (name == "map") c.uiState = S::map;
                   else if (name == "AR") c.uiState = S::AR;
                   else return Want("\"init\", \"onboarding\", \"map\" or \"AR\"");
                   // Reached only after a branch has set uiState, because the final else returns.
                   return {};
                 })
          .Op("SetState", &General::NavigationStateSetter::SetState)
          .Done();
  // Point-of-interest presentation.
  using Hover = ARScene::ARPOIHoveringBehaviour;
  // The ops and events run in opposite directions: HoveringIn and HoveringOut are methods that
  // bundle wiring can call, while OnHoveringIn and OnHoveringOut are events that it can react to.
  // The keys differ just by "On", so take care not to swap them.
  t["ARPOIHoveringBehaviour"] = TypeBuilder<Hover>()
                                    .Float("_duration", &Hover::_duration)
                                    .Float("_hoveringYScale", &Hover::_hoveringYScale)
                                    .Float("_notHoveringYScale", &Hover::_notHoveringYScale)
                                    .Bool("setAndKeepHoverStateFromStart", &Hover::setAndKeepHoverStateFromStart)
                                    .Event("OnHoveringIn", &Hover::OnHoveringIn)
                                    .Event("OnHoveringOut", &Hover::OnHoveringOut)
                                    .Op("HoveringIn", &Hover::HoveringIn)
                                    .Op("HoveringOut", &Hover::HoveringOut)
                                    .Done();
  // Has nothing to set, yet needs its entry so that a bundle can name the type.
  t["LookAtUser"] = TypeBuilder<ARScene::LookAtUser>().Done();
  t["PersistentCameraViewSize"] = TypeBuilder<ARScene::PersistentCameraViewSize>()
                                      .Float("_distanceThreshold", &ARScene::PersistentCameraViewSize::_distanceThreshold)
                                      .Done();
  // ChangeIntensity takes a number from its caller and so uses OpFloat; TurnOn and TurnOff take no
  // argument and use Op.
  t["POIGlow"] = TypeBuilder<ARScene::POIGlow>()
                     .ComponentRef("_objectRenderer", &ARScene::POIGlow::_objectRenderer)
                     .Op("TurnOn", &ARScene::POIGlow::TurnOn)
                     .Op("TurnOff", &ARScene::POIGlow::TurnOff)
                     .OpFloat("ChangeIntensity", &ARScene::POIGlow::ChangeIntensity)
                     .Done();
  t["POIRescale"] =
      TypeBuilder<ARScene::POIRescale>().OpFloat("ChangeScaleWithFactor", &ARScene::POIRescale::ChangeScaleWithFactor).Done();
  t["SimplePOIInteractable"] = TypeBuilder<ARScene::SimplePOIInteractable>()
                                   .ComponentRef("sphereRenderer", &ARScene::SimplePOIInteractable::sphereRenderer)
                                   .Done();
  // Scene content behaviours.
  t["RotateSceneToUser"] = TypeBuilder<ARScene::RotateSceneToUser>().Done();
  using Feeder = ARScene::ContentMaterialPropertiesUpdater;
  // The key "renderer" is singular but holds a list of components. The material properties go
  // through their own reader because each is a record of several members, which the one-value
  // helpers do not cover.
  t["ContentMaterialPropertiesUpdater"] =
      TypeBuilder<Feeder>()
          .Float("updateInterval", &Feeder::updateInterval)
          .ComponentList("renderer", &Feeder::renderer)
          .NodeRef("sourceObject", &Feeder::sourceObject)
          .Field("materialProperties",
                 [](Feeder& c, const Value& v, Engine::Node&) { return ReadMaterialProperties(v, c.materialProperties); })
          .Done();
  // Keys copy the member names to the letter, so "_collider" keeps its underscore while the keys
  // beside it have none.
  t["ContentTriggerOnBounds"] = TypeBuilder<ARScene::ContentTriggerOnBounds>()
                                    .ComponentRef("_collider", &ARScene::ContentTriggerOnBounds::_collider)
                                    .Bool("triggerExitOnDisable", &ARScene::ContentTriggerOnBounds::triggerExitOnDisable)
                                    .Event("onTriggerEnter", &ARScene::ContentTriggerOnBounds::onTriggerEnter)
                                    .Event("onTriggerExit", &ARScene::ContentTriggerOnBounds::onTriggerExit)
                                    .Done();
  t["SceneObjectRelationship"] =
      TypeBuilder<ARScene::SceneObjectRelationship>()
          .Text("identifier", &ARScene::SceneObjectRelationship::identifier)
          .Field("linkedSceneObjects",
                 [](ARScene::SceneObjectRelationship& c, const Value& v, Engine::Node&) -> std::string {
                   // A single text is refused even for one link: write ["door"], not "door". The
                   // entries are stored as they come, and this reader does not check that an
                   // object of that name exists.
                   if (v.kind != Kind::Texts) return Want("an array of texts");
                   c.linkedSceneObjects = v.texts;
                   return {};
                 })
          .OpBool("SetLinkedObjectsActive", &ARScene::SceneObjectRelationship::SetLinkedObjectsActive)
          .Done();
  // Labels and billboards.
  t["CharacterBillboard"] = TypeBuilder<ARScene::CharacterBillboard>()
                                .Bool("inverse", &ARScene::CharacterBillboard::inverse)
                                .Op("Turn", &ARScene::CharacterBillboard::Turn)
                                .Done();
  // The 3 is the number of components of the scale, fixed when the code is compiled.
  t["FlipToFaceCamera"] = TypeBuilder<ARScene::FlipToFaceCamera>()
                              .Vector<3>("defaultLocalScale", &ARScene::FlipToFaceCamera::defaultLocalScale)
                              .Done();
  t["POICanvasDistanceSwitcher"] = TypeBuilder<ARScene::POICanvasDistanceSwitcher>()
                                       .ComponentRef("poi", &ARScene::POICanvasDistanceSwitcher::poi)
                                       .Done();
  // DoIt is added through a lambda instead of a member pointer. ArgKind::None declares that it
  // takes no argument, which is why the lambda leaves its value and node parameters unnamed and
  // unused.
  t["WorldUIUpdater"] = TypeBuilder<ARScene::WorldUIUpdater>()
                            .NodeList("templates", &ARScene::WorldUIUpdater::templates)
                            .Text("csvExport", &ARScene::WorldUIUpdater::csvExport)
                            .Add("DoIt", ArgKind::None,
                                 [](ARScene::WorldUIUpdater& c, const Value*, Engine::Node*) { c.DoIt(); })
                            .Done();
  // Portals.
  t["Portal"] = TypeBuilder<ARScene::Portal>()
                    .NodeRef("portal", &ARScene::Portal::portal)
                    .NodeRef("environmentRoot", &ARScene::Portal::environmentRoot)
                    .ComponentRef("portalCollider", &ARScene::Portal::portalCollider)
                    .Text("titleTextMaterialdRef", &ARScene::Portal::titleTextMaterialdRef)
                    .Op("RotateToCameraForward", &ARScene::Portal::RotateToCameraForward)
                    .Op("SetPortalInside", &ARScene::Portal::SetPortalInside)
                    .Op("SetPortalOutside", &ARScene::Portal::SetPortalOutside)
                    .Op("OnPortalExit", &ARScene::Portal::OnPortalExit)
                    .Done();
  // Offers one op and no settings, so a bundle can start the swap but cannot configure it through
  // this entry.
  t["PortalObjectMaterialSwapper"] = TypeBuilder<ARScene::PortalObjectMaterialSwapper>()
                                         .Op("DoMaterialSwap", &ARScene::PortalObjectMaterialSwapper::DoMaterialSwap)
                                         .Done();
  t["PortalManager"] =
      TypeBuilder<ARScene::PortalManager>().NodeRef("insideModel", &ARScene::PortalManager::insideModel).Done();
  using Doorway = ARScene::PortalController;
  // A type of its own beside Portal and PortalManager, sharing no keys with them. The layers are
  // read as masks, not as plain numbers or texts, and the odd spelling in
  // "secondsToReactivePortal" and "getInsidePortalObjectsChilds" is part of the format that
  // bundles use.
  t["PortalController"] = TypeBuilder<Doorway>()
                              .Float("cameraForwardActivationPointOffset", &Doorway::cameraForwardActivationPointOffset)
                              .Float("secondsToReactivePortal", &Doorway::secondsToReactivePortal)
                              .Bool("getInsidePortalObjectsChilds", &Doorway::getInsidePortalObjectsChilds)
                              .NodeList("insidePortalObjects", &Doorway::insidePortalObjects)
                              .Mask("layerWhenInside", &Doorway::layerWhenInside)
                              .Mask("layerWhenOutside", &Doorway::layerWhenOutside)
                              .Done();
  t["TagsAndLayers"] = TypeBuilder<ARScene::TagsAndLayers>().Done();
  // The client content scripts.
  t["SetVHSDateTime"] =
      TypeBuilder<ARScene::SetVHSDateTime>().ComponentRef("text", &ARScene::SetVHSDateTime::text).Done();
  // ClickButton is also offered as an op, so wiring in a bundle can call it directly, apart from
  // the pressOnActivation and delay settings.
  t["AutomaticButtonClick"] = TypeBuilder<ARScene::AutomaticButtonClick>()
                                  .Bool("pressOnActivation", &ARScene::AutomaticButtonClick::pressOnActivation)
                                  .Float("delay", &ARScene::AutomaticButtonClick::delay)
                                  .ComponentRef("button", &ARScene::AutomaticButtonClick::button)
                                  .Op("ClickButton", &ARScene::AutomaticButtonClick::ClickButton)
                                  .Done();
}

}  // namespace Mirvel::Content::internal
