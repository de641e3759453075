// DeridiriManager: the content screen of the editor, a view with three pages
// (stations, scenes, assets), each backed by an organizer. It also owns the
// editor's change flags and the one save path every editing place uses:
// SaveChanges writes the database, asks whether to upload it and, with
// guide sync on, sends the saved text to the guests' devices.
//
// Opening runs through gates (login, the Deridiri right, a manual
// calibration question while AR is on and uncalibrated); isOpen changes only
// when the view's animation completes. Closing with edits saves. Flags:
// dataChanged and dataDeleted are cleared when the upload question shows,
// termDataChanged only when an accepted upload starts the term export.
//
// Owner: its node in the main scene, for the whole run. Organizers,
// collaborators and scene references are weak handles set by the scene
// builder; a missing one skips its step. Thread rules: main thread only; the
// database is serialised on a worker and the save continues in a later frame.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/GeoLocation.h"
#include "data/IDeridiriManager.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "ui/AbstractViewController.h"

namespace Mirvel::Data {
struct AssetListEntry;
class DatabaseManager;
class ILoginState;
class IMultipeerManager;
class SceneObjectRecord;
class SceneRecord;
class StationRecord;
struct DatabaseTextResult;
}  // namespace Mirvel::Data

namespace Mirvel::Engine {
class CanvasGroup;
class Image;
class InputField;
class Node;
class ScrollRect;
class Text;
}  // namespace Mirvel::Engine

namespace Mirvel::General {
class IPopupWindow;
}

namespace Mirvel::Location {
class ContentManager;
}

namespace Mirvel::UI {
class ContextMenuBehaviour;
class StackedView;
}

namespace Mirvel::Editor {

class AbstractOrganizer;
class IAssetRelease;
class IDatabaseUploader;
class IEditToolbarState;
class IEditorAR;
class IEditorLocation;
class IEditorMap;
class IEditorPanel;
class IEditorScenes;
class ILoginGate;
class IMediaPicker;
struct ObjectItemData;

class DeridiriManager : public UI::AbstractViewController, public Data::IDeridiriManager {
 public:
  // Also the page number.
  enum class DeridiriScreenType : int { Stations = 0, Scenes = 1, Objects = 2 };
  enum class PlacementMode : int { None = 0, NewStation = 1, ExistingStation = 2 };

  struct DeridiriScreen {
    Engine::WeakPtr<Engine::Node> content;
    DeridiriScreenType type = DeridiriScreenType::Stations;
    // The page shows and hides through every canvas group under it.
    Engine::WeakPtr<Engine::Node> root;
    Engine::WeakPtr<Engine::ScrollRect> scrollRect;
    Engine::WeakPtr<AbstractOrganizer> organizer;
  };

  static constexpr double kReleaseAssetsDelaySeconds = 2.0;
  static constexpr float kBackButtonPanelOffset = 125.0f;
  static constexpr const char* kFilterTypeTermPrefix = "AdminUI.FilterObjectType.";

  // Scene references.
  Engine::WeakPtr<Engine::Node> view;
  Engine::WeakPtr<Engine::Node> loadingParent;
  std::vector<DeridiriScreen> screens;
  Engine::WeakPtr<Engine::CanvasGroup> deridiriCanvasGroup;
  Engine::WeakPtr<UI::StackedView> startingStackedView;
  // Index into screens of the page shown last; none before the first opening.
  std::optional<std::size_t> currentlyActiveScreen;
  Engine::WeakPtr<Engine::Node> sortByTypeUI;
  Engine::WeakPtr<Engine::InputField> filterField;
  Engine::WeakPtr<Engine::Node> addContentButton;

  // Flags.
  bool isOpen = false;
  bool termDataChanged = false;
  bool dataChanged = false;
  bool dataDeleted = false;
  bool isAssigningObject = false;
  bool isAssigningAudioFile = false;
  bool isAssigningVideoFile = false;
  bool isAssigningNoARObject = false;
  bool isAssigningStationThumbnail = false;
  bool isAskingForManualCalibration = false;
  PlacementMode placementMode = PlacementMode::None;

  // Raised when a page opened through the page operations has built its list.
  Engine::Event<> OnLoadPageComplete;

  // Station placement: the overlay over the map and the station number on
  // its marker; the station being placed; whether placement switched AR off.
  Engine::WeakPtr<Engine::Node> stationPlacementParent;
  Engine::WeakPtr<Engine::Text> markerText;
  std::shared_ptr<Data::StationRecord> _selectedStationRecord;
  bool didDisableAR = false;
  // Raised when placement ends, then emptied.
  Engine::Event<> OnPlaceStationComplete;

  // Collaborators (see EditorCollaborators.h for the neutral behaviours).
  std::function<Data::DatabaseManager*()> databaseManager;
  Engine::WeakPtr<Data::IMultipeerManager> multipeerManager;  // none: nothing is sent
  Engine::WeakPtr<Data::ILoginState> loginState;              // none: nobody is signed in
  Engine::WeakPtr<General::IPopupWindow> popup;               // none: no question is asked
  Engine::WeakPtr<Location::ContentManager> contentManager;   // none: no current scene
  Engine::WeakPtr<ILoginGate> loginGate;
  Engine::WeakPtr<IEditToolbarState> editToolbar;
  Engine::WeakPtr<IEditorAR> arCalibration;
  Engine::WeakPtr<IEditorScenes> arScenes;
  Engine::WeakPtr<IEditorMap> map;
  Engine::WeakPtr<IEditorPanel> poiPanel;
  Engine::WeakPtr<IEditorLocation> location;
  Engine::WeakPtr<IDatabaseUploader> databaseUploader;
  Engine::WeakPtr<IMediaPicker> mediaPicker;  // none: nothing can be picked for an upload
  Engine::WeakPtr<IAssetRelease> assetRelease;

  // Opens or closes the screen through its gates. Use this, never the view
  // base's Show or Hide, which pass the gates by.
  void Show(bool show);

  void GoToStationsScreen();
  void GoToSceneScreen();
  void GoToObjectsScreen();

  // Rebuilds one page's list (none: the current page) and then jumps to
  // `scrollToIndex`. Nothing without a page, or when it is not the current one.
  void RefreshContent(const DeridiriScreen* deridiriScreen, int scrollToIndex);
  void SetAllOrganizersDirty() override;
  void RefreshSortingFilters();
  void SortListByName();
  void ScrollToTop();
  void SortByDistance();
  void SortByOrder();
  void SortByName();
  // The first record given wins; each needs its list built.
  void ScrollToSelectedEntry(const Data::SceneObjectRecord* objectRecord, const Data::SceneRecord* sceneRecord,
                             const Data::StationRecord* stationRecord);
  void AddNewListItem();
  void OnBackButton();
  // The page menu reports the page it now shows.
  void OnPageChanged(int pageIndex);

  void ShowLoadingSpinner(bool show);
  void SetLoadingSpinnerProgress(int currentItem, int maxItems);
  // "{0}/{1}" unless maxItems is 0 and currentItem positive ("{0}"); (0, 0) is empty.
  static std::string LoadingProgressText(int currentItem, int maxItems);

  // Saves and, when data or terms changed and the edit toolbar is hidden,
  // asks whether to upload and (sendDatabase, guide sync on) syncs the guests.
  void SaveChanges(bool sendDatabase, bool allowNotLoggedIn, bool forceReplaceTerms);
  void ReplaceDropdownOptionsWithTranslatedTerms();

  void SetTermDataChanged(bool changed) override { termDataChanged = changed; }

  // Deletes a CMS asset: only its owner (its e-mail folder or uploader), or
  // a creator for whom mayDeleteOthersAssets holds, may; others get the
  // failure popup and nothing is sent. One deletion at a time. While scenes
  // still use the asset (and `usersWarned` is false) a warning naming them
  // asks first. A done deletion rebuilds the asset list at once.
  void DeleteObject(const Data::AssetListEntry& asset, bool usersWarned = false);
  bool MayDeleteAsset(const Data::AssetListEntry& asset) const;
  // The upload and delete bar; values outside 0..1 are clamped (a negative
  // one is logged, it means the source misreported).
  void SetLoadingBarProgress(float progress);
  Engine::WeakPtr<Engine::Node> loadingBar;
  Engine::WeakPtr<Engine::Image> loadingBarProgressImage;
  bool _isDeletingFile = false;
  std::function<bool()> mayDeleteOthersAssets;

  // Media upload from the asset page: asks gallery or files, readies the
  // picked file (images scaled or re-encoded, videos MP4 only) on a worker
  // and hands it to the first source that takes uploads. One at a time.
  void UploadObject();
  bool _isUploadingFile = false;
  // The delete menu of one catalog asset, and the question before deleting.
  void ToggleContextMenu(const ObjectItemData& asset);
  void ConfirmObjectDeletion(const ObjectItemData& asset);
  Engine::WeakPtr<UI::ContextMenuBehaviour> contextMenu;

  // Starts placing `station` (none for a new one) by moving the map under a
  // fixed marker; `onComplete` runs when placement ends.
  void EnableStationPlacementMode(PlacementMode mode, std::shared_ptr<Data::StationRecord> station,
                                  std::function<void()> onComplete);
  // Confirms the marker's place.
  void PlaceMarker();
  void DisableStationPlacementMode();

  const DeridiriScreen* CurrentScreen() const;
  AbstractOrganizer* CurrentOrganizer() const;
  // The organizer of the page of that type; nullptr when there is none.
  AbstractOrganizer* Organizer(DeridiriScreenType type) const;
  // The index of the organizer's page in screens; -1 when it has none.
  int PageIndexOf(const AbstractOrganizer& organizer) const;

 protected:
  void Awake() override;

 private:
  void OnShowCompleted(bool show);
  void CompleteOpening();
  void CompleteClosing();
  void AskForManualCalibration();
  void ShowPage(DeridiriScreenType type);
  void FinishSceneScreen();
  void OnARChangedForEditor(bool on);
  void OnSaved(const Data::DatabaseTextResult& result, bool sendDatabase, bool allowNotLoggedIn,
               bool forceReplaceTerms);
  void OnUploadAccepted(bool allowNotLoggedIn, bool forceReplaceTerms);
  void ExportTerms(bool replace);
  bool IsAREnabled() const;
  bool MaySave(bool allowNotLoggedIn) const;
  bool IsLoggedIn() const;
  std::optional<Data::GeoLocation> CurrentLocation() const;
  void OnUploadFilePicked(const std::optional<std::string>& path);
  void StartUpload(const std::string& file, bool isTemporary);
  void EndUpload(const std::string& file, bool isTemporary);

  // The type filter's option texts as designed, kept from the first relabelling.
  std::vector<std::string> _dropdownOptions;
  // The text inside the loading indicator, looked up on first use.
  Engine::WeakPtr<Engine::Text> loadingProgressText;
  bool loadingProgressTextLookedUp_ = false;
  Engine::ScheduleHandle releaseAssetsCall_;
};

}  // namespace Mirvel::Editor
