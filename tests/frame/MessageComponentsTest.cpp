/*
 * Tests the components that subscribe to and send payload-free messages by their full type name,
 * and the static access that picks the bus of a world. A listener resolves its name when it wakes
 * or is enabled again and raises its event for each message; a sender resolves its name on the
 * first send that works and keeps the result. Sender and listener meet in the bus of the world
 * they live in, so the last tests run two worlds side by side. The fixture sets up components
 * inside World::Build and counts what each listener receives.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/World.h"
#include "frame/MessageListener.h"
#include "frame/MessageSender.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"

namespace Mirvel::MessageBus {
namespace {

using Engine::Node;
using Engine::World;

constexpr const char* kCloseAR = "Mirvel.MessageBus.CloseARMsg";
constexpr const char* kShowSettings = "Mirvel.MessageBus.ShowSettingsMsg";

struct Counter {
  int calls = 0;
  void On() { ++calls; }
};

// A world with helpers that configure components the way a scene builder
// does: every setting is in place before the component wakes.
class MessageComponentsTest : public ::testing::Test {
 protected:
  struct Listening {
    // The node and listener belong to the world and must not be used once the node is destroyed.
    // The counter belongs to the fixture and stays readable until the test ends.
    Node* node;
    MessageListener* listener;
    int* received;
  };

  Listening AddListening(const std::string& name, bool onlyCallWhenObjectActive = true, bool startActive = true) {
    Listening out{};
    auto& received = counts_.emplace_back(std::make_unique<int>(0));
    world_.Build([&] {
      out.node = world_.CreateNode("listener");
      out.node->SetActive(startActive);
      out.listener = out.node->AddComponent<MessageListener>();
      out.listener->messageName = name;
      out.listener->onlyCallWhenObjectActive = onlyCallWhenObjectActive;
      // The lambda captures the address of the int and not the reference named received. That
      // reference points into counts_ and goes stale when a later call makes the vector grow,
      // while the int itself stays where it is.
      int* counter = received.get();
      out.listener->Listen(out.listener->onMessageReceived, [counter] { ++*counter; });
    });
    out.received = received.get();
    return out;
  }

  // Returns before the sender has started. A test that depends on what happens at start, such as
  // the default name, has to call Step first.
  MessageSender* AddSender(const std::string& name) {
    MessageSender* sender = nullptr;
    world_.Build([&] {
      sender = world_.CreateNode("sender")->AddComponent<MessageSender>();
      sender->messageName = name;
    });
    return sender;
  }

  // Runs one frame, which lets new components start and carries out destruction deferred to the
  // frame's end.
  void Step() { world_.Step(1.0 / 60.0); }
  void SendCloseAR() { Messages::Of(world_).Get<CloseARMsg>().Send(); }
  bool Logged(const char* text) { return world_.GetLog().Contains(text); }

  World world_;
  std::vector<std::unique_ptr<int>> counts_;
};

// ---- MessageListener -----------------------------------------------------------

TEST_F(MessageComponentsTest, ListenerRaisesItsEventOncePerSendOfItsMessageOnly) {
  Listening l = AddListening(kCloseAR);
  SendCloseAR();
  // Another message on the same bus, so a listener that reacted to any send would count 2.
  Messages::Of(world_).Get<StartARMsg>().Send();
  EXPECT_EQ(*l.received, 1);
}

TEST_F(MessageComponentsTest, ListenerAndSenderWithoutANameUseShowSettingsMsg) {
  Listening l = AddListening("");
  MessageSender* sender = AddSender("");
  Step();  // the sender picks its default when it starts

  EXPECT_EQ(l.listener->messageName, kShowSettings);
  EXPECT_EQ(sender->messageName, kShowSettings);
  sender->Send();
  EXPECT_EQ(*l.received, 1);
  Messages::Of(world_).Get<ShowSettingsMsg>().Send();
  EXPECT_EQ(*l.received, 2);
}

// Ways a listener stops being enabled-and-active, and how it comes back.
struct Toggle {
  const char* what;
  // Plain function pointers are enough because the lambdas in the table capture nothing.
  void (*off)(MessageListener&);
  void (*on)(MessageListener&);
};
const Toggle kToggles[] = {
    {"node", [](MessageListener& l) { l.GetNode().SetActive(false); },
     [](MessageListener& l) { l.GetNode().SetActive(true); }},
    {"component", [](MessageListener& l) { l.SetEnabled(false); }, [](MessageListener& l) { l.SetEnabled(true); }},
};

// In each cycle the send while off adds nothing and the send while on adds one, so the count goes
// 0, 1, 2, 3. If enabling subscribed again without the earlier subscription being removed, the
// second cycle would already show 3 instead of 2.
TEST_F(MessageComponentsTest, DefaultListenerIgnoresSendsWhileOffAndReactsOncePerSendWhenBack) {
  for (const Toggle& toggle : kToggles) {
    Listening l = AddListening(kCloseAR);
    for (int cycle = 0; cycle < 3; ++cycle) {
      toggle.off(*l.listener);
      SendCloseAR();
      EXPECT_EQ(*l.received, cycle) << toggle.what;
      toggle.on(*l.listener);
      SendCloseAR();
      EXPECT_EQ(*l.received, cycle + 1) << toggle.what << ": subscribed once, whatever the enable cycles";
    }
    world_.DestroyImmediate(l.node);
  }
}

TEST_F(MessageComponentsTest, DefaultListenerUnderAnInactiveParentIgnoresSends) {
  Listening l = AddListening(kCloseAR);
  Node* parent = world_.CreateNode("parent");
  l.node->SetParent(parent);
  // The listener's own node stays active. It goes quiet because a node counts as active only while
  // its parents are too.
  parent->SetActive(false);
  SendCloseAR();
  EXPECT_EQ(*l.received, 0);
  parent->SetActive(true);
  SendCloseAR();
  EXPECT_EQ(*l.received, 1);
}

TEST_F(MessageComponentsTest, AlwaysListeningListenerReactsWhileOffAndOncePerSend) {
  for (const Toggle& toggle : kToggles) {
    Listening l = AddListening(kCloseAR, /*onlyCallWhenObjectActive=*/false);
    for (int cycle = 1; cycle <= 3; ++cycle) {
      toggle.off(*l.listener);
      toggle.on(*l.listener);
      // Ends each cycle switched off, so the send must arrive in that state. The switch on in
      // between would expose a second subscription: the count would run ahead of the cycle number.
      toggle.off(*l.listener);
      SendCloseAR();
      EXPECT_EQ(*l.received, cycle) << toggle.what;
    }
    world_.DestroyImmediate(l.node);
  }
}

TEST_F(MessageComponentsTest, AlwaysListeningListenerStartsAtItsNodesFirstActivation) {
  Listening l = AddListening(kCloseAR, /*onlyCallWhenObjectActive=*/false, /*startActive=*/false);
  // The node has not been active yet, so the component hasn't woken and is not subscribed. This
  // setting covers being switched off later, not the time before the first activation.
  SendCloseAR();
  EXPECT_EQ(*l.received, 0);
  l.node->SetActive(true);
  // One activation is enough. The subscription made then outlasts the node being switched off
  // again.
  l.node->SetActive(false);
  SendCloseAR();
  EXPECT_EQ(*l.received, 1);
}

TEST_F(MessageComponentsTest, DestroyedListenersLeaveNoHandlerBehind) {
  for (bool onlyActive : {true, false}) {
    Listening now = AddListening(kCloseAR, onlyActive);
    Listening atFrameEnd = AddListening(kCloseAR, onlyActive);
    Listening whileInactive = AddListening(kCloseAR, onlyActive);
    // With the setting true this listener has already unsubscribed by now; with false it is still
    // subscribed, and its destruction has to remove the handler.
    whileInactive.node->SetActive(false);

    world_.DestroyImmediate(now.node);
    world_.Destroy(atFrameEnd.node);
    world_.DestroyImmediate(whileInactive.node);
    // Destroy takes effect at the end of the frame, so without this step the second listener would
    // still be counted.
    Step();

    EXPECT_EQ(Messages::Of(world_).Get<CloseARMsg>().ListenerCount(), 0u) << "onlyCallWhenObjectActive " << onlyActive;
    // A handler left behind would call into a destroyed listener here.
    SendCloseAR();
  }
}

TEST_F(MessageComponentsTest, ListenerReresolvesItsNameWhenEnabledAgain) {
  Listening l = AddListening(kCloseAR);
  l.node->SetActive(false);
  // Changed while the node is inactive, so the new name is read on the next activation. The
  // CloseARMsg send that follows must not arrive, which shows that the old subscription went away
  // with the deactivation.
  l.listener->messageName = "Mirvel.MessageBus.StartARMsg";
  l.node->SetActive(true);
  SendCloseAR();
  EXPECT_EQ(*l.received, 0);
  Messages::Of(world_).Get<StartARMsg>().Send();
  EXPECT_EQ(*l.received, 1);
}

// ---- Names that cannot be resolved ---------------------------------------------

struct BadName {
  const char* name;
  // A part of the expected log line, matched as a substring.
  const char* logged;
};
// The first entry names a real type whose handlers need an argument, so a listener without one
// can't subscribe. The others fail because names are compared in full and with case.
const BadName kBadNames[] = {
    {"Mirvel.MessageBus.NewSupportMessage", "carries arguments"},  // has a payload
    {"CloseARMsg", "No Message type named CloseARMsg"},
    {"Mirvel.MessageBus.closearmsg", "No Message type named"},
    {"Mirvel.MessageBus.NoSuchMsg", "No Message type named"},
};

TEST_F(MessageComponentsTest, ListenerWithAnUnresolvableNameLogsAndReceivesNothing) {
  for (const BadName& bad : kBadNames) {
    // Several entries expect the same text, so a line left by the previous one could make this
    // case pass wrongly.
    world_.GetLog().Clear();
    Listening l = AddListening(bad.name);
    EXPECT_TRUE(Logged(bad.logged)) << bad.name;
    Messages::Of(world_).Get<NewSupportMessage>().Send(1);
    SendCloseAR();
    EXPECT_EQ(*l.received, 0) << bad.name;
    EXPECT_EQ(Messages::Of(world_).Get<NewSupportMessage>().ListenerCount(), 0u) << bad.name;
    world_.DestroyImmediate(l.node);  // nothing to remove, nothing breaks
  }
}

TEST_F(MessageComponentsTest, SenderWithAnUnresolvableNameLogsAndSendsNothing) {
  Counter counter;
  // Catches a sender that falls back to a looser match: the short and the lower-case name both
  // resemble this message.
  Messages::Of(world_).Get<CloseARMsg>().AddListener(MessageHandler<>::Bind<&Counter::On>(&counter));
  for (const BadName& bad : kBadNames) {
    world_.GetLog().Clear();
    MessageSender* sender = AddSender(bad.name);
    // Lets the sender start first, which shows that the default name replaces an empty name but
    // not a wrong one.
    Step();
    sender->Send();
    EXPECT_TRUE(Logged(bad.logged)) << bad.name;
  }
  EXPECT_EQ(counter.calls, 0);
}

TEST_F(MessageComponentsTest, SenderWithAnEmptyNameBeforeStartLogsAndSendsNothing) {
  Listening l = AddListening(kShowSettings);
  MessageSender* sender = AddSender("");
  // Sent before the first frame, while the name is still empty. The failure must not be
  // remembered, because the same sender has to work after the step below has given it the default.
  sender->Send();
  EXPECT_TRUE(Logged("Empty messageName, can't get Message type!"));
  EXPECT_EQ(*l.received, 0);

  Step();
  sender->Send();
  EXPECT_EQ(*l.received, 1);
}

// ---- MessageSender -------------------------------------------------------------

TEST_F(MessageComponentsTest, SenderKeepsTheMessageItResolvedOnItsFirstSend) {
  Listening closeAR = AddListening(kCloseAR);
  Listening startAR = AddListening("Mirvel.MessageBus.StartARMsg");
  MessageSender* sender = AddSender(kCloseAR);
  sender->Send();
  // Too late to matter: the first send has already resolved the message, so both sends go to
  // CloseARMsg. This differs from a listener, which reads its name again when it is re-enabled.
  sender->messageName = "Mirvel.MessageBus.StartARMsg";
  sender->Send();
  EXPECT_EQ(*closeAR.received, 2);
  EXPECT_EQ(*startAR.received, 0);
}

TEST_F(MessageComponentsTest, SenderReachesHandlersSubscribedInCodeAndByHash) {
  Counter byGet, byHash;
  // Comes first because Get registers the message. The subscription by hash on the next line would
  // be dropped otherwise.
  Messages::Of(world_).Get<CloseARMsg>().AddListener(MessageHandler<>::Bind<&Counter::On>(&byGet));
  // Takes no world, so it goes to the bus of the current one, which has to be the fixture's world
  // for the sender to reach this handler.
  Messages::AddListenerToHash(kCloseAR, MessageHandler<>::Bind<&Counter::On>(&byHash));
  AddSender(kCloseAR)->Send();
  EXPECT_EQ(byGet.calls, 1);
  EXPECT_EQ(byHash.calls, 1);
}

TEST_F(MessageComponentsTest, ClonedSenderSendsTheSameMessage) {
  Listening l = AddListening(kCloseAR);
  MessageSender* original = AddSender(kCloseAR);
  // The original has resolved its message before it is cloned, so the copy is made from a sender
  // already in use. One send from each gives 2.
  original->Send();
  Node* copy = world_.Instantiate(original->GetNode());
  auto* cloned = copy->GetComponent<MessageSender>();
  ASSERT_NE(cloned, nullptr);
  EXPECT_EQ(cloned->messageName, kCloseAR);
  cloned->Send();
  EXPECT_EQ(*l.received, 2);
}

// ---- Names for the editor ------------------------------------------------------

TEST_F(MessageComponentsTest, GetMessageTypeNamesRefillsAndReturnsTheCachedList) {
  MessageSender* sender = AddSender("");
  sender->cachedMessageNames = {"stale"};
  std::vector<std::string>& names = sender->GetMessageTypeNames();
  EXPECT_EQ(&names, &sender->cachedMessageNames);
  // The second call shows that the list is rebuilt and not extended, as appending would give 88
  // names. Since names refers to the cached field, it sees the refill.
  sender->GetMessageTypeNames();
  ASSERT_EQ(names.size(), 44u);
  EXPECT_EQ(names.front(), kShowSettings);
  EXPECT_EQ(names[11], kCloseAR);
  EXPECT_EQ(names.back(), "Mirvel.MessageBus.OpenEditToolbarMsg");
}

TEST(MessageComponentBase, GetMessageTypeForNameMatchesFullNamesExactly) {
  EXPECT_EQ(MessageComponentBase::GetMessageTypeForName(kCloseAR), MessageType::Of<CloseARMsg>());
  // A type with a payload is found here as well. Refusing it is left to the components, which log
  // that it carries arguments.
  EXPECT_EQ(MessageComponentBase::GetMessageTypeForName("Mirvel.MessageBus.NewSupportMessage"),
            MessageType::Of<NewSupportMessage>());
  for (const char* name : {"", "CloseARMsg", "Mirvel.MessageBus.CloseARMsg ", "Mirvel.MessageBus"})
    EXPECT_FALSE(MessageComponentBase::GetMessageTypeForName(name).has_value()) << name;
}

// ---- One bus per device --------------------------------------------------------

TEST(MessagesPerWorld, MessagesUsesTheCurrentWorldsBus) {
  World guide(Engine::WorldOptions{.name = "guide"});
  World guest(Engine::WorldOptions{.name = "guest"});
  Counter onGuide;
  {
    // The guide is current until this block ends, so calls to Messages without a world go to its
    // bus in here.
    World::Scope scope(guide);
    EXPECT_EQ(&Messages::Bus(), &guide.Service<MessageBus>());
    Messages::Get<CloseARMsg>().AddListener(MessageHandler<>::Bind<&Counter::On>(&onGuide));
  }
  {
    World::Scope scope(guest);
    EXPECT_EQ(&Messages::Bus(), &Messages::Of(guest));
    Messages::Get<CloseARMsg>().Send();
  }
  // The guest's send went to another CloseARMsg object, although the call is written the same way
  // as the one for the guide.
  EXPECT_EQ(onGuide.calls, 0);
  World::Scope scope(guide);
  Messages::Get<CloseARMsg>().Send();
  EXPECT_EQ(onGuide.calls, 1);
}

TEST(MessagesPerWorld, ComponentsUseTheirOwnWorldsBusWhicheverWorldIsCurrent) {
  World guide(Engine::WorldOptions{.name = "guide"});
  World guest(Engine::WorldOptions{.name = "guest"});
  int received = 0;
  MessageListener* listener = nullptr;
  guide.Build([&] {
    listener = guide.CreateNode("listener")->AddComponent<MessageListener>();
    listener->messageName = kCloseAR;
    listener->Listen(listener->onMessageReceived, [&received] { ++received; });
  });
  MessageSender* sender = nullptr;
  guest.Build([&] {
    sender = guest.CreateNode("sender")->AddComponent<MessageSender>();
    sender->messageName = kCloseAR;
  });

  // Makes the listener's world current while the sender belongs to the other one. A sender that
  // used the current world's bus would reach the listener and give 1 instead of 0.
  World::Scope scope(guide);
  sender->Send();
  EXPECT_EQ(received, 0);
  Messages::Of(guide).Get<CloseARMsg>().Send();
  EXPECT_EQ(received, 1);
}

TEST(MessagesPerWorld, WithoutACurrentWorldMessagesUsesOneProcessWideBus) {
  // The rest depends on no world being current, so a world or scope left over from an earlier test
  // would make it check the wrong bus.
  ASSERT_EQ(World::Current(), nullptr) << "a test left a world current";
  MessageBus& process = Messages::Bus();
  CloseARMsg& message = Messages::Get<CloseARMsg>();
  EXPECT_EQ(&Messages::Bus(), &process);
  EXPECT_EQ(&Messages::Get<CloseARMsg>(), &message);
  // Creating a world while none is current makes it the current one, so Messages turns to its bus
  // from here on without a scope.
  World world;
  EXPECT_NE(&Messages::Bus(), &process);
}

}  // namespace
}  // namespace Mirvel::MessageBus
