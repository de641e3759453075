// Content bundles that carry kit components: the loader makes them with
// their fields, bindings work on every instance of the template, and what
// the kit does not know is refused with a line that says why.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "content/ContentAnimateBehaviour.h"
#include "content/ContentBundleBindings.h"
#include "content/ContentGetRandomNumber.h"
#include "content/ContentTriggeredByDistance.h"
#include "content/ContentTriggeredByRaycast.h"
#include "content/ContentUIDrag.h"
#include "content/ContentUIDropAndHover.h"
#include "content/ContentUITextUpdater.h"
#include "content/KitBundleComponents.h"
#include "content/KitTestRig.h"
#include "engine/Animator.h"
#include "engine/BoxCollider.h"
#include "engine/Log.h"
#include "engine/Text.h"
#include "platform/media/ContentBundle.h"

namespace Mirvel::Content {
namespace {

using Platform::Media::ContentBundleDocument;
using Platform::Media::LoadedContentBundle;

std::vector<std::uint8_t> Bytes(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

std::string Bundle(const std::string& components, const std::string& childComponents = "[]") {
  return R"({"format":"mirvel-content-bundle","version":1,"name":"t","templates":[{"name":"Root","components":)" +
         components + R"(,"children":[{"name":"Bell","components":)" + childComponents +
         R"(,"children":[{"name":"Label"}]}]}]})";
}

class KitBundleTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Platform::Media::SetBundleComponentKit(world, std::make_shared<KitBundleComponents>());
  }

  // The bundle's first template, loaded; none when it did not parse.
  Engine::Node* Load(const std::string& text) {
    std::string error;
    auto doc = ContentBundleDocument::Parse(Bytes(text), &error);
    EXPECT_TRUE(doc) << error;
    if (!doc) return nullptr;
    bundle = std::make_unique<LoadedContentBundle>(std::move(*doc), world);
    const auto templates = bundle->LoadAllTemplates();
    return templates.empty() ? nullptr : templates[0].Get();
  }

  std::vector<std::string> Warnings() const {
    std::vector<std::string> out;
    for (const auto& line : Engine::Log::Sink().Lines())
      if (line.level == Engine::LogLevel::Warning) out.push_back(line.text);
    return out;
  }

  std::unique_ptr<LoadedContentBundle> bundle;
};

TEST_F(KitBundleTest, FieldsAreSetAndBindingsWorkOnEveryInstanceNotOnTheTemplate) {
  Engine::Node* templ = Load(Bundle(
      R"([{"type":"ContentGetRandomNumber","fields":{"randomRange":[3,4]},)"
      R"("bindings":[{"event":"onRandomInt","node":"Bell/Label","component":"ContentUITextUpdater","operation":"SetNumberText"}]}])",
      R"([{"type":"BoxCollider","fields":{"size":[0.5,0.5,0.5],"isTrigger":false}},)"
      R"({"type":"Animator"},)"
      R"({"type":"ContentAnimateBehaviour","fields":{"animator":{"node":"Bell"},"animationEnterName":"Ring"}},)"
      R"({"type":"ContentTriggeredByRaycast","fields":{"raycastMaxDistance":50,"hitLayer":4294967295},)"
      R"("bindings":[{"event":"onPrefabSelected","node":"Bell","component":"ContentAnimateBehaviour","operation":"PlayEnterAnimation"},)"
      R"({"event":"onPrefabSelected","node":"","component":"ContentGetRandomNumber","operation":"GetRandomInt"}]}])"));
  ASSERT_TRUE(templ);
  EXPECT_TRUE(Warnings().empty());
  Engine::Node* templBell = templ->Find("Bell");
  ASSERT_TRUE(templBell);
  auto* tap = templBell->GetComponent<ContentTriggeredByRaycast>();
  ASSERT_TRUE(tap);
  EXPECT_FLOAT_EQ(tap->raycastMaxDistance, 50.0f);
  EXPECT_EQ(tap->hitLayer, 4294967295u);
  EXPECT_EQ(templBell->GetComponent<Engine::BoxCollider>()->size, glm::vec3(0.5f));
  // Bindings find their component on each instance when it wakes, so one
  // added to the template after loading counts too.
  templ->Find("Bell/Label")->AddComponent<Engine::Text>();
  auto* updater = templ->Find("Bell/Label")->AddComponent<ContentUITextUpdater>();
  updater->textcomponet = templ->Find("Bell/Label")->GetComponent<Engine::Text>()->Weak<Engine::Text>();

  for (float x : {0.0f, 2.0f}) {
    SCOPED_TRACE(x);
    Engine::Node* instance = world.Instantiate(*templ);
    instance->SetActive(true);
    instance->SetPosition({x, 0, 3});
    Engine::Node* bell = instance->Find("Bell");
    bell->GetComponent<ContentTriggeredByRaycast>()->Tap(
        glm::vec2(camera->GetComponent<Engine::Camera>()->WorldToScreenPoint({x, 0, 3})));
    EXPECT_EQ(bell->GetComponent<Engine::Animator>()->CurrentState(), "Ring") << "the instance's own animator";
    EXPECT_EQ(instance->Find("Bell/Label")->GetComponent<Engine::Text>()->GetText(), "3")
        << "the random number, handed on as the event's argument";
  }
  EXPECT_TRUE(templBell->GetComponent<Engine::Animator>()->CurrentState().empty());
}

TEST_F(KitBundleTest, WhatTheKitDoesNotKnowIsLeftOutWithALineThatSaysWhy) {
  struct Case {
    std::string components;
    std::string why;
  } const cases[] = {
      {R"([{"type":"ContentTeleporter"}])", "\"ContentTeleporter\" is left out: no such component"},
      {R"([{"type":"ContentTriggeredByDistance","fields":{"radius":2}}])", "it has no field \"radius\""},
      {R"([{"type":"ContentTriggeredByDistance","fields":{"distance":"far"}}])", "field \"distance\" takes a finite number"},
      {R"([{"type":"ContentTriggeredByDistance","fields":{"distance":1e39}}])", "field \"distance\" takes a finite number"},
      {R"([{"type":"ContentTriggeredByDistance","fields":{"triggerOnlyOnce":1}}])", "takes true or false"},
      {R"([{"type":"ContentTriggeredByRaycast","fields":{"hitLayer":4294967296}}])", "takes a layer mask"},
      {R"([{"type":"ContentTriggeredByRaycast","fields":{"hitLayer":1.5}}])", "takes a layer mask"},
      {R"([{"type":"ContentTriggeredByTimer","fields":{"randomRange":[1,2,3]}}])", "takes an array of 2 numbers"},
      {R"([{"type":"ContentMoveBehaviour","fields":{"target":{"node":"Nowhere"}}}])", "names no node of the template"},
      {R"([{"type":"ContentUIShake","fields":{"rectTransform":"Bell"}}])", "takes {\"node\""},
      {R"([{"type":"ContentTapToMove","fields":{"moveBehaviour":{"node":"Bell"}}}])", "without the component it needs"},
      {R"([{"type":"ContentTriggeredByTimer","bindings":[{"event":"onTick","component":"ContentUIShake","operation":"StartShaking"}]}])",
       "it has no event \"onTick\""},
      {R"([{"type":"ContentTriggeredByTimer","bindings":[{"event":"onTimerEnded","component":"Teleporter","operation":"Go"}]}])",
       "unknown component \"Teleporter\""},
      {R"([{"type":"ContentTriggeredByTimer","bindings":[{"event":"onTimerEnded","component":"ContentUIShake","operation":"Explode"}]}])",
       "has no operation \"Explode\""},
      {R"([{"type":"ContentTriggeredByTimer","bindings":[{"event":"onTimerEnded","node":"Gone","component":"ContentUIShake","operation":"StartShaking"}]}])",
       "names no node of the template (\"Gone\")"},
      {R"([{"type":"ContentTriggeredByTimer","bindings":[{"event":"onTimerEnded","component":"ContentUITextUpdater","operation":"SetText"}]}])",
       "needs an argument that \"onTimerEnded\" does not give"},
      {R"([{"type":"ContentTriggeredByTimer","bindings":[{"event":"onTimerEnded","component":"ContentUITextUpdater","operation":"SetText","argument":5}]}])",
       "is not of the kind it takes"},
      {R"([{"type":"ContentTriggeredByTimer","bindings":[{"event":"onTimerEnded","component":"ContentMoveBehaviour","operation":"MoveToTransform","argument":{"node":"Gone"}}]}])",
       "names no node of the template"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.components);
    Engine::Log::Sink().Clear();
    Engine::Node* templ = Load(Bundle(c.components));
    ASSERT_TRUE(templ) << "the template still loads, without the component";
    EXPECT_EQ(templ->ComponentCount(), 0u) << "a refused component leaves nothing behind";
    const auto warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Content bundle \"t\": node \"Root\": component"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(c.why), std::string::npos) << warnings[0];
  }
}

// The shipped workshop loads whole: every component it names is made.
TEST_F(KitBundleTest, TheShippedWorkshopLoadsWithoutLeavingAnythingOut) {
  std::ifstream in(std::string(MIRVEL_RESOURCES_DIR) + "/content/templates/Workshop.prefab", std::ios::binary);
  ASSERT_TRUE(in);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Engine::Log::Sink().Clear();
  Engine::Node* templ = Load(text);
  ASSERT_TRUE(templ);
  EXPECT_TRUE(Warnings().empty()) << Warnings().front();
  EXPECT_TRUE(templ->Find("Bell")->GetComponent<ContentTriggeredByRaycast>());
  EXPECT_TRUE(templ->Find("Board/Card")->GetComponent<ContentUIDrag>());
  EXPECT_TRUE(templ->Find("Board/Slot")->GetComponent<ContentUIDropAndHover>());
  EXPECT_EQ(templ->Find("Bell")->GetComponent<ContentBundleBindings>()->entries.size(), 3u);
}

TEST_F(KitBundleTest, EveryTypeOfThePartOneKitAndItsEngineHelpersIsKnown) {
  const std::vector<std::string> names = KitBundleComponents::TypeNames();
  for (const char* expected :
       {"ContentTriggeredByDistance", "ContentTriggeredByLookingAt", "ContentTriggeredByRaycast", "ContentTriggeredByTimer",
        "ContentTriggeredByTrigger", "ContentMoveBehaviour", "ContentRotateBehaviour", "ContentTapToMove",
        "ContentMovementMasterController", "ContentAppStateSwitch", "ContentOnlyVisibleInEditMode",
        "ContentNotificationTrigger", "ContentPlayerPrefsManager", "ContentMaterialColorFader", "ContentUIShake",
        "ContentUIDrag", "ContentUIDropAndHover", "ContentUITextUpdater", "ContentAnimateBehaviour",
        "ContentSnapToCamera", "ContentSplineController", "ContentGetTransform", "ContentGetRandomNumber",
        "BoxCollider", "Animator", "Canvas", "RectTransform", "Image", "Text"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
}

}  // namespace
}  // namespace Mirvel::Content
