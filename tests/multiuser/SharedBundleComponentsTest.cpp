// The shared switch and world trigger as content bundles carry them: added
// to the world's kit from this layer, read and written back byte for byte,
// bound to and from the kit's own components on every instance, and bad
// fields refused with a line that says why.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "content/ContentGetRandomNumber.h"
#include "content/KitBundleComponents.h"
#include "engine/BoxCollider.h"
#include "engine/Button.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "multiuser/ContentSwitch.h"
#include "multiuser/ContentWorldTrigger.h"
#include "multiuser/NetEventTrigger.h"
#include "multiuser/SharedBundleComponents.h"
#include "platform/media/ContentBundle.h"

namespace Mirvel::Multiuser {
namespace {

using Platform::Media::ContentBundleDocument;
using Platform::Media::LoadedContentBundle;

// Takes the text's characters as they are, with no terminator added, so what is parsed is as long
// as the string.
std::vector<std::uint8_t> Bytes(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

// A macro rather than a constant, because only literals join with their neighbours at compile
// time. It carries its own trailing comma, so another key must follow it in the node.
#define NODE_POSE R"("rotation":[0.0,0.0,0.0,1.0],)"
// A die flips the lamp; the lamp, switched on, writes "on" and hides what
// lies in the room's box.
const char kSharedBundle[] =
    R"({"format":"mirvel-content-bundle","version":1,"name":"s","templates":[{"name":"Root","active":true,)"
    R"("position":[0.0,0.0,0.0],)" NODE_POSE R"("scale":[1.0,1.0,1.0],"children":[)"
    R"({"name":"Lamp","active":true,"position":[0.0,0.0,0.0],)" NODE_POSE R"("scale":[1.0,1.0,1.0],)"
    R"("components":[{"type":"ContentSwitch","fields":{"identifier":"workshop-lamp","defaultSwitchState":false},)"
    R"("bindings":[{"event":"onSwitchOn","node":"Label","component":"ContentUITextUpdater","operation":"SetText",)"
    R"("argument":"on"},{"event":"onSwitchOn","node":"Room","component":"ContentWorldTrigger",)"
    R"("operation":"GetAndHideContent"}]}],"children":[]},)"
    R"({"name":"Dice","active":true,"position":[0.0,0.0,0.0],)" NODE_POSE R"("scale":[1.0,1.0,1.0],)"
    R"("components":[{"type":"ContentGetRandomNumber","fields":{},"bindings":[{"event":"onRandomInt","node":"Lamp",)"
    R"("component":"ContentSwitch","operation":"SwitchState"}]}],"children":[]},)"
    R"({"name":"Label","active":true,"position":[0.0,0.0,0.0],)" NODE_POSE R"("scale":[1.0,1.0,1.0],)"
    R"("components":[{"type":"Text","fields":{},"bindings":[]},{"type":"ContentUITextUpdater",)"
    R"("fields":{"textcomponet":{"node":"Label"}},"bindings":[]}],"children":[]},)"
    R"({"name":"Room","active":true,"position":[0.0,0.0,0.0],)" NODE_POSE R"("scale":[2.0,1.0,2.0],)"
    R"("components":[{"type":"BoxCollider","fields":{"isTrigger":true},"bindings":[]},)"
    R"({"type":"ContentWorldTrigger","fields":{"identifier":"workshop-room","layerMask":1.0},"bindings":[]}],)"
    R"("children":[]},)"
    R"({"name":"Crate","active":true,"position":[0.5,0.0,0.0],)" NODE_POSE R"("scale":[1.0,1.0,1.0],)"
    R"("components":[{"type":"BoxCollider","fields":{"size":[0.2,0.2,0.2]},"bindings":[]}],"children":[]}]}],)"
    R"("assets":{}})";
#undef NODE_POSE

// Gives each test a fresh world with the kit and this layer's types in it. Tests load text through
// Load and then judge what happened by the nodes and by the warnings logged.
class SharedBundleTest : public ::testing::Test {
 protected:
  // The order matters: the shared types go into a kit the world already has, and adding them to a
  // world without one returns false. The assertion stops the test there instead of letting later
  // loads fail on unknown types.
  void SetUp() override {
    Platform::Media::SetBundleComponentKit(world, std::make_shared<Content::KitBundleComponents>());
    ASSERT_TRUE(AddSharedBundleComponents(world));
  }

  // Parses the text, loads its templates into the fixture's world and returns the first one, or
  // null if parsing fails or there are none. The bundle stays in the fixture after the call; a
  // second Load replaces it.
  Engine::Node* Load(const std::string& text) {
    std::string error;
    auto doc = ContentBundleDocument::Parse(Bytes(text), &error);
    EXPECT_TRUE(doc) << error;
    if (!doc) return nullptr;
    bundle = std::make_unique<LoadedContentBundle>(std::move(*doc), world);
    const auto templates = bundle->LoadAllTemplates();
    return templates.empty() ? nullptr : templates[0].Get();
  }

  // Filters the log sink by level, so lines of other levels don't upset the counts. The sink keeps
  // adding up, which is why tests clear it before the load they want to judge.
  std::vector<std::string> Warnings() const {
    std::vector<std::string> out;
    for (const auto& line : Engine::Log::Sink().Lines())
      if (line.level == Engine::LogLevel::Warning) out.push_back(line.text);
    return out;
  }

  // Members are destroyed in reverse order: the bundle goes first, then the scope, and the world
  // last, so neither of the others outlives the world it refers to. Keep the world declared first.
  Engine::World world;
  Engine::World::Scope scope{world};
  std::unique_ptr<LoadedContentBundle> bundle;
};

TEST_F(SharedBundleTest, TheTypesAreAddedOnceAndOnlyToAWorldWithAKit) {
  // SetUp has already added the types once, so this second call must return false.
  EXPECT_FALSE(AddSharedBundleComponents(world)) << "already there";
  Engine::World bare;
  EXPECT_FALSE(AddSharedBundleComponents(bare));
  const auto names = Content::KitBundleComponents::Of(world)->TypeNames();
  for (const char* type : {"ContentSwitch", "ContentWorldTrigger", "ContentQuiz"})
    EXPECT_NE(std::find(names.begin(), names.end(), type), names.end()) << type;
  // A newly made kit, not the world's, shows that the types were added to that one kit object and
  // not to a list shared by all kits.
  const auto own = Content::KitBundleComponents().TypeNames();
  EXPECT_EQ(std::find(own.begin(), own.end(), "ContentSwitch"), own.end()) << "the kit alone knows nothing of this layer";
}

// A shared switch or event bound to itself is a cycle: cut, with a line
// naming the binding, instead of recursing the stack away.
TEST_F(SharedBundleTest, ASwitchOrSharedEventBoundToItselfIsCut) {
  // Each first string starts inside the "type" value that the loop opens, and ends by closing its
  // bindings and its component. The loop's tail then closes the component list, the node, the
  // template list and the document. The second string is the binding as the warning must name it.
  const std::pair<const char*, const char*> cases[] = {
      {"ContentSwitch\",\"fields\":{\"identifier\":\"loop\"},\"bindings\":[{\"event\":\"onSwitchOn\",\"node\":\"\","
       "\"component\":\"ContentSwitch\",\"operation\":\"SwitchOn\"}]}",
       "ContentSwitch.onSwitchOn to ContentSwitch.SwitchOn"},
      {"NetEventTrigger\",\"fields\":{\"identifier\":\"loop\"},\"bindings\":[{\"event\":\"onTrigger\",\"node\":\"\","
       "\"component\":\"NetEventTrigger\",\"operation\":\"Trigger\"}]}",
       "NetEventTrigger.onTrigger to NetEventTrigger.Trigger"},
  };
  for (const auto& [component, named] : cases) {
    SCOPED_TRACE(named);
    // Drops the previous case's warning, which would otherwise make the count below two.
    Engine::Log::Sink().Clear();
    Engine::Node* templ = Load(std::string(R"({"format":"mirvel-content-bundle","version":1,"templates":[)") +
                               R"({"name":"Loop","components":[{"type":")" + component + "]}]}");
    ASSERT_TRUE(templ);
    Engine::Node* instance = world.Instantiate(*templ);
    instance->SetActive(true);
    // Each case has just one of the two components, so one lookup gives null and is skipped. With
    // the cycle left in, the call would lead back into itself, so returning from it is part of
    // what is tested.
    if (auto* lamp = instance->GetComponent<ContentSwitch>()) lamp->SwitchOn();
    if (auto* shared = instance->GetComponent<NetEventTrigger>()) shared->Trigger();
    const auto warnings = Warnings();
    // Counted after instantiating and triggering, so neither step may repeat the line. It also
    // guards the index below.
    ASSERT_EQ(warnings.size(), 1u) << "the instance is made whole";
    EXPECT_NE(warnings[0].find(named), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("cycle"), std::string::npos) << warnings[0];
    world.DestroyImmediate(instance);
  }
}

TEST_F(SharedBundleTest, RoundTripsByteForByteAndBindsBothWaysOnEveryInstance) {
  std::string error;
  auto doc = ContentBundleDocument::Parse(Bytes(kSharedBundle), &error);
  ASSERT_TRUE(doc) << error;
  // Equality is by bytes, so key order, the absence of spaces and number spellings such as 1.0 all
  // count when the literal is edited.
  const std::vector<std::uint8_t> written = doc->Write();
  EXPECT_EQ(std::string(written.begin(), written.end()), kSharedBundle);

  Engine::Log::Sink().Clear();
  Engine::Node* templ = Load(kSharedBundle);
  ASSERT_TRUE(templ);
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(Warnings().empty()) << Warnings().front();
  auto* lamp = templ->Find("Lamp")->GetComponent<ContentSwitch>();
  auto* room = templ->Find("Room")->GetComponent<ContentWorldTrigger>();
  ASSERT_TRUE(lamp && room);
  EXPECT_EQ(lamp->identifier, "workshop-lamp");
  EXPECT_EQ(room->identifier, "workshop-room");
  EXPECT_EQ(room->layerMask, 1u);

  // The first instance stays alive while the second runs. Their crates lie at x 0.5 and 10.5, so a
  // room that finds exactly one has not picked up the other's.
  for (float x : {0.0f, 10.0f}) {
    SCOPED_TRACE(x);
    Engine::Node* instance = world.Instantiate(*templ);
    instance->SetPosition({x, 0, 0});
    instance->SetActive(true);
    world.StepFrames(1);
    auto* switchOf = instance->Find("Lamp")->GetComponent<ContentSwitch>();
    EXPECT_FALSE(switchOf->IsOn());
    // The number drawn doesn't matter: the lamp starts off, so a single flip turns it on. No frame
    // is stepped before the checks, so the whole chain from die to lamp to label and room must run
    // inside this call.
    instance->Find("Dice")->GetComponent<Content::ContentGetRandomNumber>()->GetRandomInt();
    EXPECT_TRUE(switchOf->IsOn()) << "a kit event switches the shared switch";
    EXPECT_EQ(instance->Find("Label")->GetComponent<Engine::Text>()->GetText(), "on") << "and it drives the kit";
    EXPECT_FALSE(instance->Find("Crate")->ActiveSelf()) << "the instance's own crate, in its own box";
    // The room still holds the crate after hiding it, so the count is one and not zero.
    EXPECT_EQ(instance->Find("Room")->GetComponent<ContentWorldTrigger>()->Content().size(), 1u);
  }
  // Two instances were switched on, yet the template's lamp stays off: bindings act on the
  // instance's copies, not on the template.
  EXPECT_FALSE(lamp->IsOn());
}

TEST_F(SharedBundleTest, BadFieldsAndBindingsAreLeftOutWithALineThatSaysWhy) {
  // The components text is the whole JSON array for one node, and why is a fragment of the
  // expected warning. Keep one fault per row, since the loop demands exactly one warning.
  struct Case {
    std::string components;
    std::string why;
  } const cases[] = {
      {R"([{"type":"ContentSwitch","fields":{"identifier":5}}])", "field \"identifier\" takes a text"},
      {R"([{"type":"ContentSwitch","fields":{"defaultSwitchState":"on"}}])", "takes true or false"},
      {R"([{"type":"ContentSwitch","fields":{"state":true}}])", "it has no field \"state\""},
      {R"([{"type":"ContentSwitch","bindings":[{"event":"onToggle","component":"ContentSwitch","operation":"SwitchOn"}]}])",
       "it has no event \"onToggle\""},
      {R"([{"type":"ContentSwitch","bindings":[{"event":"onSwitchOn","component":"ContentWorldTrigger","operation":"Explode"}]}])",
       "\"ContentWorldTrigger\" has no operation \"Explode\""},
      {R"([{"type":"ContentWorldTrigger","fields":{"layerMask":-1}}])", "field \"layerMask\" takes a layer mask"},
      {R"([{"type":"ContentWorldTrigger","fields":{"layerMask":2.5}}])", "takes a layer mask"},
      {R"([{"type":"ContentWorldTrigger","bindings":[{"event":"onSwitchOn","component":"ContentSwitch","operation":"SwitchOn"}]}])",
       "it has no event \"onSwitchOn\""},
      {R"([{"type":"ContentGetRandomNumber","bindings":[{"event":"onRandomInt","node":"Gone","component":"ContentSwitch","operation":"SwitchOn"}]}])",
       "names no node of the template (\"Gone\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.components);
    Engine::Log::Sink().Clear();
    Engine::Node* templ = Load(R"({"format":"mirvel-content-bundle","version":1,"name":"t","templates":[{"name":"Root","components":)" +
                               c.components + "}]}");
    ASSERT_TRUE(templ);
    // The refusal stops at the component: its node still loads, but even a single bad binding
    // leaves the whole component out.
    EXPECT_EQ(templ->ComponentCount(), 0u) << "a refused component leaves nothing behind";
    const auto warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(c.why), std::string::npos) << warnings[0];
  }
}

// The shipped workshop loads whole with this layer's types, and its right
// answer switches the shared lantern on, which puts the toolbox away.
TEST_F(SharedBundleTest, TheShippedWorkshopLoadsWholeAndItsRightAnswerPutsTheToolboxAway) {
  // Binary mode keeps line ends untranslated, so the parser gets the file's bytes unchanged.
  std::ifstream in(std::string(MIRVEL_RESOURCES_DIR) + "/content/templates/Workshop.prefab", std::ios::binary);
  ASSERT_TRUE(in);
  // The extra parentheses around the first iterator are needed; without them this line would
  // declare a function.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Engine::Log::Sink().Clear();
  Engine::Node* templ = Load(text);
  ASSERT_TRUE(templ);
  EXPECT_TRUE(Warnings().empty()) << Warnings().front();
  Engine::Node* instance = world.Instantiate(*templ);
  // Placed scene content is on the scene layer, which the shelf looks at.
  instance->Find("Toolbox")->SetLayer(10);
  instance->SetActive(true);
  world.StepFrames(1);
  Engine::Node* answers = instance->Find("QuizBoard/Answers");
  // Guards both Child calls below, which take the first answer as the right one and the second as
  // the one never pressed.
  ASSERT_EQ(answers->ChildCount(), 2u);
  // Raises the click event directly, so no pointer input is needed. The lantern and toolbox are
  // checked without another frame, so the quiz's reaction must be finished when this returns.
  answers->Child(0)->GetComponent<Engine::Button>()->OnClick().Raise();
  EXPECT_TRUE(instance->Find("Lantern")->GetComponent<ContentSwitch>()->IsOn());
  EXPECT_FALSE(instance->Find("Toolbox")->ActiveSelf());
  EXPECT_FALSE(answers->Child(1)->GetComponent<Engine::Button>()->IsInteractable()) << "the quiz is over";
}

}  // namespace
}  // namespace Mirvel::Multiuser
