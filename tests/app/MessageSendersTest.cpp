// Every bus message the assembled app listens for has a sender that a person
// or the app itself reaches: a MessageSender in the main scene behind a
// button, or code that sends it. A listener without either waits for a
// message that never comes, and whatever stands behind it is out of reach.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppTestDevice.h"
#include "engine/Button.h"
#include "frame/MessageSender.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/permissions/SimulatedPermissions.h"

namespace Mirvel::App {
namespace {

namespace fs = std::filesystem;
using Platform::Permissions::SimulatedPermissions;

// The types the app's own code sends (the bus's full name without its
// namespace), each checked against the sources below.
const std::set<std::string> kSentByCode = {
    "CameraOnboardingFinishedMsg", "LocationPermissionDeniedMsg", "CloseARMsg",        "CheckDaylightMsg",
    "CheckDistanceTooFarMsg",      "LocationOnboardingFinishedMsg", "NewSupportMessage", "AllSupportMessagesRead",
    "StartMultiUserMsg",           "OnMultiUserStartedMsg",       "OnMultiUserStoppedMsg",
};

// Listened for, but their sender is a screen this platform never shows: the
// camera-permission-denied view exists where the system keeps the camera
// refusal for good; here the camera onboarding's help screen tells the
// visitor instead, and the system settings cannot be opened from the app.
const std::set<std::string> kSenderOnAnotherPlatform = {"OpeniOSSettingsMsg", "BackFromCameraDeniedViewMsg"};

std::string ShortName(const std::string& fullName) {
  const std::size_t dot = fullName.rfind('.');
  return dot == std::string::npos ? fullName : fullName.substr(dot + 1);
}

std::size_t Listeners(MessageBus::IMessage& message) {
  if (auto* plain = dynamic_cast<MessageBus::Message*>(&message)) return plain->ListenerCount();
  if (auto* counted = dynamic_cast<MessageBus::NewSupportMessage*>(&message)) return counted->ListenerCount();
  return 0;
}

// All of src/ as one text, to find where code sends a type.
std::string Sources() {
  std::string all;
  const fs::path src = fs::path(MIRVEL_RESOURCES_DIR).parent_path() / "src";
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

struct AssembledAppMessages : ::testing::Test {
  AssembledAppMessages() {
    SimulatedPermissions::Of(d.world).defaultChoice = SimulatedPermissions::Choice::Allow;
    Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2085, 16.3725);
    d.StartMainSceneOnly();
    d.world.RunFor(3.0);
  }
  // The message types of the scene's senders that sit on a button.
  std::map<std::string, std::string> SceneSenders() {
    std::map<std::string, std::string> out;
    for (auto* sender : d.world.FindComponents<MessageBus::MessageSender>(true))
      if (sender->GetNode().GetComponent<Engine::Button>())
        out[ShortName(sender->messageName)] = sender->GetNode().Name();
    return out;
  }
  Device d;
};

TEST_F(AssembledAppMessages, EveryMessageWithAListenerHasASender) {
  const std::map<std::string, std::string> scene = SceneSenders();
  const std::string sources = Sources();
  MessageBus::MessageBus& bus = MessageBus::Messages::Of(d.world);
  for (const MessageBus::MessageType& type : MessageBus::MessageTypes::GetMessageTypes()) {
    const std::string name = ShortName(type.FullName());
    if (Listeners(bus.Get(type)) == 0 || kSenderOnAnotherPlatform.contains(name)) continue;
    if (scene.contains(name)) continue;
    if (kSentByCode.contains(name)) {
      EXPECT_NE(sources.find(name + ">().Send("), std::string::npos)
          << name << " is listed as sent by code, but no code sends it";
      continue;
    }
    ADD_FAILURE() << name << " has a listener in the assembled app but nothing sends it";
  }
}

TEST_F(AssembledAppMessages, TheMapsCentreButtonsSendTheirMessages) {
  const std::map<std::string, std::string> scene = SceneSenders();
  EXPECT_EQ(scene.count("CenterMapOnUserMsg"), 1u);
  EXPECT_EQ(scene.count("CenterOnUserAndStationMsg"), 1u);
  int centred = 0;
  auto count = [&centred] { ++centred; };
  auto& message = MessageBus::Messages::Of(d.world).Get<MessageBus::CenterMapOnUserMsg>();
  message.AddListener(MessageBus::MessageHandler<>::Callable(count));
  Engine::Node* button = d.world.FindNode(scene.at("CenterMapOnUserMsg"));
  ASSERT_NE(button, nullptr);
  button->GetComponent<Engine::Button>()->OnClick().Raise();
  message.RemoveListener(MessageBus::MessageHandler<>::Callable(count));
  EXPECT_EQ(centred, 1);
}

}  // namespace
}  // namespace Mirvel::App
