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
// follows; others stop early (no listeners). A guest follows one guide: the
// first other peer whose leader command reaches it, until that guide has
// been silent for the peer timeout; a guide, creator or traveller follows
// nobody. Questions and answers (askFor..., the heartbeat, content and video
// confirmations) are taken from every peer. A database text that does not
// parse, or holds no station without bearing a reset's timestamp, replaces
// nothing.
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
#include <string>

#include "engine/Component.h"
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

 private:
  bool FollowsSender(const TourCommandData& command);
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

  std::string guidePeerId_;
  std::int64_t guideLastHeardMs_ = 0;
};

}  // namespace Mirvel::Multiuser
