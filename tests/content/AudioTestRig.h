// A device for the scene audio player's tests: the main audio source, tour
// progress with a current station and scene, the AR switch, a content source
// that serves generated clips by address (at once, or held until released),
// a recording guide-mode controller that runs each command here as the
// channel does without peers, and the in-app log switched on.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/AudioManager.h"
#include "content/MediaCollaborators.h"
#include "content/MediaManager.h"
#include "data/DatabaseManager.h"
#include "data/DecodedAudioClip.h"
#include "data/IUploadDownloadHandler.h"
#include "data/Personas.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/UploadDownloadManager.h"
#include "data/UserManager.h"
#include "engine/AudioSource.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/Logger.h"
#include "location/ContentManager.h"
#include "support/FakeARSwitch.h"

namespace Mirvel::Content::Testing {

// Serves a mono clip of the asked length (100 samples a second) per address;
// other addresses are NotFound. Held addresses wait for Release.
class FakeClips : public Data::IUploadDownloadHandler {
 public:
  // Doubles as the list of known addresses: one without an entry is answered NotFound, and the
  // value is the clip's length in seconds.
  std::map<std::string, double> seconds;
  // An address with no entry counts as not held. The lookup in DownloadAsset adds a false entry
  // for it, which changes nothing for later requests.
  std::map<std::string, bool> hold;
  struct Held {
    std::string path;
    Data::OnAssetCompleted done;
  };
  std::vector<Held> held;
  // Addresses in the order they were requested. DownloadAsset writes here before it decides
  // anything, so requests that fail or are held appear too.
  std::vector<std::string> asked;

  // The sample count is the length times 100, cut to a whole number: 60.0 s gives 6000 samples,
  // while 0.005 s gives none and still reports its asked length in lengthSeconds. The samples have
  // a constant non-zero value, so the clip is not silence.
  static std::shared_ptr<Data::DecodedAudioClip> Clip(const std::string& name, double length) {
    auto clip = std::make_shared<Data::DecodedAudioClip>();
    clip->name = name;
    clip->channels = 1;
    clip->frequency = 100;
    clip->samples = static_cast<std::int64_t>(length * 100);
    clip->data.assign(static_cast<std::size_t>(clip->samples), 0.25f);
    clip->lengthSeconds = length;
    return clip;
  }

  SupportedFeatures GetSupportedFeatures() const override { return {false, true, false, false}; }
  void DownloadAsset(Data::AssetKind, const std::string& path, Data::OnAssetCompleted onCompleted,
                     Data::OnHandlerFailed onFailed, Data::OnHandlerProgress) override {
    asked.push_back(path);
    if (!seconds.contains(path))
      return onFailed(Data::UploadDownloadHandlerStatus::NotFound, Data::UploadDownloadError{"not here"});
    // Just the success callback is kept. A held request therefore ends in a delivery through
    // Release or is never answered; it cannot fail later.
    if (hold[path]) return held.push_back({path, std::move(onCompleted)});
    Deliver(path, onCompleted);
  }
  // Answers the held requests for one address in the order they were made. The matches are moved
  // out of held before any callback runs, because a callback may request a clip again and grow
  // that vector. The hold flag stays set, so such a new request waits for another Release.
  void Release(const std::string& path) {
    std::vector<Held> now;
    std::erase_if(held, [&](Held& h) { return h.path == path ? (now.push_back(std::move(h)), true) : false; });
    for (Held& h : now) Deliver(path, h.done);
  }
  void UploadAsset(const std::string&, const std::optional<std::string>&, Data::OnHandlerDone,
                   Data::OnHandlerFailed onFailed, Data::OnHandlerProgress) override {
    onFailed(Data::UploadDownloadHandlerStatus::GenericError, Data::UploadDownloadError{"no uploads"});
  }
  void ListAllAssets(Data::OnAssetListCompleted onCompleted, Data::OnHandlerFailed, Data::OnHandlerProgress) override {
    onCompleted(std::make_shared<Data::AssetListDownloadResult>());
  }
  void ReloadFileList(Data::OnHandlerDone onCompleted) override { onCompleted(); }

 private:
  // Builds a new clip for each answer, so two requests for one address do not share an object. The
  // length is read here and not when the request came in, so changing seconds while a request is
  // held changes what it receives.
  void Deliver(const std::string& path, const Data::OnAssetCompleted& done) {
    auto result = std::make_shared<Data::AssetDownloadResult>();
    result->audioClip = Clip(path, seconds[path]);
    done(result);
  }
};

// The guide-mode controller: writes what it sends and runs it here at once.
struct FakeGuide : Engine::Component, IAudioGuideSync {
  // Weak, because the player belongs to the world and may be gone first. Pause and skip commands
  // are then still written to sent but run nothing.
  Engine::WeakPtr<AudioManager> player;
  std::vector<std::string> sent;
  int peers = 0;
  void SyncedPauseAudio() override {
    sent.push_back("pauseAudio");
    if (auto* p = player.Get()) p->PauseAudio();
  }
  // Unlike the other commands, this one is written down after the checks: without a player or a
  // clip it leaves no trace in sent. The seek goes to the player's own current time, so position
  // is restated and not changed.
  void SyncedPlayAndSeekAudio() override {
    auto* p = player.Get();
    if (!p || !p->HasClip()) return;
    sent.push_back("seekAndPlayAudio");
    p->SeekAudio(static_cast<float>(p->Time()));
    p->PlayAudio();
  }
  void SyncedRewindAudio(float seconds) override {
    // The number is cut toward zero for the text alone: 2.9 is logged as "skipAudioSeconds 2",
    // while the player still receives 2.9.
    sent.push_back("skipAudioSeconds " + std::to_string(static_cast<int>(seconds)));
    if (auto* p = player.Get()) p->SkipSeconds(seconds);
  }
  int GetConnectedPeerCount() override { return peers; }
  // Compares whole entries, so a skip has to be asked for with its number, as in "skipAudioSeconds
  // 15".
  int Count(const std::string& command) const { return static_cast<int>(std::count(sent.begin(), sent.end(), command)); }
};

// Wires one player to the fakes and records what it raises. Tests set up clips, call the player or
// the guide, advance the clock with Frames or Run, and then read playStates, pauses, guide->sent
// or clips->asked. The raw pointers refer to components of the world and hold as long as their
// nodes do.
class AudioRig : public ::testing::Test {
 public:
  static constexpr double kFrame = 1.0 / 60.0;

  Engine::World world;
  Engine::World::Scope scope{world};
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  std::shared_ptr<FakeClips> clips = std::make_shared<FakeClips>();
  // Declared after the world it is built with, so it is destroyed before it.
  std::unique_ptr<Data::DatabaseManager> database;
  std::shared_ptr<Data::StationRecord> station = std::make_shared<Data::StationRecord>();
  std::shared_ptr<Data::SceneRecord> scene = std::make_shared<Data::SceneRecord>();
  Engine::AudioSource* main = nullptr;
  Location::ContentManager* progress = nullptr;
  Mirvel::Testing::FakeARSwitch* ar = nullptr;
  FakeGuide* guide = nullptr;
  AudioManager* player = nullptr;
  std::vector<bool> playStates;
  std::vector<int> pauses;  // ids of every media pause heard

  // Settings, persona, clip handler and database are in place before the components are built, and
  // the subscriptions follow once the player exists. The two frames at the end run with those
  // subscriptions active, so whatever they raise is already in playStates and pauses when a test
  // body begins.
  void SetUp() override {
    General::Logger::SetBuildFlags({.developmentEditor = true, .debugBuild = true});
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    Data::UserManager::SetCurrentPersona(std::make_shared<Data::Traveller>());
    Data::UploadDownloadManager::AddHandler(clips);
    database = std::make_unique<Data::DatabaseManager>(world);
    station->stationID = "001";
    scene->sceneID = "10";
    station->scenes.push_back(scene);
    world.Build([this] {
      Engine::Node* fakes = world.CreateNode("Fakes");
      ar = fakes->AddComponent<Mirvel::Testing::FakeARSwitch>();
      ar->enabled = true;
      General::IARSwitch::Register(world, ar->Weak<General::IARSwitch>());
      guide = fakes->AddComponent<FakeGuide>();
      progress = world.CreateNode("ContentManager")->AddComponent<Location::ContentManager>();
      main = world.CreateNode("MainAudioSource")->AddComponent<Engine::AudioSource>();
      main->playOnAwake = false;
      player = world.CreateNode("AudioManager")->AddComponent<AudioManager>();
      player->mainAudioSource = main->Weak<Engine::AudioSource>();
      player->contentManager = progress->Weak<Location::ContentManager>();
      // Looks the database up on each call, so a test that replaces or resets the pointer is seen
      // by the player.
      player->databaseManager = [this] { return database.get(); };
      player->guideSync = guide->Weak<IAudioGuideSync>();
      guide->player = player->Weak<AudioManager>();
    });
    progress->currentStation = station;
    progress->currentScene = scene;
    (void)player->OnPlayStateChanged.Subscribe([this](bool playing) { playStates.push_back(playing); });
    (void)MediaManager::Instance()->OnPauseTriggered.Subscribe([this](int id) { pauses.push_back(id); });
    Frames(2);
  }

  // Loads a clip of `length` seconds at `address` and returns the callback's answer.
  bool Load(const std::string& address, double length = 60.0) {
    // The address must be known before the player asks for it, or the answer is NotFound. Use this
    // just for addresses that are not held: the callback writes to a local variable, so it has to
    // run before this method returns.
    clips->seconds[address] = length;
    std::optional<bool> answer;
    player->LoadAudioFromAddress(address, [&answer](bool ok) { answer = ok; });
    EXPECT_TRUE(answer.has_value()) << "the fake answers inside the call";
    return answer.value_or(false);
  }
  // Compares the end of each line, so anything the logger puts in front of the message does not
  // matter, but text after it does.
  bool SceneLogHas(const std::string& text) const {
    for (const std::string& line : General::Logger::Lines(General::Logger::LogType::Scenes))
      if (line.ends_with(text)) return true;
    return false;
  }
  void Frames(int n) { world.StepFrames(n, kFrame); }
  void Run(double seconds) { world.RunFor(seconds, kFrame); }
};

}  // namespace Mirvel::Content::Testing
