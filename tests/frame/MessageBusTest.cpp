/*
 * Exercises a bus that hands out one message object per type, the subscribing and sending those
 * objects do, and the equality of the handlers they hold. Bus tests reach a message by template
 * type, run-time type or full-name hash and compare addresses to show that the routes meet at one
 * object. Send tests build a message directly, so order, duplicates and changes made during a send
 * are seen without a bus. Most handlers report into a shared call list that their recorders point
 * to, so the list has to be created before them and outlive them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Log.h"
#include "frame/Message.h"
#include "frame/MessageBus.h"
#include "frame/MessageTypes.h"

namespace Mirvel::MessageBus {
namespace {

using Calls = std::vector<std::string>;

// Records each call into a shared list under its name, so a test reads the
// order of calls across several handlers.
struct Recorder {
  // Not owned. Several recorders point to the same list, which is what makes the order across
  // handlers visible.
  Calls* calls;
  std::string name;
  void OnMessage() { calls->push_back(name); }
  void OnOther() { calls->push_back(name + "/other"); }
  void OnConst() const { calls->push_back(name + "/const"); }
  void OnCount(std::int32_t count) { calls->push_back(name + ":" + std::to_string(count)); }
  // Binds the address of this recorder, so it must stay in place while subscribed. Each call
  // builds a new handler that compares equal to the earlier ones, which is why tests can
  // unsubscribe with a second a.Handler() instead of keeping the first.
  MessageHandler<> Handler() { return MessageHandler<>::Bind<&Recorder::OnMessage>(this); }
};

// A plain function has no target object to keep state in, so its count lives at namespace scope
// and carries over between tests. A test that reads it has to set it to zero first.
int freeCalls = 0;
void FreeHandler() { ++freeCalls; }
void OtherFreeHandler() {}

static_assert(std::is_base_of_v<Message, CloseARMsg>);
static_assert(std::is_base_of_v<MessageOf<std::int32_t>, NewSupportMessage>);
// Payload-free messages derive from Message, those with values from MessageOf. Because the two
// bases stay apart, a dynamic_cast to Message tells at run time whether a message can be sent
// without arguments.
static_assert(!std::is_base_of_v<Message, NewSupportMessage>);
// Also turns a forgotten reference, as in auto m = bus.Get<CloseARMsg>(), into a compile error.
// Otherwise handlers would be added to a private copy that no other sender reaches.
static_assert(!std::is_copy_constructible_v<CloseARMsg>, "one object per type: message objects are not copied");

// ---- Getting and registering --------------------------------------------------

TEST(MessageBusGet, ReturnsTheSameObjectForEveryRequestOfAType) {
  MessageBus bus;
  CloseARMsg& first = bus.Get<CloseARMsg>();
  EXPECT_EQ(&first, &bus.Get<CloseARMsg>());
  // Both sides are cast to the common base because pointers to two unrelated message classes can't
  // be compared directly.
  EXPECT_NE(static_cast<IMessage*>(&first), static_cast<IMessage*>(&bus.Get<StartARMsg>()));
  EXPECT_EQ(bus.RegisteredCount(), 2u);
}

// Tries both orders: CheckDaylightMsg is first made from its run-time type and then requested by
// template, CloseARMsg the other way round. If the two routes kept separate stores, the addresses
// would differ and the count would be 4 instead of 2.
TEST(MessageBusGet, RunTimeTypeAndTemplateRequestShareTheObject) {
  MessageBus bus;
  IMessage& byType = bus.Get(MessageType::Of<CheckDaylightMsg>());
  EXPECT_EQ(&byType, static_cast<IMessage*>(&bus.Get<CheckDaylightMsg>()));
  CloseARMsg& byTemplate = bus.Get<CloseARMsg>();
  EXPECT_EQ(static_cast<IMessage*>(&byTemplate), &bus.Get(MessageType::Of<CloseARMsg>()));
  EXPECT_EQ(bus.RegisteredCount(), 2u);
}

TEST(MessageBusGet, BindOfARegisteredTypeLogsAndKeepsTheRegisteredObject) {
  MessageBus bus;
  Calls calls;
  Recorder a{&calls, "a"};
  CloseARMsg& message = bus.Get<CloseARMsg>();
  message.AddListener(a.Handler());

  // A second Bind must hand back the existing object. Replacing it would drop the handler added
  // above and leave references held by callers pointing at the old message.
  IMessage& again = bus.Bind<CloseARMsg>();

  EXPECT_EQ(&again, static_cast<IMessage*>(&message));
  EXPECT_TRUE(Engine::Log::Sink().Contains("Message already registered for type Mirvel.MessageBus.CloseARMsg"));
  EXPECT_EQ(bus.RegisteredCount(), 1u);
  // The send through a fresh Get shows that the handler subscribed before the second Bind is still
  // there.
  bus.Get<CloseARMsg>().Send();
  EXPECT_EQ(calls, Calls{"a"});
}

TEST(MessageBusGet, TwoBusesHoldSeparateObjects) {
  MessageBus deviceA, deviceB;
  Calls calls;
  Recorder a{&calls, "a"};
  deviceA.Get<CloseARMsg>().AddListener(a.Handler());
  EXPECT_NE(&deviceA.Get<CloseARMsg>(), &deviceB.Get<CloseARMsg>());
  // The handler sits on the first bus, so a send on the second must leave the list empty. This is
  // what lets several devices run in one process without hearing each other.
  deviceB.Get<CloseARMsg>().Send();
  EXPECT_TRUE(calls.empty());
}

// ---- Hash and the list of types ------------------------------------------------

TEST(MessageHash, IsTheFullTypeNameAndIsComputedOnce) {
  MessageBus bus;
  const IMessage& message = bus.Get<CloseARMsg>();
  const std::string& hash = message.Hash();
  EXPECT_EQ(hash, "Mirvel.MessageBus.CloseARMsg");
  // Compares addresses, not text: the second call has to return the string stored by the first.
  // Equal text built anew at another address would fail.
  EXPECT_EQ(&hash, &message.Hash());
  EXPECT_EQ(bus.Get<NewSupportMessage>().Hash(), "Mirvel.MessageBus.NewSupportMessage");
}

// The order is part of the check, since entries are compared by position. A type inserted before
// CloseARMsg would move it from index 11 to 12 and break the index checks here and in the
// component tests.
const char* const kListedNames[] = {
    "ShowSettingsMsg", "ShowDeridiriMsg", "CenterMapOnUserMsg", "CenterOnUserAndStationMsg",
    "MapToHomeButtonMsg", "AppOnboardingFinishedMsg", "OnboardingPrevScreenMsg", "OnboardingNextScreenMsg",
    "CameraOnboardingFinishedMsg", "LocationPermissionDeniedMsg", "OpeniOSSettingsMsg", "CloseARMsg",
    "MarkerControllerCreatedMsg", "InternetAvailableMsg", "CheckDaylightMsg", "CheckDistanceTooFarMsg",
    "VarevedodoPreviewCanceledMsg", "BackFromCameraDeniedViewMsg", "LocationOnboardingFinishedMsg",
    "ResetStationsVisitedMsg", "IsCloseToSceneMsg", "OpenLoginViewOnTripleClick", "OpenSettingsViewOnTripleClick",
    "OpenLoginView", "EnableGlimoModeFilter_1", "EnableGlimoModeFilter_2", "EnableGlimoModeFilter_3",
    "OpenSupportMenu", "NewSupportMessage", "AllSupportMessagesRead", "StartARMsg", "ShowHomeModeOnboarding",
    "ResetHomeModePlacement", "StartPrefabVideo", "CustomMenuMessage1", "CustomMenuMessage2", "CustomMenuMessage3",
    "CustomMenuMessage4", "CustomMenuMessage5", "StartMultiUserMsg", "StopMultiUserMsg", "OnMultiUserStartedMsg",
    "OnMultiUserStoppedMsg", "OpenEditToolbarMsg",
};

TEST(MessageTypes, ListsTheFortyFourTypesInTheirFixedOrder) {
  const std::vector<MessageType> types = MessageTypes::GetMessageTypes();
  // ASSERT rather than EXPECT, because the loop runs to types.size() and would read past the end
  // of kListedNames if the bus listed more types than the array holds.
  ASSERT_EQ(types.size(), std::size(kListedNames));
  for (std::size_t i = 0; i < types.size(); ++i)
    EXPECT_EQ(types[i].FullName(), std::string("Mirvel.MessageBus.") + kListedNames[i]) << "position " << i + 1;
  // Checks type identity at two positions as well, since the loop above compares names alone.
  EXPECT_EQ(types[11], MessageType::Of<CloseARMsg>());
  EXPECT_EQ(types[28], MessageType::Of<NewSupportMessage>());
}

TEST(MessageTypes, EachListedTypeMakesAnObjectWithMatchingHashAndOnlyNewSupportMessageHasAPayload) {
  MessageBus bus;
  for (const MessageType& type : MessageTypes::GetMessageTypes()) {
    IMessage& message = bus.Get(type);
    EXPECT_EQ(message.Hash(), type.FullName());
    // typeid on a reference to a polymorphic object gives the type of the actual object, so an
    // entry that carries the right name but creates another class is caught here.
    EXPECT_EQ(std::type_index(typeid(message)), type.type);
    // The pointer form of dynamic_cast yields null when the object doesn't derive from Message,
    // which is the case for a message with a payload.
    const bool payloadFree = dynamic_cast<Message*>(&message) != nullptr;
    EXPECT_EQ(payloadFree, type.FullName() != "Mirvel.MessageBus.NewSupportMessage") << type.FullName();
  }
  // Also proves the entries distinct. A type listed twice would get the same object both times,
  // and 44 entries would leave 43 registered.
  EXPECT_EQ(bus.RegisteredCount(), 44u);
}

TEST(MessageTypes, EveryCallBuildsANewList) {
  std::vector<MessageType> first = MessageTypes::GetMessageTypes();
  first.clear();
  EXPECT_EQ(MessageTypes::GetMessageTypes().size(), 44u);
}

// ---- Subscribing by hash -------------------------------------------------------

TEST(MessageBusHash, AddAndRemoveByHashReachTheRequestedMessage) {
  MessageBus bus;
  Calls calls;
  Recorder a{&calls, "a"};
  // The message must be registered before its hash is used. Subscribing by hash doesn't create it,
  // and a handler for an unregistered hash is dropped.
  bus.Get<CloseARMsg>();

  bus.AddListenerToHash("Mirvel.MessageBus.CloseARMsg", a.Handler());
  bus.Get<CloseARMsg>().Send();
  EXPECT_EQ(calls, Calls{"a"});

  bus.RemoveListenerFromHash("Mirvel.MessageBus.CloseARMsg", a.Handler());
  bus.Get<CloseARMsg>().Send();
  // The list was not cleared, so a single entry after two sends means that the second send reached
  // nobody.
  EXPECT_EQ(calls, Calls{"a"});
}

TEST(MessageBusHash, GetMessageByHashFindsOnlyRegisteredMessages) {
  MessageBus bus;
  // Null is the normal answer for a type that has not been requested yet, so callers have to check
  // the pointer.
  EXPECT_EQ(bus.GetMessageByHash("Mirvel.MessageBus.CloseARMsg"), nullptr);
  CloseARMsg& message = bus.Get<CloseARMsg>();
  EXPECT_EQ(bus.GetMessageByHash("Mirvel.MessageBus.CloseARMsg"), static_cast<IMessage*>(&message));
}

TEST(MessageBusHash, HashesThatMatchNoPayloadFreeRegisteredMessageChangeNothing) {
  const char* const ignored[] = {
      "Mirvel.MessageBus.StartARMsg",           // a type never requested
      "Mirvel.MessageBus.NewSupportMessage",    // requested, but carries a payload
      "CloseARMsg",                             // short name
      "mirvel.messagebus.closearmsg",           // case differs
      "Mirvel.MessageBus.CloseARMsg ",          // trailing blank
      "Mirvel::MessageBus::CloseARMsg",         // C++ spelling
      "",
  };
  for (const char* hash : ignored) {
    // A new bus for each hash keeps the expected count at 2 and stops one case from leaving
    // handlers for the next.
    MessageBus bus;
    Calls calls;
    Recorder a{&calls, "a"};
    bus.Get<CloseARMsg>();
    bus.Get<NewSupportMessage>();

    bus.AddListenerToHash(hash, a.Handler());

    // Has to come before the request for StartARMsg below, which registers a third message. A
    // count of 2 here shows that a valid but unrequested name didn't create its message either.
    EXPECT_EQ(bus.RegisteredCount(), 2u) << hash;
    EXPECT_EQ(bus.Get<CloseARMsg>().ListenerCount(), 0u) << hash;
    EXPECT_EQ(bus.Get<NewSupportMessage>().ListenerCount(), 0u) << hash;
    // Requesting the type afterwards does not resurrect the dropped handler.
    EXPECT_EQ(bus.Get<StartARMsg>().ListenerCount(), 0u) << hash;
    // Removing must tolerate the same hashes. By now StartARMsg is registered but has no handlers,
    // so that case covers removal from an empty list.
    bus.RemoveListenerFromHash(hash, a.Handler());
  }
}

// ---- Subscribing and sending ---------------------------------------------------

struct MessageSendTest : ::testing::Test {
  // Made without a bus, and anew for each test since the fixture is rebuilt, so no subscriptions
  // carry over.
  CloseARMsg message;
  Calls calls;
  Recorder a{&calls, "a"};
  Recorder b{&calls, "b"};
  Recorder c{&calls, "c"};
};

TEST_F(MessageSendTest, CallsHandlersInSubscriptionOrder) {
  // Subscribes b before a, so a message that sorted its handlers or ran them in reverse would not
  // pass.
  message.AddListener(b.Handler());
  message.AddListener(a.Handler());
  message.AddListener(c.Handler());
  message.Send();
  // The extra parentheses are needed: the preprocessor doesn't treat braces as grouping and would
  // split the list at its commas into several macro arguments.
  EXPECT_EQ(calls, (Calls{"b", "a", "c"}));
}

// Subscriptions aren't merged. Code that subscribes twice gets two calls per send and has to
// unsubscribe twice to be free of them.
TEST_F(MessageSendTest, AHandlerAddedTwiceRunsTwiceAndOneRemoveLeavesOne) {
  message.AddListener(a.Handler());
  message.AddListener(a.Handler());
  message.Send();
  EXPECT_EQ(calls, (Calls{"a", "a"}));

  calls.clear();
  message.RemoveListener(a.Handler());
  message.Send();
  EXPECT_EQ(calls, Calls{"a"});
}

TEST_F(MessageSendTest, RemoveListenerTakesTheLastOccurrence) {
  message.AddListener(a.Handler());
  message.AddListener(b.Handler());
  message.AddListener(a.Handler());
  // From a, b, a the last a goes and a, b remains. Taking the first one instead would leave b, a,
  // so the result shows which was removed.
  message.RemoveListener(a.Handler());
  message.Send();
  EXPECT_EQ(calls, (Calls{"a", "b"}));
}

// A removal has to match both target and method. Each handler passed here differs in at least one
// of them, so the list a, b stays whole.
TEST_F(MessageSendTest, RemovingAHandlerThatIsNotSubscribedChangesNothing) {
  message.AddListener(a.Handler());
  message.AddListener(b.Handler());
  message.RemoveListener(c.Handler());                                      // another target
  message.RemoveListener(MessageHandler<>::Bind<&Recorder::OnOther>(&a));   // another method
  message.RemoveListener(MessageHandler<>::Function(&FreeHandler));
  message.Send();
  EXPECT_EQ(calls, (Calls{"a", "b"}));
}

TEST_F(MessageSendTest, RemovingTheLastHandlerOrAllLeavesASendWithoutEffect) {
  message.Send();  // never subscribed
  message.AddListener(a.Handler());
  message.RemoveListener(a.Handler());
  EXPECT_EQ(message.ListenerCount(), 0u);
  message.Send();

  message.AddListener(a.Handler());
  message.AddListener(b.Handler());
  message.RemoveAllListeners();
  message.Send();
  EXPECT_TRUE(calls.empty());

  // After RemoveAllListeners the message is empty but still usable, and takes new subscriptions as
  // before.
  message.AddListener(c.Handler());
  message.Send();
  EXPECT_EQ(calls, Calls{"c"});
}

// Changes the subscription of `message` from inside a send.
struct Mutator {
  CloseARMsg* message;
  Calls* calls;
  // Tests fill this struct by position, so toAdd can be given only together with toRemove. Both
  // start as a function that does nothing, which keeps an unset one valid to subscribe or remove.
  MessageHandler<> toRemove = MessageHandler<>::Function(&OtherFreeHandler);
  MessageHandler<> toAdd = MessageHandler<>::Function(&OtherFreeHandler);
  void RemoveSelf() {
    calls->push_back("self");
    // Builds a handler equal to the one now running. The message finds the entry by equality, so a
    // handler can unsubscribe without having kept the original.
    message->RemoveListener(MessageHandler<>::Bind<&Mutator::RemoveSelf>(this));
  }
  void RemoveOther() {
    calls->push_back("remover");
    message->RemoveListener(toRemove);
  }
  void AddOther() {
    calls->push_back("adder");
    message->AddListener(toAdd);
  }
};

// A send works on the handlers as they stood when it began. If it walked the live list by index,
// removing entry 0 would shift a into its place and the next step would skip it.
TEST_F(MessageSendTest, AHandlerThatRemovesItselfRunsInThisSendAndNotTheNext) {
  Mutator m{&message, &calls};
  message.AddListener(MessageHandler<>::Bind<&Mutator::RemoveSelf>(&m));
  message.AddListener(a.Handler());
  message.Send();
  EXPECT_EQ(calls, (Calls{"self", "a"}));
  calls.clear();
  message.Send();
  EXPECT_EQ(calls, Calls{"a"});
}

// Here b comes after the remover and is still waiting when it is unsubscribed, yet it runs. So
// unsubscribing during a send doesn't end the need for the target: it must stay alive until that
// send is over.
TEST_F(MessageSendTest, AHandlerRemovedDuringASendStillRunsInThatSend) {
  Mutator m{&message, &calls, b.Handler()};
  message.AddListener(MessageHandler<>::Bind<&Mutator::RemoveOther>(&m));
  message.AddListener(b.Handler());
  message.Send();
  EXPECT_EQ(calls, (Calls{"remover", "b"}));
  calls.clear();
  message.Send();
  EXPECT_EQ(calls, Calls{"remover"});
}

TEST_F(MessageSendTest, AHandlerAddedDuringASendRunsFromTheNextSend) {
  // The third value just fills toRemove, which AddOther doesn't read; the fourth is the handler to
  // be added.
  Mutator m{&message, &calls, b.Handler(), a.Handler()};
  message.AddListener(MessageHandler<>::Bind<&Mutator::AddOther>(&m));
  message.Send();
  EXPECT_EQ(calls, Calls{"adder"});
  calls.clear();
  message.Send();
  // The adder subscribes a again on every send. The second send runs the one added by the first,
  // and a third would run a twice.
  EXPECT_EQ(calls, (Calls{"adder", "a"}));
}

struct Thrower {
  void Throw() { throw std::runtime_error("handler failed"); }
};

// Send doesn't catch what a handler throws, so handlers later in the list, here c, miss that
// message. A sender that needs all of them reached must not have handlers that throw.
TEST_F(MessageSendTest, AnExceptionFromAHandlerEndsTheSendAndReachesTheSender) {
  Thrower thrower;
  message.AddListener(a.Handler());
  message.AddListener(MessageHandler<>::Bind<&Thrower::Throw>(&thrower));
  message.AddListener(c.Handler());

  EXPECT_THROW(message.Send(), std::runtime_error);
  EXPECT_EQ(calls, Calls{"a"});

  // The subscription is intact for the next send.
  calls.clear();
  message.RemoveListener(MessageHandler<>::Bind<&Thrower::Throw>(&thrower));
  message.Send();
  EXPECT_EQ(calls, (Calls{"a", "c"}));
}

// ---- Handlers --------------------------------------------------------------------

TEST(MessageHandler, EqualityNeedsTheSameTargetAndTheSameMethodOrFunction) {
  Calls calls;
  Recorder a{&calls, "a"}, b{&calls, "b"};
  auto lambda = [] {};
  // Same closure type but another object. Callables are told apart by object, not by type, so code
  // that wants to unsubscribe a lambda has to keep that very object and pass it again.
  auto sameTypeOtherObject = lambda;
  using H = MessageHandler<>;
  struct Case {
    const char* what;
    H left, right;
    bool equal;
  };
  const Case cases[] = {
      {"same method, same target", H::Bind<&Recorder::OnMessage>(&a), H::Bind<&Recorder::OnMessage>(&a), true},
      {"same method, other target", H::Bind<&Recorder::OnMessage>(&a), H::Bind<&Recorder::OnMessage>(&b), false},
      {"other method, same target", H::Bind<&Recorder::OnMessage>(&a), H::Bind<&Recorder::OnOther>(&a), false},
      {"same function", H::Function(&FreeHandler), H::Function(&FreeHandler), true},
      {"other function", H::Function(&FreeHandler), H::Function(&OtherFreeHandler), false},
      {"same callable object", H::Callable(lambda), H::Callable(lambda), true},
      {"copy of the callable", H::Callable(lambda), H::Callable(sameTypeOtherObject), false},
      {"method and function", H::Bind<&Recorder::OnMessage>(&a), H::Function(&FreeHandler), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.left == c.right, c.equal) << c.what;
}

TEST(MessageHandler, CallsMethodsConstMethodsFunctionsAndCallables) {
  Calls calls;
  Recorder a{&calls, "a"};
  // Taking the address through a const reference gives a pointer to const, so Bind has to accept a
  // const target along with a const method.
  const Recorder& constA = a;
  int lambdaCalls = 0;
  auto lambda = [&lambdaCalls] { ++lambdaCalls; };
  freeCalls = 0;

  CloseARMsg message;
  message.AddListener(MessageHandler<>::Bind<&Recorder::OnMessage>(&a));
  message.AddListener(MessageHandler<>::Bind<&Recorder::OnConst>(&constA));
  message.AddListener(MessageHandler<>::Function(&FreeHandler));
  message.AddListener(MessageHandler<>::Callable(lambda));
  message.Send();

  EXPECT_EQ(calls, (Calls{"a", "a/const"}));
  EXPECT_EQ(freeCalls, 1);
  EXPECT_EQ(lambdaCalls, 1);

  // Both removals build new handlers that match by object and by function address. The recorder's
  // handlers stay subscribed, but their calls are no longer checked.
  message.RemoveListener(MessageHandler<>::Callable(lambda));
  message.RemoveListener(MessageHandler<>::Function(&FreeHandler));
  message.Send();
  EXPECT_EQ(freeCalls, 1);
  EXPECT_EQ(lambdaCalls, 1);
}

// ---- Payloads --------------------------------------------------------------------

TEST(MessagePayload, NewSupportMessagePassesTheCountToEveryHandler) {
  MessageBus bus;
  Calls calls;
  Recorder a{&calls, "a"}, b{&calls, "b"};
  auto& message = bus.Get<NewSupportMessage>();
  message.AddListener(MessageHandler<std::int32_t>::Bind<&Recorder::OnCount>(&a));
  message.AddListener(MessageHandler<std::int32_t>::Bind<&Recorder::OnCount>(&b));
  message.Send(3);
  message.RemoveListener(MessageHandler<std::int32_t>::Bind<&Recorder::OnCount>(&a));
  // Sent after a has left, so just b sees it. The negative value shows that the count arrives as a
  // signed number, unchanged.
  message.Send(-1);
  EXPECT_EQ(calls, (Calls{"a:3", "b:3", "b:-1"}));
}

class ThreeValueMsg : public MessageOf<int, std::string, double> {};

// Takes its text by value and moves it away, as a handler may.
struct Consumer {
  std::vector<std::string> seen;
  void Take(int number, std::string text, double value) {
    // Moving empties this handler's own parameter. If Send handed one shared string along the
    // list, the second consumer would find it already emptied.
    std::string kept = std::move(text);
    seen.push_back(std::to_string(number) + " " + kept + " " + std::to_string(value));
  }
};

TEST(MessagePayload, EveryHandlerOfAThreeValueMessageGetsItsOwnCopyOfTheValues) {
  ThreeValueMsg message;
  Consumer first, second;
  using H = ThreeValueMsg::Handler;
  message.AddListener(H::Bind<&Consumer::Take>(&first));
  message.AddListener(H::Bind<&Consumer::Take>(&second));
  std::string text = "a text long enough to live on the heap";
  message.Send(7, text, 0.5);
  // Stops the test if nothing arrived, since seen[0] is read below.
  ASSERT_EQ(first.seen.size(), 1u);
  EXPECT_EQ(first.seen, second.seen);
  EXPECT_EQ(first.seen[0], "7 " + text + " " + std::to_string(0.5));
}

TEST(MessagePayload, RemoveListenerOfATwoValueMessageTakesTheLastOccurrence) {
  MessageOf<int, int> message;
  Calls calls;
  // Named lambdas, because the removal below has to refer to the same object that was subscribed.
  auto sum = [&calls](int x, int y) { calls.push_back("sum " + std::to_string(x + y)); };
  auto product = [&calls](int x, int y) { calls.push_back("product " + std::to_string(x * y)); };
  using H = MessageOf<int, int>::Handler;
  message.AddListener(H::Callable(sum));
  message.AddListener(H::Callable(product));
  message.AddListener(H::Callable(sum));
  message.RemoveListener(H::Callable(sum));
  message.Send(2, 5);
  // With 2 and 5 the sum is 7 and the product 10. Removing the first sum instead of the last would
  // give the product before the sum.
  EXPECT_EQ(calls, (Calls{"sum 7", "product 10"}));
}

}  // namespace
}  // namespace Mirvel::MessageBus
