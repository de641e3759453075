// Test support for the database manager: recording fakes of its neighbours
// and a device (one world) with a published configuration, a term source and
// a manager wired to the fakes.
//
// Owner: each test makes its own Device. Thread rules: main thread; tests of
// the real worker threads wait with Pump (bounded).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "data/DatabaseManager.h"
#include "data/IContentManager.h"
#include "data/IDeridiriManager.h"
#include "data/ILoginState.h"
#include "data/IMultipeerManager.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/Logger.h"
#include "support/FakeSpreadsheet.h"
#include "platform/localization/LocalizationManager.h"
#include "support/RealWaits.h"

namespace Mirvel::Data::Testing {

// Builds one world with a real manager whose four neighbours are fakes that record what they are
// told. Device sets things up in a fixed order: the world is made current, the term source is
// added, the settings are published, and only then is the manager created with weak references to
// the fakes. Tests write a saved file through Device, call the manager, pump frames for worker
// replies and read the fakes, the logs and the change counter.
class FakeContentManager : public IContentManager {
 public:
  void AssignCurrentStation(std::shared_ptr<StationRecord> station) override { currentStation = std::move(station); }
  void AssignCurrentScene(std::shared_ptr<SceneRecord> scene) override { currentScene = std::move(scene); }
  Engine::WeakAnchor& Anchor() { return anchor; }

  std::shared_ptr<StationRecord> currentStation;
  std::shared_ptr<SceneRecord> currentScene;
  Engine::WeakAnchor anchor;
};

// A flat copy of one SendSyncedCommand call. Of the command's parameter only the string is kept.
struct SentCommand {
  TourCommandType command;
  std::string stringParam;
  float delay;
  bool dontRunOnSelf;
  std::string toPeer;
  bool reliable;
};

class FakeMultipeer : public IMultipeerManager {
 public:
  void SendSyncedCommand(TourCommandType command, const TourCommandParam& param, float delaySeconds, bool dontRunOnSelf,
                         const std::string& toPeer, bool sendReliably) override {
    sent.push_back({command, param.stringParam, delaySeconds, dontRunOnSelf, toPeer, sendReliably});
  }
  Engine::WeakAnchor& Anchor() { return anchor; }

  std::vector<SentCommand> sent;
  Engine::WeakAnchor anchor;
};

class FakeEditor : public IDeridiriManager {
 public:
  void SetTermDataChanged(bool changed) override { termDataChanged = changed; }
  void SetAllOrganizersDirty() override { ++organizerRefreshes; }
  Engine::WeakAnchor& Anchor() { return anchor; }

  bool termDataChanged = false;
  int organizerRefreshes = 0;
  Engine::WeakAnchor anchor;
};

class FakeLogin : public ILoginState {
 public:
  // Derived from email, so the two answers can't disagree: an empty address means signed out.
  bool IsLoggedIn() const override { return !email.empty(); }
  std::string LoggedInEmail() const override { return email; }
  Engine::Event<>& OnUserLogin() override { return onUserLogin; }
  Engine::WeakAnchor& Anchor() { return anchor; }

  // Signs in and raises the event, as the login code does.
  void SignIn(std::string address) {
    // Stored before the event is raised, so a handler that asks for the address already gets the
    // new one.
    email = std::move(address);
    onUserLogin.Raise();
  }

  std::string email;  // empty: nobody signed in
  Engine::Event<> onUserLogin;
  Engine::WeakAnchor anchor;
};

inline std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(MIRVEL_FIXTURES_DIR) / "database" / name, std::ios::binary);
  // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void. A
  // missing fixture fails the test and yields an empty text.
  EXPECT_TRUE(in) << name;
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// A small database text whose version tells where it came from.
inline std::string TinyDatabase(int version, const std::string& login = "") {
  // The station lists its scene by id alone, which the manager has to link to the root's scene.
  // Without a login the member is left out entirely rather than written empty.
  return "{\"version\": " + std::to_string(version) +
         ", \"scenes\": [{\"sceneID\": \"001\"}], \"stations\": [{\"stationID\": \"001\", \"stationIDInt\": 1, "
         "\"scenes\": [{\"sceneID\": \"001\"}]}], \"timestamp\": \"2024-03-05T14-07-09Z\"" +
         (login.empty() ? std::string() : ", \"login\": \"" + login + "\"") + "}";
}

// Members are destroyed in reverse order, so the declaration order matters: the manager goes
// before the fakes it refers to, and the world goes last.
struct Device {
  Engine::World world;
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  Platform::Localization::LanguageSource& terms;
  std::shared_ptr<Platform::Localization::FakeSpreadsheet> sheet;
  FakeContentManager content;
  FakeMultipeer peers;
  FakeEditor editor;
  FakeLogin login;
  std::unique_ptr<DatabaseManager> manager;
  int databaseChanges = 0;
  Engine::EventToken changeToken;

  // The comma expression makes the world current before AddSource is called. terms is a reference
  // into that world, so world must stay declared ahead of it.
  explicit Device(Engine::WorldOptions options = {})
      : world(std::move(options)),
        terms((world.MakeCurrent(), Platform::Localization::LocalizationManager::Of(world).AddSource("Terms"))),
        sheet(std::make_shared<Platform::Localization::FakeSpreadsheet>(
            world, "Key,Type,Desc,English [en]\r\nButton.Okay,Text,,Okay\r\n")) {
    General::Logger::SetBuildFlags({.developmentEditor = true, .debugBuild = true});
    settings->mapStartingLat = "48.137154";
    settings->mapStartingLon = "11.576124";
    // Has to come before the manager is created, so that a configuration is in place from its
    // first use.
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    terms.SetSpreadsheet(sheet);
    manager = std::make_unique<DatabaseManager>(world, Collaborators());
    // Subscribed after construction, so the count starts at zero. The callback holds this, so a
    // Device must stay where it was built.
    changeToken = manager->OnDatabaseChanged.Subscribe([this] { ++databaseChanges; });
  }

  DatabaseManagerCollaborators Collaborators() {
    return {Engine::MakeWeak(&content), Engine::MakeWeak(&peers), Engine::MakeWeak(&editor), Engine::MakeWeak(&login)};
  }

  std::filesystem::path DatabasePath() const { return world.DataFolder() / "varevedodosDatabase.json"; }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // manager looks for it. Binary mode keeps the bytes as given for later comparison.
  void WriteDatabaseFile(const std::string& text) const { std::ofstream(DatabasePath(), std::ios::binary) << text; }
  std::optional<std::string> ReadDatabaseFile() const {
    // A missing file gives nullopt and an empty one gives an empty string, so tests can tell
    // deletion from truncation.
    if (!std::filesystem::exists(DatabasePath())) return std::nullopt;
    std::ifstream in(DatabasePath(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }

  // The Scenes channel of the in-app log without the "[HH:mm:ss] " prefixes.
  std::vector<std::string> ScenesLines() const {
    std::vector<std::string> out;
    for (const std::string& line : General::Logger::Lines(General::Logger::LogType::Scenes))
      out.push_back(line.substr(General::Logger::timePrefixLength));
    return out;
  }
  std::vector<std::string> ConsoleLines(Engine::LogLevel level) const {
    std::vector<std::string> out;
    // The cast is needed because GetLog is called on a non-const World here; the lines are only
    // read.
    for (const Engine::LogLine& line : const_cast<Engine::World&>(world).GetLog().Lines())
      if (line.level == level) out.push_back(line.text);
    return out;
  }
  // Clears the console log alone. The lines that ScenesLines returns come from the Logger and
  // stay.
  void ClearLogs() { world.GetLog().Clear(); }

  // Steps frames until `done` holds (worker replies arrive in later frames).
  bool Pump(const std::function<bool()>& done) { return world.PumpUntil(done, Mirvel::Testing::kRealWaitSeconds); }
  // Lets every queued worker task and its reply finish.
  void Settle() { Mirvel::Testing::SettleWorkers(world); }
};

}  // namespace Mirvel::Data::Testing
