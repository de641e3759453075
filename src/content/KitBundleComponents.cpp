/*
 * Turns component descriptions from a content bundle into live components on a template's nodes. A
 * table maps each type name to the fields, events and operations a bundle may use, and every field
 * has a setter that returns an empty text on success or the reason for a refusal. AddComponent
 * looks the type up, checks field names and bindings against the table, adds the component, sets
 * its fields and last records its bindings for ContentBundleBindings. The built-in table is made
 * once; each kit object starts from its own copy, which AddType can extend.
 */
#include "content/KitBundleComponents.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include <glm/glm.hpp>

#include "content/ContentAnimateBehaviour.h"
#include "content/ContentAppStateSwitch.h"
#include "content/ContentBundleBindings.h"
#include "content/ContentGetRandomNumber.h"
#include "content/ContentGetTransform.h"
#include "content/ContentMaterialColorFader.h"
#include "content/ContentMoveBehaviour.h"
#include "content/ContentMovementMasterController.h"
#include "content/ContentNotificationTrigger.h"
#include "content/ContentOnlyVisibleInEditMode.h"
#include "content/ContentPlayerPrefsManager.h"
#include "content/ContentQuiz.h"
#include "content/ContentRotateBehaviour.h"
#include "content/ContentSnapToCamera.h"
#include "content/ContentSplineController.h"
#include "content/ContentTapToMove.h"
#include "content/ContentTriggeredByDistance.h"
#include "content/ContentTriggeredByLookingAt.h"
#include "content/ContentTriggeredByRaycast.h"
#include "content/ContentTriggeredByTimer.h"
#include "content/ContentTriggeredByTrigger.h"
#include "content/ContentUIDrag.h"
#include "content/ContentUIDropAndHover.h"
#include "content/ContentUIShake.h"
#include "content/ContentUITextUpdater.h"
#include "content/KitBundleTypeBuilder.h"
#include "content/KitBundleTypes.h"
#include "engine/Animator.h"
#include "engine/BoxCollider.h"
#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Renderer.h"
#include "engine/Slider.h"
#include "engine/Text.h"

namespace Mirvel::Content {

namespace internal {

namespace {

// The easing curves and loop modes by the names authors use.
constexpr std::pair<const char*, Engine::Ease> kEases[] = {
    {"Linear", Engine::Ease::Linear},         {"InSine", Engine::Ease::InSine},
    {"OutSine", Engine::Ease::OutSine},       {"InOutSine", Engine::Ease::InOutSine},
    {"InQuad", Engine::Ease::InQuad},         {"OutQuad", Engine::Ease::OutQuad},
    {"InOutQuad", Engine::Ease::InOutQuad},   {"InCubic", Engine::Ease::InCubic},
    {"OutCubic", Engine::Ease::OutCubic},     {"InOutCubic", Engine::Ease::InOutCubic},
    {"InQuart", Engine::Ease::InQuart},       {"OutQuart", Engine::Ease::OutQuart},
    {"InOutQuart", Engine::Ease::InOutQuart}, {"InQuint", Engine::Ease::InQuint},
    {"OutQuint", Engine::Ease::OutQuint},     {"InOutQuint", Engine::Ease::InOutQuint},
    {"InExpo", Engine::Ease::InExpo},         {"OutExpo", Engine::Ease::OutExpo},
    {"InOutExpo", Engine::Ease::InOutExpo},   {"InCirc", Engine::Ease::InCirc},
    {"OutCirc", Engine::Ease::OutCirc},       {"InOutCirc", Engine::Ease::InOutCirc},
    {"InBack", Engine::Ease::InBack},         {"OutBack", Engine::Ease::OutBack},
    {"InOutBack", Engine::Ease::InOutBack},   {"InElastic", Engine::Ease::InElastic},
    {"OutElastic", Engine::Ease::OutElastic}, {"InOutElastic", Engine::Ease::InOutElastic},
    {"InBounce", Engine::Ease::InBounce},     {"OutBounce", Engine::Ease::OutBounce},
    {"InOutBounce", Engine::Ease::InOutBounce},
};

// Scans the table for an exact, case-sensitive match, so "linear" is refused where "Linear" is
// taken. On a refusal, out keeps the value it had.
std::string ReadEase(const Value& v, Engine::Ease& out) {
  if (v.kind == Kind::Text)
    for (const auto& [name, ease] : kEases)
      if (v.text == name) {
        out = ease;
        return {};
      }
  // Reached both by an unknown name and by a value that is not a text, so the two share one
  // message.
  return Want("the name of an easing curve (\"Linear\", \"InOutQuad\", \"OutBounce\", ...)");
}

std::string ReadLoopType(const Value& v, Engine::LoopType& out) {
  // A value of another kind is not refused here; it falls through the name tests below and ends in
  // the same refusal as an unknown name.
  const std::string name = v.kind == Kind::Text ? v.text : "";
  if (name == "Restart") out = Engine::LoopType::Restart;
  else if (name == "Yoyo") out = Engine::LoopType::Yoyo;
  else return Want("\"Restart\" or \"Yoyo\"");
  return {};
}

// Answers as records {"AnswerTestTerm": "<term>", "isCorrect": true}; the
// flag may be left out (a wrong answer), nothing else may be added.
std::string ReadAnswers(const Value& v, std::vector<AnswserInfo>& out) {
  // An empty Texts value is accepted as an empty answer list. Without this branch it would fail
  // the kind test below, which asks for records.
  if (v.kind == Kind::Texts && v.texts.empty()) {
    out.clear();
    return {};
  }
  // Built up front because the three kinds of refusal below all begin with it.
  const std::string shape = Want("an array of {\"AnswerTestTerm\": <text>, \"isCorrect\": <true or false>}");
  if (v.kind != Kind::Records) return shape;
  // Answers collect in a local list and reach out only at the end, so a refusal at a later record
  // leaves the component's earlier list whole.
  std::vector<AnswserInfo> answers;
  using M = Platform::Media::BundleRecord::Member::Kind;
  for (std::size_t i = 0; i < v.records.size(); ++i) {
    AnswserInfo answer;
    // Presence is tracked apart from the text itself, so the test after the loop asks whether the
    // member was there and not what it held.
    bool hasTerm = false;
    // Members may come in any order. Should a name occur twice, the later one overwrites the
    // earlier.
    for (const auto& m : v.records[i].members) {
      if (m.name == "AnswerTestTerm" && m.kind == M::Text) {
        answer.AnswerTestTerm = m.text;
        hasTerm = true;
      } else if (m.name == "isCorrect" && m.kind == M::Bool) {
        answer.isCorrect = m.flag;
      } else {
        // One refusal covers a known name with the wrong kind, such as "isCorrect" given as a
        // text, and a name that is not known. The index counts from zero, so the second record is
        // reported as answer 1.
        return shape + "; answer " + std::to_string(i) + " has \"" + m.name + "\" of the wrong kind or unknown";
      }
    }
    // A record that holds just "isCorrect", or nothing, ends here.
    if (!hasTerm) return shape + "; answer " + std::to_string(i) + " has no \"AnswerTestTerm\"";
    answers.push_back(std::move(answer));
  }
  out = std::move(answers);
  return {};
}

// Builds the table of kit and engine component types that bundles can name. The strings are the
// contract with authored bundles: AddComponent and CheckBinding look them up exactly, so a C++
// member can be renamed by changing its pointer here, while changing a string makes existing
// bundles fail. Assigning through t[...] means that a name used twice would keep the later entry.
std::map<std::string, KitType> MakeTypes() {
  std::map<std::string, KitType> t;
  // Operations registered with Op take no argument, so any event of any type may drive them:
  // onEnterPrefab here can be bound to StartMoving of ContentMoveBehaviour whatever the event
  // carries.
  t["ContentTriggeredByDistance"] = TypeBuilder<ContentTriggeredByDistance>()
                                        .Float("distance", &ContentTriggeredByDistance::distance)
                                        .Float("distanceCheckInterval", &ContentTriggeredByDistance::distanceCheckInterval)
                                        .Bool("triggerOnlyOnce", &ContentTriggeredByDistance::triggerOnlyOnce)
                                        .Float("startWithDelay", &ContentTriggeredByDistance::startWithDelay)
                                        .Event("onEnterPrefab", &ContentTriggeredByDistance::onEnterPrefab)
                                        .Event("onStayInRange", &ContentTriggeredByDistance::onStayInRange)
                                        .Event("onExitPrefab", &ContentTriggeredByDistance::onExitPrefab)
                                        .Event("onResetPrefab", &ContentTriggeredByDistance::onResetPrefab)
                                        .Op("PreparePrefab", &ContentTriggeredByDistance::PreparePrefab)
                                        .Op("StartPrefab", &ContentTriggeredByDistance::StartPrefab)
                                        .Op("StopPrefab", &ContentTriggeredByDistance::StopPrefab)
                                        .Op("ResetPrefab", &ContentTriggeredByDistance::ResetPrefab)
                                        .Done();
  // This type registers no PreparePrefab, unlike the distance trigger above, so a binding that
  // names it here is refused as an unknown operation.
  t["ContentTriggeredByLookingAt"] = TypeBuilder<ContentTriggeredByLookingAt>()
                                         .Float("triggerAngle", &ContentTriggeredByLookingAt::triggerAngle)
                                         .Float("checkInterval", &ContentTriggeredByLookingAt::checkInterval)
                                         .Bool("triggerOnlyOnce", &ContentTriggeredByLookingAt::triggerOnlyOnce)
                                         .Event("onLookAtPrefab", &ContentTriggeredByLookingAt::onLookAtPrefab)
                                         .Event("onLookAway", &ContentTriggeredByLookingAt::onLookAway)
                                         .Op("StartPrefab", &ContentTriggeredByLookingAt::StartPrefab)
                                         .Op("StopPrefab", &ContentTriggeredByLookingAt::StopPrefab)
                                         .Op("ResetPrefab", &ContentTriggeredByLookingAt::ResetPrefab)
                                         .Done();
  // hitLayer is registered with Mask, as it is for ContentTapToMove, so bundles write the layers
  // in the same form for both.
  t["ContentTriggeredByRaycast"] = TypeBuilder<ContentTriggeredByRaycast>()
                                       .Float("raycastMaxDistance", &ContentTriggeredByRaycast::raycastMaxDistance)
                                       .Mask("hitLayer", &ContentTriggeredByRaycast::hitLayer)
                                       .Bool("ignoreInputOnEditMode", &ContentTriggeredByRaycast::ignoreInputOnEditMode)
                                       .Event("onPrefabSelected", &ContentTriggeredByRaycast::onPrefabSelected)
                                       .Event("onPrefabDeselected", &ContentTriggeredByRaycast::onPrefabDeselected)
                                       .Op("StartPrefab", &ContentTriggeredByRaycast::StartPrefab)
                                       .Op("StopPrefab", &ContentTriggeredByRaycast::StopPrefab)
                                       .Op("ResetPrefab", &ContentTriggeredByRaycast::ResetPrefab)
                                       .Done();
  // Keys must be written as they are spelled here: timeInSecounds is the one that is found, and
  // another spelling is refused as an unknown field. The Timer and Prefab operations are
  // registered side by side, so a binding may use either set of names.
  t["ContentTriggeredByTimer"] = TypeBuilder<ContentTriggeredByTimer>()
                                     .Float("timeInSecounds", &ContentTriggeredByTimer::timeInSecounds)
                                     .Bool("startOnEnable", &ContentTriggeredByTimer::startOnEnable)
                                     .Float("delayTimer", &ContentTriggeredByTimer::delayTimer)
                                     .Bool("getProgressUpdateEvents", &ContentTriggeredByTimer::getProgressUpdateEvents)
                                     .Float("updateRate", &ContentTriggeredByTimer::updateRate)
                                     .Bool("randomTimer", &ContentTriggeredByTimer::randomTimer)
                                     .Vector<2>("randomRange", &ContentTriggeredByTimer::randomRange)
                                     .Bool("repeatTimerAutomatically", &ContentTriggeredByTimer::repeatTimerAutomatically)
                                     .Event("onTimerStarted", &ContentTriggeredByTimer::onTimerStarted)
                                     .Event("onTimerEnded", &ContentTriggeredByTimer::onTimerEnded)
                                     .Event("onTimerStopped", &ContentTriggeredByTimer::onTimerStopped)
                                     .Event("onProgressChanged", &ContentTriggeredByTimer::onProgressChanged)
                                     .Op("StartTimer", &ContentTriggeredByTimer::StartTimer)
                                     .Op("StopTimer", &ContentTriggeredByTimer::StopTimer)
                                     .Op("ResetTimer", &ContentTriggeredByTimer::ResetTimer)
                                     .Op("StartPrefab", &ContentTriggeredByTimer::StartPrefab)
                                     .Op("StopPrefab", &ContentTriggeredByTimer::StopPrefab)
                                     .Op("ResetPrefab", &ContentTriggeredByTimer::ResetPrefab)
                                     .Done();
  // Has events but no fields or operations, so it can be the source of a binding and never its
  // target, and a bundle that gives it a field is refused.
  t["ContentTriggeredByTrigger"] = TypeBuilder<ContentTriggeredByTrigger>()
                                       .Event("onEnterTrigger", &ContentTriggeredByTrigger::onEnterTrigger)
                                       .Event("onStayInTrigger", &ContentTriggeredByTrigger::onStayInTrigger)
                                       .Event("onExitTrigger", &ContentTriggeredByTrigger::onExitTrigger)
                                       .Done();
  // SetTarget and MoveToTransform are OpNode operations: a binding to them must write a node
  // argument or come from an event that carries a node. The two enum settings go through Field
  // with readers of their own, since a bundle gives them as names.
  t["ContentMoveBehaviour"] = TypeBuilder<ContentMoveBehaviour>()
                                  .Float("moveDuration", &ContentMoveBehaviour::moveDuration)
                                  .NodeRef("target", &ContentMoveBehaviour::target)
                                  .Vector<3>("targetPositionOffset", &ContentMoveBehaviour::targetPositionOffset)
                                  .NodeRef("targetTransformOffset", &ContentMoveBehaviour::targetTransformOffset)
                                  .Bool("playOnActivation", &ContentMoveBehaviour::playOnActivation)
                                  .Bool("loopMovement", &ContentMoveBehaviour::loopMovement)
                                  .Bool("useTargetRotation", &ContentMoveBehaviour::useTargetRotation)
                                  .Vector<3>("TargetRotationMultiplier", &ContentMoveBehaviour::TargetRotationMultiplier)
                                  .Field("loopEase",
                                         [](ContentMoveBehaviour& c, const Value& v, Engine::Node&) {
                                           // The reader writes straight into the component and its
                                           // text goes back to AddComponent, which removes the
                                           // component if the text is not empty.
                                           return ReadEase(v, c.loopEase);
                                         })
                                  .Field("loopType",
                                         [](ContentMoveBehaviour& c, const Value& v, Engine::Node&) {
                                           // Works as loopEase does, but knows two names.
                                           return ReadLoopType(v, c.loopType);
                                         })
                                  .Event("onStartMoving", &ContentMoveBehaviour::onStartMoving)
                                  .Event("onTargetReached", &ContentMoveBehaviour::onTargetReached)
                                  .OpNode("SetTarget", &ContentMoveBehaviour::SetTarget)
                                  .Op("StartMoving", &ContentMoveBehaviour::StartMoving)
                                  .OpNode("MoveToTransform", &ContentMoveBehaviour::MoveToTransform)
                                  .Op("MoveToStartPosition", &ContentMoveBehaviour::MoveToStartPosition)
                                  .Op("StartPrefab", &ContentMoveBehaviour::StartPrefab)
                                  .Op("ResetPrefab", &ContentMoveBehaviour::ResetPrefab)
                                  .Op("StopMovement", &ContentMoveBehaviour::StopMovement)
                                  .Done();
  // The cast picks the form of RotateTo that takes a node. A bare &RotateTo could not tell the
  // builder's template which overload is meant.
  t["ContentRotateBehaviour"] =
      TypeBuilder<ContentRotateBehaviour>()
          .Vector<3>("rotationAxis", &ContentRotateBehaviour::rotationAxis)
          .Float("rotationSpeed", &ContentRotateBehaviour::rotationSpeed)
          .Bool("playOnActivation", &ContentRotateBehaviour::playOnActivation)
          .Event("onStartRotating", &ContentRotateBehaviour::onStartRotating)
          .Event("onTargetRotationReached", &ContentRotateBehaviour::onTargetRotationReached)
          .Op("StartRotation", &ContentRotateBehaviour::StartRotation)
          .Op("StopRotation", &ContentRotateBehaviour::StopRotation)
          .OpNode("RotateTo", static_cast<void (ContentRotateBehaviour::*)(Engine::Node*)>(&ContentRotateBehaviour::RotateTo))
          .Done();
  // Speeds are keys of this type, while the ContentMoveBehaviour it refers to is set by
  // moveDuration; moveSpeed on that type would be refused as an unknown field.
  t["ContentTapToMove"] = TypeBuilder<ContentTapToMove>()
                              .Float("raycastMaxDistance", &ContentTapToMove::raycastMaxDistance)
                              .Mask("hitLayer", &ContentTapToMove::hitLayer)
                              .Bool("ignoreInputOnEditMode", &ContentTapToMove::ignoreInputOnEditMode)
                              .ComponentRef("moveBehaviour", &ContentTapToMove::moveBehaviour)
                              .ComponentRef("rotateBehaviour", &ContentTapToMove::rotateBehaviour)
                              .Float("moveSpeed", &ContentTapToMove::moveSpeed)
                              .Float("rotateSpeed", &ContentTapToMove::rotateSpeed)
                              .Bool("rotateBeforeMoving", &ContentTapToMove::rotateBeforeMoving)
                              .Op("StartPrefab", &ContentTapToMove::StartPrefab)
                              .Op("StopPrefab", &ContentTapToMove::StopPrefab)
                              .Op("Move", &ContentTapToMove::Move)
                              .Done();
  // Registers no fields, so a bundle entry of this type must leave its field list empty or it is
  // refused.
  t["ContentMovementMasterController"] =
      TypeBuilder<ContentMovementMasterController>()
          .Event("onContentConnected", &ContentMovementMasterController::onContentConnected)
          .Event("onContentProgressChanged", &ContentMovementMasterController::onContentProgressChanged)
          .Event("onAllMoved", &ContentMovementMasterController::onAllMoved)
          .Op("StartPrefab", &ContentMovementMasterController::StartPrefab)
          .Op("ResetPrefab", &ContentMovementMasterController::ResetPrefab)
          .Done();
  // The four events make this type a source for bindings, and UpdateEditState can also be bound as
  // a target by any event because it takes no argument.
  t["ContentAppStateSwitch"] = TypeBuilder<ContentAppStateSwitch>()
                                   .Event("onEnterEditMode", &ContentAppStateSwitch::onEnterEditMode)
                                   .Event("onExitEditMode", &ContentAppStateSwitch::onExitEditMode)
                                   .Event("onSceneActivated", &ContentAppStateSwitch::onSceneActivated)
                                   .Event("onSceneDeactivated", &ContentAppStateSwitch::onSceneDeactivated)
                                   .Op("UpdateEditState", &ContentAppStateSwitch::UpdateEditState)
                                   .Done();
  // The empty entry still matters: without it AddComponent would find no such type and refuse the
  // component. With it the component can be added, but no field or binding is accepted on it.
  t["ContentOnlyVisibleInEditMode"] = TypeBuilder<ContentOnlyVisibleInEditMode>().Done();
  // ShowInfoOverlay needs the cast to select the form without parameters. ShowWithDelay takes a
  // number, which a binding may write itself or receive from an event that carries one.
  t["ContentNotificationTrigger"] =
      TypeBuilder<ContentNotificationTrigger>()
          .Bool("showOnStart", &ContentNotificationTrigger::showOnStart)
          .Bool("showOnlyOnce", &ContentNotificationTrigger::showOnlyOnce)
          .Float("startWithDelay", &ContentNotificationTrigger::startWithDelay)
          .Float("timeout", &ContentNotificationTrigger::timeout)
          .Text("notificationTerm", &ContentNotificationTrigger::notificationTerm)
          .Op("ShowInfoOverlay", static_cast<void (ContentNotificationTrigger::*)()>(&ContentNotificationTrigger::ShowInfoOverlay))
          .OpFloat("ShowWithDelay", &ContentNotificationTrigger::ShowWithDelay)
          .Op("HideInfoOverlay", &ContentNotificationTrigger::HideInfoOverlay)
          .Done();
  // The OpText operations need a preference name, either written in the binding or carried by the
  // event. DeleteAllPref takes nothing, so a binding that writes an argument for it is refused.
  t["ContentPlayerPrefsManager"] = TypeBuilder<ContentPlayerPrefsManager>()
                                       .Event("onIntPrefFound", &ContentPlayerPrefsManager::onIntPrefFound)
                                       .Event("onIntPrefCreated", &ContentPlayerPrefsManager::onIntPrefCreated)
                                       .Event("onFloatPrefFound", &ContentPlayerPrefsManager::onFloatPrefFound)
                                       .Event("onFloatPrefCreated", &ContentPlayerPrefsManager::onFloatPrefCreated)
                                       .Event("onStringPrefFound", &ContentPlayerPrefsManager::onStringPrefFound)
                                       .Event("onStringPrefCreated", &ContentPlayerPrefsManager::onStringPrefCreated)
                                       .OpText("GetInt", &ContentPlayerPrefsManager::GetInt)
                                       .OpText("GetFloat", &ContentPlayerPrefsManager::GetFloat)
                                       .OpText("GetString", &ContentPlayerPrefsManager::GetString)
                                       .OpText("IncreaseIntPrefByOne", &ContentPlayerPrefsManager::IncreaseIntPrefByOne)
                                       .OpText("DecreaseIntPrefByOne", &ContentPlayerPrefsManager::DecreaseIntPrefByOne)
                                       .OpText("DeletePref", &ContentPlayerPrefsManager::DeletePref)
                                       .Op("DeleteAllPref", &ContentPlayerPrefsManager::DeleteAllPref)
                                       .Done();
  // objectRenderer is a list of components found by node path, so it has a setter of its own,
  // where a single reference elsewhere in the table uses ComponentRef or NodeRef.
  t["ContentMaterialColorFader"] =
      TypeBuilder<ContentMaterialColorFader>()
          .Text("propertyName", &ContentMaterialColorFader::propertyName)
          .Vector<4>("startColor", &ContentMaterialColorFader::startColor)
          .Vector<4>("targetColor", &ContentMaterialColorFader::targetColor)
          .Field("objectRenderer",
                 [](ContentMaterialColorFader& c, const Value& v, Engine::Node& root) -> std::string {
                   // A single path must also come as an array: "lid" alone is a Text and is
                   // refused, ["lid"] is taken.
                   if (v.kind != Kind::Texts) return Want("an array of node paths");
                   // The authored list replaces what the component held. Clearing before the paths
                   // are checked can leave a partial list after a refusal, which does no harm
                   // because AddComponent then destroys the component.
                   c.objectRenderer.clear();
                   for (const std::string& path : v.texts) {
                     // An empty path means the template root itself. The renderer is looked up
                     // now, so it must already be on its node when this field is set.
                     Engine::Node* n = NodeAt(root, path);
                     Engine::Renderer* r = n ? n->GetComponent<Engine::Renderer>() : nullptr;
                     // A missing node and a node without a renderer share this text. AddComponent
                     // puts the field name before it, giving: field "objectRenderer" names no node
                     // with a renderer ("lid").
                     if (!r) return "names no node with a renderer (\"" + path + "\")";
                     // The fader gets a weak reference, so being listed here does not make it an
                     // owner of the renderer.
                     c.objectRenderer.push_back(r->Weak<Engine::Renderer>());
                   }
                   return {};
                 })
          .Float("duration", &ContentMaterialColorFader::duration)
          .Bool("startOnEnable", &ContentMaterialColorFader::startOnEnable)
          .Float("startDelayed", &ContentMaterialColorFader::startDelayed)
          .Bool("disableNodeAfterFading", &ContentMaterialColorFader::disableNodeAfterFading)
          .NodeRef("rootNode", &ContentMaterialColorFader::rootNode)
          .Op("StartPrefab", &ContentMaterialColorFader::StartPrefab)
          .Op("StartFading", &ContentMaterialColorFader::StartFading)
          .Op("StopPrefab", &ContentMaterialColorFader::StopPrefab)
          .Op("ResetPrefab", &ContentMaterialColorFader::ResetPrefab)
          .OpFloat("SetPropertyFloat", &ContentMaterialColorFader::SetPropertyFloat)
          .Done();
  // StartShaking takes no argument, so an event such as OnWrongAnswer of ContentQuiz can be bound
  // to it directly.
  t["ContentUIShake"] = TypeBuilder<ContentUIShake>()
                            .Float("duration", &ContentUIShake::duration)
                            .Float("steps", &ContentUIShake::steps)
                            .Vector<2>("direction", &ContentUIShake::direction)
                            .Float("maxDistance", &ContentUIShake::maxDistance)
                            .ComponentRef("rectTransform", &ContentUIShake::rectTransform)
                            .Event("onStartShaking", &ContentUIShake::onStartShaking)
                            .Op("StartShaking", &ContentUIShake::StartShaking)
                            .Op("StopShaking", &ContentUIShake::StopShaking)
                            .Op("Reset", &ContentUIShake::Reset)
                            .Done();
  // The partial resets and the full Reset are separate operations, so a binding can name just the
  // one it wants; the lookup goes by the exact name, and "Reset" does not stand for the longer
  // ones.
  t["ContentUIDrag"] = TypeBuilder<ContentUIDrag>()
                           .Bool("dragIsEnable", &ContentUIDrag::dragIsEnable)
                           .ComponentRef("canvas", &ContentUIDrag::canvas)
                           .Float("alphaOnDrag", &ContentUIDrag::alphaOnDrag)
                           .Event("onPointerDown", &ContentUIDrag::onPointerDown)
                           .Event("onPointerUp", &ContentUIDrag::onPointerUp)
                           .Event("onStartDrag", &ContentUIDrag::onStartDrag)
                           .Event("onStopDrag", &ContentUIDrag::onStopDrag)
                           .Op("ResetPosition", &ContentUIDrag::ResetPosition)
                           .Op("ResetParent", &ContentUIDrag::ResetParent)
                           .Op("ResetCanvasGroup", &ContentUIDrag::ResetCanvasGroup)
                           .Op("Reset", &ContentUIDrag::Reset)
                           .Done();
  // Hover highlighting can be set in two ways from a bundle: by the setColorOnHover field when the
  // component is made, and by the Enable and Disable operations when a bound event is raised.
  t["ContentUIDropAndHover"] = TypeBuilder<ContentUIDropAndHover>()
                                   .Bool("setColorOnHover", &ContentUIDropAndHover::setColorOnHover)
                                   .ComponentRef("image", &ContentUIDropAndHover::image)
                                   .Vector<4>("enterColor", &ContentUIDropAndHover::enterColor)
                                   .Vector<4>("exitColor", &ContentUIDropAndHover::exitColor)
                                   .Event("onDrop", &ContentUIDropAndHover::onDrop)
                                   .Event("onPointerEnter", &ContentUIDropAndHover::onPointerEnter)
                                   .Event("onPointerExit", &ContentUIDropAndHover::onPointerExit)
                                   .Op("EnableHoverHighlighting", &ContentUIDropAndHover::EnableHoverHighlighting)
                                   .Op("DisableHoverHighlighting", &ContentUIDropAndHover::DisableHoverHighlighting)
                                   .Done();
  // The cast selects the float form of SetNumberText, which is what OpFloat hands over. An event
  // that carries a number can drive the number operations here with no argument in the binding;
  // SetText needs a text in the same way.
  t["ContentUITextUpdater"] =
      TypeBuilder<ContentUITextUpdater>()
          .ComponentRef("textcomponet", &ContentUITextUpdater::textcomponet)
          .ComponentRef("slider", &ContentUITextUpdater::slider)
          .OpText("SetText", &ContentUITextUpdater::SetText)
          .OpFloat("SetNumberText", static_cast<void (ContentUITextUpdater::*)(float)>(&ContentUITextUpdater::SetNumberText))
          .OpFloat("SetTimeText", &ContentUITextUpdater::SetTimeText)
          .OpFloat("SetSliderValue", &ContentUITextUpdater::SetSliderValue)
          .OpFloat("IncreaseSliderValueBy", &ContentUITextUpdater::IncreaseSliderValueBy)
          .Done();
  // Operations are found by name alone, so the two overloads of PlayAnimation need two names:
  // "PlayAnimation" takes a text and "PlayAnimationAt" a number. Giving both the same name would
  // leave a binding no way to say which it means.
  t["ContentAnimateBehaviour"] =
      TypeBuilder<ContentAnimateBehaviour>()
          .ComponentRef("animator", &ContentAnimateBehaviour::animator)
          .Field("animationParameterType",
                 [](ContentAnimateBehaviour& c, const Value& v, Engine::Node&) -> std::string {
                   // As in ReadLoopType, a value that is not a text goes through the name tests
                   // and gets the same refusal as an unknown name.
                   const std::string name = v.kind == Kind::Text ? v.text : "";
                   if (name == "ClipName") c.animationParameterType = AnimationParameterType::ClipName;
                   else if (name == "Bool") c.animationParameterType = AnimationParameterType::Bool;
                   else if (name == "Trigger") c.animationParameterType = AnimationParameterType::Trigger;
                   else return Want("\"ClipName\", \"Bool\" or \"Trigger\"");
                   // Reached after one of the three assignments; the refusing branch has already
                   // returned with the setting unchanged.
                   return {};
                 })
          .Text("animationEnterName", &ContentAnimateBehaviour::animationEnterName)
          .Text("animationExitName", &ContentAnimateBehaviour::animationExitName)
          .Bool("animationEnterBool", &ContentAnimateBehaviour::animationEnterBool)
          .Field("animationNameList",
                 [](ContentAnimateBehaviour& c, const Value& v, Engine::Node&) -> std::string {
                   // An empty array of kind Texts passes and gives an empty list.
                   if (v.kind != Kind::Texts) return Want("an array of texts");
                   // Replaces the whole list; names from before are not kept.
                   c.animationNameList = v.texts;
                   return {};
                 })
          .OpText("PlayAnimation",
                  static_cast<void (ContentAnimateBehaviour::*)(const std::string&)>(&ContentAnimateBehaviour::PlayAnimation))
          .OpInt("PlayAnimationAt", static_cast<void (ContentAnimateBehaviour::*)(int)>(&ContentAnimateBehaviour::PlayAnimation))
          .Op("PlayEnterAnimation", &ContentAnimateBehaviour::PlayEnterAnimation)
          .Op("PlayExitAnimation", &ContentAnimateBehaviour::PlayExitAnimation)
          .Op("StopAnimation", &ContentAnimateBehaviour::StopAnimation)
          .OpFloat("SetAnimationSpeed", &ContentAnimateBehaviour::SetAnimationSpeed)
          .Done();
  // Offsets are fields while SnapToCamera takes no argument, so a binding can say when to snap but
  // not where to.
  t["ContentSnapToCamera"] = TypeBuilder<ContentSnapToCamera>()
                                 .Vector<3>("offsetToCamera", &ContentSnapToCamera::offsetToCamera)
                                 .Vector<3>("offsetRotationToCamera", &ContentSnapToCamera::offsetRotationToCamera)
                                 .Op("SnapToCamera", &ContentSnapToCamera::SnapToCamera)
                                 .Op("Reset", &ContentSnapToCamera::Reset)
                                 .Done();
  // splineTarget is a node reference that the bundle sets once, when the component is made; no
  // operation here changes it later.
  t["ContentSplineController"] = TypeBuilder<ContentSplineController>()
                                     .NodeRef("splineTarget", &ContentSplineController::splineTarget)
                                     .Op("ShowSpline", &ContentSplineController::ShowSpline)
                                     .Op("HideSpline", &ContentSplineController::HideSpline)
                                     .Done();
  // The three lookups are registered with Add, which states the argument kind by hand and calls
  // the method from a lambda, so a result of the call, if there is one, is dropped. The text
  // lambdas read v->text without a null test; they rely on CheckBinding, which lets a binding
  // through only if it writes a text or its event carries one.
  t["ContentGetTransform"] =
      TypeBuilder<ContentGetTransform>()
          .Bool("searchOnEnable", &ContentGetTransform::searchOnEnable)
          .Bool("searchARCamera", &ContentGetTransform::searchARCamera)
          .Bool("searchByName", &ContentGetTransform::searchByName)
          .Text("transformName", &ContentGetTransform::transformName)
          .Bool("searchByTag", &ContentGetTransform::searchByTag)
          .Text("transformTag", &ContentGetTransform::transformTag)
          .Event("OnTransformFound", &ContentGetTransform::OnTransformFound)
          .Add("GetCameraTransform", ArgKind::None, [](ContentGetTransform& c, const Value*, Engine::Node*) { c.GetCameraTransform(); })
          .Add("GetTransformByName", ArgKind::Text, [](ContentGetTransform& c, const Value* v, Engine::Node*) { c.GetTransformByName(v->text); })
          .Add("GetTransformByTag", ArgKind::Text, [](ContentGetTransform& c, const Value* v, Engine::Node*) { c.GetTransformByTag(v->text); })
          .OpText("SetName", &ContentGetTransform::SetName)
          .OpText("SetTag", &ContentGetTransform::SetTag)
          .Done();
  // Neither operation takes an argument, so a binding cannot pass a range: it comes from the
  // randomRange field.
  t["ContentGetRandomNumber"] = TypeBuilder<ContentGetRandomNumber>()
                                    .Vector<2>("randomRange", &ContentGetRandomNumber::randomRange)
                                    .Event("onRandomInt", &ContentGetRandomNumber::onRandomInt)
                                    .Event("onRandomFloat", &ContentGetRandomNumber::onRandomFloat)
                                    .Op("GetRandomInt", &ContentGetRandomNumber::GetRandomInt)
                                    .Op("GetRandomFloat", &ContentGetRandomNumber::GetRandomFloat)
                                    .Done();
  // The leading underscores belong to the keys. The answer list has its own reader because it is
  // an array of records, and OnAnswerButtonClicked needs a number that the binding writes or the
  // event carries.
  t["ContentQuiz"] =
      TypeBuilder<ContentQuiz>()
          .Text("_questionTerm", &ContentQuiz::_questionTerm)
          .ComponentRef("_questionTextObject", &ContentQuiz::_questionTextObject)
          .NodeRef("_answerContainer", &ContentQuiz::_answerContainer)
          .NodeRef("_answerButtonPrefab", &ContentQuiz::_answerButtonPrefab)
          .Field("_answerList",
                 [](ContentQuiz& c, const Value& v, Engine::Node&) { return ReadAnswers(v, c._answerList); })
          .ComponentRef("_submitButton", &ContentQuiz::_submitButton)
          .Bool("_multipleSelectableAnswers", &ContentQuiz::_multipleSelectableAnswers)
          .Event("OnCorrectAnswer", &ContentQuiz::OnCorrectAnswer)
          .Event("OnWrongAnswer", &ContentQuiz::OnWrongAnswer)
          .OpInt("OnAnswerButtonClicked", &ContentQuiz::OnAnswerButtonClicked)
          .Op("SubmitAnswer", &ContentQuiz::SubmitAnswer)
          .Op("DisableAllAnswerButtons", &ContentQuiz::DisableAllAnswerButtons)
          .Op("ResetQuiz", &ContentQuiz::ResetQuiz)
          .Done();
  // The engine parts kit components work on.
  t["BoxCollider"] = TypeBuilder<Engine::BoxCollider>()
                         .Vector<3>("center", &Engine::BoxCollider::center)
                         .Vector<3>("size", &Engine::BoxCollider::size)
                         .Bool("isTrigger", &Engine::BoxCollider::isTrigger)
                         .Done();
  // A quiz's answer and submit buttons.
  t["Button"] = TypeBuilder<Engine::Button>().Done();
  // Offers a field but no operations, so a binding cannot drive an animator itself; it goes
  // through ContentAnimateBehaviour, which also has SetAnimationSpeed.
  t["Animator"] = TypeBuilder<Engine::Animator>().Float("speed", &Engine::Animator::speed).Done();
  // Both settings go through the canvas's setters and not through a member pointer, which leaves
  // room for a range check before the value is applied.
  t["Canvas"] = TypeBuilder<Engine::Canvas>()
                    .Field("sortOrder",
                           [](Engine::Canvas& c, const Value& v, Engine::Node&) -> std::string {
                             // trunc leaves a whole number unchanged, so 3 passes and 2.5 does
                             // not; NaN differs from itself and is refused too. The bounds must be
                             // checked before the cast below, since converting an out-of-range
                             // double to int is undefined. The message writes the range out, so it
                             // has to be kept in step with the two constants.
                             if (v.kind != Kind::Number || std::trunc(v.number) != v.number ||
                                 v.number < Engine::Canvas::kMinSortOrder || v.number > Engine::Canvas::kMaxSortOrder)
                               return Want("a whole number from -32768 to 32767");
                             c.SetSortOrder(static_cast<int>(v.number));
                             return {};
                           })
                    .Field("scaleFactor",
                           [](Engine::Canvas& c, const Value& v, Engine::Node&) -> std::string {
                             // Written as !(x > 0) and not as x <= 0 so that NaN, for which every
                             // such comparison is false, is refused along with 0 and negative
                             // numbers.
                             if (v.kind != Kind::Number || !FitsFloat(v.number) || !(v.number > 0))
                               return Want("a number above 0");
                             c.SetScaleFactor(static_cast<float>(v.number));
                             return {};
                           })
                    .Done();
  // Makes a field setter out of a RectTransform setter, so the five properties below share one
  // reader. The member pointer is captured by value because the returned lambda stays in the table
  // long after this call has ended.
  auto rectVector = [](void (Engine::RectTransform::*set)(glm::vec2)) {
    return [set](Engine::RectTransform& c, const Value& v, Engine::Node&) -> std::string {
      glm::vec2 out{};
      std::string why = ReadVector<2>(v, out);
      // The rectangle is touched only after a good read; on a failure the reason alone goes back.
      if (why.empty()) (c.*set)(out);
      return why;
    };
  };
  // Each entry differs just in the setter it passes, so another glm::vec2 property needs one more
  // line of this form.
  t["RectTransform"] = TypeBuilder<Engine::RectTransform>()
                           .Field("anchorMin", rectVector(&Engine::RectTransform::SetAnchorMin))
                           .Field("anchorMax", rectVector(&Engine::RectTransform::SetAnchorMax))
                           .Field("pivot", rectVector(&Engine::RectTransform::SetPivot))
                           .Field("sizeDelta", rectVector(&Engine::RectTransform::SetSizeDelta))
                           .Field("anchoredPosition", rectVector(&Engine::RectTransform::SetAnchoredPosition))
                           .Done();
  t["Image"] = TypeBuilder<Engine::Image>()
                   .Field("color",
                          [](Engine::Image& c, const Value& v, Engine::Node&) -> std::string {
                            // Read into a local first, so SetColor is never called with a colour
                            // that was not read in full.
                            glm::vec4 colour{};
                            std::string why = ReadVector<4>(v, colour);
                            if (why.empty()) c.SetColor(colour);
                            return why;
                          })
                   .Done();
  t["Text"] = TypeBuilder<Engine::Text>()
                  .Field("text",
                         [](Engine::Text& c, const Value& v, Engine::Node&) -> std::string {
                           // Numbers are not converted: 5 is refused here, while "5" is a text and
                           // passes.
                           if (v.kind != Kind::Text) return Want("a text");
                           c.SetText(v.text);
                           return {};
                         })
                  .Done();
  return t;
}

}  // namespace

// Gives the built-in table, shared by all callers and read-only to them. A kit that needs more
// types works on the copy its constructor takes.
const KitTypeTable& KitTypes() {
  // A function-local static is built on the first call and by one thread only, so the table does
  // not depend on the order in which other static objects are set up.
  static const KitTypeTable types = [] {
    KitTypeTable t = MakeTypes();
    // The media and scene types join the same table before it becomes const, so a binding can
    // connect them with the types made above.
    AddMediaTypes(t);
    AddSceneTypes(t);
    return t;
  }();
  return types;
}

// An empty path stands for the root. For other paths the result of Find goes back as it is, and
// callers in this code test it for null before use.
Engine::Node* NodeAt(Engine::Node& root, const std::string& path) { return path.empty() ? &root : root.Find(path); }

// Tells whether an argument written in a binding matches what the operation takes. Kinds are not
// converted into each other, so a text "5" does not fit a number.
bool ArgumentFits(ArgKind takes, const Value& value) {
  switch (takes) {
    // An operation without a parameter refuses a written argument instead of ignoring it, so a
    // mistaken binding is reported when the bundle is loaded and not passed over.
    case ArgKind::None: return false;
    // The right kind is not enough: the number must also pass FitsFloat.
    case ArgKind::Number: return value.kind == Value::Kind::Number && FitsFloat(value.number);
    case ArgKind::Text: return value.kind == Value::Kind::Text;
    case ArgKind::Bool: return value.kind == Value::Kind::Bool;
    // Looks at the kind alone; whether the path leads to a node is checked in CheckBinding, which
    // has the root at hand.
    case ArgKind::Node: return value.kind == Value::Kind::Node;
  }
  // Reached only if takes holds a value outside the cases above.
  return false;
}

}  // namespace internal

namespace {

// Counts the steps from a node up to root: 0 for root itself, 1 for its child, 2 for a grandchild.
// A count holds in every copy of the template, where a pointer to this root would not. The node
// must lie under root; otherwise the climb ends at the top of the tree and the count says nothing
// about root.
int DepthBelow(const Engine::Node& node, const Engine::Node& root) {
  int depth = 0;
  for (const Engine::Node* n = &node; n && n != &root; n = n->Parent()) ++depth;
  return depth;
}

// "" when the binding can be made on an instance of this template.
std::string CheckBinding(const internal::KitTypeTable& types, const internal::KitType& source,
                         const Platform::Media::BundleBinding& b, Engine::Node& root) {
  // The checks run from the source event to the target type, its operation, its node and last the
  // argument, and the first failure decides the message. The event is looked up in the type that
  // is being added.
  auto event = source.events.find(b.event);
  if (event == source.events.end()) return "it has no event \"" + b.event + "\"";
  // Looked up in the kit's own table, so types that came in through AddType can be targets as
  // well.
  auto target = types.find(b.component);
  if (target == types.end()) return "a binding names the unknown component \"" + b.component + "\"";
  auto op = target->second.operations.find(b.operation);
  if (op == target->second.operations.end())
    return "\"" + b.component + "\" has no operation \"" + b.operation + "\"";
  // Only the node has to exist at this point. Its component is not looked up, so a binding may
  // point to one that is added after this one.
  if (!internal::NodeAt(root, b.node)) return "a binding names no node of the template (\"" + b.node + "\")";
  const internal::ArgKind takes = op->second.takes;
  // A written argument takes precedence, and what the event carries is then not compared. With the
  // argument 5, SetNumberText can be bound to any event.
  if (b.argument) {
    if (!internal::ArgumentFits(takes, *b.argument))
      return "the argument of \"" + b.operation + "\" is not of the kind it takes";
    // An argument of the right kind can still name a missing node, so its path is resolved once
    // here and the result is not kept.
    if (takes == internal::ArgKind::Node && !internal::NodeAt(root, b.argument->text))
      return "the argument of \"" + b.operation + "\" names no node of the template";
  } else if (takes != internal::ArgKind::None && takes != event->second.carries) {
    // Without a written argument the event must supply the very kind the operation takes: a text
    // operation on an event that carries a number is refused. An operation that takes nothing
    // passes with any event.
    return "\"" + b.operation + "\" needs an argument that \"" + b.event + "\" does not give";
  }
  return {};
}

}  // namespace

// Adds one described component to a node of the template and tells whether that worked; on false,
// error holds the reason. Names and bindings can be checked beforehand, but field values are
// checked by the setters, which need the component itself, so a bad value is undone by destroying
// the component. Bindings are recorded last, which means that a refusal at any step leaves no
// binding entries behind.
bool KitBundleComponents::AddComponent(Engine::Node& node, Engine::Node& templateRoot,
                                       const Platform::Media::BundleComponent& component, std::string& error) {
  const auto& types = *types_;
  // The name must match exactly and is searched in this kit's table, which holds the built-in
  // types and those added to it.
  auto type = types.find(component.type);
  if (type == types.end()) {
    error = "no such component";
    return false;
  }
  // Everything is checked before anything is added, so a refusal leaves no trace.
  for (const auto& [name, value] : component.fields)
    if (!type->second.fields.count(name)) {
      // An unknown field is refused and not skipped, so a misspelled key shows up as an error with
      // its name.
      error = "it has no field \"" + name + "\"";
      return false;
    }
  // A binding may target the type that is being added, since the check needs the table and the
  // node but no live component.
  for (const auto& b : component.bindings)
    if (std::string why = CheckBinding(types, type->second, b, templateRoot); !why.empty()) {
      error = why;
      return false;
    }
  // May give null, and then nothing has been added that would need undoing.
  Engine::Component* made = type->second.add(node);
  if (!made) {
    error = "the node cannot take it";
    return false;
  }
  // Setters run in the order in which component.fields yields them and stop at the first refusal,
  // so no setter may count on another field being set already. at() cannot throw here because the
  // names were checked above.
  for (const auto& [name, value] : component.fields)
    if (std::string why = type->second.fields.at(name)(*made, value, templateRoot); !why.empty()) {
      // Removes the half-filled component before returning, so the caller finds the node without
      // it and fields already set vanish with it.
      node.GetWorld().DestroyImmediate(made);
      error = "field \"" + name + "\" " + why;
      return false;
    }
  // A component without bindings leaves the node's binding holder alone and does not create one.
  if (!component.bindings.empty()) {
    // One holder serves all kit components on the node: the first with bindings creates it, later
    // ones append to its entries.
    auto* bindings = node.GetComponent<ContentBundleBindings>();
    if (!bindings) bindings = node.AddComponent<ContentBundleBindings>();
    // Written again for each component with bindings, but node and root are the same each time
    // within a template, so the value stays the same.
    bindings->rootDepth = DepthBelow(node, templateRoot);
    // Refers to the kit's own table and not to a copy, so a type that AddType brings in later is
    // in it too.
    bindings->types = types_;
    // The source type is stored beside each binding, because the component named in the binding is
    // the target and the shared list would not tell which component the event belongs to.
    for (const auto& b : component.bindings) bindings->entries.push_back({component.type, b});
  }
  return true;
}

// Copies the built-in table, so types added to this kit do not appear in another kit or in
// KitTypes().
KitBundleComponents::KitBundleComponents() : types_(std::make_shared<internal::KitTypeTable>(internal::KitTypes())) {}

// Adds a type to this kit and tells whether it was taken. add must be set because AddComponent
// calls it without a test, and a type that lacks find is turned away as well.
bool KitBundleComponents::AddType(const std::string& name, internal::KitType type) {
  // Bindings already made point into the table: a type is never replaced.
  if (!type.add || !type.find) return false;
  // emplace leaves an existing entry as it is and reports false in second. Built-in names are
  // taken from the start, so AddType with "Button" returns false.
  return types_->emplace(name, std::move(type)).second;
}

// Gives null when the world has no kit or has one of another class, so callers test the result.
KitBundleComponents* KitBundleComponents::Of(Engine::World& world) {
  return dynamic_cast<KitBundleComponents*>(Platform::Media::BundleComponentKitOf(world));
}

// Returns a list of its own in table order, which a later AddType does not change.
std::vector<std::string> KitBundleComponents::TypeNames() const {
  std::vector<std::string> names;
  for (const auto& [name, type] : *types_) names.push_back(name);
  return names;
}

}  // namespace Mirvel::Content
