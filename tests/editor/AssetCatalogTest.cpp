// The asset catalog: which listed assets it shows and as what kind, the
// rights filter (an e-mail folder counts only when it is the user's whole
// address), the type filter with the pickers' modes, and the picker's
// callback, which belongs to the picker that asked and dies with it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/AssetListEntry.h"
#include "data/SceneObjectRecord.h"
#include "editor/ObjectItemCellManager.h"
#include "editor/ObjectOrganizer.h"
#include "EditorTestRig.h"

namespace Mirvel::Editor::Testing {
namespace {

using Data::ObjectAssetType;

// Checks the asset catalog in two layers. The first tests hand made-up list entries to the static
// Classify and look at which items come out, of which kind and for which viewer. The later ones
// use CatalogDevice, which hangs a live catalog into the editor screen as its asset page, and then
// call its filters or tap cells. A tap goes to the waiting picker if there is one and otherwise
// counts as browsing, so these tests depend on the order of opening, settling and tapping.
Data::AssetListEntry Entry(const std::string& path, const std::string& name, const std::string& ext,
                           bool cms = false) {
  Data::AssetListEntry e;
  // CMS assets get an address unlike their path, so a mix-up of the two shows. Local ones use the
  // path, or name and extension without one: an empty path with still and png gives still.png.
  e.address = cms ? "cms-" + name : (path.empty() ? name + "." + ext : path);
  e.name = name;
  e.extension = ext;
  e.path = path;
  e.isFromWebCMS = cms;
  return e;
}

// Drops the records Classify collects, for tests that look at the listed items alone. The default
// viewer is not restricted.
std::vector<ObjectItemData> Classify(const std::vector<Data::AssetListEntry>& assets, const CatalogViewer& viewer = {}) {
  std::vector<std::shared_ptr<Data::SceneObjectRecord>> records;
  return ObjectOrganizer::Classify(assets, viewer, records);
}

TEST(AssetCatalog, ClassifiesByFolderAndExtension) {
  // The folder decides first: clip.png is an image in _Vista Images and hidden in Elsewhere.
  // Without a path the extension decides. A bundle from the CMS is listed from any folder, and a
  // .glb is Gltf from the CMS but Prefab otherwise. Names ending in _thumbnail or a size such as
  // _256x256 are left out, so derived pictures do not appear as assets.
  struct Case {
    Data::AssetListEntry asset;
    std::optional<ObjectAssetType> listedAs;
  } cases[] = {
      {Entry("Tour/_Vista Images/clip.png", "clip", "png"), ObjectAssetType::Image},
      {Entry("Tour/_Vista Images/clip_thumbnail.png", "clip_thumbnail", "png"), std::nullopt},
      {Entry("Tour/_Vista Images/clip_256x256.jpg", "clip_256x256", "jpg"), std::nullopt},
      {Entry("Tour/Elsewhere/clip.png", "clip", "png"), std::nullopt},
      {Entry("Tour/Elsewhere/bundle", "bundle", "bundle", true), ObjectAssetType::Prefab},
      {Entry("Tour/_VideosLooping/loop.mov", "loop", "mov"), ObjectAssetType::VideoLoop},
      {Entry("Tour/_Videos/walk.mov", "walk", "mov"), ObjectAssetType::Video},
      {Entry("Tour/_Object Prefabs/model.glb", "model", "glb", true), ObjectAssetType::Gltf},
      {Entry("Tour/_Object Prefabs/model.glb", "model", "glb"), ObjectAssetType::Prefab},
      {Entry("", "still", "png"), ObjectAssetType::Image},
      {Entry("", "film", "mp4"), ObjectAssetType::Video},
      {Entry("", "song", "mp3"), ObjectAssetType::Audio},
      {Entry("Tour/_Audio/notes.txt", "notes", "txt"), std::nullopt},
  };
  for (const Case& c : cases) {
    // Each asset is classified alone, so that no other entry can hide it as a duplicate.
    const std::vector<ObjectItemData> listed = Classify({c.asset});
    // Must be an ASSERT: the lines below read the first element.
    ASSERT_EQ(listed.size(), c.listedAs ? 1u : 0u) << c.asset.path << " " << c.asset.name;
    if (!c.listedAs) continue;
    EXPECT_EQ(listed[0].type, *c.listedAs) << c.asset.path;
    EXPECT_EQ(listed[0].sceneObject->objectID.Text(), c.asset.name);
    // The record is asked for the path that belongs to its type, so this fails if the address was
    // stored for another kind.
    EXPECT_EQ(listed[0].sceneObject->GetPathFromAssetType(), c.asset.address) << c.asset.path;
  }
  // A looping video is marked twice, by its type and by the flag on its record; both have to
  // agree.
  const std::vector<ObjectItemData> loop = Classify({Entry("Tour/_VideosLooping/loop.mov", "loop", "mov")});
  EXPECT_TRUE(loop[0].sceneObject->isLooping);
  EXPECT_EQ(ObjectOrganizer::TypeName(ObjectAssetType::VideoLoop), "Videoloop");
}

TEST(AssetCatalog, TwoImagesAtOneAddressAreListedOnceButBothRecordsKept) {
  Data::AssetListEntry a = Entry("Tour/_Vista Images/a.png", "a", "png");
  // Copying keeps the address equal; the name alone differs, which tells below which of the two
  // was listed.
  Data::AssetListEntry b = a;
  b.name = "b";
  std::vector<std::shared_ptr<Data::SceneObjectRecord>> records;
  const auto listed = ObjectOrganizer::Classify({a, b}, {}, records);
  // The first entry at an address wins, so the order of the input list decides which name is
  // shown.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].sceneObject->objectID.Text(), "a");
  EXPECT_EQ(records.size(), 2u);
}

TEST(AssetCatalog, ARestrictedUserSeesOnlyTheirWholeFolderCommonAndAllowedPaths) {
  CatalogViewer viewer;
  viewer.restricted = true;
  viewer.email = "guide@example.org";
  // Grants a folder by its prefix, independent of any e-mail address. The trailing slash keeps a
  // folder such as Tour/SharedOld/ out.
  viewer.mayUsePath = [](const std::string& path) { return path.starts_with("Tour/Shared/"); };
  // Both bundles share one path inside a stranger's folder, so createdBy alone can make the
  // difference. It is compared as a whole address and without regard to case.
  Data::AssetListEntry ownBundle = Entry("Tour/x@y.org/_Object Prefabs/b", "ownBundle", "bundle", true);
  ownBundle.createdBy = "Guide@Example.org";
  Data::AssetListEntry otherBundle = Entry("Tour/x@y.org/_Object Prefabs/b", "otherBundle", "bundle", true);
  otherBundle.createdBy = "myguide@example.org";
  struct Case {
    Data::AssetListEntry asset;
    bool listed;
  } cases[] = {
      {Entry("Tour/guide@example.org/_Vista Images/a.png", "own", "png"), true},
      {Entry("Tour/GUIDE@example.org/_Vista Images/a.png", "ownUpper", "png"), true},
      // Addresses that merely contain the user's belong to someone else.
      {Entry("Tour/myguide@example.org/_Vista Images/a.png", "longer", "png"), false},
      {Entry("Tour/guide@example.org.evil/_Vista Images/a.png", "suffixed", "png"), false},
      {Entry("Tour/creator@example.org/_Vista Images/guide@example.org.png", "named", "png"), false},
      {Entry("Tour/Common/_Vista Images/a.png", "common", "png"), true},
      {Entry("Tour/Commoner@x.org/_Vista Images/a.png", "commoner", "png"), false},
      {Entry("Tour/Shared/_Vista Images/a.png", "allowed", "png"), true},
      {Entry("", "noPath", "png"), true},
      {ownBundle, true},
      {otherBundle, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Classify({c.asset}, viewer).size(), c.listed ? 1u : 0u) << c.asset.name;
  // Unrestricted (no login required, or a master login): everything in the type folders.
  EXPECT_EQ(Classify({cases[2].asset}).size(), 1u);
}

// The catalog as the asset page of the rig's content screen.
struct CatalogDevice : EditorDevice {
  // The using declarations make the two predicates callable from the tests without going through
  // the screen.
  struct Catalog : ObjectOrganizer {
    using ObjectOrganizer::FilterByStringPredicate;
    using ObjectOrganizer::FilterByTypePredicate;
  };
  Catalog* catalog = nullptr;
  CatalogDevice() {
    Engine::Node* page = world.CreateNode("Catalog", &screen->GetNode());
    page->AddComponent<Engine::CanvasGroup>();
    catalog = page->AddComponent<Catalog>();
    catalog->deridiriManager = screen->Weak<DeridiriManager>();
    // Slot 2 is the asset page: the screen needs both the organizer and its root node there to
    // open the catalog and to report it as the current organizer.
    screen->screens[2].organizer = catalog->Weak<AbstractOrganizer>();
    screen->screens[2].root = page->Weak();
  }
  // The entry and its asset share one scene object, as a pick hands out the record and tests
  // compare its id. The address doubles as that id.
  OrganizerListEntry Of(ObjectAssetType type, const std::string& address = "x") {
    OrganizerListEntry entry;
    entry.asset = std::make_shared<ObjectItemData>();
    entry.asset->type = type;
    entry.asset->assetAddress = address;
    // The folder is _Videos for every type, so the text filter test can prove that the folder part
    // is not searched.
    entry.asset->description = "Tour/_Videos/" + address;
    entry.asset->sceneObject = std::make_shared<Data::SceneObjectRecord>();
    entry.asset->sceneObject->objectID = address;
    entry.sceneObject = entry.asset->sceneObject;
    return entry;
  }
  // The cell is linked to the catalog and the screen before it gets its data. Its node in the
  // world owns it; the returned pointer is borrowed.
  ObjectItemCellManager* Cell(const OrganizerListEntry& entry) {
    auto* cell = world.CreateNode("Cell", &catalog->GetNode())->AddComponent<ObjectItemCellManager>();
    cell->parentOrganizer = catalog->Weak<AbstractOrganizer>();
    cell->deridiriManager = screen->Weak<DeridiriManager>();
    cell->SetData(entry.asset);
    return cell;
  }
};

TEST(AssetCatalog, ThePickersNarrowTheKindsShown) {
  CatalogDevice device;
  DeridiriManager& s = *device.screen;
  using T = ObjectAssetType;
  const T all[] = {T::Prefab, T::Image, T::Video, T::VideoLoop, T::Audio, T::Gltf};
  // Runs all six kinds through the type filter and keeps their order, so results can be compared
  // as whole lists.
  auto shown = [&](int dropdown) {
    std::vector<T> out;
    for (T t : all)
      if (device.catalog->FilterByTypePredicate(device.Of(t), dropdown)) out.push_back(t);
    return out;
  };
  // With no picker active, choice 0 shows everything but audio; sounds appear when the audio
  // picker asks for them.
  EXPECT_EQ(shown(0), (std::vector<T>{T::Prefab, T::Image, T::Video, T::VideoLoop, T::Gltf}));
  EXPECT_EQ(shown(2), (std::vector<T>{T::Image}));
  EXPECT_EQ(shown(5), (std::vector<T>{}));
  s.isAssigningAudioFile = true;
  EXPECT_EQ(shown(0), (std::vector<T>{T::Audio}));
  // Each flag is cleared before the next is set, so that every mode is tested alone.
  s.isAssigningAudioFile = false;
  s.isAssigningVideoFile = true;
  EXPECT_EQ(shown(0), (std::vector<T>{T::Video}));
  s.isAssigningVideoFile = false;
  s.isAssigningStationThumbnail = true;
  EXPECT_EQ(shown(0), (std::vector<T>{T::Image}));
  // The picker's mode and the dropdown must both accept a kind: choice 0 leaves images, choice 1
  // leaves nothing.
  EXPECT_EQ(shown(1), (std::vector<T>{}));
  s.isAssigningStationThumbnail = false;
  s.isAssigningNoARObject = true;
  // Assigning without AR drops prefabs and audio from the six kinds.
  EXPECT_EQ(shown(0), (std::vector<T>{T::Image, T::Video, T::VideoLoop, T::Gltf}));
}

TEST(AssetCatalog, TextFilterLooksAtTheAddressAndTheFileName) {
  CatalogDevice device;
  const OrganizerListEntry entry = device.Of(ObjectAssetType::Video, "Clip-42");
  // Case is ignored, so clip finds Clip-42, and an empty filter finds everything. _videos occurs
  // in the description's folder and must not match.
  for (auto [filter, found] : {std::pair{"", true}, {"clip", true}, {"42", true}, {"_videos", false}, {"x", false}})
    EXPECT_EQ(device.catalog->FilterByStringPredicate(entry, filter), found) << filter;
}

TEST(AssetCatalog, APickGoesToTheWaitingPickerOnce) {
  CatalogDevice device;
  device.Open();
  std::vector<std::string> picked;
  device.catalog->OpenObjectOrganizerForSelection(
      [&](std::shared_ptr<Data::SceneObjectRecord> r) { picked.push_back(r->objectID.Text()); });
  // Opening for a selection also switches the screen to the catalog; the frames let that finish
  // before the current organizer is checked.
  device.Settle();
  EXPECT_EQ(device.screen->CurrentOrganizer(), device.catalog);
  // Cleared so that the check after the tap shows the pick itself marked the data as changed.
  device.screen->dataChanged = false;
  ObjectItemCellManager* cell = device.Cell(device.Of(ObjectAssetType::Image, "photo"));
  cell->OnSelect();
  EXPECT_EQ(picked, (std::vector<std::string>{"photo"}));
  EXPECT_TRUE(device.screen->dataChanged);
  // The pick used up the callback, so the next tap on the same cell is treated as browsing.
  EXPECT_FALSE(device.catalog->IsPicking());
  // Browsing now: AR is off, so a tap only says so.
  cell->OnSelect();
  EXPECT_EQ(picked.size(), 1u);
  ASSERT_FALSE(device.popup->asked.empty());
  EXPECT_EQ(device.popup->asked.back().message, "Popup.Error.UncalibratedARObjectStation");
}

TEST(AssetCatalog, APickerLeftWithoutChoosingTakesNoLaterTap) {
  CatalogDevice device;
  device.Open();
  int picks = 0;
  device.catalog->OpenObjectOrganizerForSelection([&](std::shared_ptr<Data::SceneObjectRecord>) { ++picks; });
  device.Settle();
  // Leaving for another screen ends the pick. Coming back must not revive it, which is why the tap
  // is made after the return.
  device.screen->GoToStationsScreen();
  device.Settle();
  EXPECT_FALSE(device.catalog->IsPicking());
  device.screen->GoToObjectsScreen();
  device.Settle();
  device.Cell(device.Of(ObjectAssetType::Image, "photo"))->OnSelect();
  EXPECT_EQ(picks, 0);
  // Closing the screen drops a waiting pick as well.
  device.catalog->OpenObjectOrganizerForSelection([&](std::shared_ptr<Data::SceneObjectRecord>) { ++picks; });
  device.Close();
  EXPECT_FALSE(device.catalog->IsPicking());
}

TEST(AssetCatalog, OnlyTheOwnersCmsAssetsOfferTheDeleteMenu) {
  CatalogDevice device;
  device.login->email = "guide@example.org";
  // The menu needs both conditions: the asset comes from the CMS and its folder is the signed-in
  // user's whole address, in any case.
  struct Case {
    bool cms;
    const char* folder;
    bool actions;
  } cases[] = {{true, "guide@example.org", true},
               {true, "Guide@Example.org", true},
               {true, "myguide@example.org", false},
               {false, "guide@example.org", false}};
  for (const Case& c : cases) {
    OrganizerListEntry entry = device.Of(ObjectAssetType::Image);
    entry.asset->isFromCMS = c.cms;
    entry.asset->rootUserFolder = c.folder;
    ObjectItemCellManager* cell = device.Cell(entry);
    Engine::Node* actions = device.world.CreateNode("Actions", &cell->GetNode());
    cell->actionsButton = actions->Weak();
    // The data is set again because Cell already set it before the button was known; this second
    // call is the one that updates the button.
    cell->SetData(entry.asset);
    EXPECT_EQ(actions->ActiveSelf(), c.actions) << c.folder;
  }
  // The title is the path below the project's Resources_moved folder. A path outside the project
  // named as second argument keeps its own folder, as in Other/a.mp4.
  EXPECT_EQ(ObjectItemCellManager::TitleOf("Assets/_Mirvel/Content/Tour/Resources_moved/_Videos/a.mp4", "Tour"),
            "_Videos/a.mp4");
  EXPECT_EQ(ObjectItemCellManager::TitleOf("Assets/_Mirvel/Content/Other/a.mp4", "Tour"), "Other/a.mp4");
}

}  // namespace
}  // namespace Mirvel::Editor::Testing
