/*
 * Fills one scene's entry, as a list row or, with isDetailView, as the full editor, and writes the
 * user's edits back into the scene record. A fill starts in PopulateWithValues; the editor's goes
 * on through fields, switches and object cards and ends a frame later with onFinishedInitializing.
 * Edits change the record or its localized terms, mark the screen's data as changed, then refill
 * whichever views show the scene. Picking an object or audio file closes this editor and finishes
 * in a fresh one for the same scene. Callbacks that can outlive the editor hold weak handles.
 */
#include "editor/SceneListItemManager.h"

#include <algorithm>
#include <chrono>
#include <tuple>

#include "data/DatabaseManager.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/images/ImageManager.h"
#include "editor/DeridiriContentInfo.h"
#include "editor/DeridiriDynamicGridLayout.h"
#include "editor/DeridiriItemField.h"
#include "editor/DeridiriManager.h"
#include "editor/EditToolbar.h"
#include "editor/EditorCollaborators.h"
#include "editor/EditorPrompts.h"
#include "editor/ObjectManipulation.h"
#include "editor/ObjectOrganizer.h"
#include "editor/SceneOrganizer.h"
#include "editor/StationListItemManager.h"
#include "editor/StationOrganizer.h"
#include "engine/Button.h"
#include "engine/Dropdown.h"
#include "engine/Node.h"
#include "engine/RawImage.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/MobileDeviceInfo.h"
#include "frame/ProjectConfiguration.h"
#include "location/ContentManager.h"
#include "location/CurrentLocationManager.h"
#include "location/PreviewPanelController.h"
#include "platform/localization/LocalizationManager.h"
#include "screens/ToggleSlider.h"
#include "ui/IPopupWindow.h"

namespace Mirvel::Editor {

namespace {

// databaseManager is a callable that may be unset, so it is tested before the call. A missing
// screen, an unset callable and one that returns nullptr all give nullptr, which leaves callers a
// single check.
Data::DatabaseManager* DatabaseOf(const DeridiriManager* screen) {
  return screen && screen->databaseManager ? screen->databaseManager() : nullptr;
}

void SetText(const Engine::WeakPtr<Engine::Text>& text, const std::string& value) {
  if (Engine::Text* t = text.Get()) t->SetText(value);
}

const char* AssetTypeName(Data::ObjectAssetType type) {
  // There is no default case, so a compiler can warn when a new asset type lacks a name. A value
  // outside the enum falls through to "Prefab" below the switch.
  switch (type) {
    case Data::ObjectAssetType::Prefab: return "Prefab";
    case Data::ObjectAssetType::Image: return "Image";
    case Data::ObjectAssetType::Video: return "Video";
    case Data::ObjectAssetType::VideoLoop: return "VideoLoop";
    case Data::ObjectAssetType::Audio: return "Audio";
    case Data::ObjectAssetType::Gltf: return "Gltf";
  }
  return "Prefab";
}

// The editor's own tag on the taps and events it installs, removed before each refill.
constexpr const char* kFillTag = "SceneListItemManager";

void ShowText(const Engine::WeakPtr<DeridiriItemField>& field, const std::string& text) {
  if (DeridiriItemField* f = field.Get()) f->SetValue(text, false, false);
}

void ClearField(const Engine::WeakPtr<DeridiriItemField>& field) {
  if (DeridiriItemField* f = field.Get()) f->Clear();
}

// A switch shows a value that code set, without raising its change.
void Mirror(const Engine::WeakPtr<Screens::ToggleSlider>& toggle, bool state) {
  if (Screens::ToggleSlider* t = toggle.Get()) t->SetEnabled(state);
}

// One of the scene's switches set from its control; false without a scene.
bool SetSwitch(Data::SceneRecord* scene, bool Data::SceneRecord::*field,
               const Engine::WeakPtr<Screens::ToggleSlider>& toggle, bool state) {
  if (!scene) return false;
  // The member pointer selects which bool of the record is written, so one helper serves all the
  // switch handlers. The record is written before the control is mirrored. The result tells the
  // handler whether there was anything to mark as changed.
  scene->*field = state;
  Mirror(toggle, state);
  return true;
}

// Acts on the toggle's parent node rather than on the toggle, so that whatever else sits in the
// row disappears with it.
void SetRowShown(const Engine::WeakPtr<Screens::ToggleSlider>& toggle, bool shown) {
  if (Screens::ToggleSlider* t = toggle.Get())
    if (Engine::Node* row = t->GetNode().Parent()) row->SetActive(shown);
}

// Depth-first search that does not test the root itself. Each child is compared before its own
// subtree, and the subtree before the next sibling: with children A (holding an X) and X, a search
// for X returns the one under A.
Engine::Node* FindByName(Engine::Node& root, const std::string& name) {
  for (Engine::Node* child : root.Children()) {
    if (child->Name() == name) return child;
    if (Engine::Node* found = FindByName(*child, name)) return found;
  }
  return nullptr;
}

}  // namespace

// Gives nullptr without a screen, and also when the organizer registered for Scenes is of another
// type, so callers have to check the result.
SceneOrganizer* SceneListItemManager::Scenes() const {
  const DeridiriManager* screen = deridiriManager.Get();
  return screen ? dynamic_cast<SceneOrganizer*>(screen->Organizer(DeridiriManager::DeridiriScreenType::Scenes))
                : nullptr;
}

// Tap handlers ask this first, so that a touch that is moving the list does not also open a prompt
// or a picker. Without a parent list nothing counts as scrolling and taps go through.
bool SceneListItemManager::ListScrolling() const {
  const AbstractOrganizer* list = parentOrganizer.Get();
  return list && list->isScrolling;
}

// Sets only dataChanged. Operations that also count as a deletion, such as ClearDescription or
// RemoveScene, set dataDeleted themselves.
void SceneListItemManager::MarkChanged() {
  if (DeridiriManager* screen = deridiriManager.Get()) screen->dataChanged = true;
}

// Builds the localization key for one of the scene's texts: with scene ID 12, suffix ".title" and
// no database the result is "scene12.title"; with a database its login prefix comes first. It
// dereferences sceneRecord unchecked, so callers must have tested it.
std::string SceneListItemManager::TermKey(const char* suffix) const {
  Data::DatabaseManager* db = DatabaseOf(deridiriManager.Get());
  return (db ? db->LoginTermPrefix() : std::string()) + "scene" + sceneRecord->sceneID.Text() + suffix;
}

// An object with a title shows it. Otherwise the label is the asset type plus the part of the ID
// after the last "==_": an image with ID "ab==_42" becomes "Image 42". An ID without that marker
// is used whole.
std::string SceneListItemManager::ObjectLabel(const Data::SceneObjectRecord& object, const std::string& title) {
  if (!IsBlank(title)) return title;
  const std::string& id = object.objectID.Text();
  const std::size_t cut = id.rfind("==_");
  return std::string(AssetTypeName(object.GetAssetType())) + " " + (cut == std::string::npos ? id : id.substr(cut + 3));
}

// Entry point of every fill, for rows and for the editor. With populateForSizeCalc the station
// badges and the thumbnails are left out, since that pass only measures the cell. A null scene
// drops the current record and returns, leaving the controls as they were and raising no finish
// event.
void SceneListItemManager::PopulateWithValues(std::shared_ptr<Data::SceneRecord> scene, bool populateForSizeCalc) {
  sceneRecord = std::move(scene);
  if (!sceneRecord) return;
  Data::SceneRecord& s = *sceneRecord;
  const std::string title = TranslationOrEmpty(s.titleTerm.Text());
  SetText(titleText, IsBlank(title) ? "Untitled Scene " + s.sceneID.Text() : title);
  const DeridiriManager* screen = deridiriManager.Get();
  const IEditorLocation* where = screen ? screen->location.Get() : nullptr;
  const Data::GeoLocation user = where ? where->GetCurrentLocation() : Data::GeoLocation{};
  SetText(distanceText, Location::CurrentLocationManager::FormatDistance(static_cast<float>(
                            Location::CurrentLocationManager::GeoDistance(user.latitude, user.longitude, s.latitude,
                                                                          s.longitude))));
  SetText(idText, WithoutLeadingZeros(s.sceneID.Text()));
  if (!populateForSizeCalc) CheckUsageInStations();
  // A row has no fields or cards, so its fill is complete here and the event is raised before this
  // call returns. The detail view raises the same event later, from OnFinishedCreatingObjectCards,
  // so a listener must subscribe before it starts the fill.
  if (!isDetailView) {
    onFinishedInitializing.Raise();
    return;
  }
  FillFields(s);
  FillSwitches(s);
  // The cards are laid out before the fill counts as finished.
  onFinishedCreatingObjectCards.RemoveTagged(kFillTag);
  // The event is raised in a later frame, when this editor may be gone, hence the weak handle. As
  // the old subscription was removed first, two fills within one frame leave one subscription and
  // not two.
  auto weak = Weak<SceneListItemManager>();
  (void)onFinishedCreatingObjectCards.Subscribe(kFillTag, [weak] {
    if (SceneListItemManager* self = weak.Get()) self->OnFinishedCreatingObjectCards();
  });
  CreateObjectCards(populateForSizeCalc);
}

// Second half of the detail fill. It unsubscribes first so that another raise, for example one
// scheduled by an earlier fill, does not finish the same fill twice. onFinishedInitializing is
// raised from the callback given to Refresh, not directly here.
void SceneListItemManager::OnFinishedCreatingObjectCards() {
  onFinishedCreatingObjectCards.RemoveTagged(kFillTag);
  auto weak = Weak<SceneListItemManager>();
  Refresh(false, nullptr, [weak] {
    if (SceneListItemManager* self = weak.Get()) self->onFinishedInitializing.Raise();
  });
}

// Connects the editor's controls to this object. It runs on every refill, so callbacks are
// replaced rather than added. It also gives the location and description terms their keys, which
// the assign and clear methods for those texts require.
void SceneListItemManager::FillFields(Data::SceneRecord& s) {
  auto weak = Weak<SceneListItemManager>();
  // Wraps a member function into a callback that holds only a weak handle. The control may keep it
  // longer than the editor lives; then the call does nothing. callWithText below does the same for
  // operations that receive the field's text.
  const auto call = [weak](void (SceneListItemManager::*op)()) {
    return [weak, op] {
      if (SceneListItemManager* self = weak.Get()) (self->*op)();
    };
  };
  const auto callWithText = [weak](void (SceneListItemManager::*op)(const std::string&)) {
    return [weak, op](const std::string& text) {
      if (SceneListItemManager* self = weak.Get()) (self->*op)(text);
    };
  };
  // The title and station taps, each installed once however often the editor is refilled.
  for (auto [target, op] : {std::pair{titleText.Get() ? &titleText.Get()->GetNode() : nullptr,
                                      &SceneListItemManager::OnTitleTapped},
                            std::pair{assignToStationButton.Get(), &SceneListItemManager::OnStationTapped}})
    if (Engine::Button* button = target ? target->GetComponent<Engine::Button>() : nullptr) {
      button->OnClick().RemoveTagged(kFillTag);
      (void)button->OnClick().Subscribe(kFillTag, call(op));
    }
  const std::string language = Platform::Localization::LocalizationManager::Of(GetWorld()).CurrentLanguageCode();
  if (DeridiriItemField* audio = audioItemField.Get()) {
    // Audio is kept per language, so this shows the file for the language in use now. A language
    // without a file gives an empty path, which clears the field just like a blank one.
    const std::string path = s.audioFiles.GetAssetPath(language).value_or(std::string());
    if (IsBlank(path)) audio->Clear();
    else audio->SetValue(path, false, true);
    audio->onClear = call(&SceneListItemManager::ClearAudio);
    audio->onSelect = [weak](const std::string&) {
      if (SceneListItemManager* self = weak.Get()) self->SelectAudio();
    };
    // No assign callback: a new path gets into the record through the picker that onSelect opens,
    // not through text coming from the field. The date field follows the same rule with its date
    // prompt.
    audio->onAssign = {};
    audio->parentOrganizer = parentOrganizer;
  }
  if (DeridiriItemField* date = dateItemField.Get()) {
    if (IsBlank(s.datetime.Text())) date->Clear();
    else date->SetValue(s.datetime.Text(), false, true);
    date->onClear = call(&SceneListItemManager::ClearDate);
    date->onSelect = [weak](const std::string&) {
      if (SceneListItemManager* self = weak.Get()) self->OnDateTapped();
    };
    date->onAssign = {};
    date->parentOrganizer = parentOrganizer;
  }
  // Keys made here belong to the login of the first fill; a key the record holds stays.
  for (auto [term, weakField, suffix, assign, select, clear] :
       {std::tuple{&s.locationTerm, &locationItemField, ".location", &SceneListItemManager::AssignLocation,
                   &SceneListItemManager::SelectLocation, &SceneListItemManager::ClearLocation},
        std::tuple{&s.descriptionTerm, &descriptionItemField, ".description",
                   &SceneListItemManager::AssignDescription, &SceneListItemManager::SelectDescriptionField,
                   &SceneListItemManager::ClearDescription}}) {
    // Only a blank key is filled in, so a refill, or a fill under another login, keeps the
    // existing key and the texts stored under it. The term data is created right away, before the
    // translation is looked up below.
    if (IsBlank(term->Text())) {
      *term = TermKey(suffix);
      CreateTermDataIfMissing(term->Text());
    }
    DeridiriItemField* field = weakField->Get();
    if (!field) continue;
    // Filled before its callbacks are installed: showing the text writes nothing back.
    field->onAssign = {};
    const std::string text = TranslationOrEmpty(term->Text());
    if (IsBlank(text)) field->Clear();
    else field->SetValue(text, false, false);
    field->onClear = call(clear);
    field->onAssign = callWithText(assign);
    field->onSelect = callWithText(select);
    field->parentOrganizer = parentOrganizer;
  }
}

void SceneListItemManager::FillSwitches(const Data::SceneRecord& s) {
  // Each control is paired with the record's value, and controls absent from this layout are
  // skipped. The record is the source here; the OnToggle handlers carry changes the other way.
  for (auto [toggle, value] : {std::pair{&keepSceneVisibleToggle, s.keepVisible},
                               std::pair{&humanSegmentationToggle, s.useHumanSegmentation},
                               std::pair{&glimoModeToggle, s.useGlimoMode},
                               std::pair{&dirIndicatorToggle, s.useDirectionIndicator},
                               std::pair{&indoorShadowsToggle, s.indoorShadows},
                               std::pair{&shadowsEnabled, s.shadowsEnabled},
                               std::pair{&audioAutoPlayToggle, s.autoPlayAudio}})
    if (Screens::ToggleSlider* t = toggle->Get()) t->SetEnabled(value);
  const auto settings = General::ActiveProjectConfiguration::Current();
  const DeridiriManager* screen = deridiriManager.Get();
  const IEditorAR* ar = screen ? screen->arCalibration.Get() : nullptr;
  // The AR rig exists only while AR is on.
  SetRowShown(humanSegmentationToggle, settings && settings->allowHumanOcclusion && ar && ar->IsAREnabled() &&
                                           General::MobileDeviceInfo::IsHumanOcclusionSupported());
  SetRowShown(audioAutoPlayToggle, settings && settings->autoPlaySceneAudio);
  // Set without notification, because a fill must not come back through OnChangeShowSceneDistance
  // and mark the data as changed.
  if (Engine::Slider* slider = showSceneDistanceSlider.Get()) slider->SetValueWithoutNotify(s.showSceneDistance);
}

// The argument is a copy of the shared pointer, so PopulateWithValues can move it into sceneRecord
// even though it came from there. With no record the call has no effect.
void SceneListItemManager::RefreshCellView() { PopulateWithValues(sceneRecord, false); }

// Does nothing for a plain list row. The pop-out flag belongs to the list that opened the editor,
// which may be the station page, while the view itself is always closed through the scene
// organizer.
void SceneListItemManager::CloseDetailView() {
  if (!isDetailView) return;
  if (AbstractOrganizer* list = parentOrganizer.Get()) list->isPoppedOut = false;
  if (SceneOrganizer* list = Scenes()) list->CloseDetailView();
}

// Rebuilds isAssignedToStation and the station number badges from the database. Badges from the
// previous run are destroyed first, so repeated calls do not pile them up. The flag and
// stationBadges are updated even when the layout has no parent node for the badges. ShowInAR
// relies on the flag.
void SceneListItemManager::CheckUsageInStations() {
  stationBadges.clear();
  isAssignedToStation = false;
  Engine::Node* parent = deridiriStationsNumbersParent.Get();
  // The children are copied to a vector before the loop, because destroying a child changes the
  // list that is being walked.
  if (parent)
    for (Engine::Node* child : std::vector<Engine::Node*>(parent->Children())) GetWorld().DestroyImmediate(child);
  Data::DatabaseManager* db = DatabaseOf(deridiriManager.Get());
  if (db && sceneRecord)
    for (const auto& station : db->stations()) {
      if (!station) continue;
      for (const auto& scene : station->scenes) {
        // Records are compared with their == operator and not by pointer, the same test that
        // AssignStation and RemoveScene use to find the scene in a station.
        if (!scene || !(*scene == *sceneRecord)) continue;
        isAssignedToStation = true;
        // Station order counts from zero while the badge counts from one. A scene in the stations
        // with orders 0 and 2 gets the badges "1" and "·3"; the dot goes before every badge but
        // the first.
        const std::string number = std::to_string(station->GetOrder(db->stations()) + 1);
        stationBadges.push_back(stationBadges.empty() ? number : "\u00B7" + number);
      }
    }
  if (stationBadges.empty()) stationBadges.push_back("None");
  if (!parent) return;
  for (const std::string& badge : stationBadges)
    if (Engine::Node* node = GetWorld().Instantiate(deridiriStationsNumbersTemplate, parent)) {
      if (auto* text = node->GetComponentInChildren<Engine::Text>(true)) text->SetText(badge);
      node->SetActive(true);
    }
}

// Makes one card per object plus a last card for adding content, and hands them to the grid in
// record order. An inactive view builds nothing and schedules no finish event, so a detail fill
// completes only while its node is active in the hierarchy.
void SceneListItemManager::CreateObjectCards(bool dontLoadThumbnails) {
  DeridiriDynamicGridLayout* grid = deridiriSceneObjectParent.Get();
  if (!sceneRecord || !GetNode().ActiveInHierarchy()) return;
  // The finish event is scheduled before the grid is checked, so a layout without a grid still
  // completes its fill. Raising it in the next frame instead of at once lets this method finish
  // building the cards first.
  auto made = Weak<SceneListItemManager>();
  (void)GetWorld().GetScheduler().NextFrame(
      [made] {
        if (SceneListItemManager* self = made.Get()) self->onFinishedCreatingObjectCards.Raise();
      },
      Anchor().Flag());
  if (!grid) return;
  // Cards of the previous fill lose their callbacks before the list forgets them. Otherwise an
  // event from an old card could still reach this editor and change entrySelected, which from here
  // on refers to the new cards.
  for (const auto& weak : contentEntryList)
    if (DeridiriContentInfo* card = weak.Get()) card->OnPopOut = card->OnPopIn = card->OnClick = card->OnDelete = {};
  contentEntryList.clear();
  grid->items.clear();
  entrySelected.Reset();
  auto weak = Weak<SceneListItemManager>();
  for (const auto& object : sceneRecord->objects) {
    if (!object) continue;
    Engine::Node* node = GetWorld().Instantiate(deridiriSceneObjectTemplate, &grid->GetNode());
    if (!node) continue;
    node->SetActive(false);
    auto* card = node->GetComponent<DeridiriContentInfo>();
    if (!card) card = node->AddComponent<DeridiriContentInfo>();
    if (!dontLoadThumbnails)
      if (Data::ImageManager* images = Data::ImageManager::Instance()) {
        // The thumbnail may arrive after the card has been replaced by another fill, so the
        // callback holds the card weakly and gives up when the card or its image is gone.
        auto weakCard = card->Weak<DeridiriContentInfo>();
        images->recordThumbnails.GetThumbnail(object, [weakCard](auto result, auto texture) {
          DeridiriContentInfo* c = weakCard.Get();
          Engine::RawImage* image = c ? c->thumbnail.Get() : nullptr;
          if (!image) return;
          // A result counts only with both the success code and a texture. In all other cases the
          // image node is hidden, so that no empty picture shows on the card.
          const bool ok = result == Data::IGenerateThumbnail::Results::Success && texture;
          image->GetNode().SetActive(ok);
          if (ok) image->SetTexture(std::move(texture));
        });
      }
    card->OnPopOut = [weak](DeridiriContentInfo& c) {
      if (SceneListItemManager* self = weak.Get()) self->OnContentEntryPopOut(c);
    };
    card->OnPopIn = [weak](DeridiriContentInfo& c) {
      if (SceneListItemManager* self = weak.Get()) self->OnContentEntryPopIn(c);
    };
    card->OnClick = [weak](DeridiriContentInfo& c) {
      if (SceneListItemManager* self = weak.Get()) self->OnContentEntryClick(c);
    };
    card->OnDelete = [weak](DeridiriContentInfo& c) {
      if (SceneListItemManager* self = weak.Get()) self->OnContentEntryDelete(c);
    };
    card->parentOrganizer = parentOrganizer;
    card->Initialize(object, false);
    contentEntryList.push_back(card->Weak<DeridiriContentInfo>());
    if (Engine::Text* text = node->GetComponentInChildren<Engine::Text>(true))
      text->SetText(ObjectLabel(*object, TranslationOrEmpty(object->titleTerm.Text())));
    grid->items.push_back(node->Weak());
  }
  // Added after the loop, so it stays the last item of the grid. Its picture depends on whether
  // the scene has objects yet, which is why adding the first object or removing the last needs a
  // refill and not just a new layout.
  if (Engine::Node* add = GetWorld().Instantiate(addContentCard, &grid->GetNode())) {
    if (auto* picture = add->GetComponentInChildren<Engine::RawImage>(true))
      picture->SetTexture(sceneRecord->objects.empty() ? dottedBoxClosed : dottedBoxOpen);
    Engine::Button* button = add->GetComponentInChildren<Engine::Button>(true);
    // The template may come without a button, and one is added then. Its click event is replaced
    // before listening, so only the handler installed here reacts to a tap.
    if (!button) button = add->AddComponent<Engine::Button>();
    (void)button->ReplaceOnClick();
    Listen(button->OnClick(), [weak] {
      SceneListItemManager* self = weak.Get();
      if (self && !self->ListScrolling()) self->AddObjectToScene();
    });
    grid->items.push_back(add->Weak());
  }
  // Laid out once, after all items are in, rather than per card.
  grid->Refresh();
}

// Has the scene list read its items again. Edits to a single scene pass true so the user stays at
// the same place; ClearAllObjects passes false and the list returns to the top.
void SceneListItemManager::ReloadSceneList(bool keepPosition) {
  if (SceneOrganizer* list = Scenes()) {
    list->RefreshItemList(true);
    if (!keepPosition) list->ScrollToTop();
  }
}

// Matters only when this editor was opened from the station page; for any other parent it returns
// at once. The station list is marked dirty, and a station editor that is open is refilled
// immediately so it shows the edited scene.
void SceneListItemManager::RefreshParentView() {
  const DeridiriManager* screen = deridiriManager.Get();
  AbstractOrganizer* stations = screen ? screen->Organizer(DeridiriManager::DeridiriScreenType::Stations) : nullptr;
  if (!stations || parentOrganizer.Get() != stations) return;
  stations->isDirty = true;
  if (auto* list = dynamic_cast<StationOrganizer*>(stations))
    if (StationListItemManager* editor = list->openedListItemDetailView.Get()) editor->RefreshCellView();
}

void SceneListItemManager::OnTitleTapped() {
  if (ListScrolling() || !sceneRecord) return;
  DeridiriManager* screen = deridiriManager.Get();
  General::IPopupWindow* window = screen ? screen->popup.Get() : nullptr;
  if (!window) return;
  auto weak = Weak<SceneListItemManager>();
  // The prompt starts with the stored title and reports through a weak handle, since the editor
  // may be closed while the window is open. OK leads to AssignTitle, which also handles a blank
  // answer.
  AskWithCancel(*window, "Popup.SceneTitle", General::PromptButton(
      "Button.OK",
      [weak](const std::string& text) {
        if (SceneListItemManager* self = weak.Get()) self->AssignTitle(text);
      },
      TranslationOrEmpty(sceneRecord->titleTerm.Text()), 100.0f));
}

// Stores a title and shows it. A blank answer falls back to the stored title, and if that is blank
// too, to a generated one: ID 7 gives "Untitled Scene (7)". That fallback is written to the term,
// unlike the placeholder in PopulateWithValues, which is only displayed.
void SceneListItemManager::AssignTitle(const std::string& title) {
  if (!sceneRecord) return;
  Data::SceneRecord& s = *sceneRecord;
  if (IsBlank(s.titleTerm.Text())) s.titleTerm = TermKey(".title");
  std::string text = title;
  if (IsBlank(text)) text = TranslationOrEmpty(s.titleTerm.Text());
  if (IsBlank(text)) text = "Untitled Scene (" + s.sceneID.Text() + ")";
  UpdateTermData(s.titleTerm.Text(), text);
  SetText(titleText, text);
  MarkChanged();
  Refresh(false);
  RefreshParentView();
}

// The key must exist already; FillFields creates it during the detail fill. Writing the term comes
// before the refill, because the refill reads the text back from the term.
void SceneListItemManager::AssignDescription(const std::string& description) {
  if (!sceneRecord || IsBlank(sceneRecord->descriptionTerm.Text())) return;
  // An unchanged text stops here, so leaving the field without an edit neither marks the data as
  // changed nor starts a refill.
  if (description == TranslationOrEmpty(sceneRecord->descriptionTerm.Text())) return;
  UpdateTermData(sceneRecord->descriptionTerm.Text(), description);
  ShowText(descriptionItemField, description);
  MarkChanged();
  if (isDetailView) RefreshCellView();
  RefreshParentView();
}

// Only shows the text in the field. Nothing is stored until AssignDescription runs, so the term
// still holds the old text. SelectLocation works the same way.
void SceneListItemManager::SelectDescriptionField(const std::string& description) {
  ShowText(descriptionItemField, description);
  RefreshParentView();
}

// Empties the text but keeps the key in the record, so a later AssignDescription writes to the
// same term. Clearing counts as a deletion as well as a change, hence both flags. ClearLocation
// follows the same steps.
void SceneListItemManager::ClearDescription() {
  if (!sceneRecord || IsBlank(sceneRecord->descriptionTerm.Text())) return;
  ClearField(descriptionItemField);
  UpdateTermData(sceneRecord->descriptionTerm.Text(), "");
  if (DeridiriManager* screen = deridiriManager.Get()) {
    screen->dataChanged = true;
    screen->dataDeleted = true;
  }
  Refresh(false);
}

void SceneListItemManager::AssignLocation(const std::string& location) {
  if (!sceneRecord || IsBlank(sceneRecord->locationTerm.Text())) return;
  if (location == TranslationOrEmpty(sceneRecord->locationTerm.Text())) return;
  UpdateTermData(sceneRecord->locationTerm.Text(), location);
  ShowText(locationItemField, location);
  MarkChanged();
  Refresh(false);
}

void SceneListItemManager::SelectLocation(const std::string& location) { ShowText(locationItemField, location); }

void SceneListItemManager::ClearLocation() {
  if (!sceneRecord || IsBlank(sceneRecord->locationTerm.Text())) return;
  ClearField(locationItemField);
  UpdateTermData(sceneRecord->locationTerm.Text(), "");
  if (DeridiriManager* screen = deridiriManager.Get()) {
    screen->dataChanged = true;
    screen->dataDeleted = true;
  }
  Refresh(false);
}

void SceneListItemManager::OnDateTapped() {
  DeridiriManager* screen = deridiriManager.Get();
  General::IPopupWindow* window = screen ? screen->popup.Get() : nullptr;
  if (!window || !sceneRecord) return;
  auto weak = Weak<SceneListItemManager>();
  AskForDate(*window, [weak](const EditorDate& date) {
    if (SceneListItemManager* self = weak.Get()) self->AssignDate(date);
  });
}

// The record keeps the date as text in the stored format, and the field shows that same text. A
// blank text means no date: ClearDate writes it, and FillFields clears the field when it finds it.
void SceneListItemManager::AssignDate(const EditorDate& date) {
  if (!sceneRecord) return;
  sceneRecord->datetime = FormatStoredDate(date);
  if (DeridiriItemField* field = dateItemField.Get()) field->SetValue(sceneRecord->datetime.Text(), false, true);
  MarkChanged();
  Refresh(false);
  RefreshParentView();
}

void SceneListItemManager::ClearDate() {
  if (!sceneRecord) return;
  ClearField(dateItemField);
  sceneRecord->datetime = "";
  MarkChanged();
  Refresh(false);
}

// Shared by the audio and object choices. It closes this editor and the station's, then opens the
// object list for selection. The pick does not return to this editor: onPicked receives the new
// one opened for the same scene, so it must use its argument and not capture the old editor.
void SceneListItemManager::OpenPicker(
    std::function<void(SceneListItemManager&, const std::shared_ptr<Data::SceneObjectRecord>&)> onPicked) {
  DeridiriManager* screen = deridiriManager.Get();
  auto* catalog =
      screen ? dynamic_cast<ObjectOrganizer*>(screen->Organizer(DeridiriManager::DeridiriScreenType::Objects)) : nullptr;
  if (!catalog || !sceneRecord) return;
  // The selection callback keeps the scene alive through this shared pointer and reaches the
  // screen weakly. It therefore still works when this editor no longer exists at the time of the
  // pick.
  std::shared_ptr<Data::SceneRecord> scene = sceneRecord;
  auto weakScreen = screen->Weak<DeridiriManager>();
  CloseDetailView();
  if (auto* stations = dynamic_cast<StationOrganizer*>(screen->Organizer(DeridiriManager::DeridiriScreenType::Stations)))
    stations->CloseDetailView();
  catalog->OpenObjectOrganizerForSelection(
      [weakScreen, scene, onPicked = std::move(onPicked)](std::shared_ptr<Data::SceneObjectRecord> record) {
        DeridiriManager* s = weakScreen.Get();
        auto* list = s ? dynamic_cast<SceneOrganizer*>(s->Organizer(DeridiriManager::DeridiriScreenType::Scenes)) : nullptr;
        if (!list) return;
        // A fresh editor for the scene the pick was asked for, over the station page.
        s->GoToStationsScreen();
        list->OpenDetailViewForScene(s->Organizer(DeridiriManager::DeridiriScreenType::Stations), scene);
        // The new detail view is read back from the organizer only after it has been opened. If
        // none was opened, the pick is dropped.
        if (SceneListItemManager* editor = list->openedListItemDetailView.Get()) onPicked(*editor, record);
      });
  screen->RefreshSortingFilters();
}

// The flag is set before the picker opens, so the object list and its filters can already see that
// an audio file is wanted. OnAudioSelected resets it.
void SceneListItemManager::SelectAudio() {
  DeridiriManager* screen = deridiriManager.Get();
  if (!screen || !sceneRecord || ListScrolling()) return;
  screen->isAssigningAudioFile = true;
  OpenPicker([](SceneListItemManager& editor, const std::shared_ptr<Data::SceneObjectRecord>& record) {
    editor.OnAudioSelected(record);
  });
  // Hidden after OpenPicker because that method ends by refreshing the sorting filters.
  if (Engine::Node* typeFilter = screen->sortByTypeUI.Get()) typeFilter->SetActive(false);
}

// Runs on the editor opened after the pick. A record with an audio path is stored for the current
// language and the view is refilled. Without a usable path the user gets a warning and the picker
// opens again, which also sets isAssigningAudioFile again.
void SceneListItemManager::OnAudioSelected(const std::shared_ptr<Data::SceneObjectRecord>& record) {
  DeridiriManager* screen = deridiriManager.Get();
  if (!screen || !sceneRecord) return;
  screen->isAssigningAudioFile = false;
  if (!record || IsBlank(record->audioPath.Text())) {
    if (General::IPopupWindow* window = screen->popup.Get()) {
      std::vector<General::PromptButton> buttons;
      buttons.emplace_back("Button.Okay");
      window->Show("Popup.Error.Title", "Popup.Error.NoValidAudioPathObject", std::move(buttons),
                   General::Icon::Warning);
    }
    SelectAudio();
    return;
  }
  const std::string language = Platform::Localization::LocalizationManager::Of(GetWorld()).CurrentLanguageCode();
  sceneRecord->audioFiles.SetAsset(language, record->audioPath.Text());
  MarkChanged();
  RefreshCellView();
}

// Stores an empty path for the current language, which FillFields later shows as a cleared field.
void SceneListItemManager::ClearAudio() {
  if (!sceneRecord) return;
  ClearField(audioItemField);
  const std::string language = Platform::Localization::LocalizationManager::Of(GetWorld()).CurrentLanguageCode();
  sceneRecord->audioFiles.SetAsset(language, "");
  MarkChanged();
  Refresh(false);
}

// Texts for the station dropdown, with "None" first. The number is the station's order plus one,
// as on the badges: order 1 titled "Harbor" gives "Harbor (2)", and without a title "Untitled
// (2)". Without a database "None" is the only option.
std::vector<std::string> SceneListItemManager::StationOptions() const {
  std::vector<std::string> options{"None"};
  Data::DatabaseManager* db = DatabaseOf(deridiriManager.Get());
  if (!db) return options;
  for (const auto& station : db->stations()) {
    if (!station) continue;
    const std::string number = std::to_string(station->GetOrder(db->stations()) + 1);
    const std::string title = TranslationOrEmpty(station->titleTerm.Text());
    options.push_back(IsBlank(title) ? "Untitled (" + number + ")" : title + " (" + number + ")");
  }
  return options;
}

void SceneListItemManager::OnStationTapped() {
  DeridiriManager* screen = deridiriManager.Get();
  General::IPopupWindow* window = screen ? screen->popup.Get() : nullptr;
  if (!window || ListScrolling() || !sceneRecord) return;
  std::vector<Engine::DropdownOption> options;
  for (std::string& text : StationOptions()) {
    Engine::DropdownOption option;
    option.text = std::move(text);
    options.push_back(std::move(option));
  }
  auto weak = Weak<SceneListItemManager>();
  AskWithCancel(*window, "Popup.AssignToStation", General::PromptButton(
      "Button.OK",
      [weak](int index) {
        if (SceneListItemManager* self = weak.Get()) self->AssignStation(index);
      },
      std::move(options)));
}

// Moves the scene to one station, or to none. It is taken out of every other station first, so an
// assignment replaces the earlier one instead of adding to it.
void SceneListItemManager::AssignStation(int index) {
  DeridiriManager* screen = deridiriManager.Get();
  Data::DatabaseManager* db = DatabaseOf(screen);
  if (!db || !sceneRecord) return;
  auto& stations = db->stations();
  // The index counts from one, with 0 for no station, so an index equal to the size is still
  // valid: with three stations, 3 picks stations[2] and 4 is refused.
  if (index > static_cast<int>(stations.size())) return;
  const auto same = [this](const std::shared_ptr<Data::SceneRecord>& s) { return s && *s == *sceneRecord; };
  std::shared_ptr<Data::StationRecord> chosen = index >= 1 ? stations[static_cast<std::size_t>(index - 1)] : nullptr;
  for (const auto& station : stations)
    if (station && station != chosen) std::erase_if(station->scenes, same);
  // A scene already in the chosen station is not added again. It keeps its place in the station's
  // order, and the AR content is not rebuilt.
  if (chosen && std::none_of(chosen->scenes.begin(), chosen->scenes.end(), same)) {
    chosen->scenes.push_back(sceneRecord);
    RefreshCellView();
    Location::ContentManager* content = screen->contentManager.Get();
    IEditorAR* ar = screen->arCalibration.Get();
    // The AR content of the current station is built again with the scene in it.
    if (content && ar && ar->IsAREnabled() && content->currentStation == chosen) {
      // The current station is reset first, so that SetCurrentStation starts from no station
      // instead of from the one being rebuilt.
      content->currentStation = nullptr;
      content->SetCurrentStation(chosen, true);
    }
  }
  ReloadSceneList(true);
  if (AbstractOrganizer* list = screen->Organizer(DeridiriManager::DeridiriScreenType::Stations)) list->isDirty = true;
  MarkChanged();
  // Needed for the paths that skip the refill above. After choosing "None", for example, the
  // badges and isAssignedToStation would otherwise still show the old station.
  CheckUsageInStations();
  Refresh(false);
}

// The switch handlers share one pattern: SetSwitch writes the record and mirrors the control, and
// the data is marked as changed only when there was a scene to write to.
void SceneListItemManager::OnToggleKeepVisible(bool state) {
  if (!SetSwitch(sceneRecord.get(), &Data::SceneRecord::keepVisible, keepSceneVisibleToggle, state)) return;
  MarkChanged();
}
void SceneListItemManager::OnToggleHumanSegmentation(bool state) {
  if (!SetSwitch(sceneRecord.get(), &Data::SceneRecord::useHumanSegmentation, humanSegmentationToggle, state)) return;
  MarkChanged();
}
void SceneListItemManager::OnToggleGlimoMode(bool state) {
  if (!SetSwitch(sceneRecord.get(), &Data::SceneRecord::useGlimoMode, glimoModeToggle, state)) return;
  MarkChanged();
}
void SceneListItemManager::OnToggleDirectionIndicator(bool state) {
  if (!SetSwitch(sceneRecord.get(), &Data::SceneRecord::useDirectionIndicator, dirIndicatorToggle, state)) return;
  MarkChanged();
}
void SceneListItemManager::OnToggleAudioAutoPlay(bool state) {
  if (!SetSwitch(sceneRecord.get(), &Data::SceneRecord::autoPlayAudio, audioAutoPlayToggle, state)) return;
  MarkChanged();
}
void SceneListItemManager::OnToggleIndoorShadows(bool state) {
  if (!SetSwitch(sceneRecord.get(), &Data::SceneRecord::indoorShadows, indoorShadowsToggle, state)) return;
  MarkChanged();
  DeridiriManager* screen = deridiriManager.Get();
  const Location::ContentManager* content = screen ? screen->contentManager.Get() : nullptr;
  if (content && content->currentScene && *content->currentScene == *sceneRecord)
    if (IEditorScenes* scenes = screen->arScenes.Get()) scenes->SetMediumRenderQuality(sceneRecord->shadowsEnabled);
}
void SceneListItemManager::OnToggleShadowsEnabled(bool state) {
  if (!SetSwitch(sceneRecord.get(), &Data::SceneRecord::shadowsEnabled, shadowsEnabled, state)) return;
  MarkChanged();
}
// The slider is written back without notification; a notifying call could lead straight back into
// this handler.
void SceneListItemManager::OnChangeShowSceneDistance(float value) {
  if (!sceneRecord) return;
  sceneRecord->showSceneDistance = value;
  if (Engine::Slider* slider = showSceneDistanceSlider.Get()) slider->SetValueWithoutNotify(value);
  MarkChanged();
}

// Keeps at most one card popped out: the others are popped in before this one's controls are
// shown.
void SceneListItemManager::OnContentEntryPopOut(DeridiriContentInfo& card) {
  for (const auto& weak : contentEntryList)
    if (DeridiriContentInfo* other = weak.Get(); other && other != &card && other->isPoppedOut) other->PopIn();
  if (Engine::Node* ui = card.poppedOutUI.Get()) ui->SetActive(true);
  // Stored last on purpose. Popping in another card goes with OnContentEntryPopIn, which resets
  // entrySelected, so an earlier assignment could be lost.
  entrySelected = card.Weak<DeridiriContentInfo>();
}

void SceneListItemManager::OnContentEntryPopIn(DeridiriContentInfo& card) {
  if (Engine::Node* ui = card.poppedOutUI.Get()) ui->SetActive(false);
  entrySelected.Reset();
}

// Reorders objects: with one card popped out, a click on another moves the selected object to the
// clicked one's index. With A, B, C, D, selecting A and clicking C gives from 0 and to 2, so
// Move(0, 2). Without a selection, or when both cards stand for the same record, nothing happens.
void SceneListItemManager::OnContentEntryClick(DeridiriContentInfo& card) {
  DeridiriContentInfo* selected = entrySelected.Get();
  if (!selected || !sceneRecord || !selected->objectRecord || !card.objectRecord ||
      selected->objectRecord == card.objectRecord)
    return;
  auto& objects = sceneRecord->objects;
  const int from = objects.IndexOf(selected->objectRecord.get());
  const int to = objects.IndexOf(card.objectRecord.get());
  // A card can stand for a record that is no longer in the scene. The check comes before the
  // casts, because a negative index would turn into a huge unsigned one.
  if (from < 0 || to < 0) return;
  // Popped in before the move and the refill, while the selected card still belongs to the current
  // set of cards.
  selected->PopIn();
  objects.Move(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
  RefreshCellView();
  MarkChanged();
}

// Removes an object from the AR view, then from the record, then its card from the grid, and
// finally refreshes the lists. The AR part applies only when AR is on and this scene is the one
// being shown.
void SceneListItemManager::OnContentEntryDelete(DeridiriContentInfo& card) {
  DeridiriManager* screen = deridiriManager.Get();
  if (!screen || !sceneRecord || !card.objectRecord) return;
  // Holds the record through the whole method, since both the scene's list entry and the card that
  // refers to it go away below.
  std::shared_ptr<Data::SceneObjectRecord> object = card.objectRecord;
  IEditorAR* ar = screen->arCalibration.Get();
  const Location::ContentManager* content = screen->contentManager.Get();
  if (ar && ar->IsAREnabled() && content && content->currentScene && *content->currentScene == *sceneRecord) {
    ObjectManipulation* m = objectManipulation.Get();
    Engine::Node* shown = nullptr;
    if (IEditorScenes* scenes = screen->arScenes.Get())
      if (Engine::Node* root = scenes->CurrentSceneRoot()) shown = FindByName(*root, object->objectID.Text());
    // A carried object hangs below the camera, outside the scene.
    if (Engine::Node* carried = m ? m->CarriedNode() : nullptr; !shown && carried && carried->Name() == object->objectID.Text())
      shown = carried;
    if (shown) {
      // With the manipulation tool present, removal goes through it, as it may be carrying this
      // very object. Without it the node is destroyed directly.
      if (m)
        m->RemoveShownObject(*shown);
      else
        GetWorld().DestroyImmediate(shown);
    }
  }
  sceneRecord->objects.Remove(object.get());
  Engine::Node* cardNode = &card.GetNode();
  DeridiriDynamicGridLayout* grid = deridiriSceneObjectParent.Get();
  // The grid item and the list entry are found by comparing live pointers, so both must be erased
  // before the card is destroyed. After that the card reference must not be used any more.
  if (grid) std::erase_if(grid->items, [cardNode](const Engine::WeakPtr<Engine::Node>& n) { return n.Get() == cardNode; });
  std::erase_if(contentEntryList, [&card](const Engine::WeakPtr<DeridiriContentInfo>& c) { return c.Get() == &card; });
  GetWorld().DestroyImmediate(cardNode);
  if (grid) grid->Refresh();
  Refresh(false);
  screen->dataChanged = true;
  ReloadSceneList(true);
  if (AbstractOrganizer* list = parentOrganizer.Get()) list->isPoppedOut = false;
  if (isDetailView) RefreshCellView();
}

// Two ways to add content. If AR is on and the scene belongs to the current station, the user is
// sent to the objects page to place the object in AR. Otherwise the picker opens and
// OnObjectSelected adds the chosen record.
void SceneListItemManager::AddObjectToScene() {
  DeridiriManager* screen = deridiriManager.Get();
  if (!screen || !sceneRecord) return;
  IEditorAR* ar = screen->arCalibration.Get();
  const Location::ContentManager* content = screen->contentManager.Get();
  const bool inCurrentStation =
      content && content->currentStation &&
      std::any_of(content->currentStation->scenes.begin(), content->currentStation->scenes.end(),
                  [this](const auto& s) { return s && *s == *sceneRecord; });
  if (ar && ar->IsAREnabled() && inCurrentStation) {
    // Objects of a scene shown in AR are placed there from the asset page.
    CloseDetailView();
    screen->GoToObjectsScreen();
    return;
  }
  screen->isAssigningObject = true;
  OpenPicker([](SceneListItemManager& editor, const std::shared_ptr<Data::SceneObjectRecord>& record) {
    editor.OnObjectSelected(record);
  });
}

// Runs on the editor that OpenPicker opened for the scene. The refill makes the new card and also
// switches the picture on the add card when this was the first object.
void SceneListItemManager::OnObjectSelected(const std::shared_ptr<Data::SceneObjectRecord>& record) {
  DeridiriManager* screen = deridiriManager.Get();
  if (!screen || !sceneRecord || !record) return;
  screen->isAssigningObject = false;
  sceneRecord->objects.Add(record);
  MarkChanged();
  RefreshCellView();
}

// Empties the scene without asking; DeleteAllObjects is the path that confirms first. The scene
// itself and its station assignments stay.
void SceneListItemManager::ClearAllObjects() {
  if (!sceneRecord) return;
  sceneRecord->objects.Clear();
  MarkChanged();
  ReloadSceneList(false);
  if (isDetailView) RefreshCellView();
}

void SceneListItemManager::DeleteAllObjects() {
  DeridiriManager* screen = deridiriManager.Get();
  General::IPopupWindow* window = screen ? screen->popup.Get() : nullptr;
  if (!window || !sceneRecord) return;
  IEditorAR* ar = screen->arCalibration.Get();
  const Location::ContentManager* content = screen->contentManager.Get();
  const bool inCurrentStation =
      content && content->currentStation &&
      std::any_of(content->currentStation->scenes.begin(), content->currentStation->scenes.end(),
                  [this](const auto& s) { return s && *s == *sceneRecord; });
  // Decided when the prompt opens and captured by the button, so the action matches the text the
  // user agreed to, even if AR or the station changes meanwhile.
  const bool shown = inCurrentStation && ar && ar->IsAREnabled();
  auto weak = Weak<SceneListItemManager>();
  std::vector<General::PromptButton> buttons;
  buttons.emplace_back(shown ? "Button.Proceed" : "Button.Yes", [weak, shown] {
    SceneListItemManager* self = weak.Get();
    if (!self) return;
    // AR is switched off before the objects are cleared, so they are not removed from the record
    // while still being shown.
    if (shown)
      if (DeridiriManager* s = self->deridiriManager.Get())
        if (IEditorAR* a = s->arCalibration.Get()) a->SetAREnabled(false);
    self->ClearAllObjects();
  });
  buttons.emplace_back(shown ? "Button.Cancel" : "Button.No", [] {});
  window->Show(shown ? "Popup.SceneInActiveStation" : "Popup.ConfirmSceneDeletion.Title",
               shown ? "Popup.ClearingObjectsInCurrentScene.Message" : "Popup.ConfirmSceneDeletion.Message",
               std::move(buttons), General::Icon::Warning);
}

// Asks before removing the scene. The scene now shown in AR gets its own texts, and confirming it
// also turns AR off and hides the editing tools; any other scene is just removed.
void SceneListItemManager::DeleteScene() {
  DeridiriManager* screen = deridiriManager.Get();
  General::IPopupWindow* window = screen ? screen->popup.Get() : nullptr;
  if (!window || !sceneRecord || ListScrolling()) return;
  const Location::ContentManager* content = screen->contentManager.Get();
  const bool current = content && content->currentScene && *content->currentScene == *sceneRecord;
  auto weak = Weak<SceneListItemManager>();
  std::vector<General::PromptButton> buttons;
  buttons.emplace_back(current ? "Button.Proceed" : "Button.Yes", [weak, current] {
    SceneListItemManager* self = weak.Get();
    if (!self) return;
    if (!current) return self->RemoveScene();
    if (DeridiriManager* s = self->deridiriManager.Get())
      if (IEditorAR* a = s->arCalibration.Get()) a->SetAREnabled(false);
    // The editing tools go with the scene they edited.
    Engine::WeakPtr<EditToolbar> toolbar = self->editToolbar;
    // Both handles are copied to locals before RemoveScene, which closes this editor, so the lines
    // after it do not read the editor's members.
    Engine::WeakPtr<ObjectManipulation> manipulation = self->objectManipulation;
    self->RemoveScene();
    if (EditToolbar* t = toolbar.Get()) t->Show(false);
    if (ObjectManipulation* m = manipulation.Get()) m->ShowPanel(false);
  });
  buttons.emplace_back(current ? "Button.Cancel" : "Button.No", [] {});
  window->Show(current ? "Popup.DeletingCurrentScene.Title" : "Popup.ConfirmSceneDeletion.Title",
               current ? "Popup.DeletingCurrentScene.Message" : "Popup.ConfirmSceneDeletion.Message",
               std::move(buttons), General::Icon::Warning);
}

// Takes the scene out of the stations first and then out of the database, so that no station still
// lists a scene the database has dropped. Afterwards the scene list loses its entry and an open
// station editor is refilled.
void SceneListItemManager::RemoveScene() {
  DeridiriManager* screen = deridiriManager.Get();
  Data::DatabaseManager* db = DatabaseOf(screen);
  if (!db || !sceneRecord) return;
  std::shared_ptr<Data::SceneRecord> scene = sceneRecord;
  // Counts entries erased over all stations: a scene listed once in each of two stations gives 2.
  // The station list needs rebuilding only when the count is above zero.
  std::size_t removed = 0;
  for (const auto& station : db->stations())
    if (station) removed += std::erase_if(station->scenes, [&scene](const auto& s) { return s && *s == *scene; });
  db->RemoveScene(scene);
  // Worked out before CloseDetailView, while the editor is still attached to the list that opened
  // it.
  const bool fromStations = parentOrganizer.Get() == screen->Organizer(DeridiriManager::DeridiriScreenType::Stations);
  CloseDetailView();
  AbstractOrganizer* stations = screen->Organizer(DeridiriManager::DeridiriScreenType::Stations);
  if (removed > 0 && stations) stations->isDirty = true;
  screen->dataChanged = true;
  screen->dataDeleted = true;
  if (SceneOrganizer* list = Scenes()) list->RemoveEntryForScene(*scene);
  if (fromStations)
    if (auto* stationList = dynamic_cast<StationOrganizer*>(stations)) {
      stationList->isDirty = true;
      if (StationListItemManager* editor = stationList->openedListItemDetailView.Get()) editor->RefreshCellView();
    }
}

// Leaves the editor and shows the scene in AR. Only a scene assigned to a station can be shown;
// for any other the user gets a warning and the editor stays closed.
void SceneListItemManager::ShowInAR() {
  DeridiriManager* screen = deridiriManager.Get();
  if (!screen || !sceneRecord || ListScrolling()) return;
  std::shared_ptr<Data::SceneRecord> scene = sceneRecord;
  // This is the result of the last CheckUsageInStations, read before the view closes.
  const bool assigned = isAssignedToStation;
  CloseDetailView();
  if (!assigned) {
    if (General::IPopupWindow* window = screen->popup.Get()) {
      std::vector<General::PromptButton> buttons;
      buttons.emplace_back("Button.Okay");
      window->Show("Popup.Error.CannotShowScene.Title", "Popup.Error.CannotShowScene.Message", std::move(buttons),
                   General::Icon::Warning);
    }
    return;
  }
  screen->Show(false);
  Location::ContentManager* content = screen->contentManager.Get();
  if (!content) return;
  // The order matters: the scene is made current first, the station is then derived from it, and
  // the preview panel below reads that station.
  content->SetCurrentScene(scene, false, true);
  content->SetCurrentStationForCurrentScene();
  if (Location::PreviewPanelController* preview = previewPanel.Get()) {
    preview->lastPreviewedStation = content->currentStation;
    preview->ShowPreviewedStation();
  }
}

}  // namespace Mirvel::Editor
