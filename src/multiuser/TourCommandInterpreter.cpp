/*
 * Carries out tour commands on this device and answers devices that ask for its state. A command
 * enters through RunBuiltInHandling: FollowsSender decides whether its sender may lead,
 * IsRepeatedCatchUp drops restated answers, and Handle picks the action by command type. On a
 * guide, the first hello from another device starts SendCurrentGuideSceneState, whose delayed
 * commands take the same path on the receiving guest. The followed guide, the answering guides,
 * the link order and the last applied commands are the state behind these decisions. Collaborators
 * are looked up at each use, and a missing one skips its step.
 */
#include "multiuser/TourCommandInterpreter.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ar/scene/SyncedVideoCollaborators.h"
#include "data/DatabaseManager.h"
#include "data/Personas.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/UserManager.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "frame/ITermTranslator.h"
#include "frame/Logger.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "location/ContentManager.h"
#include "location/PreviewPanelCollaborators.h"
#include "multiuser/GuideModeController.h"
#include "multiuser/MultipeerManager.h"
#include "multiuser/TourCommandData.h"
#include "ui/IPointOfInterestPanel.h"

namespace Mirvel::Multiuser {

namespace {

using General::Logger;
using T = TourCommandType;
using ARScene::kValidateVideoAnswerMarker;

constexpr float kPoiPanelOffset = 125.0f;

// The cast also accepts personas derived from P, and a null persona gives false.
template <class P>
bool PersonaIs() {
  return dynamic_cast<const P*>(Data::UserManager::CurrentPersona().get()) != nullptr;
}

// Empty text counts as blank too, since the search then finds nothing.
bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos; }

void LogLogic(const std::string& text) { Logger::LogToUI(Logger::LogType::Logic, text); }

// Commands that lead: what a device does because another told it to. The
// rest are the heartbeat, questions anyone may ask and their answers.
bool IsLeaderCommand(const TourCommandData& command) {
  switch (command.command) {
    case T::hello:
    case T::isCalibrated:
    case T::askForGuideMediaState:
    case T::askForGuideSceneState:
    case T::stationContentDownloaded:
      return false;
    case T::validateVideoState:
      // A request leads (it prepares the player); a confirmation answers one.
      return command.param.floatParam != kValidateVideoAnswerMarker;
    default:
      // A number outside the known range does not lead, so it passes FollowsSender even from a
      // stranger and ends in Handle's default branch, which does nothing.
      return static_cast<std::int32_t>(command.command) >= 0 &&
             static_cast<std::int32_t>(command.command) <= static_cast<std::int32_t>(T::validateVideoState);
  }
}

template <class Record>
std::shared_ptr<Record> FindById(const std::vector<std::shared_ptr<Record>>& list, const std::string& id,
                                 Data::NullableText Record::*field) {
  // The member pointer selects the id to compare, so one search serves stations and scenes. Null
  // records are skipped, the first match wins, and null means not found.
  for (const auto& record : list)
    if (record && record.get()->*field == id) return record;
  return nullptr;
}

std::shared_ptr<Data::SceneRecord> FirstActiveScene(const Data::StationRecord& station) {
  for (const auto& scene : station.scenes)
    if (scene && scene->active) return scene;
  return nullptr;
}

// Searches from the back: with scenes A and B active and C inactive the result is B. Null when the
// station has no active scene.
std::shared_ptr<Data::SceneRecord> LastActiveScene(const Data::StationRecord& station) {
  for (auto it = station.scenes.rbegin(); it != station.scenes.rend(); ++it)
    if (*it && (*it)->active) return *it;
  return nullptr;
}

}  // namespace

// ---- helpers ----------------------------------------------------------------

Data::DatabaseManager* TourCommandInterpreter::Database() const { return databaseManager ? databaseManager() : nullptr; }

std::string TourCommandInterpreter::ConnectionPeerId() const {
  const MultipeerManager* channel = multipeerManager.Get();
  return channel ? channel->connectionPeerId : std::string();
}

bool TourCommandInterpreter::IsTourStarted() const {
  const GuideModeController* controller = guideModeController.Get();
  return controller && controller->isTourStarted();
}

void TourCommandInterpreter::SetTourStarted(bool started) {
  if (GuideModeController* controller = guideModeController.Get()) controller->SetIsTourStarted(started);
}

bool TourCommandInterpreter::IsIdleScreenVisible() const {
  const IGuideIdleScreen* idle = idleScreen.Get();
  return idle && idle->IsVisible();
}

void TourCommandInterpreter::StartAR() {
  if (IGuideAR* ar = arCalibration.Get()) ar->StartAR();
}

void TourCommandInterpreter::ResetCalibration() {
  if (IGuideAR* ar = arCalibration.Get()) ar->ResetARCalibration(false, true, true);
}

// Commands from here are always sent reliably, as the last argument is fixed to true; without a
// channel they are dropped.
void TourCommandInterpreter::Send(TourCommandType type, const TourCommandParam& param, float delay,
                                  bool dontRunOnSelf, const std::string& toPeer) {
  if (MultipeerManager* channel = multipeerManager.Get())
    channel->SendSyncedCommand(type, param, delay, dontRunOnSelf, toPeer, true);
}

void TourCommandInterpreter::Start() {
  if (MultipeerManager* channel = multipeerManager.Get())
    Listen(channel->OnPeerConnected, [this](const std::string& peer) {
      // A peer that links again is not added twice and keeps its old place, which keeps the order
      // used by RankOf stable.
      if (std::find(linkOrder_.begin(), linkOrder_.end(), peer) == linkOrder_.end()) linkOrder_.push_back(peer);
    });
}

// The lower pair wins: first whether the peer has answered as a guide, then the link order. An
// answering guide linked third has {0, 2} and beats a peer linked first that has not answered, {1,
// 0}. A peer absent from linkOrder_ gets the size of the list and so comes last in its group.
std::pair<int, std::size_t> TourCommandInterpreter::RankOf(const std::string& peer) const {
  const auto linked = std::find(linkOrder_.begin(), linkOrder_.end(), peer);
  return {answeringGuides_.contains(peer) ? 0 : 1, static_cast<std::size_t>(linked - linkOrder_.begin())};
}

// The time is renewed even when the guide stays the same; the log line and OnGuideChanged are for
// real changes only.
void TourCommandInterpreter::Follow(const std::string& peer, std::int64_t nowMs) {
  guideLastHeardMs_ = nowMs;
  if (guidePeerId_ == peer) return;
  guidePeerId_ = peer;
  LogLogic("Following the guide " + peer);
  OnGuideChanged.Raise(peer);
}

// Leader commands are obeyed only from the device this one follows: a guest
// follows one guide (the rule is in the header); a guide, creator or
// traveller follows nobody, so only its own commands lead it. No role
// travels on the wire, but only a guide answers one device with its tour
// state, so a leader command addressed to this device marks its sender as a
// guide; another guest's broadcast cannot take the group over.
bool TourCommandInterpreter::FollowsSender(const TourCommandData& command) {
  MultipeerManager* channel = multipeerManager.Get();
  if (!channel) return true;
  const std::int64_t now = channel->NowUnixMillis();
  // Anything from the followed guide, its heartbeat included, proves it is there, so this has to
  // run before the return for commands that do not lead.
  if (!guidePeerId_.empty() && command.fromPeer == guidePeerId_) guideLastHeardMs_ = now;
  // Questions, answers and heartbeats pass whoever sent them, as do this device's own commands;
  // the rest of the method is about being led by another device.
  if (!IsLeaderCommand(command) || command.fromPeer == channel->connectionPeerId) return true;
  if (!PersonaIs<Data::Guest>()) {
    Engine::Log::Warning("Ignoring " + TourCommandTypeName(command.command) + " from " + command.fromPeer +
                         ": this device follows nobody");
    return false;
  }
  // Noted before the ranking below, so the very command that shows its sender to be a guide can
  // already bring about the switch to it.
  if (!IsBlank(command.toPeer) && command.toPeer == channel->connectionPeerId)
    answeringGuides_.insert(command.fromPeer);

  // A guide is given up only when another device tries to lead and two things hold: nothing was
  // heard from it for kConnectedSeconds (times 1000, as now is in milliseconds), and its peer
  // entry is gone or no longer connected. Clearing the id lets the next step follow the sender.
  if (!guidePeerId_.empty() && guidePeerId_ != command.fromPeer &&
      now - guideLastHeardMs_ >= PeerInfo::kConnectedSeconds * 1000) {
    const auto entry = channel->connectedPeers.find(guidePeerId_);
    if (entry == channel->connectedPeers.end() || !entry->second.IsConnected(channel->NowUnixSeconds()))
      guidePeerId_.clear();
  }
  // With nobody to follow, the sender is taken even if it has not answered as a guide; an
  // answering guide can replace it later. Between two answering guides with ranks {0, 0} and {0,
  // 1} the guest settles on the first, and the strict comparison keeps it from swinging back when
  // the second sends.
  if (guidePeerId_.empty() || (guidePeerId_ != command.fromPeer && answeringGuides_.contains(command.fromPeer) &&
                               RankOf(command.fromPeer) < RankOf(guidePeerId_)))
    Follow(command.fromPeer, now);
  if (guidePeerId_ == command.fromPeer) return true;
  Engine::Log::Warning("Ignoring " + TourCommandTypeName(command.command) + " from " + command.fromPeer +
                       ": this device follows the guide " + guidePeerId_);
  return false;
}

// Live commands always run (the guide runs them itself at the same moment);
// only a command addressed to this device, part of a tour-state answer, can
// be a restatement.
bool TourCommandInterpreter::IsRepeatedCatchUp(const TourCommandData& command) const {
  const MultipeerManager* channel = multipeerManager.Get();
  if (!channel || IsBlank(command.toPeer) || command.toPeer != channel->connectionPeerId) return false;
  // The map holds just the latest command per type, so station A, then B, then A again is no
  // repeat: the second A is compared with B. Live commands are recorded as well, so an answer that
  // restates one heard shortly before is skipped too.
  const auto last = lastApplied_.find(command.command);
  if (last == lastApplied_.end()) return false;
  const Applied& a = last->second;
  // NaN is not equal to itself and needs its own test. A command with an undo action never counts
  // as a repeat, because lastApplied_ records no action to compare it with.
  return a.fromPeer == command.fromPeer && channel->NowUnixMillis() - a.atMs <= kCatchUpRepeatMillis &&
         a.stringParam == command.param.StringOrEmpty() && a.numParam == command.param.numParam &&
         (a.floatParam == command.param.floatParam ||
          (std::isnan(a.floatParam) && std::isnan(command.param.floatParam))) &&
         !command.param.undoActionParam;
}

// ---- RunCommand's built-in handling ------------------------------------------

bool TourCommandInterpreter::RunBuiltInHandling(const TourCommandData& command) {
  // Comes first, so a command from a device that may not lead is neither compared nor carried out.
  if (!FollowsSender(command)) return false;
  MultipeerManager* channel = multipeerManager.Get();
  // Only a guest led by another device skips and records; a device's own commands go straight to
  // Handle.
  const bool fromLeader = channel && IsLeaderCommand(command) && command.fromPeer != channel->connectionPeerId &&
                          PersonaIs<Data::Guest>();
  if (fromLeader && IsRepeatedCatchUp(command)) {
    LogLogic("Skipping " + TourCommandTypeName(command.command) + " from " + command.fromPeer +
             ": already carried out");
    return false;
  }
  const bool ran = Handle(command);
  // Recorded only after Handle returned true, so a command that was declined is not taken for done
  // when it comes again. channel cannot be null here, as fromLeader requires it.
  if (fromLeader && ran)
    lastApplied_[command.command] = {command.fromPeer, command.param.StringOrEmpty(), command.param.floatParam,
                                     command.param.numParam, channel->NowUnixMillis()};
  return ran;
}

// True also covers commands with nothing to do, such as a pause while no audio runs. False comes
// from the handlers that can decline, for example OnPlayAudio for a command meant for another
// device.
bool TourCommandInterpreter::Handle(const TourCommandData& command) {
  switch (command.command) {
    case T::hello: OnHello(command); return true;
    case T::isCalibrated: OnIsCalibrated(command); return true;
    case T::askForGuideMediaState:
      // Only a guide answers, and only the device that asked; other personas let the question
      // pass.
      if (PersonaIs<Data::Guide>()) SyncAudioState(false, command.fromPeer);
      return true;
    case T::askForGuideSceneState: SendCurrentGuideSceneState(command.fromPeer); return true;
    case T::setDatabase: return OnSetDatabase(command);
    case T::startTour: OnStartTour(); return true;
    case T::stopStation: OnStopStation(); return true;
    case T::nextScene: OnStepScene(command, true); return true;
    case T::prevScene: OnStepScene(command, false); return true;
    case T::setCurrentStation: return OnSetCurrentStation(command);
    case T::setCurrentScene: OnSetCurrentScene(command); return true;
    case T::askDownloadedStationStatus: OnAskDownloadedStationStatus(); return true;
    case T::stationContentDownloaded: OnStationContentDownloaded(command); return true;
    case T::showIdleScreen: return OnShowIdleScreen(command);
    case T::showFullScreenMedia: OnShowFullScreenMedia(command); return true;
    case T::playAudio: return OnPlayAudio(command);
    case T::pauseAudio:
      if (IGuideAudio* a = audio.Get(); a && a->IsAudioStarted()) a->PauseAudio();
      return true;
    case T::skipAudioSeconds: OnSkipAudioSeconds(command); return true;
    case T::seekAndPlayAudio: OnSeekAndPlayAudio(command); return true;
    case T::syncDoCommand:
      // The reader may leave a command without an action, and then there is nothing to redo.
      if (command.param.undoActionParam) command.param.undoActionParam->Redo();
      return true;
    case T::syncUndoCommand:
      if (command.param.undoActionParam) command.param.undoActionParam->Undo();
      return true;
    case T::setLiveStreamMode:
      if (PersonaIs<Data::Guest>())
        if (IGuideLivestream* live = livestream.Get()) live->SetLiveStreamMode(command.param.numParam == 1);
      return true;
    default:
      // The video types belong to their listeners.
      return true;
  }
}

// A known sender only has its time renewed. The first hello from another device adds it to the
// table and, on a guide, sends it the tour state; a sender whose entry was removed in the meantime
// counts as new and gets the state again.
void TourCommandInterpreter::OnHello(const TourCommandData& command) {
  MultipeerManager* channel = multipeerManager.Get();
  if (!channel) return;
  const std::int64_t now = channel->NowUnixSeconds();
  auto& peers = channel->connectedPeers;
  if (const auto entry = peers.find(command.fromPeer); entry != peers.end()) {
    entry->second.lastUpdated = now;
    return;
  }
  if (command.fromPeer == channel->connectionPeerId) {
    peers.emplace(command.fromPeer, PeerInfo(now));
    return;
  }
  // Without an id of its own this device cannot tell its own hello from another's, so the sender
  // is left for a later hello.
  if (IsBlank(channel->connectionPeerId)) return;
  // Entered before the reply, so further hellos take the short path above while the delayed answer
  // is still under way.
  peers.emplace(command.fromPeer, PeerInfo(now));
  SendCurrentGuideSceneState(command.fromPeer);
}

void TourCommandInterpreter::OnIsCalibrated(const TourCommandData& command) {
  MultipeerManager* channel = multipeerManager.Get();
  if (!channel) return;
  const std::int64_t now = channel->NowUnixSeconds();
  // try_emplace leaves an existing entry as it is, with its downloaded stations, and makes one
  // when the calibration is heard before any hello.
  PeerInfo& info = channel->connectedPeers.try_emplace(command.fromPeer, PeerInfo(now)).first->second;
  info.lastUpdated = now;
  info.SetIsCalibrated(true, now);
}

bool TourCommandInterpreter::OnSetDatabase(const TourCommandData& command) {
  if (!PersonaIs<Data::Guest>()) return true;
  const std::string& text = command.param.StringOrEmpty();
  if (IsBlank(text)) return true;
  Data::DatabaseManager* db = Database();
  if (!db) return true;
  std::shared_ptr<Data::DataRoot> root = db->ParseJSON(text);
  // Text that cannot be parsed leaves the current database as it is.
  if (!root) return true;
  // Valid JSON that names no station is no tour, and replacing the tour with
  // it would empty the guest's app; unless it is what a guide's reset left.
  if (root->stations.empty() && !Data::DatabaseManager::CarriesResetTimestamp(*root)) {
    Engine::Log::Warning("Ignoring a received database without stations");
    return true;
  }
  // Checked before loading, so a database the guest already has is neither loaded nor saved again.
  if (db->GetDatabaseVersionComparedToCurrent(root.get()) == Data::DatabaseVersion::Same) return false;
  // SaveFile is given no data, so it has to follow the load; root must not be used after the move.
  db->LoadFromParsedJSON(std::move(root));
  db->SaveFile(false);
  return true;
}

void TourCommandInterpreter::OnStartTour() {
  GuideModeController* controller = guideModeController.Get();
  IStartTourButton* button = controller ? controller->startTourButton.Get() : nullptr;
  if (button && PersonaIs<Data::Guide>()) button->SetShown(false);
  // A startTour repeated while the tour runs ends here, so the start effect does not play again.
  // The guide's button is hidden before this, whether or not the tour was already running.
  if (IsTourStarted()) return;
  SetTourStarted(true);
  const IGuideAR* ar = arCalibration.Get();
  if (button && ar && ar->IsCalibrated() && button->HasStartStationLogic()) button->PlayStartEffect();
}

void TourCommandInterpreter::OnStopStation() {
  // A guide without a running tour also sends stopStation to each newcomer; without this check
  // such a device would lose its calibration for nothing.
  if (!IsTourStarted()) return;
  SetTourStarted(false);
  if (GuideModeController* controller = guideModeController.Get()) controller->HideDynamicButtons();
  ResetCalibration();
}

void TourCommandInterpreter::OnStepScene(const TourCommandData& command, bool next) {
  const std::string& sceneId = command.param.StringOrEmpty();
  if (sceneId.empty()) return;
  Location::ContentManager* content = contentManager.Get();
  if (!content) return;
  // A device that has not entered a station has nothing to step through.
  if (!content->currentStation || !content->currentScene) return;
  // The end is judged by active scenes: with A, B and an inactive C, a step forward from B is
  // refused.
  const auto boundary = next ? LastActiveScene(*content->currentStation) : FirstActiveScene(*content->currentStation);
  if (!boundary) return;
  // The id names the scene to step from, not the one to reach. With scenes A, B and C, a device
  // still in A that hears nextScene with B is first brought to B and then stepped on, so a device
  // that lags ends up with the others.
  if (content->currentScene->sceneID != sceneId)
    if (Data::DatabaseManager* db = Database())
      content->SetCurrentScene(FindById(db->scenes(), sceneId, &Data::SceneRecord::sceneID), false, true);
  if (boundary->sceneID == content->currentScene->sceneID) {
    Engine::Log::Warning("Not changing to scene " + sceneId + ", we're already at the first/last scene of station.");
    return;
  }
  content->SetNextScene(next);
  if (General::AppStatus* status = General::AppStatus::Instance())
    status->SetArState(General::AppStatus::ARState::calibrated);
  // The position is stored for guides and creators only, with the time in Unix milliseconds
  // written as text.
  if ((PersonaIs<Data::Guide>() || PersonaIs<Data::Creator>()) && content->currentScene) {
    auto& prefs = GetWorld().Prefs();
    prefs.SetString(kCurrentSceneKey, content->currentScene->sceneID);
    prefs.SetString(kLastSetKey, std::to_string(GetWorld().GetClock().UnixMillisNow()));
  }
}

bool TourCommandInterpreter::OnSetCurrentStation(const TourCommandData& command) {
  const std::string& stationId = command.param.StringOrEmpty();
  Data::DatabaseManager* db = Database();
  const auto station = db ? FindById(db->stations(), stationId, &Data::StationRecord::stationID) : nullptr;
  // An unknown station still starts AR unless the idle screen is up, and the command counts as
  // carried out.
  if (!station) {
    LogLogic("Error: can't change to station " + stationId);
    if (!IsIdleScreenVisible()) StartAR();
    return true;
  }
  // A station without AR changes nothing, and false keeps the command out of lastApplied_.
  if (!station->isARStation) return false;
  LogLogic("Changing to station " + stationId + " from command");
  Location::ContentManager* content = contentManager.Get();
  if (content) {
    // A change of station clears the tour flag and the calibration before the new station is set;
    // hearing the current station again keeps both and only goes back to its first active scene.
    if (!content->currentStation || content->currentStation->stationID != station->stationID) {
      SetTourStarted(false);
      ResetCalibration();
      content->SetCurrentStation(station, true);
    }
    content->SetCurrentScene(FirstActiveScene(*station), false, true);
  }
  if (!IsIdleScreenVisible()) StartAR();
  return true;
}

void TourCommandInterpreter::OnSetCurrentScene(const TourCommandData& command) {
  Data::DatabaseManager* db = Database();
  Location::ContentManager* content = contentManager.Get();
  if (!db || !content) return;
  const auto scene = FindById(db->scenes(), command.param.StringOrEmpty(), &Data::SceneRecord::sceneID);
  if (!scene) return;
  // A different scene is just switched to; the steps below are for a device that is already in the
  // scene.
  if (!content->currentScene || content->currentScene->sceneID != scene->sceneID) {
    content->SetCurrentScene(scene, false, true);
    return;
  }
  const IGuideScenes* shown = scenes.Get();
  if (!shown || !shown->IsCurrentSceneContentActive() || !PersonaIs<Data::Guest>()) return;
  // The scene content is already showing, so the guest only asks for the audio state. The empty
  // address reaches every peer, but only a guide replies.
  Send(T::askForGuideMediaState, {}, 0.6f, false, "");
  if (IGuideCameraAdjustment* look = cameraAdjustment.Get()) look->Activate(content->currentScene->cameraAdjustment);
}

void TourCommandInterpreter::OnAskDownloadedStationStatus() {
  if (!PersonaIs<Data::Guest>()) return;
  const IGuideScenes* loaded = scenes.Get();
  if (!loaded) return;
  // Each station goes out as its own command, so a guest without downloads sends nothing.
  for (const std::string& stationId : loaded->DownloadedStations())
    Send(T::stationContentDownloaded, {.stringParam = stationId}, 0.6f, true, "");
}

void TourCommandInterpreter::OnStationContentDownloaded(const TourCommandData& command) {
  if (!PersonaIs<Data::Guide>()) return;
  MultipeerManager* channel = multipeerManager.Get();
  if (!channel) return;
  const std::string& stationId = command.param.StringOrEmpty();
  PeerInfo& info =
      channel->connectedPeers.try_emplace(command.fromPeer, PeerInfo(channel->NowUnixSeconds())).first->second;
  info.downloadedContentPerStation.insert(stationId);
  const Location::ContentManager* content = contentManager.Get();
  const bool current = content && content->currentStation && content->currentStation->stationID == stationId;
  // Audio is synced only if the download concerns the guide's current station; a blank id names no
  // station and gets the sync in any case.
  if (current || IsBlank(stationId)) SyncAudioState(false, command.fromPeer);
}

bool TourCommandInterpreter::OnShowIdleScreen(const TourCommandData& command) {
  if (!PersonaIs<Data::Guest>()) return false;
  IGuideIdleScreen* idle = idleScreen.Get();
  if (command.param.numParam == 1) {
    // While a tour runs, AR stays open behind the idle screen.
    if (!IsTourStarted()) MessageBus::Messages::Of(GetWorld()).Get<MessageBus::CloseARMsg>().Send();
    if (idle) idle->ShowIdleScreen(true, false);
    return true;
  }
  // Any numParam other than 1 hides the screen. AR is started while the screen is still up, and
  // the panel is closed before it goes.
  StartAR();
  if (General::IPointOfInterestPanel* panel = poiPanel.Get()) panel->Show(false, false, kPoiPanelOffset, {});
  if (idle) idle->ShowIdleScreen(false, false);
  return true;
}

void TourCommandInterpreter::OnShowFullScreenMedia(const TourCommandData& command) {
  IGuideFullscreenMedia* view = fullscreenMedia.Get();
  // 0 ends the media view and brings back the idle screen; any other value shows the media whose
  // path is in stringParam.
  if (command.param.numParam == 0) {
    if (view) view->ShowView(false);
    if (IGuideIdleScreen* idle = idleScreen.Get()) idle->ShowIdleScreen(true, false);
    return;
  }
  const std::string& path = command.param.StringOrEmpty();
  Data::DatabaseManager* db = Database();
  // Objects without media have empty paths; an empty path names none of them.
  if (!view || !db || path.empty()) return;
  // The search does not stop at the first match: if two objects share the path, the title of the
  // later one remains.
  for (const auto& station : db->stations()) {
    if (!station) continue;
    for (const auto& object : station->noARObjects) {
      if (!object) continue;
      const bool video = object->videoPath == path;
      const bool image = object->imagePath == path;
      if (!video && !image) continue;
      if (video) view->SetMedia(object);
      // The image may come after this method has returned, so the callback holds the view weakly
      // and ignores a null texture.
      if (image)
        if (Location::IPreviewImages* service = images.Get())
          service->GetImageForObject(*object, false, [weak = fullscreenMedia](std::shared_ptr<Engine::Texture2D> t) {
            if (IGuideFullscreenMedia* v = weak.Get(); v && t) v->SetMediaTexture(t);
          });
      const std::string translated = General::ITermTranslator::Translate(object->titleTerm);
      // An empty translation falls back to the term's own text, so the title is not blanked by it.
      view->SetTitle(translated.empty() ? object->titleTerm.Text() : translated);
      view->ShowView(true);
    }
  }
}

bool TourCommandInterpreter::OnPlayAudio(const TourCommandData& command) {
  IGuideAudio* a = audio.Get();
  const IGuideAR* ar = arCalibration.Get();
  // Running audio is not started again, and a device that is not calibrated stays silent; both
  // count as carried out.
  if (!a || a->IsAudioStarted() || !ar || !ar->IsCalibrated()) return true;
  const std::string& addressee = command.param.StringOrEmpty();
  // The addressee travels in stringParam here, not in toPeer; empty means every device.
  if (!addressee.empty() && addressee != ConnectionPeerId()) return false;
  // The fade is set up before playback so that a start near the beginning does not come in at full
  // volume; resuming further on skips it.
  if (a->Time() < kFadeInBelowSeconds) a->FadeInVolume(kFadeInSeconds);
  a->PlayAudio();
  return true;
}

void TourCommandInterpreter::OnSkipAudioSeconds(const TourCommandData& command) {
  float amount = command.param.floatParam;
  // A missing floatParam reads as 0, so NaN and values from -0.1 to 0.1 mean the default amount,
  // while -10 is passed on as it is.
  if (std::isnan(amount) || (amount >= -0.1f && amount <= 0.1f)) amount = kDefaultSkipSeconds;
  if (IGuideAudio* a = audio.Get()) a->SkipSeconds(amount);
}

void TourCommandInterpreter::OnSeekAndPlayAudio(const TourCommandData& command) {
  // SyncAudioState does not exclude the sender, so an answer for one guest can also run on the
  // guide; this check keeps the guide's own audio from jumping.
  if (!IsBlank(command.toPeer) && command.toPeer != ConnectionPeerId()) return;
  IGuideAudio* a = audio.Get();
  if (!a) return;
  // Seeking first keeps the old position from being heard.
  a->SeekAudio(command.param.floatParam);
  a->PlayAudio();
}

// ---- replies --------------------------------------------------------------------

void TourCommandInterpreter::SendCurrentGuideSceneState(const std::string& peerID) {
  // Only a guide answers. The commands of this answer are addressed to the one peer and not run
  // here, so the guide's own state stays as it is.
  if (!PersonaIs<Data::Guide>()) return;
  MultipeerManager* channel = multipeerManager.Get();
  if (!channel) return;
  const float d = channel->defaultSyncDelay;
  const IGuideLivestream* live = livestream.Get();
  Send(T::setLiveStreamMode, {.numParam = live && live->IsLiveStreamModeEnabled() ? 1 : 0}, 0.6f, true, peerID);
  if (!IsTourStarted()) {
    const IGuideAR* ar = arCalibration.Get();
    // Without a tour the peer is made to wait: the idle screen is shown (1) while the guide's AR
    // is off and hidden (0) while it is on. stopStation follows 0.25 s later.
    Send(T::showIdleScreen, {.numParam = ar && ar->IsAREnabled() ? 0 : 1}, d, true, peerID);
    Send(T::stopStation, {}, d + 0.25f, true, peerID);
  }
  Send(T::askDownloadedStationStatus, {}, d, true, peerID);

  Data::DatabaseManager* db = Database();
  // The rest of the state is still sent without a database; only setDatabase is left out.
  if (!db) {
    SendSceneStateAfterDatabase(peerID, {}, false);
    return;
  }
  // The text may arrive after this object is gone, hence the weak pointer and the copied peer id.
  // A failed read still sends the rest.
  db->GetCurrentDatabaseAsJsonAsync([weak = Weak<TourCommandInterpreter>(), peerID](Data::DatabaseTextResult result) {
    if (TourCommandInterpreter* self = weak.Get())
      self->SendSceneStateAfterDatabase(peerID, result.json, result.Succeeded());
  });
}

// The delays of the rest count from here, so the database always lands before the station.
void TourCommandInterpreter::SendSceneStateAfterDatabase(const std::string& peerID, const std::string& databaseJson,
                                                         bool hasDatabase) {
  MultipeerManager* channel = multipeerManager.Get();
  if (!channel) return;
  // The steps are 0.25 s apart from d + 0.75 on: with d = 0.6 the station runs at 1.35 s, the
  // scene at 1.6 s and startTour at 1.85 s. The order matters, because OnSetCurrentStation picks
  // the first active scene and clears the tour flag when the station changes; an earlier scene or
  // start would be undone.
  const float d = channel->defaultSyncDelay;
  if (hasDatabase) Send(T::setDatabase, {.stringParam = databaseJson}, 0.5f, true, peerID);
  if (const Location::ContentManager* content = contentManager.Get(); content && content->currentStation) {
    Send(T::setCurrentStation, {.stringParam = content->currentStation->stationID}, d + 0.75f, true, peerID);
    if (content->currentScene)
      Send(T::setCurrentScene, {.stringParam = content->currentScene->sceneID}, d + 1.0f, true, peerID);
  }
  if (IsTourStarted()) {
    Send(T::startTour, {}, d + 1.25f, true, peerID);
    Send(T::showIdleScreen, {.numParam = 0}, d + 1.5f, true, peerID);
  }
}

void TourCommandInterpreter::SyncAudioState(bool forcePlay, const std::string& toPeer) {
  const IGuideAudio* a = audio.Get();
  // Without a clip there is no position to share, so the question gets no answer.
  if (!a || !a->HasClip()) return;
  MultipeerManager* channel = multipeerManager.Get();
  const GuideModeController* controller = guideModeController.Get();
  MultipeerManager* counted = controller && controller->multipeerManager ? controller->multipeerManager.Get() : channel;
  const float compensation = counted && counted->GetConnectedPeerCount() >= 1 ? counted->defaultSyncDelay : 0.0f;
  // forcePlay makes peers play even if the guide's audio is paused; otherwise they get the guide's
  // own state.
  if (forcePlay || a->IsAudioStarted()) {
    float t = a->Time();
    // Playing audio moves on while the command waits, so the position is sent ahead: at 12.0 s
    // with a delay of 0.5 s the peers seek to 12.5 s. Audio that has not started and stands at 0.1
    // s or less gets no lead, so its opening is not cut.
    if (a->IsAudioStarted() || t > 0.1f) t += compensation;
    Send(T::seekAndPlayAudio, {.floatParam = t}, 0.6f, false, toPeer);
  } else {
    Send(T::pauseAudio, {}, 0.6f, false, toPeer);
  }
}

}  // namespace Mirvel::Multiuser
