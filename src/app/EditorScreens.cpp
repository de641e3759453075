/*
 * Builds the content screen's node tree in code and wires its parts together. BuildContentScreen
 * is the entry: it makes the screen component first, then three pages, each with an organizer, a
 * recycling list and a cell factory, then the menu, the editors' stacking, the buttons and the
 * overlays. Parts refer to each other through weak pointers, so a callback that outlives its
 * target does nothing. The order of the steps counts, since later ones find nodes by name, by page
 * index or by sibling position. Last, the screen is linked to AR, scenes, map, sheet and location
 * through one adapter component.
 */
#include "app/EditorScreens.h"

#include "app/AppScenes.h"
#include "app/DeviceMediaPicker.h"
#include "app/EditorPageMenu.h"
#include "app/SceneEditorControls.h"
#include "app/StationEditorControls.h"

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/SceneCollaborators.h"
#include "data/DatabaseManager.h"
#include "data/ILoginState.h"
#include "editor/AbstractOrganizer.h"
#include "editor/DeridiriManager.h"
#include "editor/DeridiriContentInfo.h"
#include "editor/DeridiriDynamicGridLayout.h"
#include "editor/EditorCollaborators.h"
#include "editor/ObjectItemCellManager.h"
#include "editor/ObjectOrganizer.h"
#include "editor/PullToRefresh.h"
#include "editor/RecyclingListView.h"
#include "editor/SceneListItemManager.h"
#include "editor/SceneListRow.h"
#include "editor/SceneOrganizer.h"
#include "engine/Button.h"
#include "engine/Dropdown.h"
#include "engine/Graphic.h"
#include "engine/InputField.h"
#include "engine/RawImage.h"
#include "engine/Texture2D.h"
#include "ui/ContextMenuBehaviour.h"
#include "ui/PoiPanelLayoutBinding.h"
#include "ui/PoiSheetBuilder.h"
#include "editor/StationListItemManager.h"
#include "editor/StationOrganizer.h"
#include "editor/TagToggleBehaviour.h"
#include "engine/Image.h"
#include "engine/Text.h"
#include "platform/map/MapView.h"
#include "engine/CanvasGroup.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/World.h"
#include "location/ContentManager.h"
#include "location/CurrentLocationManager.h"
#include "location/MapController.h"
#include "multiuser/MultipeerManager.h"
#include "ui/PoiBehaviour.h"
#include "ui/PopupWindow.h"

namespace Mirvel::App {

namespace {

// What the content screen needs of AR, the scenes, the map, the sheet and
// the location, each a thin pass-through.
class EditorLinks : public Engine::Component,
                    public Editor::IEditorAR,
                    public Editor::IEditorScenes,
                    public Editor::IEditorMap,
                    public Editor::IEditorPanel,
                    public Editor::IEditorLocation {
 public:
  // These stay empty for a part the caller did not give. Each method below gets its pointer anew
  // on every call, so a manager that is destroyed later turns its calls into no-ops or neutral
  // answers instead of leaving a dangling pointer.
  Engine::WeakPtr<ARCalibration::ARCalibrationManager> ar;
  Engine::WeakPtr<ARScene::ARSceneManager> scenes;
  Engine::WeakPtr<Location::MapController> map;
  Engine::WeakPtr<UI::PoiBehaviour> panel;
  Engine::WeakPtr<Location::CurrentLocationManager> location;

  // Without an AR manager the answer is false, the same as for AR that is switched off.
  bool IsAREnabled() const override { return ar.Get() && ar.Get()->IsAREnabled(); }
  // The result is a reference, so there must be an event to return even without AR: noAR_ stands
  // in. A listener that subscribed to noAR_ is not carried over if `ar` is set afterwards, so `ar`
  // has to be in place before anyone listens.
  Engine::Event<bool>& OnARChanged() override { return ar.Get() ? ar.Get()->OnARChanged() : noAR_; }
  bool IsCalibrated() const override { return ar.Get() && ar.Get()->IsCalibrated(); }
  void FakeARCalibration(bool setObjectsOriginToLowestGroundPlane) override {
    if (auto* a = ar.Get()) a->FakeARCalibration(setObjectsOriginToLowestGroundPlane);
  }
  void SetAREnabled(bool enabled) override {
    if (auto* a = ar.Get()) a->SetAREnabled(enabled);
  }
  void StartAR() override {
    if (auto* a = ar.Get()) a->StartAR();
  }

  // Null has two causes here: no scene manager, or a manager whose current scene node is empty.
  Engine::Node* CurrentSceneRoot() override { return scenes.Get() ? scenes.Get()->currentARSceneGO.Get() : nullptr; }
  void HideSceneOriginBoxInScene(Engine::Node& sceneRoot) override {
    if (auto* s = scenes.Get()) s->HideSceneOriginBoxInScene(&sceneRoot);
  }
  void HideNavigationTargetObjectInScene(Engine::Node& sceneRoot) override {
    if (auto* s = scenes.Get()) s->HideNavigationTargetObjectInScene(&sceneRoot);
  }
  void ToggleHumanOcclusionForScene() override {
    if (auto* s = scenes.Get()) s->ToggleHumanOcclusionForScene();
  }
  // Two weak pointers are passed in turn, the scene manager and its render quality object; if
  // either is empty the quality stays as it is.
  void SetMediumRenderQuality(bool withShadows) override {
    if (auto* s = scenes.Get())
      if (ARScene::ISceneRenderQuality* quality = s->renderQuality.Get()) quality->UseQuality(withShadows);
  }
  // Turns the scene manager's separate success and failure callbacks into the single `done` of the
  // interface. `done` may be empty, so both lambdas test it before the call.
  void DownloadAndPlaceObject(const std::shared_ptr<Data::SceneObjectRecord>& record,
                              std::function<void(float)> progress, PlaceDone done) override {
    // The fallback names IEditorScenes explicitly, which calls the interface's own implementation.
    // An unqualified call would dispatch back to this override and recurse without end. The moves
    // are harmless to the code below because this branch returns.
    ARScene::ARSceneManager* s = scenes.Get();
    if (!s) return IEditorScenes::DownloadAndPlaceObject(record, std::move(progress), std::move(done));
    s->DownloadAndPlaceObject(
        record,
        [done](std::shared_ptr<Data::AssetDownloadResult>) {
          // Success reports true with an empty status and an empty message; the download result
          // itself is not passed on.
          if (done) done(true, {}, {});
        },
        [done](Data::UploadDownloadHandlerStatus status, const Data::UploadDownloadError& error) {
          // `done` is copied into both lambdas, not moved, because either of them may be the one
          // that runs. The status goes out as its name, so the screen needs no knowledge of the
          // handler's enum.
          if (done) done(false, Data::UploadDownloadHandlerStatusName(status), error.message);
        },
        std::move(progress));
  }

  void FindAndSetClosestStation(bool force) override {
    if (auto* m = map.Get()) m->FindAndSetClosestStation(force);
  }
  void InitStationMarkersAndFindClosestStation(bool resetProgress, bool force) override {
    if (auto* m = map.Get()) m->InitStationMarkersAndFindClosestStation(resetProgress, force);
  }
  // The marker's place is the centre of the map view, with x as latitude and y as longitude. There
  // is no value when the map controller or its view is missing, which callers must tell apart from
  // a real coordinate.
  std::optional<Data::GeoLocation> MarkerLocation() const override {
    const Platform::Map::MapView* view = map.Get() ? map.Get()->map.Get() : nullptr;
    if (!view) return std::nullopt;
    const Platform::Map::Vector2d& centre = view->CenterLatitudeLongitude();
    return Data::GeoLocation(centre.x, centre.y);
  }
  // The counterpart of MarkerLocation: latitude goes into x and longitude into y. Both methods
  // must keep the same order, or a location read and written back would have its axes swapped.
  void MoveMapTo(const Data::GeoLocation& where) override {
    if (Platform::Map::MapView* view = map.Get() ? map.Get()->map.Get() : nullptr)
      view->UpdateMap(Platform::Map::Vector2d(where.latitude, where.longitude));
  }
  void DirectToCurrentStation() override {
    if (auto* m = map.Get()) m->DirectToCurrentStation(false);
  }

  void Hide(bool fully) override {
    if (auto* p = panel.Get()) p->Hide(fully);
  }
  void Show(bool navBarContentOnly, bool navBarUpperPartOnly, float offset) override {
    if (auto* p = panel.Get()) p->Show(navBarContentOnly, navBarUpperPartOnly, offset);
  }
  void PopulateAll() override {
    if (auto* p = panel.Get()) p->Populate(UI::PoiBehaviourBase::Location::All);
  }

  // Without a location manager this gives a default-constructed GeoLocation, not an empty optional
  // as MarkerLocation does, so the caller cannot see from the type that the location is unknown.
  Data::GeoLocation GetCurrentLocation() const override {
    return location.Get() ? location.Get()->GetCurrentLocation() : Data::GeoLocation{};
  }

 private:
  Engine::Event<bool> noAR_;
};

Engine::Text* TextNode(Engine::World& world, Engine::Node& parent, const std::string& name) {
  return UiNode(world, parent, name)->AddComponent<Engine::Text>();
}

// A list cell's laid-out size, which it reports to its list.
// A clear graphic over the whole node, so a finger anywhere on it lands
// there and not on its texts and pictures (nor a neighbour's).
void TapArea(Engine::Node& node) {
  // The lambda is held in a std::function and captures that variable by reference so that it can
  // call itself; it must therefore not be kept beyond this call. It switches off the graphics of
  // the descendants only, not one on `node` itself. Children added after TapArea keep their own
  // touch handling, so the factories call it once the cell's texts and pictures exist.
  const std::function<void(Engine::Node&)> quiet = [&quiet](Engine::Node& n) {
    for (Engine::Node* child : n.Children()) {
      if (auto* graphic = child->GetComponent<Engine::Graphic>()) graphic->SetRaycastTarget(false);
      quiet(*child);
    }
  };
  quiet(node);
  node.AddComponent<Engine::Image>()->SetColor(glm::vec4(1.0f, 1.0f, 1.0f, 0.0f));
}

// The width 1080 is that of the list column set in BuildContentScreen, and the height is the
// organizer's kCellHeight. A cell without a RectTransform is left unsized.
void SizeRow(Editor::DeridiriItem& cell, float height) {
  if (auto* rect = cell.GetNode().GetComponent<Engine::RectTransform>()) rect->SetSizeDelta({1080.0f, height});
}

// A station row or the detail editor, with its texts.
Editor::StationListItemManager* StationItem(Engine::World& world, Engine::Node& parent, const std::string& name) {
  // Makes just what a row and the detail editor have in common. The caller adds the rest: a row
  // gets its size, tap area and button, the detail editor its flag, card grids and controls, and
  // both get the pointer to the screen.
  Engine::Node* node = UiNode(world, parent, name);
  auto* item = node->AddComponent<Editor::StationListItemManager>();
  item->titleText = TextNode(world, *node, "Title")->Weak<Engine::Text>();
  item->distanceText = TextNode(world, *node, "Distance")->Weak<Engine::Text>();
  item->stationOrder = TextNode(world, *node, "Number")->Weak<Engine::Text>();
  item->idText = TextNode(world, *node, "Id")->Weak<Engine::Text>();
  return item;
}

// A content card of an editor's grid: title, thumbnail, shadow and its
// popped-out controls.
Engine::Template CardTemplate(const char* name) {
  // The lambda captures nothing and runs for each card made from the template, so every card has
  // nodes of its own. The node names are the same whatever `name` is.
  return Engine::Template{name, [](Engine::World& w, Engine::Node& root) {
                            root.AddComponent<Engine::RectTransform>();
                            auto* info = root.AddComponent<Editor::DeridiriContentInfo>();
                            // The title gets no pointer in `info`, unlike the thumbnail, shadow
                            // and popped-out part; it can be reached only through the card's node
                            // tree, so its name matters.
                            w.CreateNode("Title", &root)->AddComponent<Engine::Text>();
                            Engine::Node* picture = w.CreateNode("Thumbnail", &root);
                            picture->AddComponent<Engine::RectTransform>();
                            info->thumbnail = picture->AddComponent<Engine::RawImage>()->Weak<Engine::RawImage>();
                            Engine::Node* shadow = w.CreateNode("Shadow", &root);
                            // Shadow and popped-out controls start inactive, so a new card shows
                            // only its plain state until something activates them.
                            shadow->SetActive(false);
                            info->uiShadowImage = shadow->Weak();
                            Engine::Node* popped = w.CreateNode("PoppedOut", &root);
                            popped->AddComponent<Engine::Button>();
                            popped->SetActive(false);
                            info->poppedOutUI = popped->Weak();
                          }};
}

// A grid of content cards.
Engine::WeakPtr<Editor::DeridiriDynamicGridLayout> CardGrid(Engine::World& world, Engine::Node& parent, const char* name) {
  // Rows and fillers are bare rectangles without graphics: they only take up space in the layout,
  // while the visible cards come from the templates set on the editor. The returned pointer is
  // weak; the component lives on the new node.
  auto* layout = UiNode(world, parent, name)->AddComponent<Editor::DeridiriDynamicGridLayout>();
  layout->rowTemplate = {"Row", [](Engine::World&, Engine::Node& row) { row.AddComponent<Engine::RectTransform>(); }};
  layout->fillerTemplate = {"Filler",
                            [](Engine::World&, Engine::Node& filler) { filler.AddComponent<Engine::RectTransform>(); }};
  return layout->Weak<Editor::DeridiriDynamicGridLayout>();
}

// The add card that ends an editor's grid.
Engine::Template AddCardTemplate() {
  // The button sits on the card's root and the picture on a child. There is no DeridiriContentInfo
  // here, so code that walks a grid's cards must not expect one on this card.
  return {"AddCard", [](Engine::World& w, Engine::Node& root) {
            root.AddComponent<Engine::RectTransform>();
            root.AddComponent<Engine::Button>();
            w.CreateNode("Picture", &root)->AddComponent<Engine::RawImage>();
          }};
}

// The detail editor's card grids (scenes, or no-AR media) and their cards.
void AddCardSection(Engine::World& world, Editor::StationListItemManager& detail) {
  // Both grids are made up front and have their own card template, while one add card template
  // serves the two of them.
  detail.deridiriStationSceneParent = CardGrid(world, detail.GetNode(), "SceneCards");
  detail.deridiriMediaObjectParent = CardGrid(world, detail.GetNode(), "MediaCards");
  detail.sceneCardTemplate = CardTemplate("SceneCard");
  detail.mediaCardTemplate = CardTemplate("MediaCard");
  detail.addContentCard = AddCardTemplate();
  // Two separate 4 by 4 textures, one for each state of the dotted box, held by shared pointer so
  // that they live as long as anything uses them.
  detail.dottedBoxOpen = std::make_shared<Engine::Texture2D>(4, 4);
  detail.dottedBoxClosed = std::make_shared<Engine::Texture2D>(4, 4);
}

// The detail editor's thumbnail, tag switches and preview buttons.
void AddFurtherFields(Engine::World& world, Editor::StationListItemManager& detail) {
  // The thumbnail keeps a pointer to its RawImage, whereas the tags section and the preview
  // buttons are kept as nodes.
  detail.thumbnailImage = UiNode(world, detail.GetNode(), "Thumbnail")->AddComponent<Engine::RawImage>()->Weak<Engine::RawImage>();
  // The tag switches' template comes with the editor's controls.
  detail.deridiriTagsListSection = UiNode(world, detail.GetNode(), "Tags")->Weak();
  detail.deridiriARPreviewButton = UiNode(world, detail.GetNode(), "ARPreview")->Weak();
  detail.deridiriNoARPreviewButton = UiNode(world, detail.GetNode(), "NoARPreview")->Weak();
}

// The scene editor over the scene list: its texts, station badges and the
// object cards' grid.
Editor::SceneListItemManager* BuildSceneEditor(Engine::World& world, Engine::Node& root, Editor::DeridiriManager& screen) {
  // The name "SceneDetail" is also what BuildContentScreenButtons searches for, so the two must
  // change together. The editor is made under the Scenes page here and moved up to the screen's
  // view later by BuildContentScreen.
  Engine::Node* node = UiNode(world, root, "SceneDetail");
  auto* detail = node->AddComponent<Editor::SceneListItemManager>();
  detail->isDetailView = true;
  detail->titleText = TextNode(world, *node, "Title")->Weak<Engine::Text>();
  detail->distanceText = TextNode(world, *node, "Distance")->Weak<Engine::Text>();
  detail->idText = TextNode(world, *node, "Id")->Weak<Engine::Text>();
  detail->deridiriStationsNumbersParent = UiNode(world, *node, "StationBadges")->Weak();
  // Each badge is a rectangle with a "Number" text below it; the lambda captures nothing, so the
  // template can be used long after this function has returned.
  detail->deridiriStationsNumbersTemplate = {"Badge", [](Engine::World& w, Engine::Node& badge) {
                                               badge.AddComponent<Engine::RectTransform>();
                                               w.CreateNode("Number", &badge)->AddComponent<Engine::Text>();
                                             }};
  // The object cards share the station editor's card and grid design.
  detail->deridiriSceneObjectParent = CardGrid(world, *node, "ObjectCards");
  detail->deridiriSceneObjectTemplate = CardTemplate("ObjectCard");
  detail->addContentCard = AddCardTemplate();
  detail->dottedBoxOpen = std::make_shared<Engine::Texture2D>(4, 4);
  detail->dottedBoxClosed = std::make_shared<Engine::Texture2D>(4, 4);
  detail->deridiriManager = screen.Weak<Editor::DeridiriManager>();
  // The controls are added after the fields above are filled, so their builder gets an editor with
  // its texts, grid, templates and screen pointer in place. Only then is the node made inactive,
  // and the editor starts hidden.
  BuildSceneEditorControls(world, *detail);
  node->SetActive(false);
  return detail;
}

// The station page's list: a recycling list of station rows and the
// detail editor over it.
Editor::AbstractOrganizer* BuildStationList(Engine::World& world, Engine::Node& root, Editor::DeridiriManager& screen) {
  // The organizer sits on the page's root, with the list and the detail editor as children of that
  // root. The editor is made after the list, so it comes later among the siblings and stands over
  // it.
  auto* organizer = root.AddComponent<Editor::StationOrganizer>();
  Engine::Node* listNode = UiNode(world, root, "List");
  auto* list = listNode->AddComponent<Editor::RecyclingListView>();
  auto weakScreen = screen.Weak<Editor::DeridiriManager>();
  // The list keeps this factory and calls it for its cells after this function has returned. It
  // holds `world` by reference, so the world must outlive the list, and the screen weakly, so the
  // list does not keep the screen alive.
  list->cellFactory = [&world, weakScreen](Engine::Node& container) -> Editor::DeridiriItem* {
    Editor::StationListItemManager* row = StationItem(world, container, "StationRow");
    SizeRow(*row, Editor::StationOrganizer::kCellHeight);
    row->deridiriManager = weakScreen;
    // Comes after StationItem, which has made the four texts by then, so all four stop taking
    // touches and the whole row acts as one target for the button added next.
    TapArea(row->GetNode());
    // The lambda holds the row weakly: a tap that arrives once the row is gone finds an empty
    // pointer and does nothing.
    row->Listen(row->GetNode().AddComponent<Engine::Button>()->OnClick(),
                [weakRow = row->Weak<Editor::StationListItemManager>()] {
                  if (Editor::StationListItemManager* r = weakRow.Get()) r->OnRowTapped();
                });
    return row;
  };
  organizer->scrollList = list->Weak<Editor::RecyclingListView>();
  Editor::StationListItemManager* detail = StationItem(world, root, "StationDetail");
  // Rows and the editor are the same component class; this flag is what marks the one instance
  // that edits. Rows are left with the flag as it was constructed.
  detail->isDetailView = true;
  AddCardSection(world, *detail);
  AddFurtherFields(world, *detail);
  BuildStationEditorControls(world, *detail);
  detail->deridiriManager = weakScreen;
  // Hidden last, after the sections and controls are built. BuildContentScreen later ties the page
  // menu's visibility to this same node.
  detail->GetNode().SetActive(false);
  organizer->detailEditor = detail->Weak<Editor::StationListItemManager>();
  return organizer;
}

// The scene page's list of scene rows.
Editor::AbstractOrganizer* BuildSceneList(Engine::World& world, Engine::Node& root, Editor::DeridiriManager& screen) {
  // Follows the same pattern as BuildStationList, but the rows are a class of their own,
  // SceneListRow, while the editor is a SceneListItemManager.
  auto* organizer = root.AddComponent<Editor::SceneOrganizer>();
  auto* list = UiNode(world, root, "List")->AddComponent<Editor::RecyclingListView>();
  auto weakScreen = screen.Weak<Editor::DeridiriManager>();
  list->cellFactory = [&world, weakScreen](Engine::Node& container) -> Editor::DeridiriItem* {
    Engine::Node* node = UiNode(world, container, "SceneRow");
    auto* row = node->AddComponent<Editor::SceneListRow>();
    SizeRow(*row, Editor::SceneOrganizer::kCellHeight);
    row->titleText = TextNode(world, *node, "Title")->Weak<Engine::Text>();
    row->distanceText = TextNode(world, *node, "Distance")->Weak<Engine::Text>();
    row->deridiriManager = weakScreen;
    // Must follow the two texts, or they would go on catching touches meant for the row.
    TapArea(*node);
    auto* tap = node->AddComponent<Engine::Button>();
    row->Listen(tap->OnClick(), [weakRow = row->Weak<Editor::SceneListRow>()] {
      if (Editor::SceneListRow* r = weakRow.Get()) r->OnRowTapped();
    });
    return row;
  };
  organizer->scrollList = list->Weak<Editor::RecyclingListView>();
  // The organizer keeps a weak pointer to the editor component, not a path to its node, so the
  // pointer still holds after the editor is moved out of this page.
  organizer->detailEditor = BuildSceneEditor(world, root, screen)->Weak<Editor::SceneListItemManager>();
  return organizer;
}

// The asset page: the catalog's list of asset cells and its type filter,
// whose options follow the kinds' order.
Editor::AbstractOrganizer* BuildAssetList(Engine::World& world, Engine::Node& root, Editor::DeridiriManager& screen) {
  // Unlike the other two pages this one has no detail editor: a tap on a cell goes to the cell's
  // own OnSelect.
  auto* organizer = root.AddComponent<Editor::ObjectOrganizer>();
  auto* list = UiNode(world, root, "List")->AddComponent<Editor::RecyclingListView>();
  auto weakScreen = screen.Weak<Editor::DeridiriManager>();
  list->cellFactory = [&world, weakScreen](Engine::Node& container) -> Editor::DeridiriItem* {
    Engine::Node* node = UiNode(world, container, "AssetCell");
    auto* cell = node->AddComponent<Editor::ObjectItemCellManager>();
    SizeRow(*cell, Editor::ObjectOrganizer::kCellHeight);
    cell->titleText = TextNode(world, *node, "Title")->Weak<Engine::Text>();
    cell->typeText = TextNode(world, *node, "Type")->Weak<Engine::Text>();
    cell->varevedodoImage = UiNode(world, *node, "Thumbnail")->AddComponent<Engine::RawImage>()->Weak<Engine::RawImage>();
    cell->loadingProgressBG = UiNode(world, *node, "Progress")->AddComponent<Engine::Image>()->Weak<Engine::Image>();
    cell->loadingSpinner = UiNode(world, *node, "Spinner")->Weak();
    // The actions node has its own button, apart from the one on the cell's root that selects the
    // asset.
    Engine::Node* actions = UiNode(world, *node, "Actions");
    actions->AddComponent<Engine::Button>();
    cell->actionsButton = actions->Weak();
    cell->deridiriManager = weakScreen;
    // Placed after the thumbnail and the progress image as well as the texts, so these pictures no
    // longer take touches either.
    TapArea(*node);
    cell->Listen(node->AddComponent<Engine::Button>()->OnClick(), [weakCell = cell->Weak<Editor::ObjectItemCellManager>()] {
      if (Editor::ObjectItemCellManager* c = weakCell.Get()) c->OnSelect();
    });
    return cell;
  };
  organizer->scrollList = list->Weak<Editor::RecyclingListView>();
  Engine::Node* typeFilter = UiNode(world, root, "TypeFilter");
  auto* dropdown = typeFilter->AddComponent<Engine::Dropdown>();
  // The position of a label is its option index: "All" is 0, "Prefab" 1, "Image" 2 and so on to
  // "Gltf" at 6. "All" comes before the kinds, so a kind's index is one more than its place among
  // them. Adding or moving a label shifts those after it.
  dropdown->AddOptions(std::vector<std::string>{"All", "Prefab", "Image", "Video", "Video Loop", "Audio", "Gltf"});
  organizer->filterListTypeDropdown = dropdown->Weak<Engine::Dropdown>();
  // The filter is handed out twice: the organizer gets the Dropdown to read the choice, the screen
  // gets the node that holds it.
  screen.sortByTypeUI = typeFilter->Weak();
  return organizer;
}

// The delete menu: a bottom sheet with one entry per action.
UI::ContextMenuBehaviour* BuildContextMenu(Engine::World& world, Engine::Node& canvas) {
  // The sheet is made under the canvas and not under the screen's view, so hiding the view does
  // not hide the menu.
  const UI::PoiSheetNodes sheet = UI::BuildPoiSheet(world, canvas, "ContextMenu", 600.0f);
  sheet.root->AddComponent<UI::PoiPanelLayoutBinding>();
  auto* menu = sheet.root->AddComponent<UI::ContextMenuBehaviour>();
  // Entries are 600 wide and 80 high, separators 600 wide and 2 high. The two widths should stay
  // equal so that the lines span the entries.
  menu->contextItemTemplate = {"Entry", [](Engine::World& w, Engine::Node& entry) {
                                 entry.AddComponent<Engine::RectTransform>()->SetSizeDelta({600.0f, 80.0f});
                                 entry.AddComponent<Engine::Button>();
                                 w.CreateNode("Label", &entry)->AddComponent<Engine::Text>();
                               }};
  menu->separatorTemplate = {"Separator", [](Engine::World&, Engine::Node& separator) {
                               separator.AddComponent<Engine::RectTransform>()->SetSizeDelta({600.0f, 2.0f});
                             }};
  return menu;
}

// A button of the content screen's own; its parent is a point in the middle
// of the screen, `pivot` the button's corner that stands at `offset` from it.
Engine::Button* ScreenButton(Engine::World& world, Engine::Node& parent, const std::string& name, glm::vec2 pivot,
                             glm::vec2 offset, const std::string& text) {
  // Both anchors are the parent's middle, so `offset` counts from there with y upwards. With pivot
  // {0, 0} and offset {-520, -940} the button's lower left corner is at that point, and its 260 by
  // 100 area runs from -520 to -260 across and from -940 to -840 in height.
  Engine::Node* node = UiNode(world, parent, name);
  node->GetComponent<Engine::RectTransform>()->SetGeometry({0.5f, 0.5f}, {0.5f, 0.5f}, pivot, {260, 100}, offset);
  node->AddComponent<Engine::Image>();
  auto* label = UiNode(world, *node, "Label")->AddComponent<Engine::Text>();
  label->SetText(text);
  // The label lies over the button's image; with its raycast off, a tap on the text reaches the
  // image on the button's own node.
  label->SetRaycastTarget(false);
  return node->AddComponent<Engine::Button>();
}

// The screen's back and add controls, the station page's control that
// places a new station on the map, and the placement overlay's confirm
// control. They stand over the lists and under the editors.
void BuildContentScreenButtons(Engine::World& world, Engine::Node& view, Engine::Node& placement,
                               Editor::DeridiriManager& screen) {
  using Screen = Editor::DeridiriManager;
  // The handlers below capture this weak pointer and test it on each tap, so they never use a
  // screen that has been destroyed.
  auto weak = screen.Weak<Screen>();
  // The list column runs from 680 down to -820, as its top is at 680 and it is 1500 high. The
  // button's top is at -840, so 20 units stay free between them.
  Engine::Button* back = ScreenButton(world, view, "BackButton", {0, 0}, {-520, -940}, "Back");
  screen.Listen(back->OnClick(), [weak] {
    if (Screen* s = weak.Get()) s->OnBackButton();
  });
  // The pivot {1, 0} makes this the mirror image of the back button: it runs from 260 to 520
  // across, at the same height.
  Engine::Button* add = ScreenButton(world, view, "AddButton", {1, 0}, {520, -940}, "+");
  screen.addContentButton = add->GetNode().Weak();
  screen.Listen(add->OnClick(), [weak] {
    if (Screen* s = weak.Get()) s->AddNewListItem();
  });
  // The scene editor comes in over them.
  if (Engine::Node* sceneEditor = view.Find("SceneDetail")) {
    // Taking the editor's index pushes the editor up by one, so its index is read again for the
    // second button. With the editor at 5, back goes to 5 and the editor to 6; add then goes to 6
    // and the editor to 7. Without this both buttons, made later, would stand over the editor. The
    // lookup relies on the editor being under `view` by now.
    back->GetNode().SetSiblingIndex(sceneEditor->SiblingIndex());
    add->GetNode().SetSiblingIndex(sceneEditor->SiblingIndex());
  }
  // Relies on Stations being the first page that BuildContentScreen pushes; a new page order there
  // must be matched here.
  if (Engine::Node* stations = screen.screens.empty() ? nullptr : screen.screens[0].root.Get()) {
    // As a child of the stations page the button comes and goes with it. It runs from -130 to 130
    // across, between back and add. Placed at the list's index plus one, it moves the later
    // siblings up: with the list at 1 and the editor at 2, the button takes 2 and the editor
    // becomes 3.
    Engine::Button* place = ScreenButton(world, *stations, "PlaceNewStationButton", {0.5f, 0}, {0, -940}, "Place");
    screen.Listen(place->OnClick(), [weak] {
      if (Screen* s = weak.Get()) s->EnableStationPlacementMode(Screen::PlacementMode::NewStation, nullptr, {});
    });
    // Over the list, under the station editor.
    if (Engine::Node* list = stations->Find("List")) place->GetNode().SetSiblingIndex(list->SiblingIndex() + 1);
  }
  // A child of the placement overlay, so it is shown only together with it.
  Engine::Button* confirm = ScreenButton(world, placement, "PlaceMarkerButton", {0.5f, 0}, {0, -700}, "OK");
  screen.Listen(confirm->OnClick(), [weak] {
    if (Screen* s = weak.Get()) s->PlaceMarker();
  });
}

}  // namespace

// Expects live `world`, `canvas` and `managers`; the pointers in `parts` may be null, and what
// depends on them then stays unlinked. The returned pointer does not own the screen, which is a
// component of the "ContentScreen" node.
Editor::DeridiriManager* BuildContentScreen(Engine::World& world, Engine::Node& canvas, Engine::Node& managers,
                                            const EditorParts& parts) {
  Engine::Node* view = UiNode(world, canvas, "ContentScreen");
  auto* group = view->AddComponent<Engine::CanvasGroup>();
  // The screen component is made before the pages because their builders take it by reference and
  // put weak pointers to it into rows, editors and cells.
  auto* screen = view->AddComponent<Editor::DeridiriManager>();
  screen->view = view->Weak();
  screen->deridiriCanvasGroup = group->Weak<Engine::CanvasGroup>();
  screen->loadingParent = UiNode(world, *view, "Loading")->Weak();
  // The three pages; the scene and asset lists are neutral until they exist.
  const std::pair<const char*, Editor::DeridiriManager::DeridiriScreenType> pages[] = {
      {"Stations", Editor::DeridiriManager::DeridiriScreenType::Stations},
      {"Scenes", Editor::DeridiriManager::DeridiriScreenType::Scenes},
      {"Objects", Editor::DeridiriManager::DeridiriScreenType::Objects},
  };
  // The order of `pages` becomes the order of `screens`, and BuildContentScreenButtons takes index
  // 0 for the stations page. Each pass builds one page completely before its entry is pushed.
  for (const auto& [name, type] : pages) {
    Engine::Node* root = UiNode(world, *view, name);
    root->AddComponent<Engine::CanvasGroup>();
    Engine::Node* content = UiNode(world, *root, "Content");
    Editor::AbstractOrganizer* organizer = type == Editor::DeridiriManager::DeridiriScreenType::Stations
                                               ? BuildStationList(world, *root, *screen)
                                           : type == Editor::DeridiriManager::DeridiriScreenType::Scenes
                                               ? BuildSceneList(world, *root, *screen)
                                               : BuildAssetList(world, *root, *screen);
    // Set here once for all three kinds of organizer, since the page builders leave it empty.
    organizer->deridiriManager = screen->Weak<Editor::DeridiriManager>();
    // The list's column: the screen's width, from under the page menu down.
    if (Engine::Node* list = root->Find("List"))
      list->GetComponent<Engine::RectTransform>()->SetGeometry({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 1.0f},
                                                               {1080.0f, 1500.0f}, {0.0f, 680.0f});
    auto* pull = root->AddComponent<Editor::PullToRefresh>();
    // The pull gesture knows the organizer only by its abstract base, so the same component serves
    // each page.
    pull->organizer = organizer->Weak<Editor::AbstractOrganizer>();
    Engine::Node* hint = UiNode(world, *root, "ReleaseToRefresh");
    hint->SetActive(false);
    pull->releaseToRefreshHint = hint->Weak();
    Editor::DeridiriManager::DeridiriScreen page;
    page.content = content->Weak();
    page.type = type;
    page.root = root->Weak();
    page.organizer = organizer->Weak<Editor::AbstractOrganizer>();
    // The entry is complete when it is pushed, as push_back stores a copy and later changes to
    // `page` would be lost. The organizer lookups after the loop need the pages to be registered
    // first.
    screen->screens.push_back(page);
  }

  // Over the lists; the station editor hides it while it shows, and the
  // scene editor comes in over it.
  BuildContentPageMenu(world, *view, *screen);
  // Organizer returns the abstract base, so a cast is needed to reach detailEditor. If the cast or
  // the pointer gives null, the menu is simply not tied to the editor.
  if (auto* stations = dynamic_cast<Editor::StationOrganizer*>(screen->Organizer(Editor::DeridiriManager::DeridiriScreenType::Stations)))
    if (Editor::StationListItemManager* editor = stations->detailEditor.Get())
      HidePageMenuWhileShown(editor->GetNode(), *view);

  // The scene editor comes in over whichever page opened it (a scene row or
  // a station editor's scene card), above every page.
  if (auto* scenes = dynamic_cast<Editor::SceneOrganizer*>(screen->Organizer(Editor::DeridiriManager::DeridiriScreenType::Scenes)))
    if (Editor::SceneListItemManager* editor = scenes->detailEditor.Get()) {
      // As a child of the Scenes page the editor would be hidden along with that page, even when
      // it was opened from a station. Under the view it depends on no page.
      editor->GetNode().SetParent(view, false);
      // Last among the children made so far, and so above the page menu. The view's later children
      // would come above it, which is why the back and add buttons are put below it again.
      editor->GetNode().SetAsLastSibling();
    }

  // The one text filter of all pages.
  screen->filterField = UiNode(world, *view, "Filter")->AddComponent<Engine::InputField>()->Weak<Engine::InputField>();
  screen->contextMenu = BuildContextMenu(world, canvas)->Weak<UI::ContextMenuBehaviour>();

  // The upload and delete progress bar.
  Engine::Node* bar = UiNode(world, *view, "LoadingBar");
  screen->loadingBar = bar->Weak();
  screen->loadingBarProgressImage = UiNode(world, *bar, "Progress")->AddComponent<Engine::Image>()->Weak<Engine::Image>();
  bar->SetActive(false);

  // The placement overlay over the map, with the station number on its marker.
  Engine::Node* placement = UiNode(world, canvas, "StationPlacement");
  // The overlay belongs to the canvas, beside the content screen and not inside it, so it can show
  // over the map while the screen's view is hidden.
  screen->stationPlacementParent = placement->Weak();
  screen->markerText = TextNode(world, *UiNode(world, *placement, "Marker"), "Number")->Weak<Engine::Text>();
  // Called at this point because it needs the filled `screens`, the scene editor already moved
  // under the view, and the placement node as a parent for its confirm button.
  BuildContentScreenButtons(world, *view, *placement, *screen);
  placement->SetActive(false);

  // One component implements all five interfaces and lives under the managers, outside the canvas,
  // so hiding the screen does not deactivate it.
  auto* links = world.CreateNode("ContentScreenLinks", &managers)->AddComponent<EditorLinks>();
  // Each part is tested because Weak is called through its pointer. A missing one leaves the link
  // empty, and the adapter's methods then give their fallbacks.
  if (parts.ar) links->ar = parts.ar->Weak<ARCalibration::ARCalibrationManager>();
  if (parts.scenes) links->scenes = parts.scenes->Weak<ARScene::ARSceneManager>();
  if (parts.map) links->map = parts.map->Weak<Location::MapController>();
  if (parts.panel) links->panel = parts.panel->Weak<UI::PoiBehaviour>();
  if (parts.location) links->location = parts.location->Weak<Location::CurrentLocationManager>();
  // These five are set whatever parts were given, so the screen always gets an adapter to talk to;
  // a missing part shows only in the neutral answers.
  screen->arCalibration = links->Weak<Editor::IEditorAR>();
  screen->arScenes = links->Weak<Editor::IEditorScenes>();
  screen->map = links->Weak<Editor::IEditorMap>();
  screen->poiPanel = links->Weak<Editor::IEditorPanel>();
  screen->location = links->Weak<Editor::IEditorLocation>();
  screen->databaseManager = parts.databaseManager;
  // Unlike the five links above, these pointers go straight to the part, so a missing one leaves
  // the screen's own pointer empty.
  if (parts.channel) screen->multipeerManager = parts.channel->Weak<Data::IMultipeerManager>();
  if (parts.popup) screen->popup = parts.popup->Weak<General::IPopupWindow>();
  if (parts.content) screen->contentManager = parts.content->Weak<Location::ContentManager>();
  screen->loginState = parts.loginState;
  screen->mediaPicker = parts.mediaPicker;
  // The device's picker is made only when the caller's picker is empty at this moment. A given
  // picker that is destroyed later is not replaced.
  if (!screen->mediaPicker.Get())
    screen->mediaPicker = world.CreateNode("DeviceMediaPicker", &managers)
                              ->AddComponent<DeviceMediaPicker>()
                              ->Weak<Editor::IMediaPicker>();
  return screen;
}

}  // namespace Mirvel::App
