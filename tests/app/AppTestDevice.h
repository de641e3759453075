// The app on one simulated device, for the app's tests: the sample project,
// the app's scenes and the built-in terms.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CoreServices.h"
#include "app/Global.h"
#include "host/Host.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/ProjectConfigurationLoader.h"
#include "platform/localization/LocalizationManager.h"

namespace Mirvel::App {

using General::AppStatus;
using General::Global;

// A device with the sample project, the app's scenes and the built-in terms.
struct Device {
  explicit Device(std::function<void(General::ProjectConfiguration&)> configure = {})
      : world(SettledWorld()), scope(world) {
    std::vector<General::ConfigIssue> issues;
    General::ProjectConfigurationLoader::LoadFromFile(std::filesystem::path(MIRVEL_RESOURCES_DIR) / "projects" /
                                                          "CityTour.json",
                                                      *settings, issues);
    // The app's tests start past the first-run onboarding unless they switch it on.
    settings->showOnboardingAtStart = false;
    if (configure) configure(*settings);
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    RegisterScenes(world);
    // A phone on a working network, as the host starts it.
    ConnectSimulatedInternet(world);
  }
  Global* StartMainSceneOnly() {
    world.LoadScene("Mirvel_Main", Engine::LoadSceneMode::Single);
    return Global::Instance();
  }
  // What the splash's spreadsheet import does, without the splash.
  void LoadTermsNow() {
    std::ifstream in(std::filesystem::path(MIRVEL_RESOURCES_DIR) / "localization" / "Terms.csv");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), error;
    auto& localization = Platform::Localization::LocalizationManager::Of(world);
    ASSERT_TRUE(localization.FirstSource()->ImportCsv(text, Platform::Localization::TermMergeMode::Merge, error)) << error;
    localization.UpdateSources();
  }
  AppStatus::AppUIState UIState() { return AppStatus::Instance()->appUIState(); }
  // File reads on workers must not race virtual time, or the run depends on
  // how busy the machine is.
  static Engine::WorldOptions SettledWorld() {
    Engine::WorldOptions o;
    o.settleWorkersEachFrame = true;
    return o;
  }

  Engine::World world;
  Engine::World::Scope scope;
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
};

}  // namespace Mirvel::App
