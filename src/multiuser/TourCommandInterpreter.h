// TourCommandInterpreter: what a guided-tour command does on the device that
// runs it (the built-in handling MultipeerManager::RunCommand runs before
// the type's listeners), and the guide's two replies to a guest: the
// scene-state reply (live-stream mode, idle screen, the database, station,
// scene, tour start, in that order on the guest) and the audio-state reply.
// A guest's device follows: it replaces its database, switches station and
// scene, shows the idle screen and the live-stream mode when told.
//
// Guarantees: leader commands (station, scene, tour state, media,
// calibration, setDatabase, edits) are obeyed only from the device this one
// follows; others stop early (no listeners). A guide, creator or traveller
// follows nobody. A guest follows one guide, by this rule: a peer counts as
// a guide once it has answered this device (a leader command addressed to
// it: only a guide sends its tour state to one device); of the guides that
// answered, the guest follows the one it linked with first on its own
// connection (a guide that drops and links again keeps its place). Before
// any guide has answered, the first peer whose leader command arrives
// leads. A guide that has been silent and unlinked for the peer timeout is
// left, and the next by the rule leads. Questions and answers (askFor...,
// the heartbeat, content and video confirmations) are taken from every
// peer. A command of a tour-state answer that repeats what this guest
// already ran from the same guide within kCatchUpRepeatSeconds (the same
// type and parameters, nothing of that type since) is skipped like an
// early stop: an answer asked twice, or an answer and the live command it
// restates, are carried out once. A database text that does not parse, or
// holds no station without bearing a reset's timestamp, replaces nothing.
// nextScene and prevScene do nothing without a current station and scene,
// or when the station has no active scene. Each collaborator that is unset
// or gone gets the neutral behaviour of GuidedTourCollaborators.h.
// Owner: one component of the main scene, set as the channel's interpreter
// by the scene builder. Thread rules: main thread only; the database text of
// the scene-state reply is made on a worker and the rest is sent from its
// main-thread reply, dropped if this component is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "multiuser/GuidedTourCollaborators.h"
#include "multiuser/ITourCommandInterpreter.h"
#include "multiuser/TourCommandType.h"

namespace Mirvel::Data {
class DatabaseManager;
}
namespace Mirvel::General {
class IPointOfInterestPanel;
}
namespace Mirvel::Location {
class ContentManager;
class IPreviewImages;
}  // namespace Mirvel::Location

namespace Mirvel::Multiuser {

class GuideModeController;
class MultipeerManager;
struct TourCommandData;
struct TourCommandParam;

class TourCommandInterpreter : public Engine::Component, public ITourCommandInterpreter {
 public:
  // Player-preference keys of a guide's scene step; stored installations rely on them.
  static constexpr const char* kCurrentSceneKey = "guide_state_current_scene";
  static constexpr const char* kLastSetKey = "guide_state_last_set";
  // Audio positions under this are faded in rather than started loud.
  static constexpr float kFadeInBelowSeconds = 0.5f;
  static constexpr float kFadeInSeconds = 2.0f;
  static constexpr float kDefaultSkipSeconds = 15.0f;
  // Longer than a tour-state answer takes from its first command to its last.
  static constexpr std::int64_t kCatchUpRepeatMillis = 3'000;

  // ---- set by the scene builder ----
  Engine::WeakPtr<MultipeerManager> multipeerManager;  // none: nothing is sent, no peer table
  Engine::WeakPtr<GuideModeController> guideModeController;  // none: the tour never counts as started
  Engine::WeakPtr<Location::ContentManager> contentManager;  // none: no current station or scene
  std::function<Data::DatabaseManager*()> databaseManager;  // none: no records, no database to send
  Engine::WeakPtr<IGuideAR> arCalibration;
  Engine::WeakPtr<IGuideScenes> scenes;
  Engine::WeakPtr<IGuideAudio> audio;
  Engine::WeakPtr<IGuideIdleScreen> idleScreen;
  Engine::WeakPtr<IGuideFullscreenMedia> fullscreenMedia;
  Engine::WeakPtr<Location::IPreviewImages> images;
  Engine::WeakPtr<IGuideLivestream> livestream;
  Engine::WeakPtr<IGuideCameraAdjustment> cameraAdjustment;
  Engine::WeakPtr<General::IPointOfInterestPanel> poiPanel;

  // ITourCommandInterpreter. False is an early stop (the listeners are skipped).
  bool RunBuiltInHandling(const TourCommandData& command) override;

  // On a Guide: the scene-state reply to `peerID` (empty: to all). Nothing elsewhere.
  void SendCurrentGuideSceneState(const std::string& peerID);
  // The audio position (or a pause) to `toPeer` (empty: to all); nothing without a clip.
  void SyncAudioState(bool forcePlay, const std::string& toPeer);

  // The peer this guest follows; empty until a guide has spoken.
  const std::string& GuidePeerId() const { return guidePeerId_; }
  // Raised with the new guide's peer id whenever this guest follows another guide.
  Engine::Event<const std::string&> OnGuideChanged;

 protected:
  void Start() override;

 private:
  bool FollowsSender(const TourCommandData& command);
  bool Handle(const TourCommandData& command);
  // Lower is followed first: guides that answered this device, by link order; then the rest.
  std::pair<int, std::size_t> RankOf(const std::string& peer) const;
  void Follow(const std::string& peer, std::int64_t nowMs);
  bool IsRepeatedCatchUp(const TourCommandData& command) const;
  void Send(TourCommandType type, const TourCommandParam& param, float delay, bool dontRunOnSelf,
            const std::string& toPeer);
  void OnHello(const TourCommandData& command);
  void OnIsCalibrated(const TourCommandData& command);
  bool OnSetDatabase(const TourCommandData& command);
  void OnStartTour();
  void OnStopStation();
  void OnStepScene(const TourCommandData& command, bool next);
  bool OnSetCurrentStation(const TourCommandData& command);
  void OnSetCurrentScene(const TourCommandData& command);
  void OnAskDownloadedStationStatus();
  void OnStationContentDownloaded(const TourCommandData& command);
  bool OnShowIdleScreen(const TourCommandData& command);
  void OnShowFullScreenMedia(const TourCommandData& command);
  bool OnPlayAudio(const TourCommandData& command);
  void OnSkipAudioSeconds(const TourCommandData& command);
  void OnSeekAndPlayAudio(const TourCommandData& command);
  void SendSceneStateAfterDatabase(const std::string& peerID, const std::string& databaseJson, bool hasDatabase);

  bool IsTourStarted() const;
  void SetTourStarted(bool started);
  bool IsIdleScreenVisible() const;
  void StartAR();
  void ResetCalibration();
  Data::DatabaseManager* Database() const;
  std::string ConnectionPeerId() const;

  struct Applied {
    std::string fromPeer;
    std::string stringParam;
    float floatParam = 0.0f;
    std::int64_t numParam = 0;
    std::int64_t atMs = 0;
  };

  std::string guidePeerId_;
  std::int64_t guideLastHeardMs_ = 0;
  // Peers in the order they first linked with this device.
  std::vector<std::string> linkOrder_;
  std::set<std::string> answeringGuides_;
  // The last leader command of each type this guest ran from another peer.
  std::map<TourCommandType, Applied> lastApplied_;
};

}  // namespace Mirvel::Multiuser
