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
#include "content/KitBundleTypes.h"
#include "engine/Animator.h"
#include "engine/BoxCollider.h"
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

using Kind = Value::Kind;

std::string Want(const char* what) { return std::string("takes ") + what; }

bool FitsFloat(double d) { return std::isfinite(d) && std::fabs(d) <= std::numeric_limits<float>::max(); }

template <int N>
std::string ReadVector(const Value& v, glm::vec<N, float>& out) {
  if (v.kind != Kind::Numbers || v.numbers.size() != N)
    return Want(("an array of " + std::to_string(N) + " numbers").c_str());
  for (int i = 0; i < N; ++i) {
    if (!FitsFloat(v.numbers[static_cast<std::size_t>(i)])) return Want("finite numbers");
    out[i] = static_cast<float>(v.numbers[static_cast<std::size_t>(i)]);
  }
  return {};
}

template <class T>
class TypeBuilder {
 public:
  TypeBuilder() {
    type_.add = [](Engine::Node& n) -> Engine::Component* { return n.AddComponent<T>(); };
    type_.find = [](Engine::Node& n) -> Engine::Component* { return n.GetComponent<T>(); };
  }

  TypeBuilder& Float(const char* name, float T::*member) {
    return Field(name, [member](T& c, const Value& v, Engine::Node&) -> std::string {
      if (v.kind != Kind::Number || !FitsFloat(v.number)) return Want("a finite number");
      c.*member = static_cast<float>(v.number);
      return {};
    });
  }
  TypeBuilder& Bool(const char* name, bool T::*member) {
    return Field(name, [member](T& c, const Value& v, Engine::Node&) -> std::string {
      if (v.kind != Kind::Bool) return Want("true or false");
      c.*member = v.flag;
      return {};
    });
  }
  TypeBuilder& Text(const char* name, std::string T::*member) {
    return Field(name, [member](T& c, const Value& v, Engine::Node&) -> std::string {
      if (v.kind != Kind::Text) return Want("a text");
      c.*member = v.text;
      return {};
    });
  }
  template <int N>
  TypeBuilder& Vector(const char* name, glm::vec<N, float> T::*member) {
    return Field(name, [member](T& c, const Value& v, Engine::Node&) -> std::string {
      glm::vec<N, float> out{};
      std::string why = ReadVector<N>(v, out);
      if (why.empty()) c.*member = out;
      return why;
    });
  }
  // A layer mask: a whole number from 0 to 4294967295.
  TypeBuilder& Mask(const char* name, std::uint32_t T::*member) {
    return Field(name, [member](T& c, const Value& v, Engine::Node&) -> std::string {
      if (v.kind != Kind::Number || !(v.number >= 0) || v.number > 4294967295.0 || std::trunc(v.number) != v.number)
        return Want("a layer mask, a whole number from 0 to 4294967295");
      c.*member = static_cast<std::uint32_t>(v.number);
      return {};
    });
  }
  TypeBuilder& NodeRef(const char* name, Engine::WeakPtr<Engine::Node> T::*member) {
    return Field(name, [member](T& c, const Value& v, Engine::Node& root) -> std::string {
      if (v.kind != Kind::Node) return Want("{\"node\": \"<path>\"}");
      Engine::Node* target = NodeAt(root, v.text);
      if (!target) return "names no node of the template (\"" + v.text + "\")";
      c.*member = target->Weak();
      return {};
    });
  }
  // A component of type C on the named node; a RectTransform is added when missing.
  template <class C>
  TypeBuilder& ComponentRef(const char* name, Engine::WeakPtr<C> T::*member) {
    return Field(name, [member](T& c, const Value& v, Engine::Node& root) -> std::string {
      if (v.kind != Kind::Node) return Want("{\"node\": \"<path>\"}");
      Engine::Node* target = NodeAt(root, v.text);
      if (!target) return "names no node of the template (\"" + v.text + "\")";
      C* found = target->GetComponent<C>();
      if constexpr (std::is_same_v<C, Engine::RectTransform>)
        if (!found) found = target->AddComponent<Engine::RectTransform>();
      if (!found) return "names a node without the component it needs (\"" + v.text + "\")";
      c.*member = found->template Weak<C>();
      return {};
    });
  }
  TypeBuilder& Field(const char* name, std::function<std::string(T&, const Value&, Engine::Node&)> set) {
    type_.fields[name] = [set](Engine::Component& c, const Value& v, Engine::Node& root) {
      return set(static_cast<T&>(c), v, root);
    };
    return *this;
  }

  template <class... A>
  TypeBuilder& Event(const char* name, Engine::Event<A...> T::*member) {
    EventHook hook;
    hook.carries = Carries<A...>();
    hook.subscribe = [member](Engine::Component& c, std::function<void(const Value*)> handler) {
      return (static_cast<T&>(c).*member).Subscribe([handler](A... args) { handler(AsValue(args...).get()); });
    };
    type_.events[name] = std::move(hook);
    return *this;
  }

  TypeBuilder& Op(const char* name, void (T::*f)()) {
    return Add(name, ArgKind::None, [f](T& c, const Value*, Engine::Node*) { (c.*f)(); });
  }
  TypeBuilder& OpFloat(const char* name, void (T::*f)(float)) {
    return Add(name, ArgKind::Number,
               [f](T& c, const Value* v, Engine::Node*) { (c.*f)(static_cast<float>(v->number)); });
  }
  TypeBuilder& OpInt(const char* name, void (T::*f)(int)) {
    return Add(name, ArgKind::Number, [f](T& c, const Value* v, Engine::Node*) {
      const double clamped = std::clamp(v->number, -2147483648.0, 2147483647.0);
      (c.*f)(static_cast<int>(std::trunc(clamped)));
    });
  }
  TypeBuilder& OpText(const char* name, void (T::*f)(const std::string&)) {
    return Add(name, ArgKind::Text, [f](T& c, const Value* v, Engine::Node*) { (c.*f)(v->text); });
  }
  TypeBuilder& OpNode(const char* name, void (T::*f)(Engine::Node*)) {
    return Add(name, ArgKind::Node, [f](T& c, const Value*, Engine::Node* n) { (c.*f)(n); });
  }
  TypeBuilder& Add(const char* name, ArgKind takes, std::function<void(T&, const Value*, Engine::Node*)> call) {
    type_.operations[name] = Operation{takes, [call](Engine::Component& c, const Value* v, Engine::Node* n) {
                                         call(static_cast<T&>(c), v, n);
                                       }};
    return *this;
  }

  KitType Done() { return std::move(type_); }

 private:
  template <class... A>
  static ArgKind Carries() {
    if constexpr (sizeof...(A) != 1) {
      return ArgKind::None;
    } else {
      using First = std::decay_t<std::tuple_element_t<0, std::tuple<A...>>>;
      if constexpr (std::is_same_v<First, bool>) return ArgKind::Bool;
      else if constexpr (std::is_arithmetic_v<First>) return ArgKind::Number;
      else if constexpr (std::is_same_v<First, std::string>) return ArgKind::Text;
      else return ArgKind::None;
    }
  }
  template <class... A>
  static std::unique_ptr<Value> AsValue(const A&... args) {
    if constexpr (sizeof...(A) != 1) {
      return nullptr;
    } else {
      auto v = std::make_unique<Value>();
      const auto& arg = std::get<0>(std::tie(args...));
      using First = std::decay_t<decltype(arg)>;
      if constexpr (std::is_same_v<First, bool>) {
        v->kind = Kind::Bool;
        v->flag = arg;
      } else if constexpr (std::is_arithmetic_v<First>) {
        v->kind = Kind::Number;
        v->number = static_cast<double>(arg);
      } else if constexpr (std::is_same_v<First, std::string>) {
        v->kind = Kind::Text;
        v->text = arg;
      } else {
        return nullptr;
      }
      return v;
    }
  }

  KitType type_;
};

std::map<std::string, KitType> MakeTypes() {
  std::map<std::string, KitType> t;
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
  t["ContentTriggeredByTrigger"] = TypeBuilder<ContentTriggeredByTrigger>()
                                       .Event("onEnterTrigger", &ContentTriggeredByTrigger::onEnterTrigger)
                                       .Event("onStayInTrigger", &ContentTriggeredByTrigger::onStayInTrigger)
                                       .Event("onExitTrigger", &ContentTriggeredByTrigger::onExitTrigger)
                                       .Done();
  t["ContentMoveBehaviour"] = TypeBuilder<ContentMoveBehaviour>()
                                  .Float("moveDuration", &ContentMoveBehaviour::moveDuration)
                                  .NodeRef("target", &ContentMoveBehaviour::target)
                                  .Vector<3>("targetPositionOffset", &ContentMoveBehaviour::targetPositionOffset)
                                  .NodeRef("targetTransformOffset", &ContentMoveBehaviour::targetTransformOffset)
                                  .Bool("playOnActivation", &ContentMoveBehaviour::playOnActivation)
                                  .Bool("loopMovement", &ContentMoveBehaviour::loopMovement)
                                  .Bool("useTargetRotation", &ContentMoveBehaviour::useTargetRotation)
                                  .Vector<3>("TargetRotationMultiplier", &ContentMoveBehaviour::TargetRotationMultiplier)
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
  t["ContentMovementMasterController"] =
      TypeBuilder<ContentMovementMasterController>()
          .Event("onContentConnected", &ContentMovementMasterController::onContentConnected)
          .Event("onContentProgressChanged", &ContentMovementMasterController::onContentProgressChanged)
          .Event("onAllMoved", &ContentMovementMasterController::onAllMoved)
          .Op("StartPrefab", &ContentMovementMasterController::StartPrefab)
          .Op("ResetPrefab", &ContentMovementMasterController::ResetPrefab)
          .Done();
  t["ContentAppStateSwitch"] = TypeBuilder<ContentAppStateSwitch>()
                                   .Event("onEnterEditMode", &ContentAppStateSwitch::onEnterEditMode)
                                   .Event("onExitEditMode", &ContentAppStateSwitch::onExitEditMode)
                                   .Event("onSceneActivated", &ContentAppStateSwitch::onSceneActivated)
                                   .Event("onSceneDeactivated", &ContentAppStateSwitch::onSceneDeactivated)
                                   .Op("UpdateEditState", &ContentAppStateSwitch::UpdateEditState)
                                   .Done();
  t["ContentOnlyVisibleInEditMode"] = TypeBuilder<ContentOnlyVisibleInEditMode>().Done();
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
  t["ContentMaterialColorFader"] =
      TypeBuilder<ContentMaterialColorFader>()
          .Text("propertyName", &ContentMaterialColorFader::propertyName)
          .Vector<4>("startColor", &ContentMaterialColorFader::startColor)
          .Vector<4>("targetColor", &ContentMaterialColorFader::targetColor)
          .Field("objectRenderer",
                 [](ContentMaterialColorFader& c, const Value& v, Engine::Node& root) -> std::string {
                   if (v.kind != Kind::Texts) return Want("an array of node paths");
                   c.objectRenderer.clear();
                   for (const std::string& path : v.texts) {
                     Engine::Node* n = NodeAt(root, path);
                     Engine::Renderer* r = n ? n->GetComponent<Engine::Renderer>() : nullptr;
                     if (!r) return "names no node with a renderer (\"" + path + "\")";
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
  t["ContentAnimateBehaviour"] =
      TypeBuilder<ContentAnimateBehaviour>()
          .ComponentRef("animator", &ContentAnimateBehaviour::animator)
          .Field("animationParameterType",
                 [](ContentAnimateBehaviour& c, const Value& v, Engine::Node&) -> std::string {
                   const std::string name = v.kind == Kind::Text ? v.text : "";
                   if (name == "ClipName") c.animationParameterType = AnimationParameterType::ClipName;
                   else if (name == "Bool") c.animationParameterType = AnimationParameterType::Bool;
                   else if (name == "Trigger") c.animationParameterType = AnimationParameterType::Trigger;
                   else return Want("\"ClipName\", \"Bool\" or \"Trigger\"");
                   return {};
                 })
          .Text("animationEnterName", &ContentAnimateBehaviour::animationEnterName)
          .Text("animationExitName", &ContentAnimateBehaviour::animationExitName)
          .Bool("animationEnterBool", &ContentAnimateBehaviour::animationEnterBool)
          .Field("animationNameList",
                 [](ContentAnimateBehaviour& c, const Value& v, Engine::Node&) -> std::string {
                   if (v.kind != Kind::Texts) return Want("an array of texts");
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
  t["ContentSnapToCamera"] = TypeBuilder<ContentSnapToCamera>()
                                 .Vector<3>("offsetToCamera", &ContentSnapToCamera::offsetToCamera)
                                 .Vector<3>("offsetRotationToCamera", &ContentSnapToCamera::offsetRotationToCamera)
                                 .Op("SnapToCamera", &ContentSnapToCamera::SnapToCamera)
                                 .Op("Reset", &ContentSnapToCamera::Reset)
                                 .Done();
  t["ContentSplineController"] = TypeBuilder<ContentSplineController>()
                                     .NodeRef("splineTarget", &ContentSplineController::splineTarget)
                                     .Op("ShowSpline", &ContentSplineController::ShowSpline)
                                     .Op("HideSpline", &ContentSplineController::HideSpline)
                                     .Done();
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
  t["ContentGetRandomNumber"] = TypeBuilder<ContentGetRandomNumber>()
                                    .Vector<2>("randomRange", &ContentGetRandomNumber::randomRange)
                                    .Event("onRandomInt", &ContentGetRandomNumber::onRandomInt)
                                    .Event("onRandomFloat", &ContentGetRandomNumber::onRandomFloat)
                                    .Op("GetRandomInt", &ContentGetRandomNumber::GetRandomInt)
                                    .Op("GetRandomFloat", &ContentGetRandomNumber::GetRandomFloat)
                                    .Done();
  // The engine parts kit components work on.
  t["BoxCollider"] = TypeBuilder<Engine::BoxCollider>()
                         .Vector<3>("center", &Engine::BoxCollider::center)
                         .Vector<3>("size", &Engine::BoxCollider::size)
                         .Bool("isTrigger", &Engine::BoxCollider::isTrigger)
                         .Done();
  t["Animator"] = TypeBuilder<Engine::Animator>().Float("speed", &Engine::Animator::speed).Done();
  t["Canvas"] = TypeBuilder<Engine::Canvas>()
                    .Field("sortOrder",
                           [](Engine::Canvas& c, const Value& v, Engine::Node&) -> std::string {
                             if (v.kind != Kind::Number || std::trunc(v.number) != v.number ||
                                 v.number < Engine::Canvas::kMinSortOrder || v.number > Engine::Canvas::kMaxSortOrder)
                               return Want("a whole number from -32768 to 32767");
                             c.SetSortOrder(static_cast<int>(v.number));
                             return {};
                           })
                    .Field("scaleFactor",
                           [](Engine::Canvas& c, const Value& v, Engine::Node&) -> std::string {
                             if (v.kind != Kind::Number || !FitsFloat(v.number) || !(v.number > 0))
                               return Want("a number above 0");
                             c.SetScaleFactor(static_cast<float>(v.number));
                             return {};
                           })
                    .Done();
  auto rectVector = [](void (Engine::RectTransform::*set)(glm::vec2)) {
    return [set](Engine::RectTransform& c, const Value& v, Engine::Node&) -> std::string {
      glm::vec2 out{};
      std::string why = ReadVector<2>(v, out);
      if (why.empty()) (c.*set)(out);
      return why;
    };
  };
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
                            glm::vec4 colour{};
                            std::string why = ReadVector<4>(v, colour);
                            if (why.empty()) c.SetColor(colour);
                            return why;
                          })
                   .Done();
  t["Text"] = TypeBuilder<Engine::Text>()
                  .Field("text",
                         [](Engine::Text& c, const Value& v, Engine::Node&) -> std::string {
                           if (v.kind != Kind::Text) return Want("a text");
                           c.SetText(v.text);
                           return {};
                         })
                  .Done();
  return t;
}

}  // namespace

const std::map<std::string, KitType>& KitTypes() {
  static const std::map<std::string, KitType> types = MakeTypes();
  return types;
}

Engine::Node* NodeAt(Engine::Node& root, const std::string& path) { return path.empty() ? &root : root.Find(path); }

bool ArgumentFits(ArgKind takes, const Value& value) {
  switch (takes) {
    case ArgKind::None: return false;
    case ArgKind::Number: return value.kind == Value::Kind::Number && FitsFloat(value.number);
    case ArgKind::Text: return value.kind == Value::Kind::Text;
    case ArgKind::Bool: return value.kind == Value::Kind::Bool;
    case ArgKind::Node: return value.kind == Value::Kind::Node;
  }
  return false;
}

}  // namespace internal

namespace {

int DepthBelow(const Engine::Node& node, const Engine::Node& root) {
  int depth = 0;
  for (const Engine::Node* n = &node; n && n != &root; n = n->Parent()) ++depth;
  return depth;
}

// "" when the binding can be made on an instance of this template.
std::string CheckBinding(const internal::KitType& source, const Platform::Media::BundleBinding& b, Engine::Node& root) {
  auto event = source.events.find(b.event);
  if (event == source.events.end()) return "it has no event \"" + b.event + "\"";
  const auto& types = internal::KitTypes();
  auto target = types.find(b.component);
  if (target == types.end()) return "a binding names the unknown component \"" + b.component + "\"";
  auto op = target->second.operations.find(b.operation);
  if (op == target->second.operations.end())
    return "\"" + b.component + "\" has no operation \"" + b.operation + "\"";
  if (!internal::NodeAt(root, b.node)) return "a binding names no node of the template (\"" + b.node + "\")";
  const internal::ArgKind takes = op->second.takes;
  if (b.argument) {
    if (!internal::ArgumentFits(takes, *b.argument))
      return "the argument of \"" + b.operation + "\" is not of the kind it takes";
    if (takes == internal::ArgKind::Node && !internal::NodeAt(root, b.argument->text))
      return "the argument of \"" + b.operation + "\" names no node of the template";
  } else if (takes != internal::ArgKind::None && takes != event->second.carries) {
    return "\"" + b.operation + "\" needs an argument that \"" + b.event + "\" does not give";
  }
  return {};
}

}  // namespace

bool KitBundleComponents::AddComponent(Engine::Node& node, Engine::Node& templateRoot,
                                       const Platform::Media::BundleComponent& component, std::string& error) {
  const auto& types = internal::KitTypes();
  auto type = types.find(component.type);
  if (type == types.end()) {
    error = "no such component";
    return false;
  }
  // Everything is checked before anything is added, so a refusal leaves no trace.
  for (const auto& [name, value] : component.fields)
    if (!type->second.fields.count(name)) {
      error = "it has no field \"" + name + "\"";
      return false;
    }
  for (const auto& b : component.bindings)
    if (std::string why = CheckBinding(type->second, b, templateRoot); !why.empty()) {
      error = why;
      return false;
    }
  Engine::Component* made = type->second.add(node);
  if (!made) {
    error = "the node cannot take it";
    return false;
  }
  for (const auto& [name, value] : component.fields)
    if (std::string why = type->second.fields.at(name)(*made, value, templateRoot); !why.empty()) {
      node.GetWorld().DestroyImmediate(made);
      error = "field \"" + name + "\" " + why;
      return false;
    }
  if (!component.bindings.empty()) {
    auto* bindings = node.GetComponent<ContentBundleBindings>();
    if (!bindings) bindings = node.AddComponent<ContentBundleBindings>();
    bindings->rootDepth = DepthBelow(node, templateRoot);
    for (const auto& b : component.bindings) bindings->entries.push_back({component.type, b});
  }
  return true;
}

std::vector<std::string> KitBundleComponents::TypeNames() {
  std::vector<std::string> names;
  for (const auto& [name, type] : internal::KitTypes()) names.push_back(name);
  return names;
}

}  // namespace Mirvel::Content
