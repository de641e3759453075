/*
 * Takes text commands from parsing through dispatch to their one completion, using a scene with an
 * SDK, a dispatcher and handlers on a child node. Run parses the text, offers the command to the
 * handlers, last registered first, and reports a single result through a callback or an awaitable
 * task. Scripted handlers write their start and end into a shared journal, which shows order and
 * whether work was cut short. The later tests put the built-in log and requestPermission handlers
 * through the same dispatcher, then check how handlers register. An SDK must be in the scene
 * before a handler is added, or the handler disables itself.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/BaseMessageSystem.h"
#include "frame/BaseSDK.h"
#include "frame/CoreMessage.h"
#include "frame/DebugLogMessage.h"
#include "frame/DirectMessageSystem.h"
#include "frame/MessageRoles.h"
#include "support/PermissionRequesterStandIn.h"
#include "frame/RequestPermission.h"
#include "frame/SdkRoles.h"

namespace Mirvel::Core {
namespace {

using Engine::LogLevel;
using Engine::Node;
using Engine::Routine;
using Engine::World;
using General::Permission;
using General::PermissionRequesterStandIn;
using Journal = std::vector<std::string>;

constexpr double kFrame = 1.0 / 60.0;

// An SDK that does not initialize on waking, present so that handlers find one in the scene and
// register.
class SceneSdk : public BaseSDK {
 public:
  SceneSdk() { initializeOnAwake = false; }
  SceneSdk(const SceneSdk&) = default;
};

// A handler answering to `answersTo`; it journals its label when it starts
// and when it ends, and succeeds or fails after `frames` frames.
class ScriptedHandler : public CoreMessageBase {
 public:
  // The journal is borrowed and must outlive the handler's last run.
  ScriptedHandler(Journal* journal, std::string label, std::string answersTo)
      : journal_(journal), label_(std::move(label)), answersTo_(std::move(answersTo)) {}
  ScriptedHandler(const ScriptedHandler&) = default;

  bool succeed = true;
  // With 0 the handler never suspends, so it starts and ends without waiting for a frame.
  int frames = 0;
  std::string returnValue;

  // The ".end" entry is written only if the routine reaches its last line, so a label without it
  // in the journal means the work was stopped midway. ReturnValue is set on failure as well, which
  // lets a failing handler supply the message of the result.
  Routine OnMessageReceived(std::shared_ptr<CoreMessage> message) override {
    journal_->push_back(label_);
    for (int i = 0; i < frames; ++i) co_await Engine::Wait::NextFrame();
    if (succeed) message->Succeeded = true;  // a failing handler just ends, like the real ones
    message->ReturnValue = returnValue;
    journal_->push_back(label_ + ".end");
  }
  // The example command is parsed from answersTo_ on each call, so answersTo_ may carry arguments,
  // as in "Ping?extra=1".
  MessageDefinitionInfo MessageDefinition() const override { return {"t", "d", CoreMessage(answersTo_)}; }

 private:
  Journal* journal_;
  std::string label_;
  std::string answersTo_;
};

// Takes every command whose name begins with "x." and reports progress.
class PrefixHandler : public ScriptedHandler, public IOverrideMessageValidation, public IMessageCallback {
 public:
  using ScriptedHandler::ScriptedHandler;
  // Searching backwards from position 0 can match only at the very start: "x.go" passes, "ax.go"
  // does not.
  bool ValidateMessage(const CoreMessage& message) override { return message.Message.rfind("x.", 0) == 0; }
  // Writes nothing to the journal, so an entry with this handler's label would mean the dispatcher
  // had called OnMessageReceived instead. The text channel is optional, hence the test before the
  // call.
  Routine ReceiveMessage(std::shared_ptr<CoreMessage> message, CallbackDelegate callback) override {
    if (callback.Callback) callback.Callback("working on " + message->Message);
    message->Succeeded = true;
    co_return;
  }
};

// Journals every tear-down call it gets from deinitializeAR.
class DeinitHandler : public ScriptedHandler, public IDeinitialize {
 public:
  using ScriptedHandler::ScriptedHandler;
  // Must be set before deinitializeAR is sent, as OnDeinitialize writes through it unchecked.
  Journal* deinits = nullptr;
  void OnDeinitialize(ResultsCallback callback) override {
    deinits->push_back(MessageDefinition().Message.Message);
    EXPECT_FALSE(static_cast<bool>(callback)) << "the dispatcher does not wait for tear-down";
  }
};

// What one Run reported.
struct Outcome {
  // Counts completions, so a test can catch a command that reports twice or not at all.
  int calls = 0;
  ResultsData last;
  // The returned callback holds a pointer to this Outcome, which therefore has to stay alive and
  // in place until the command completes.
  BaseMessageSystem::CompletionCallback Callback() {
    return [this](ResultsData r) {
      ++calls;
      last = std::move(r);
    };
  }
};

// Needs the whole line to be equal at the given level.
bool Logged(World& world, LogLevel level, const std::string& text) {
  for (const auto& line : world.GetLog().Lines())
    if (line.level == level && line.text == text) return true;
  return false;
}

// The main scene's text-command set-up: an SDK, the dispatcher and its child
// "Messages" holding the handlers.
struct CommandScene {
  // Creates the SDK and dispatcher but no handlers; tests add those afterwards, so the order of
  // the Add calls is the order of registration.
  CommandScene() {
    world.Build([&] {
      sdk = world.CreateNode("SDK")->AddComponent<SceneSdk>();
      system = world.CreateNode("MessageSystem")->AddComponent<DirectMessageSystem>();
      messages = world.CreateNode("Messages", &system->GetNode());
    });
  }

  // Puts the handler on the "Messages" node and hands back the component, so a test can adjust it
  // before sending a command. All handlers share that one node.
  template <class T, class... Args>
  T* AddHandler(Args&&... args) {
    return messages->AddComponent<T>(std::forward<Args>(args)...);
  }
  ScriptedHandler* AddScripted(const std::string& label, const std::string& answersTo) {
    return AddHandler<ScriptedHandler>(&journal, label, answersTo);
  }
  // Uses the dispatcher instance with a fixed id, while tests of the awaitable form call the
  // static DirectMessageSystem::Run.
  void Send(const std::string& text, Outcome& outcome, BaseMessageSystem::TextCallback callback = {}) {
    system->Run(text, "id", outcome.Callback(), std::move(callback));
  }

  World world;
  SceneSdk* sdk = nullptr;
  DirectMessageSystem* system = nullptr;
  Node* messages = nullptr;
  Journal journal;
};

class TextCommandTest : public ::testing::Test, protected CommandScene {};

// ---------------------------------------------------------------- parsing

TEST(CoreMessage, ParsesTheCommandTable) {
  struct Case {
    std::string text;
    std::string name;
    std::map<std::string, std::string> data;
  };
  // Line breaks vanish wherever they stand, even inside a name, while spaces and percent codes are
  // kept as they are. Argument names keep their case, so "Message" and "message" are two
  // arguments. An empty name or value is accepted as long as the "=" is there.
  const Case cases[] = {
      {"log", "log", {}},
      {"log?message=Hi", "log", {{"message", "Hi"}}},
      {"log?type=error&message=Test", "log", {{"type", "error"}, {"message", "Test"}}},
      {"lo\ng?mess\r\nage=Hi", "log", {{"message", "Hi"}}},
      {"log?message=", "log", {{"message", ""}}},
      {"log?=v", "log", {{"", "v"}}},
      {"log?message= a%20b ", "log", {{"message", " a%20b "}}},
      {"LOG?Message=x&message=y", "LOG", {{"Message", "x"}, {"message", "y"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CoreMessage m(c.text, true, "rv");
    ASSERT_TRUE(m.IsValid()) << m.ParseError();
    EXPECT_EQ(m.Message, c.name);
    EXPECT_EQ(m.Data, c.data);
    EXPECT_FALSE(m.Succeeded);
    EXPECT_TRUE(m.HasReturnValue);
    EXPECT_EQ(m.ReturnValue, "rv");
  }
}

TEST(CoreMessage, RefusesMalformedTextWithAReason) {
  struct Case {
    std::string text;
    std::string reason;
  };
  // Each separator must have something to separate: a trailing "&", a doubled "&" and a bare "?"
  // all count as an empty argument. The text "\r\n" has no name because nothing is left once line
  // breaks are dropped.
  const Case cases[] = {
      {"", "has no name"},
      {"\r\n", "has no name"},
      {"?message=Hi", "has no name"},
      {"log?message=a&message=b", "is given twice"},
      {"log?message=a=b", "more than one \"=\""},
      {"log?message=a?b", "more than one \"?\""},
      {"log?message=a&&type=b", "empty argument"},
      {"log?&message=a", "empty argument"},
      {"log?message=a&", "empty argument"},
      {"log?", "empty argument"},
      {"log?message", "has no \"=\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CoreMessage m(c.text);
    EXPECT_FALSE(m.IsValid());
    EXPECT_NE(m.ParseError().find(c.reason), std::string::npos) << m.ParseError();
    // Matters for text such as "log?message=a&message=b", where the first argument was fine before
    // the second spoiled the command.
    EXPECT_TRUE(m.Data.empty()) << "no partial arguments";
  }
}

// ---------------------------------------------------------------- dispatch

TEST_F(TextCommandTest, LastRegisteredRunsFirstAndNamesMatchWithoutRegardToCase) {
  AddScripted("A", "ping");
  AddScripted("B", "PING");
  AddScripted("C", "other");
  AddScripted("D", "Ping?extra=1");  // the example's name counts, not its arguments
  Outcome outcome;
  Send("pInG", outcome);
  // C is skipped, and the rest run in reverse order of registration. Each ends before the next
  // starts because none of them waits for a frame.
  EXPECT_EQ(journal, (Journal{"D", "D.end", "B", "B.end", "A", "A.end"}));
  EXPECT_EQ(outcome.calls, 1) << "one command, one completion, however many handlers take it";
  EXPECT_EQ(outcome.last.results, Results::Success);
}

TEST_F(TextCommandTest, SeveralTakersCompleteOnceWhenTheLastFinishesAndAnyFailureWins) {
  AddScripted("fast", "job");
  ScriptedHandler* slow = AddScripted("slow", "job");
  // Keeps this handler running past the first step, while the fast one finishes without waiting.
  slow->frames = 2;
  slow->succeed = false;
  slow->returnValue = "disk full";
  Outcome outcome;
  Send("job", outcome);
  world.Step(kFrame);
  EXPECT_EQ(outcome.calls, 0) << "the slow handler is still running";
  world.StepFrames(3);
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.last.results, Results::Failure) << "the fast handler's success must not hide the failure";
  // The message is the failing handler's ReturnValue, so the caller learns the reason and not just
  // the result.
  EXPECT_EQ(outcome.last.message, "disk full");
  EXPECT_EQ(system->PendingCount(), 0u);
}

TEST_F(TextCommandTest, HandlerRolesChooseTheirCommandsAndUseTheTextChannel) {
  AddScripted("plain", "x.go");
  // The name "unused" matches neither command below, so this handler can take part only through
  // ValidateMessage.
  AddHandler<PrefixHandler>(&journal, "prefix", "unused");
  std::vector<std::string> texts;
  Outcome outcome;
  Send("x.go", outcome, [&](const std::string& t) { texts.push_back(t); });
  EXPECT_EQ(journal, (Journal{"plain", "plain.end"})) << "the role's ReceiveMessage replaces OnMessageReceived";
  EXPECT_EQ(texts, (std::vector<std::string>{"working on x.go"}));
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.last.results, Results::Success);

  Outcome other;
  // The plain handler answers to "x.go" alone, so this success can come only from the prefix
  // handler.
  Send("x.anything", other);
  EXPECT_EQ(other.last.results, Results::Success) << "validation replaces the name test";
}

TEST_F(TextCommandTest, CommandsNoHandlerTakesCompleteWithFailureInsteadOfHanging) {
  AddScripted("A", "ping");
  // deinitializeAR is handled by the dispatcher itself, yet with no handler taking it, it
  // completes as a failure like any unknown command.
  for (const char* text : {"pong", "deinitializeAR"}) {
    SCOPED_TRACE(text);
    Outcome outcome;
    Send(text, outcome);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.last.results, Results::Failure);
    EXPECT_NE(outcome.last.message.find("No handler takes the command"), std::string::npos);

    // Already done on return, so a caller that awaits the task does not depend on another frame.
    auto task = DirectMessageSystem::Run(text);
    EXPECT_TRUE(task->IsDone()) << "the awaitable form does not wait for ever";
    EXPECT_EQ(task->resultsData.results, Results::Failure);
  }
  EXPECT_TRUE(journal.empty());
}

TEST_F(TextCommandTest, DeinitializeARStopsCommandsInProgressAndTearsDownHandlersLastFirst) {
  Journal deinits;
  for (const char* name : {"first", "second"}) AddHandler<DeinitHandler>(&journal, name, name)->deinits = &deinits;
  ScriptedHandler* slow = AddScripted("slow", "slow");
  slow->frames = 100;
  Outcome running, deinit;
  Send("slow", running);
  // Lets the slow handler get under way, so there is work in progress to stop.
  world.Step(kFrame);
  Send("deinitializeAR", deinit);

  EXPECT_EQ(running.calls, 1);
  EXPECT_EQ(running.last.results, Results::Failure);
  EXPECT_EQ(running.last.message, "Message slow was stopped by deinitializeAR.");
  EXPECT_EQ(deinits, (Journal{"second", "first"}));
  EXPECT_EQ(deinit.calls, 1);
  // The tear-down happened, but no handler takes the command by name, so its own result is still
  // Failure.
  EXPECT_EQ(deinit.last.results, Results::Failure);
  // More than the 100 frames the handler would need, so a routine that survived would have written
  // "slow.end" by now.
  world.StepFrames(120);
  EXPECT_EQ(journal, (Journal{"slow"})) << "the handler's own work is stopped too";
  EXPECT_EQ(running.calls, 1);
}

TEST(TextCommand, ACommandWhoseRunnerGoesAwayCompletesOnceWithFailure) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*goAway)(World&, ScriptedHandler&, DirectMessageSystem&);
  };
  // Covers both ends of a running command, the handler and the dispatcher, each once by disabling
  // and once by destroying it.
  const Case cases[] = {
      {"handler disabled", [](World&, ScriptedHandler& h, DirectMessageSystem&) { h.SetEnabled(false); }},
      {"handler destroyed", [](World& w, ScriptedHandler& h, DirectMessageSystem&) { w.Destroy(&h); }},
      {"dispatcher disabled", [](World&, ScriptedHandler&, DirectMessageSystem& s) { s.SetEnabled(false); }},
      {"dispatcher destroyed", [](World& w, ScriptedHandler&, DirectMessageSystem& s) { w.Destroy(&s.GetNode()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scene for each case, since every case disables or destroys part of it.
    CommandScene scene;
    ScriptedHandler* handler = scene.AddScripted("slow", "slow");
    handler->frames = 10;
    Outcome outcome;
    scene.Send("slow", outcome);
    scene.world.Step(kFrame);
    c.goAway(scene.world, *handler, *scene.system);
    // Twice the handler's 10 frames, which leaves time for a second completion or a stray
    // "slow.end" to show up.
    scene.world.StepFrames(20);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.last.results, Results::Failure);
    EXPECT_EQ(scene.journal, (Journal{"slow"}));
  }
}

TEST_F(TextCommandTest, MalformedTextFailsWithItsReasonAndDispatchesNothing) {
  AddScripted("log", "log");
  Outcome outcome;
  Send("log?message=a&message=b", outcome);
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.last.results, Results::Failure);
  EXPECT_NE(outcome.last.message.find("is given twice"), std::string::npos);

  // The same kind of error through the static form: callback and task both have to report it, with
  // the same text.
  Outcome viaTask;
  auto task = DirectMessageSystem::Run("log?message=a=b", viaTask.Callback());
  ASSERT_TRUE(task->IsDone());
  EXPECT_EQ(viaTask.calls, 1);
  EXPECT_EQ(task->resultsData.message, viaTask.last.message);
  EXPECT_NE(task->resultsData.message.find("more than one \"=\""), std::string::npos);
  EXPECT_TRUE(journal.empty());
}

TEST_F(TextCommandTest, AnInactiveOrMissingDispatcherFailsTheCommand) {
  AddScripted("A", "ping");
  system->SetEnabled(false);
  Outcome outcome;
  Send("ping", outcome);
  EXPECT_EQ(outcome.last.results, Results::Failure);
  EXPECT_NE(outcome.last.message.find("not active"), std::string::npos);

  // Quitting switches the singleton off, so the static form now finds no dispatcher, whereas above
  // there was one that was merely disabled.
  world.Quit();
  auto task = DirectMessageSystem::Run("ping");
  EXPECT_TRUE(task->IsDone());
  EXPECT_EQ(task->resultsData.results, Results::Failure);
  EXPECT_TRUE(journal.empty());
}

// ---------------------------------------------------------------- the awaitable form

TEST_F(TextCommandTest, WaitForTestsEveryHundredMilliseconds) {
  ScriptedHandler* handler = AddScripted("A", "ping");
  // The command needs only about a frame, so the rest of the delay comes from WaitFor's own
  // interval.
  handler->frames = 1;
  double resumedAt = -1;
  // World and result are passed as parameters, which are copied into the coroutine's frame.
  // Captures would stay in the lambda object and be reached through it after each suspension.
  auto waiter = [](World* w, double* at) -> Routine {
    auto task = DirectMessageSystem::Run("ping");
    co_await DirectMessageSystem::WaitFor(task);
    *at = w->GetClock().Time();
  };
  (void)world.GetScheduler().StartRoutine(waiter(&world, &resumedAt));
  world.RunFor(0.09, 0.01);
  EXPECT_LT(resumedAt, 0) << "the command finished long ago, but the next test is at 0.1 s";
  world.RunFor(0.03, 0.01);
  // The allowance is one 0.01 s step plus a little rounding, since the routine can resume only on
  // a step.
  EXPECT_NEAR(resumedAt, 0.1, 0.011);
}

// ---------------------------------------------------------------- the log command

TEST_F(TextCommandTest, LogCommandTable) {
  AddHandler<DebugLogMessage>();
  struct Case {
    std::string text;
    Results results;
    std::string message;
    // Empty when the command should log nothing of its own; the check for a logged line is then
    // skipped.
    std::optional<LogLevel> level;
    std::string logged;
  };
  // An unknown type such as "verbose" logs at Info, just as a missing type does. A missing message
  // is what makes the handler fail, with or without a type.
  const Case cases[] = {
      {"log?message=Hello", Results::Success, "Success", LogLevel::Info, "Hello"},
      {"log?type=error&message=Boom", Results::Success, "Success", LogLevel::Error, "Boom"},
      {"log?type=warning&message=Careful", Results::Success, "Success", LogLevel::Warning, "Careful"},
      {"log?type=verbose&message=Plain", Results::Success, "Success", LogLevel::Info, "Plain"},
      {"l\nog?message=Split", Results::Success, "Success", LogLevel::Info, "Split"},
      {"log?type=error", Results::Failure, "Failure", std::nullopt, ""},
      {"log", Results::Failure, "Failure", std::nullopt, ""},
      // Dispatched (names match without case), refused by the handler: its
      // message is the plain "Failure", not the no-handler text.
      {"LOG?message=Shout", Results::Failure, "Failure", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Leaves only this case's lines in the log, which the error count at the end of the loop
    // depends on.
    world.GetLog().Clear();
    Outcome outcome;
    auto task = DirectMessageSystem::Run(c.text, outcome.Callback());
    ASSERT_TRUE(task->IsDone()) << "the log handler finishes within the frame";
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(task->resultsData.results, c.results);
    EXPECT_EQ(task->resultsData.message, c.message);
    EXPECT_TRUE(Logged(world, LogLevel::Info,
                       "Message completed: " + std::string(ToString(c.results)) + ", return value: " + c.message));
    if (c.level) {
      EXPECT_TRUE(Logged(world, *c.level, c.logged));
    }
    // A refused command logs no error: the count is 1 only where the command itself asked for an
    // error line.
    EXPECT_EQ(world.GetLog().Count(LogLevel::Error), c.level == LogLevel::Error ? 1u : 0u);
  }
#ifndef NDEBUG
  // The log holds the last case only: the handler itself refused it.
  EXPECT_TRUE(Logged(world, LogLevel::Info, "Message LOG completed with result Failure"));
#endif
}

// ---------------------------------------------------------------- the requestPermission command

class RequestPermissionTest : public TextCommandTest {
 protected:
  void SetUp() override {
    TextCommandTest::SetUp();
    handler = AddHandler<RequestPermission>();
    // The handler gets a weak reference; the fixture's permissions member is the owner and lives
    // as long as the test.
    handler->SetPermissionRequester(permissions.Weak());
  }
  PermissionRequesterStandIn permissions;
  RequestPermission* handler = nullptr;
};

TEST_F(RequestPermissionTest, AnswersAtOnceWhenNothingNeedsAsking) {
  // Without this grant the camera command would have to ask the user and could not finish at once.
  permissions.Grant(Permission::Camera);
  struct Case {
    std::string text;
    Results results;
  };
  // The dispatcher ignores case in the command name, but this handler does not, so
  // "requestpermission" fails although it is dispatched. The permission's name must match in case
  // too, and a name the handler cannot serve fails without a request.
  const Case cases[] = {
      {"requestPermission?permission=camera", Results::Success},
      {"requestPermission?permission=gallery", Results::Failure},
      {"requestPermission?permission=Camera", Results::Failure},
      {"requestPermission", Results::Failure},
      {"requestpermission?permission=camera", Results::Failure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto task = DirectMessageSystem::Run(c.text);
    ASSERT_TRUE(task->IsDone());
    EXPECT_EQ(task->resultsData.results, c.results);
  }
  EXPECT_TRUE(permissions.Requested().empty()) << "nothing was asked of the user";
}

TEST_F(RequestPermissionTest, TwoWaitingRequestsEachCompleteWithTheirOwnAnswer) {
  auto first = DirectMessageSystem::Run("requestPermission?permission=fineLocation");
  auto second = DirectMessageSystem::Run("requestPermission?permission=fineLocation");
  // Two pending requests for the same permission: the second is not merged with the first, so each
  // command can get a different answer.
  ASSERT_EQ(permissions.PendingCount(), 2u) << "the second command asks again";
  world.StepFrames(5);
  EXPECT_FALSE(first->IsDone());

  // Answers the later request first, to show that the result goes to the command that asked and
  // not to the oldest one waiting.
  permissions.Answer(1, true);
  world.StepFrames(2);
  EXPECT_TRUE(second->IsDone());
  EXPECT_EQ(second->resultsData.results, Results::Success);
  EXPECT_FALSE(first->IsDone());

  permissions.Answer(0, false);
  world.StepFrames(2);
  ASSERT_TRUE(first->IsDone());
  EXPECT_EQ(first->resultsData.results, Results::Failure) << "its own answer, though the permission is granted now";
}

TEST_F(RequestPermissionTest, AnAnswerAfterTheHandlerIsGoneIsHarmless) {
  Outcome outcome;
  Send("requestPermission?permission=microphone", outcome);
  ASSERT_EQ(permissions.PendingCount(), 1u);
  // Destroys the whole "Messages" node while the request is still open; that alone must complete
  // the command with a failure.
  world.DestroyImmediate(&handler->GetNode());
  world.Step(kFrame);
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.last.results, Results::Failure);
  // The late answer finds its command already completed, so the number of completions has to stay
  // at 1.
  permissions.AnswerAll(true);
  world.StepFrames(2);
  EXPECT_EQ(outcome.calls, 1);
}

TEST_F(RequestPermissionTest, WithoutARequesterItFailsAndSaysHowToFixIt) {
  // An empty reference stands for a requester that was never set.
  handler->SetPermissionRequester({});
  auto task = DirectMessageSystem::Run("requestPermission?permission=camera");
  ASSERT_TRUE(task->IsDone());
  EXPECT_EQ(task->resultsData.results, Results::Failure);
  EXPECT_EQ(world.GetLog().Count(LogLevel::Error), 1u);
  // The logged error names the call the project has to make.
  EXPECT_TRUE(world.GetLog().Contains("SetPermissionRequester"));
}

// ---------------------------------------------------------------- handler registration

TEST(CoreMessageBase, WithoutAnSdkInTheSceneItLogsAndSwitchesItselfOff) {
  // A bare World and no CommandScene, because that one would bring an SDK along.
  World world;
  DebugLogMessage* handler = world.CreateNode("Messages")->AddComponent<DebugLogMessage>();
  EXPECT_TRUE(Logged(world, LogLevel::Error, "No SDK found in scene"));
  EXPECT_FALSE(handler->Enabled());
  EXPECT_FALSE(BaseMessageSystem::isInstantiated()) << "it never registered, so it made no dispatcher";
}

TEST_F(TextCommandTest, AHandlerIsRegisteredOnceWhileEnabled) {
  ScriptedHandler* a = AddScripted("A", "a");
  ScriptedHandler* b = AddScripted("B", "b");
  EXPECT_EQ(a->SDK(), sdk) << "it found the scene's SDK";
  EXPECT_EQ(system->RegisteredHandlers(), (std::vector<CoreMessageBase*>{a, b}));
  a->SetEnabled(false);
  EXPECT_EQ(system->RegisteredHandlers(), (std::vector<CoreMessageBase*>{b}));
  // Enabling again appends the handler at the end, giving b, a. As the last registered it would
  // now be the first to run.
  a->SetEnabled(true);
  // Registering a handler that is already in the list changes nothing: no second entry and no
  // change of order.
  system->RegisterMessageDefinition(a);
  EXPECT_EQ(system->RegisteredHandlers(), (std::vector<CoreMessageBase*>{b, a}));
}

TEST_F(TextCommandTest, AutoAddPutsOneOfEachBuiltInHandlerUnderMessages) {
  // Removes the node the scene came with, so AutoAdd has to create "Messages" itself. The messages
  // pointer is dead from here on, and AddHandler must not be used.
  world.DestroyImmediate(messages);
  system->AutoAddMessageDefinitions();
  // The second call finds both handlers in place and adds nothing, which keeps the counts below at
  // one each.
  system->AutoAddMessageDefinitions();
  Node* made = system->GetNode().Find("Messages");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetComponents<DebugLogMessage>().size(), 1u);
  EXPECT_EQ(made->GetComponents<RequestPermission>().size(), 1u);
  EXPECT_EQ(system->RegisteredHandlers().size(), 2u);
}

}  // namespace
}  // namespace Mirvel::Core
