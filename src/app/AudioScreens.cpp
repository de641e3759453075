/*
 * Puts the scene-audio player and two adapter components on one node and joins them in both
 * directions. Commands for the other peers leave the player through AudioGuideSync to the guide
 * mode controller; commands the interpreter runs reach the same player through GuideAudio. Each
 * adapter looks up its weak target on every call, so once the target is gone a command does
 * nothing and a query gives false or zero. BuildSceneAudio creates the components first and links
 * them afterwards, because the links need both ends to exist.
 */
#include "app/AudioScreens.h"

#include <cstdio>
#include <string>

#include "app/Transcript.h"
#include "content/AudioManager.h"
#include "content/MediaCollaborators.h"
#include "content/MediaManager.h"
#include "engine/AudioSource.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "location/ContentManager.h"
#include "multiuser/GuideModeController.h"
#include "multiuser/GuidedTourCollaborators.h"
#include "multiuser/MultipeerManager.h"
#include "multiuser/TourCommandInterpreter.h"

namespace Mirvel::App {

namespace {

// The player's synced commands go through the guide mode controller.
class AudioGuideSync : public Engine::Component, public Content::IAudioGuideSync {
 public:
  Engine::WeakPtr<Multiuser::GuideModeController> guide;
  void SyncedPauseAudio() override {
    if (auto* g = guide.Get()) g->SyncedPauseAudio();
  }
  void SyncedPlayAndSeekAudio() override {
    if (auto* g = guide.Get()) g->SyncedPlayAndSeekAudio();
  }
  void SyncedRewindAudio(float seconds) override {
    if (auto* g = guide.Get()) g->SyncedRewindAudio(seconds);
  }
  // Follows two weak links, the controller and then its multipeer manager. If either is gone the
  // answer is 0, the same as for a session with nobody connected.
  int GetConnectedPeerCount() override {
    auto* g = guide.Get();
    auto* channel = g ? g->multipeerManager.Get() : nullptr;
    return channel ? channel->GetConnectedPeerCount() : 0;
  }
};

// The interpreter's view of the player.
class GuideAudio : public Engine::Component, public Multiuser::IGuideAudio {
 public:
  Engine::WeakPtr<Content::AudioManager> player;
  // Without a player the three queries give false, false and 0.0, so a caller cannot tell a
  // missing player from an idle one.
  bool HasClip() const override { return player.Get() && player.Get()->HasClip(); }
  bool IsAudioStarted() const override { return player.Get() && player.Get()->isAudioStarted; }
  float Time() const override { return player.Get() ? static_cast<float>(player.Get()->Time()) : 0.0f; }
  void PlayAudio() override {
    if (auto* p = player.Get()) p->PlayAudio();
  }
  void PauseAudio() override {
    if (auto* p = player.Get()) p->PauseAudio();
  }
  void SkipSeconds(float seconds) override {
    if (auto* p = player.Get()) p->SkipSeconds(seconds);
  }
  void SeekAudio(float seconds) override {
    if (auto* p = player.Get()) p->SeekAudio(seconds);
  }
  void FadeInVolume(float seconds) override {
    if (auto* p = player.Get()) p->FadeInVolume(seconds);
  }
};

// Keeps one decimal: 12.34 gives "12.3 s". A text longer than the buffer would be cut short, not
// written past its end.
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

}  // namespace

Content::AudioManager* BuildSceneAudio(Engine::World& world, Engine::Node& managers, Location::ContentManager& content,
                                       Multiuser::GuideModeController& guide,
                                       Multiuser::TourCommandInterpreter& interpreter) {
  Engine::Node* node = world.CreateNode("AudioManager", &managers);
  node->AddComponent<Content::MediaManager>();
  auto* source = node->AddComponent<Engine::AudioSource>();
  auto* player = node->AddComponent<Content::AudioManager>();
  auto* sync = node->AddComponent<AudioGuideSync>();
  auto* view = node->AddComponent<GuideAudio>();
  sync->guide = guide.Weak<Multiuser::GuideModeController>();
  view->player = player->Weak<Content::AudioManager>();
  player->mainAudioSource = source->Weak<Engine::AudioSource>();
  player->contentManager = content.Weak<Location::ContentManager>();
  // Taken from the content manager as it stands now, so its databaseManager must be set before
  // this function runs; a later change there does not reach the player.
  player->databaseManager = content.databaseManager;
  player->guideSync = sync->Weak<Content::IAudioGuideSync>();
  interpreter.audio = view->Weak<Multiuser::IGuideAudio>();
  // The player is held weakly and the position falls back to 0.0 if it is gone. The world is held
  // by reference and has to outlive the listener.
  player->Listen(player->OnPlayStateChanged, [&world, weak = player->Weak<Content::AudioManager>()](bool playing) {
    Content::AudioManager* p = weak.Get();
    Transcript::Of(world).Write(std::string("audio: ") + (playing ? "playing" : "paused") + " at " +
                                Seconds(p ? p->Time() : 0.0));
  });
  return player;
}

}  // namespace Mirvel::App
