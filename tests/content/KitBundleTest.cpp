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
#include "content/ContentGetTransform.h"
#include "content/ContentMoveBehaviour.h"
#include "content/ContentQuiz.h"
#include "content/ContentTriggeredByDistance.h"
#include "content/ContentTriggeredByRaycast.h"
#include "content/ContentTriggeredByTimer.h"
#include "content/ContentUIDrag.h"
#include "content/ContentUIDropAndHover.h"
#include "content/ContentUITextUpdater.h"
#include "content/KitBundleComponents.h"
#include "content/KitTestRig.h"
#include "engine/Animator.h"
#include "engine/BoxCollider.h"
#include "engine/Button.h"
#include "engine/Log.h"
#include "engine/Text.h"
#include "platform/media/ContentBundle.h"

namespace Mirvel::Content {
namespace {

using Platform::Media::ContentBundleDocument;
using Platform::Media::LoadedContentBundle;

// Copies the text one byte per character and adds no terminator, so the parser sees exactly the
// characters of the JSON and nothing after them.
std::vector<std::uint8_t> Bytes(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

// Builds a bundle with one template, Root with a child Bell that has a child Label. The first
// argument becomes Root's components and the second Bell's; Label gets none. Both are pasted in
// unescaped, so each must be a complete JSON array. The names "t" and "Root" matter, because tests
// below look for them in warnings.
std::string Bundle(const std::string& components, const std::string& childComponents = "[]") {
  return R"({"format":"mirvel-content-bundle","version":1,"name":"t","templates":[{"name":"Root","components":)" +
         components + R"(,"children":[{"name":"Bell","components":)" + childComponents +
         R"(,"children":[{"name":"Label"}]}]}]})";
}

// Puts the kit on the world and gives the tests two helpers: Load, which turns bundle text into a
// template node, and Warnings, which reads the log sink. Warnings returns whatever the sink holds
// at that moment, so a test that counts lines has to clear the sink before it calls Load.
class KitBundleTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // The kit has to be on the world before Load hands that world to a LoadedContentBundle;
    // component types in the bundle are looked up in it.
    Platform::Media::SetBundleComponentKit(world, std::make_shared<KitBundleComponents>());
  }

  // The bundle's first template, loaded; none when it did not parse.
  Engine::Node* Load(const std::string& text) {
    std::string error;
    auto doc = ContentBundleDocument::Parse(Bytes(text), &error);
    // An EXPECT rather than an ASSERT, since ASSERT returns without a value and this function
    // returns a pointer. The check below it does the early exit, and callers then stop on the null
    // result.
    EXPECT_TRUE(doc) << error;
    if (!doc) return nullptr;
    // The document is moved out of doc, which must not be read afterwards. Assigning here also
    // destroys the bundle of an earlier Load, so the tests that loop over cases take a fresh
    // template pointer each time round.
    bundle = std::make_unique<LoadedContentBundle>(std::move(*doc), world);
    const auto templates = bundle->LoadAllTemplates();
    // Only the first template is handed out, as a plain pointer that owns nothing. A bundle that
    // parses but yields no template gives null, the same as a parse failure.
    return templates.empty() ? nullptr : templates[0].Get();
  }

  // Returns copies of the warning texts in log order and skips lines of other levels. A result
  // stays valid after the sink is cleared.
  std::vector<std::string> Warnings() const {
    std::vector<std::string> out;
    for (const auto& line : Engine::Log::Sink().Lines())
      if (line.level == Engine::LogLevel::Warning) out.push_back(line.text);
    return out;
  }

  // Kept as a member so that the bundle outlives Load, which returns a pointer into what it
  // loaded. As a member of the derived fixture it is destroyed before the world in the base class.
  std::unique_ptr<LoadedContentBundle> bundle;
};

// Follows one tap through two bindings in a row. The tap on Bell raises onPrefabSelected, which
// plays "Ring" on Bell and calls GetRandomInt on Root; that raises onRandomInt, whose number
// SetNumberText writes to Bell/Label. Node paths start at the template's root, and the empty path
// is the root itself. The range [3,4] has to give 3 each time, so the upper end is expected to be
// excluded.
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
  // At this point Label has no ContentUITextUpdater yet, although a binding names it. Loading must
  // stay silent about that, because the component may still be added before an instance wakes.
  EXPECT_TRUE(Warnings().empty());
  Engine::Node* templBell = templ->Find("Bell");
  ASSERT_TRUE(templBell);
  auto* tap = templBell->GetComponent<ContentTriggeredByRaycast>();
  ASSERT_TRUE(tap);
  EXPECT_FLOAT_EQ(tap->raycastMaxDistance, 50.0f);
  // 4294967295 is 2^32 - 1, the largest value a 32-bit mask can hold, with every bit set. One more
  // is refused in the test below.
  EXPECT_EQ(tap->hitLayer, 4294967295u);
  EXPECT_EQ(templBell->GetComponent<Engine::BoxCollider>()->size, glm::vec3(0.5f));
  // Bindings find their component on each instance when it wakes, so one
  // added to the template after loading counts too.
  templ->Find("Bell/Label")->AddComponent<Engine::Text>();
  auto* updater = templ->Find("Bell/Label")->AddComponent<ContentUITextUpdater>();
  // The handle set here points at the template's own Text. Each instance is later checked for "3"
  // in its own label, which holds only if instantiating redirects the handle to the copy.
  updater->textcomponet = templ->Find("Bell/Label")->GetComponent<Engine::Text>()->Weak<Engine::Text>();

  // The first instance is still there when the second is tapped. Standing two units apart, their
  // colliders of size 0.5 do not overlap, so each tap can reach only its own Bell.
  for (float x : {0.0f, 2.0f}) {
    SCOPED_TRACE(x);
    Engine::Node* instance = world.Instantiate(*templ);
    instance->SetActive(true);
    instance->SetPosition({x, 0, 3});
    Engine::Node* bell = instance->Find("Bell");
    // Tap takes a screen point, so the instance's world position is projected through the rig's
    // camera and the depth is dropped. Aiming at the root's position is enough, as the bundle
    // gives Bell no offset from it.
    bell->GetComponent<ContentTriggeredByRaycast>()->Tap(
        glm::vec2(camera->GetComponent<Engine::Camera>()->WorldToScreenPoint({x, 0, 3})));
    EXPECT_EQ(bell->GetComponent<Engine::Animator>()->CurrentState(), "Ring") << "the instance's own animator";
    EXPECT_EQ(instance->Find("Bell/Label")->GetComponent<Engine::Text>()->GetText(), "3")
        << "the random number, handed on as the event's argument";
  }
  // Two instances have been tapped by now. An empty state here shows that their bindings did not
  // act on the template they were copied from.
  EXPECT_TRUE(templBell->GetComponent<Engine::Animator>()->CurrentState().empty());
}

TEST_F(KitBundleTest, WhatTheKitDoesNotKnowIsLeftOutWithALineThatSaysWhy) {
  // Each case breaks one rule, and why is a piece of the expected warning. Several sit just past a
  // limit: 1e39 is finite as a double but above the float maximum of about 3.4e38, and 4294967296
  // is 2^32, one more than a 32-bit mask holds. The binding cases fail on the event, component
  // type, operation, node path or argument. One bad field or binding is enough to refuse the whole
  // component.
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
    // Drops the lines of the previous case, so the single warning expected below can only come
    // from this Load.
    Engine::Log::Sink().Clear();
    Engine::Node* templ = Load(Bundle(c.components));
    ASSERT_TRUE(templ) << "the template still loads, without the component";
    // The count also covers ContentBundleBindings, which is a component itself, so a component
    // refused for its binding must not leave that one on the node either.
    EXPECT_EQ(templ->ComponentCount(), 0u) << "a refused component leaves nothing behind";
    const auto warnings = Warnings();
    // An ASSERT, because the next lines read warnings[0]. Exactly one line also means that a
    // refusal is not reported twice.
    ASSERT_EQ(warnings.size(), 1u);
    // The warning has to lead the reader to the spot by naming the bundle and the node before it
    // gives the reason.
    EXPECT_NE(warnings[0].find("Content bundle \"t\": node \"Root\": component"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(c.why), std::string::npos) << warnings[0];
  }
}

// A quiz with its answers as records, a move with its easing and loop mode:
// the document reads and writes back byte for byte, and the loaded quiz
// judges on every instance through its bindings.
const char kQuizBundle[] =
    R"({"format":"mirvel-content-bundle","version":1,"name":"q","templates":[{"name":"Root","active":true,)"
    R"("position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0,1.0],"scale":[1.0,1.0,1.0],"children":[)"
    R"({"name":"Board","active":true,"position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0,1.0],"scale":[1.0,1.0,1.0],)"
    R"("children":[{"name":"Question","active":true,"position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0,1.0],)"
    R"("scale":[1.0,1.0,1.0],"components":[{"type":"Text","fields":{},"bindings":[]}],"children":[]},)"
    R"({"name":"Answers","active":true,"position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0,1.0],"scale":[1.0,1.0,1.0],)"
    R"("children":[]},{"name":"Answer","active":false,"position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0,1.0],)"
    R"("scale":[1.0,1.0,1.0],"components":[{"type":"Button","fields":{},"bindings":[]}],"children":[)"
    R"({"name":"Label","active":true,"position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0,1.0],"scale":[1.0,1.0,1.0],)"
    R"("components":[{"type":"Text","fields":{},"bindings":[]}],"children":[]}]},)"
    R"({"name":"Verdict","active":true,"position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0,1.0],"scale":[1.0,1.0,1.0],)"
    R"("components":[{"type":"Text","fields":{},"bindings":[]},{"type":"ContentUITextUpdater",)"
    R"("fields":{"textcomponet":{"node":"Board/Verdict"}},"bindings":[]}],"children":[]}]},)"
    R"({"name":"Quiz","active":true,"position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0,1.0],"scale":[1.0,1.0,1.0],)"
    R"("components":[{"type":"ContentQuiz","fields":{"_questionTerm":"Q","_questionTextObject":{"node":"Board/Question"},)"
    R"("_answerContainer":{"node":"Board/Answers"},"_answerButtonPrefab":{"node":"Board/Answer"},)"
    R"("_answerList":[{"AnswerTestTerm":"Right","isCorrect":true},{"AnswerTestTerm":"Wrong"}]},"bindings":[)"
    R"({"event":"OnCorrectAnswer","node":"Board/Verdict","component":"ContentUITextUpdater","operation":"SetText","argument":"right"},)"
    R"({"event":"OnWrongAnswer","node":"Board/Verdict","component":"ContentUITextUpdater","operation":"SetText","argument":"wrong"}]},)"
    R"({"type":"ContentMoveBehaviour","fields":{"loopMovement":true,"loopEase":"InOutBounce","loopType":"Restart"},)"
    R"("bindings":[]}],"children":[]}]}],"assets":{}})";

TEST_F(KitBundleTest, AQuizAndAMoveRoundTripByteForByteAndTheQuizJudgesEveryInstance) {
  std::string error;
  auto doc = ContentBundleDocument::Parse(Bytes(kQuizBundle), &error);
  ASSERT_TRUE(doc) << error;
  const std::vector<std::uint8_t> written = doc->Write();
  // The comparison covers key order, spacing and number spelling such as 0.0, so kQuizBundle must
  // be kept in exactly the form Write produces. A shorter but equivalent spelling of the same
  // document would fail here.
  EXPECT_EQ(std::string(written.begin(), written.end()), kQuizBundle);

  Engine::Log::Sink().Clear();
  // Parses the text a second time; the document above served only for the write-back check.
  Engine::Node* templ = Load(kQuizBundle);
  ASSERT_TRUE(templ);
  // The message after << is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(Warnings().empty()) << Warnings().front();
  auto* move = templ->Find("Quiz")->GetComponent<ContentMoveBehaviour>();
  ASSERT_TRUE(move);
  EXPECT_EQ(move->loopEase, Engine::Ease::InOutBounce);
  EXPECT_EQ(move->loopType, Engine::LoopType::Restart);
  auto* quiz = templ->Find("Quiz")->GetComponent<ContentQuiz>();
  ASSERT_TRUE(quiz);
  ASSERT_EQ(quiz->_answerList.size(), 2u);
  EXPECT_EQ(quiz->_answerList[0].AnswerTestTerm, "Right");
  EXPECT_TRUE(quiz->_answerList[0].isCorrect);
  EXPECT_FALSE(quiz->_answerList[1].isCorrect) << "a left-out flag is a wrong answer";

  // Answer 0 is "Right" and answer 1 is "Wrong", following the order of _answerList. Each gets a
  // new instance, so the verdict of the first round cannot leak into the second.
  for (int answer : {0, 1}) {
    SCOPED_TRACE(answer);
    Engine::Node* instance = world.Instantiate(*templ);
    instance->SetActive(true);
    // A frame runs before the buttons are counted, so that anything the quiz does on its first
    // frame is in place.
    world.StepFrames(1);
    Engine::Node* answers = instance->Find("Board/Answers");
    // Answers has no children in the document, so both buttons counted here were made at run time.
    // The ASSERT also guards the Child lookup that follows.
    ASSERT_EQ(answers->ChildCount(), 2u) << "one button per answer, from the instance's own prefab";
    // Raises the click directly, without a pointer or a screen position. With no submit button in
    // the bundle, one click has to be enough to raise OnCorrectAnswer or OnWrongAnswer, whose
    // binding writes its fixed argument to Verdict.
    answers->Child(static_cast<std::size_t>(answer))->GetComponent<Engine::Button>()->OnClick().Raise();
    EXPECT_EQ(instance->Find("Board/Verdict")->GetComponent<Engine::Text>()->GetText(), answer == 0 ? "right" : "wrong");
  }
  // The buttons must have gone into each instance's container; one found here would mean that a
  // reference still led to the template.
  EXPECT_EQ(templ->Find("Board/Answers")->ChildCount(), 0u);
}

TEST_F(KitBundleTest, BadQuizAndMoveFieldsAreLeftOutWithALineThatSaysWhy) {
  // Answers are numbered from zero in the warnings, so "answer 1" is the second record. A single
  // bad record refuses the whole quiz instead of shortening its list. Bell carries no components
  // in these bundles, which is why a field that needs a certain component there is refused
  // although the node exists.
  struct Case {
    std::string components;
    std::string why;
  } const cases[] = {
      {R"([{"type":"ContentQuiz","fields":{"_answerList":["Right"]}}])", "field \"_answerList\" takes an array of {"},
      {R"([{"type":"ContentQuiz","fields":{"_answerList":{"node":"Bell"}}}])", "takes an array of {"},
      {R"([{"type":"ContentQuiz","fields":{"_answerList":[{"isCorrect":true}]}}])", "answer 0 has no \"AnswerTestTerm\""},
      {R"([{"type":"ContentQuiz","fields":{"_answerList":[{"AnswerTestTerm":"A"},{"AnswerTestTerm":"B","isCorrect":1}]}}])",
       "answer 1 has \"isCorrect\" of the wrong kind"},
      {R"([{"type":"ContentQuiz","fields":{"_answerList":[{"AnswerTestTerm":5}]}}])", "answer 0 has \"AnswerTestTerm\""},
      {R"([{"type":"ContentQuiz","fields":{"_answerList":[{"AnswerTestTerm":"A","score":2}]}}])", "has \"score\""},
      {R"([{"type":"ContentQuiz","fields":{"_questionTextObject":{"node":"Bell"}}}])", "without the component it needs"},
      {R"([{"type":"ContentQuiz","fields":{"_submitButton":{"node":"Bell"}}}])", "without the component it needs"},
      {R"([{"type":"ContentQuiz","fields":{"_answerContainer":{"node":"Bell/Nowhere"}}}])", "names no node"},
      {R"([{"type":"ContentQuiz","fields":{"_multipleSelectableAnswers":"yes"}}])", "takes true or false"},
      {R"([{"type":"ContentQuiz","bindings":[{"event":"OnCorrectAnswer","component":"ContentQuiz","operation":"OnAnswerButtonClicked"}]}])",
       "needs an argument that \"OnCorrectAnswer\" does not give"},
      {R"([{"type":"ContentMoveBehaviour","fields":{"loopEase":"Sideways"}}])", "field \"loopEase\" takes the name of an easing curve"},
      {R"([{"type":"ContentMoveBehaviour","fields":{"loopEase":3}}])", "takes the name of an easing curve"},
      {R"([{"type":"ContentMoveBehaviour","fields":{"loopType":"PingPong"}}])", "field \"loopType\" takes \"Restart\" or \"Yoyo\""},
      {R"([{"type":"ContentSwitch"}])", "\"ContentSwitch\" is left out: no such component"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.components);
    Engine::Log::Sink().Clear();
    Engine::Node* templ = Load(Bundle(c.components));
    ASSERT_TRUE(templ);
    EXPECT_EQ(templ->ComponentCount(), 0u) << "a refused component leaves nothing behind";
    const auto warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(c.why), std::string::npos) << warnings[0];
  }
}

// The shipped workshop loads: every component of the kit it names is made.
TEST_F(KitBundleTest, TheShippedWorkshopLoadsEveryKitComponentItNames) {
  // Opened in binary mode so that the parser gets the file's bytes without any line-end
  // translation.
  std::ifstream in(std::string(MIRVEL_RESOURCES_DIR) + "/content/templates/Workshop.prefab", std::ios::binary);
  // Without this stop a missing file would read as empty text and show up later as a puzzling
  // parse error.
  ASSERT_TRUE(in);
  // The extra parentheses around the first argument are needed: without them the line would
  // declare a function instead of a string.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Engine::Log::Sink().Clear();
  Engine::Node* templ = Load(text);
  ASSERT_TRUE(templ);
  // The shared switch and world trigger come from the multi-user layer,
  // which this kit alone does not know (tests/multiuser loads it whole):
  // they, and the quiz bound to the switch, are all that is left out.
  for (const std::string& line : Warnings())
    EXPECT_TRUE(line.find("\"ContentSwitch\"") != std::string::npos ||
                line.find("\"ContentWorldTrigger\"") != std::string::npos)
        << line;
  // Three lines are the switch, the world trigger and the quiz. The quiz's line passes the loop
  // above because it names "ContentSwitch" as the target it could not bind to. The count catches a
  // further refusal that happens to mention one of the two names.
  EXPECT_EQ(Warnings().size(), 3u);
  EXPECT_TRUE(templ->Find("Bell")->GetComponent<ContentTriggeredByRaycast>());
  EXPECT_TRUE(templ->Find("Board/Card")->GetComponent<ContentUIDrag>());
  EXPECT_TRUE(templ->Find("Board/Slot")->GetComponent<ContentUIDropAndHover>());
  // The bindings of a node are gathered as entries of one ContentBundleBindings component. The
  // number follows the shipped file, so it changes when a binding on Bell is added or removed
  // there.
  EXPECT_EQ(templ->Find("Bell")->GetComponent<ContentBundleBindings>()->entries.size(), 3u);
}

// A bundle may bind an event to an operation that raises it again: the
// calls stop at a bounded depth (or count) with a line naming the binding,
// instead of recursing until the stack is gone.
TEST_F(KitBundleTest, BindingsInACycleAreCutWithALineNamingTheBinding) {
  // In each case an event is bound to the operation that raises it. With two such bindings every
  // raise makes two more calls, so calls double per level, past a million after 20 levels; a depth
  // limit alone would end that far too late, hence the limit on the count. There cuts is 2, since
  // the outside call sets off both bindings and each is cut once.
  struct Case {
    const char* what;
    std::string components;
    std::string start;  // the operation that sets it off
    std::string named;  // in the warning
    std::size_t cuts;   // one for each binding the outside call sets off
  };
  // The time of 0 makes the timer end inside StartTimer itself, which closes the loop within one
  // call. The search has searchOnEnable off so that activating the instance does not start the
  // cycle before the test is counting.
  const Case cases[] = {
      {"a zero-length timer restarting itself",
       R"([{"type":"ContentTriggeredByTimer","fields":{"timeInSecounds":0},"bindings":[)"
       R"({"event":"onTimerEnded","node":"","component":"ContentTriggeredByTimer","operation":"StartTimer"}]}])",
       "timer", "ContentTriggeredByTimer.onTimerEnded to ContentTriggeredByTimer.StartTimer", 1},
      {"a found camera searching again",
       R"([{"type":"ContentGetTransform","fields":{"searchOnEnable":false},"bindings":[)"
       R"({"event":"OnTransformFound","node":"","component":"ContentGetTransform","operation":"GetCameraTransform"}]}])",
       "transform", "ContentGetTransform.OnTransformFound to ContentGetTransform.GetCameraTransform", 1},
      {"a timer fanned out to itself twice (deep enough to count, never deep enough to stop)",
       R"([{"type":"ContentTriggeredByTimer","fields":{"timeInSecounds":0},"bindings":[)"
       R"({"event":"onTimerEnded","node":"","component":"ContentTriggeredByTimer","operation":"StartTimer"},)"
       R"({"event":"onTimerEnded","node":"","component":"ContentTriggeredByTimer","operation":"StartTimer"}]}])",
       "timer", "ContentTriggeredByTimer.onTimerEnded to ContentTriggeredByTimer.StartTimer", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine::Log::Sink().Clear();
    Engine::Node* templ = Load(Bundle(c.components));
    ASSERT_TRUE(templ);
    Engine::Node* instance = world.Instantiate(*templ);
    instance->SetActive(true);
    int raised = 0;
    // The subscription counts raises alongside the bindings. Its lambda refers to the local
    // raised, so the token is removed below while that variable still exists.
    Engine::EventToken counter;
    if (c.start == "timer") {
      auto* timer = instance->GetComponent<ContentTriggeredByTimer>();
      counter = timer->onTimerEnded.Subscribe([&raised](Engine::Node*) { ++raised; });
      timer->StartTimer();
    } else {
      auto* search = instance->GetComponent<ContentGetTransform>();
      counter = search->OnTransformFound.Subscribe([&raised](Engine::Node*) { ++raised; });
      search->GetCameraTransform();
    }
    // No frame is stepped, so these raises all happened inside the one call. The first belongs to
    // the call itself; a second can only come from the binding.
    EXPECT_GT(raised, 1) << "the binding ran";
    // The 1 is the raise made by the outside call; each binding it sets off may then add at most
    // kMaxCallsInBurst more. For the doubled timer the bound is therefore twice that limit plus
    // one.
    EXPECT_LE(raised, static_cast<int>(c.cuts) * ContentBundleBindings::kMaxCallsInBurst + 1);
    const auto warnings = Warnings();
    ASSERT_EQ(warnings.size(), c.cuts) << "a line for each cut, not one for each call cut";
    for (const std::string& line : warnings) {
      // The line has to name the node, the event and the operation, so that an author can find the
      // binding in the bundle.
      EXPECT_NE(line.find("\"Root\": " + c.named), std::string::npos) << line;
      EXPECT_NE(line.find("cycle"), std::string::npos) << line;
    }
    // The cut is not for good: the next call runs the binding again.
    raised = 0;
    Engine::Log::Sink().Clear();
    // The counter is still subscribed, so it measures this second run as well. A binding that
    // stayed switched off after the cut would leave raised at 1.
    if (c.start == "timer") instance->GetComponent<ContentTriggeredByTimer>()->StartTimer();
    else instance->GetComponent<ContentGetTransform>()->GetCameraTransform();
    EXPECT_GT(raised, 1);
    counter.Remove();
    // All cases share one world, so the instance is removed at once and no self-restarting
    // component is left for the next case.
    world.DestroyImmediate(instance);
  }
}

TEST_F(KitBundleTest, EveryTypeOfThePartOneKitAndItsEngineHelpersIsKnown) {
  // The list of names needs neither a world nor a loaded bundle, so a bare kit object is enough.
  const std::vector<std::string> names = KitBundleComponents().TypeNames();
  // Checks presence only: the kit may know more types than these without failing. EXPECT keeps the
  // loop going, so every missing name is reported in one run.
  for (const char* expected :
       {"ContentTriggeredByDistance", "ContentTriggeredByLookingAt", "ContentTriggeredByRaycast", "ContentTriggeredByTimer",
        "ContentTriggeredByTrigger", "ContentMoveBehaviour", "ContentRotateBehaviour", "ContentTapToMove",
        "ContentMovementMasterController", "ContentAppStateSwitch", "ContentOnlyVisibleInEditMode",
        "ContentNotificationTrigger", "ContentPlayerPrefsManager", "ContentMaterialColorFader", "ContentUIShake",
        "ContentUIDrag", "ContentUIDropAndHover", "ContentUITextUpdater", "ContentAnimateBehaviour",
        "ContentSnapToCamera", "ContentSplineController", "ContentGetTransform", "ContentGetRandomNumber",
        "ContentQuiz", "BoxCollider", "Button", "Animator", "Canvas", "RectTransform", "Image", "Text"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
}

}  // namespace
}  // namespace Mirvel::Content
