// StationAndSceneSync (message type 9): announces every change of the
// current scene, with its station, to the group while the multi-user layer
// runs, and makes this device follow the announcements of the guide it
// follows.
//
// Safety: a station change steers the device like a guided-tour leader
// command, so only announcements from the guide this device follows are
// obeyed (the interpreter's followed guide; a guide, creator or traveller
// follows nobody and obeys none); its own, flagged (answer) and unreadable
// ones are ignored. A message that arrives while this device has no current
// station is ignored with a log line (the comparisons need one). A second
// start of the layer without a stop subscribes to scene changes once.
// Owner: the main scene. Thread rules: main thread only.
#pragma once

#include <functional>
#include <string>

#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "multiuser/GuidedTourCollaborators.h"
#include "multiuser/NetworkedComponent.h"

namespace Mirvel::Data {
class DatabaseManager;
}
namespace Mirvel::Location {
class ContentManager;
}

namespace Mirvel::Multiuser {

class GuideModeController;
class TourCommandInterpreter;

class StationAndSceneSync : public NetworkedComponent {
 public:
  std::string testStationId = "053";
  std::string testSceneId = "099";

  // Set by the scene builder.
  Engine::WeakPtr<Location::ContentManager> contentManager;
  Engine::WeakPtr<IGuideAR> arCalibration;
  Engine::WeakPtr<GuideModeController> guideModeController;
  Engine::WeakPtr<TourCommandInterpreter> interpreter;
  std::function<Data::DatabaseManager*()> databaseManager;

  void OnDataReceived(const ReceivedData& data) override;
  void LoadStation(const std::string& stationId);
  void ChangeScene(bool next);
  void Test();

  bool IsFollowingSceneChanges() const { return sceneChangedToken_.IsSet(); }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void OnMultiUserStarted();
  void OnMultiUserStopped();
  void AnnounceScene();
  void Apply(const std::string& stationId, const std::string& sceneId);
  void MakeSceneCurrent(const std::string& sceneId, bool announce = false);

  Engine::EventToken sceneChangedToken_;
  Engine::EventToken calibrationToken_;
};

}  // namespace Mirvel::Multiuser
