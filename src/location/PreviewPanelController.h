// PreviewPanelController: the station preview panel (a view) and the one
// gate through which every attempt to enter a station passes
// (ShowPreviewedStation). The gate works on the station last previewed:
// it asks whether its content is cached, then refuses, in this order, when
// there are no stations, when there is no internet for uncached content,
// when location is denied (except at free-placement stations), when the
// visitor is not under 200 m away and closeness is required; a
// free-placement station shows the home-mode onboarding once first. Then a
// station without AR opens this panel, a station without scenes or a
// cloud-anchor station out of range gets a popup, and any other is handed
// to the guided-tour command channel (or, without one, entered here).
//
// Attempts: each has its own callback, called exactly once: false on every
// refusal (also in the onboarding UI state, at once, and when AR goes off
// instead of on), true when this panel was shown or 0.5 s after AR came
// on. A Guest sends no station change and waits for AR like anyone else.
// Attempts still open when the panel is destroyed are answered false.
//
// Owner: its node (a canvas view). The scene builder sets the references
// and weak handles; a missing collaborator gets the neutral behaviour
// written in PreviewPanelCollaborators.h. Thread rules: main thread only;
// the cache answer, the delays and the AR change arrive on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/UploadDownloadManager.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "engine/World.h"
#include "location/ContentManagerCollaborators.h"
#include "location/IPreviewPanelController.h"
#include "location/LocationCollaborators.h"
#include "location/PreviewPanelCollaborators.h"
#include "ui/AbstractViewController.h"

namespace Mirvel::Data {
class DatabaseManager;
class SceneObjectRecord;
class SceneRecord;
class StationRecord;
}  // namespace Mirvel::Data
namespace Mirvel::Engine {
class Node;
class RectTransform;
class Text;
class Texture2D;
}  // namespace Mirvel::Engine
namespace Mirvel::General {
class IPopupWindow;
}
namespace Mirvel::UI {
class PoiBehaviourBase;
}

namespace Mirvel::Location {

class ContentManager;
class CurrentLocationManager;
class MapUIController;
class StationMarkerBehaviour;

class PreviewPanelController : public UI::AbstractViewController,
                               public General::IPreviewPanelController,
                               public IStationEntryGate,
                               public IProgressPreviewPanel {
 public:
  using ShowStationCallback = std::function<void(bool success)>;
  using CacheStatus = Data::UploadDownloadManager::CacheStatus;

  static constexpr const char* kHomeModeOnboardingShownKey = "HasShownHomeModeOnboarding";
  static constexpr double kMaxEntryDistance = 200.0;
  static constexpr double kDelaySeconds = 0.5;
  // The project whose stations may be entered without scenes.
  static constexpr const char* kProjectAllowingNoScenes = "Kelvo";
  static constexpr float kToastSeconds = 10.0f;
  static constexpr float kPartiallyCachedToastSeconds = 15.0f;
  static constexpr float kMediaExtraDelaySeconds = 0.3f;
  static constexpr double kScrollResetDelaySeconds = 0.1;
  static constexpr float kSheetOffset = 125.0f;

  enum class MediaKind { Image, Video };
  // One tile of the media strip: a station without AR lists its objects'
  // tiles in order at once (pictures fill in later); scene thumbnails are
  // appended as they arrive.
  struct MediaTile {
    MediaKind kind = MediaKind::Image;
    std::string path;  // the object's image or video path; empty for a scene thumbnail
    Engine::WeakPtr<Engine::Node> node;
  };

  // Scene references.
  Engine::WeakPtr<Engine::RectTransform> panelView;
  Engine::WeakPtr<Engine::RectTransform> blurBackground;
  Engine::WeakPtr<Engine::RectTransform> panelLayoutParent;
  Engine::WeakPtr<Engine::RectTransform> navigationButtons;
  Engine::WeakPtr<Engine::RectTransform> shadow;
  float shadowWidth = 5.0f;
  Engine::WeakPtr<Engine::Text> stationTitleText;
  Engine::WeakPtr<Engine::Text> stationNoARText;
  Engine::WeakPtr<Engine::Text> stationNumberText;
  Engine::WeakPtr<Engine::Node> noARIndicator;
  // Its text is the first text below it.
  Engine::WeakPtr<Engine::Node> tourStatusIndicator;
  Engine::WeakPtr<Engine::RectTransform> scrollContent;
  Engine::WeakPtr<Engine::Node> scrollContentMediaElement;
  Engine::WeakPtr<Engine::Node> previewFinishedButton;
  Engine::WeakPtr<Engine::Node> previewSelectedButton;
  Engine::WeakPtr<Engine::Node> closeButton;
  // Tiles: a raw image, a button and an aspect-ratio fitter each; the image
  // tile also a RawImageAspectFitter.
  Engine::Template previewMediaImagePrefab = ImageTile();
  Engine::Template previewMediaVideoPrefab = VideoTile();

  // Collaborators, set by the scene builder.
  Engine::WeakPtr<ContentManager> contentManager;
  Engine::WeakPtr<CurrentLocationManager> currentLocationManager;
  Engine::WeakPtr<MapUIController> mapUIController;
  Engine::WeakPtr<UI::PoiBehaviourBase> poiPanel;
  Engine::WeakPtr<General::IPopupWindow> popup;
  // Closing it continues an attempt that waits for the onboarding.
  Engine::WeakPtr<UI::AbstractViewController> homeModeOnboardingViewController;
  Engine::WeakPtr<IStationCommandChannel> commandChannel;
  Engine::WeakPtr<IGateARCalibration> arCalibration;
  Engine::WeakPtr<IStationContentCache> contentCache;
  Engine::WeakPtr<IPreviewImages> images;
  Engine::WeakPtr<IFullscreenMediaTitle> fullscreenMedia;
  std::function<Data::DatabaseManager*()> databaseManager;

  std::shared_ptr<Data::SceneRecord> lastPreviewedScene;
  std::shared_ptr<Data::StationRecord> lastPreviewedStation;
  std::string toastLocationServicesNotEnabledId;
  std::vector<MediaTile> mediaTiles;

  // Raised with the station handed over (to the channel, or entered here).
  Engine::Event<const std::shared_ptr<Data::StationRecord>&> OnStationHandedOver;
  // Raised with every attempt's answer, before its callback runs.
  Engine::Event<bool> OnAttemptAnswered;

  // The gate; `done` may be empty. See the header comment for when it runs.
  void ShowPreviewedStation(ShowStationCallback done) override;
  // IStationEntryGate.
  void ShowPreviewedStation() override { ShowPreviewedStation(ShowStationCallback{}); }
  std::shared_ptr<Data::StationRecord> LastPreviewedStation() const override { return lastPreviewedStation; }
  // IProgressPreviewPanel.
  void SetLastPreviewedStation(std::shared_ptr<Data::StationRecord> station) override {
    lastPreviewedStation = std::move(station);
  }

  // Fills and shows the panel; a station without AR becomes current here.
  // `marker` is read during the call only.
  void ShowPanelForStation(std::shared_ptr<Data::StationRecord> station, const StationMarkerBehaviour* marker,
                           bool isPreview);
  // Remembers the station as previewed and its display number, showing nothing.
  void SkipPreview(std::shared_ptr<Data::StationRecord> station);
  void OnStationPreviewSelected();
  void OnStationPreviewFinished();
  // The landscape insets (also run on every screen-size change).
  void UpdateLayout();
  // Within 200 m of the current station when that is required.
  bool IsUserCloseEnough() const;
  // Attempts waiting for the cache, the onboarding or AR.
  std::size_t OpenAttempts() const { return attempts_.size(); }

  static Engine::Template ImageTile();
  static Engine::Template VideoTile();

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  struct Attempt {
    ShowStationCallback done;
    Engine::EventToken onboardingToken;
    Engine::EventToken arToken;
    Engine::ScheduleHandle delay;
  };
  using AttemptPtr = std::shared_ptr<Attempt>;

  void Decide(const AttemptPtr& attempt, CacheStatus status);
  void Continue(const AttemptPtr& attempt, CacheStatus status);
  void HandOver(const AttemptPtr& attempt, const std::shared_ptr<Data::StationRecord>& station);
  void Finish(const AttemptPtr& attempt, bool success);
  void ShowToast(const std::string& term, const std::string& icon, float seconds,
                 std::function<void(const std::string&)> onShown = {});
  void ShowErrorPopup(const std::string& message);
  void OnWillHide();
  void AddObjectTile(const std::shared_ptr<Data::SceneObjectRecord>& object);
  void AddSceneTile(const std::shared_ptr<Data::SceneRecord>& scene);
  Engine::Node* AddTile(MediaKind kind, const std::string& path, const std::shared_ptr<Engine::Texture2D>& texture);
  void ClearTiles();
  void SetTextOf(const Engine::WeakPtr<Engine::Text>& text, const std::string& value);
  Data::DatabaseManager* Database() const;
  ContentManager* Content() const;
  CurrentLocationManager* Location() const;
  std::shared_ptr<Data::StationRecord> CurrentStation() const;
  int DisplayNumberOf(const Data::StationRecord& station) const;
  std::string Term(const std::string& term) const;

  std::vector<AttemptPtr> attempts_;
  Engine::ScheduleHandle scrollReset_;
  // Thumbnails of earlier fills that arrive late are dropped.
  std::uint64_t fill_ = 0;
};

}  // namespace Mirvel::Location
