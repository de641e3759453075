/*
 * Checks how the current persona is chosen lazily, stored per world and announced on change. A
 * Device builds a world, publishes a configuration into it and subscribes to the change event, so
 * the static UserManager calls in a test act on whichever world is current. The first read picks a
 * persona from the app flow and logs it without raising the event, while a later set with a
 * different object logs and raises. Without a usable configuration, reads fall back to a null
 * persona that is not stored.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/Personas.h"
#include "data/UserManager.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/Logger.h"

namespace Mirvel::Data {
namespace {

using Engine::World;
using General::ActiveProjectConfiguration;
using General::AppFlow;
using General::Logger;
using General::ProjectConfiguration;

// A device with the in-app log recording and, unless told otherwise, a
// published project configuration standing in for the composition root's.
struct Device {
  // Members die in reverse order, so the token goes before the list its handler writes to, and the
  // world goes last.
  World world;
  std::shared_ptr<ProjectConfiguration> settings = std::make_shared<ProjectConfiguration>();
  std::vector<std::shared_ptr<Persona>> changes;
  Engine::EventToken token;

  explicit Device(AppFlow flow = AppFlow::Guided, bool publish = true) {
    Logger::SetBuildFlags({.developmentEditor = true, .debugBuild = true});
    settings->appFlow = flow;
    if (publish) world.Service<ActiveProjectConfiguration>().Publish(settings);
    // The handler captures this, so a Device has to stay where it was built; copying or moving one
    // would leave the handler writing to the old object.
    token = UserManager::OnPersonaChanged().Subscribe([this](std::shared_ptr<Persona> p) { changes.push_back(p); });
  }
  // The in-app log's Logic lines without their "[HH:mm:ss] " prefix.
  std::vector<std::string> LogicLines() const {
    std::vector<std::string> out;
    for (const std::string& line : Logger::Lines(Logger::LogType::Logic))
      out.push_back(line.substr(Logger::timePrefixLength));
    return out;
  }
};

TEST(UserManager, FirstReadPicksThePersonaFromTheAppFlowOnce) {
  struct Case {
    AppFlow flow;
    const char* expected;
  };
  const Case cases[] = {
      {AppFlow::Guided, "Guest"},
      {AppFlow::SelfGuided, "Traveller"},
      {AppFlow::SelfGuidedWithoutMap, "Traveller"},
      {static_cast<AppFlow>(7), "Guest"},  // any other value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Device device(c.flow);
    const std::shared_ptr<Persona> first = UserManager::CurrentPersona();
    EXPECT_EQ(first->Name(), c.expected);
    EXPECT_EQ(UserManager::CurrentPersona(), first) << "stored: the second read gives the same object";
    EXPECT_TRUE(device.changes.empty()) << "the first choice raises nothing";
    EXPECT_EQ(device.LogicLines(), std::vector<std::string>{"Initialized as " + std::string(c.expected) + " persona"});

    // For the two Traveller flows this would turn the answer into Guest if the choice were made
    // again on each read.
    device.settings->appFlow = AppFlow::Guided;
    EXPECT_EQ(UserManager::CurrentPersona(), first) << "a later flow change does not re-pick";
  }
}

TEST(UserManager, WithoutTheCompositionRootReadsGiveAFreshNullPersonaAndStoreNothing) {
  Device device(AppFlow::SelfGuided, /*publish=*/false);
  const auto a = UserManager::CurrentPersona();
  const auto b = UserManager::CurrentPersona();
  EXPECT_EQ(a->Name(), "NullPersona");
  EXPECT_NE(a, b) << "a new object each time";
  EXPECT_TRUE(a->Permissions().empty());
  EXPECT_TRUE(device.LogicLines().empty());

  // Once a configuration is there, the first real read chooses.
  device.world.Service<ActiveProjectConfiguration>().Publish(device.settings);
  EXPECT_EQ(UserManager::CurrentPersona()->Name(), "Traveller");
  EXPECT_TRUE(device.changes.empty());
}

TEST(UserManager, ConfigurationGoneOrWorldQuittingCountsAsNoCompositionRoot) {
  {
    Device device(AppFlow::SelfGuided);
    // Only the test's pointer is dropped here, yet the next read must already fail, so the
    // published service may not keep the configuration alive by itself.
    device.settings.reset();  // its owner let go of the working copy
    EXPECT_EQ(UserManager::CurrentPersona()->Name(), "NullPersona");
  }
  {
    Device device(AppFlow::SelfGuided);
    device.world.Quit();
    EXPECT_EQ(UserManager::CurrentPersona()->Name(), "NullPersona");
  }
}

TEST(UserManager, SettingComparesByIdentityAndRaisesWithTheNewPersona) {
  Device device(AppFlow::SelfGuided);
  const auto initial = UserManager::CurrentPersona();

  UserManager::SetCurrentPersona(initial);
  EXPECT_TRUE(device.changes.empty()) << "the stored object again is no change";

  auto guide = std::make_shared<Guide>();
  std::string seenInHandler;
  // The token stays in a local so that the subscription lasts through the three sets below.
  auto probe = UserManager::OnPersonaChanged().Subscribe(
      [&](std::shared_ptr<Persona>) { seenInHandler = UserManager::CurrentPersona()->Name(); });
  UserManager::SetCurrentPersona(guide);
  auto anotherTraveller = std::make_shared<Traveller>();
  UserManager::SetCurrentPersona(anotherTraveller);
  auto yetAnotherTraveller = std::make_shared<Traveller>();
  UserManager::SetCurrentPersona(yetAnotherTraveller);

  // Two Traveller objects in a row both count as changes, because identity is compared and not the
  // name. The initial persona and its repeated set are absent.
  EXPECT_EQ(device.changes, (std::vector<std::shared_ptr<Persona>>{guide, anotherTraveller, yetAnotherTraveller}));
  EXPECT_EQ(seenInHandler, "Traveller") << "handlers see the new persona stored";
  EXPECT_EQ(UserManager::CurrentPersona(), yetAnotherTraveller);
  EXPECT_EQ(device.LogicLines(), (std::vector<std::string>{"Initialized as Traveller persona", "Set Persona to Guide",
                                                           "Set Persona to Traveller", "Set Persona to Traveller"}));
}

TEST(UserManager, SettingNoneIsRefusedAndKeepsThePersona) {
  Device device(AppFlow::Guided);
  const auto guest = UserManager::CurrentPersona();
  UserManager::SetCurrentPersona(nullptr);
  EXPECT_EQ(UserManager::CurrentPersona(), guest);
  EXPECT_TRUE(device.changes.empty());
  EXPECT_TRUE(device.world.GetLog().Contains("UserManager: a persona is required"));
}

TEST(UserManager, EachDeviceHasItsOwnPersonaAndEvent) {
  Device guideDevice(AppFlow::Guided);
  auto guide = std::make_shared<Guide>();
  UserManager::SetCurrentPersona(guide);

  // Building a second device switches the current world, so the guide set above must not be
  // visible here.
  Device guestDevice(AppFlow::Guided);  // now the current world
  EXPECT_EQ(UserManager::CurrentPersona()->Name(), "Guest");
  EXPECT_TRUE(guestDevice.changes.empty());

  guideDevice.world.MakeCurrent();
  EXPECT_EQ(UserManager::CurrentPersona(), guide);
  // The single change is the set made before the other device existed; reads in either world add
  // none.
  EXPECT_EQ(guideDevice.changes.size(), 1u);
}

}  // namespace
}  // namespace Mirvel::Data
