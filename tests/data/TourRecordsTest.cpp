/*
 * Checks the rules that the tour, station, scene and object records keep on their own: how ids are
 * written, compared and hashed, how a value is derived from several fields, and what copying and
 * linking do to shared records. Many tests run a table of inputs and expected results, so a new
 * edge case is usually one more row. The tests on the data root build on the record rules: linking
 * replaces nested records by the root's own record with the same text id, and a deep copy repeats
 * that sharing among new records.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "data/DataRoot.h"
#include "data/EulerAngles.h"
#include "data/RecordIds.h"
#include "engine/World.h"

namespace Mirvel::Data {
namespace {

TEST(RecordIds, AppMadeIdsHaveAtLeastThreeDigits) {
  // Padding counts digits only, so the minus sign comes on top: -5 becomes "-005". Numbers with
  // more than three digits are written in full.
  const std::pair<std::int64_t, const char*> cases[] = {
      {1, "001"}, {12, "012"}, {999, "999"}, {1000, "1000"}, {0, "000"}, {-5, "-005"}, {123456789, "123456789"}};
  for (const auto& [number, id] : cases) EXPECT_EQ(FormatRecordId(number), id) << number;
}

TEST(SceneRecord, HashIsTheIdReadAsDecimalOrZero) {
  // Spaces around the number and a single sign are accepted. Anything else that is not a whole
  // number gives 0, and so does a number too big for 32 bits such as 99999999999. A hash of 0
  // therefore doesn't tell a bad id from an empty one.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"001", 1},    {"012", 12}, {"1234", 1234}, {"abc", 0}, {"", 0},         {" 12 ", 12},
      {"+7", 7},     {"-3", -3},  {"1.5", 0},     {"12a", 0}, {"99999999999", 0}, {"+-1", 0}};
  for (const auto& [id, hash] : cases) {
    SceneRecord scene;
    scene.sceneID = id;
    EXPECT_EQ(scene.GetHashCode(), hash) << '"' << id << '"';
  }
}

TEST(TourRecords, ScenesCompareByTextIdStationsByNumericId) {
  SceneRecord a, b;
  a.sceneID = b.sceneID = "007";
  a.titleTerm = "one";
  // Title and active flag differ here, yet the scenes are equal, because only the text id counts.
  b.active = !a.active;
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a.Equals(&b));
  EXPECT_FALSE(a.Equals(nullptr));
  b.sceneID = "7";  // same number, different text: ordinal text comparison
  EXPECT_FALSE(a == b);
  // Unequal scenes may share a hash: "007" and "7" both read as 7. The rule that must hold is the
  // reverse, that equal scenes have equal hashes.
  EXPECT_EQ(a.GetHashCode(), b.GetHashCode());

  StationRecord s, t;
  s.stationIDInt = t.stationIDInt = 4;
  s.stationID = "004";
  t.stationID = "four";
  EXPECT_TRUE(s == t);
  EXPECT_TRUE(s.Equals(&t));
  EXPECT_FALSE(s.Equals(nullptr));
  EXPECT_EQ(s.GetHashCode(), 4);
  // Stations work the other way round: the same text "004" doesn't make them equal once the
  // numbers are 4 and 5.
  t.stationIDInt = 5;
  t.stationID = "004";
  EXPECT_FALSE(s == t);
  EXPECT_EQ(s.ToString(), "004");
}

TEST(SceneObjectRecord, AssetTypeComesFromTheFirstPathSet) {
  struct Case {
    const char *image, *video, *prefab, *audio, *gltf;
    ObjectAssetType type;
    const char* path;
  };
  // The paths are tried in the order image, video, prefab, audio, glTF, and the first one that
  // isn't empty decides both the type and the path returned. A looping video is told from a plain
  // one by its path alone. With no path set the type falls back to Image and the path is empty, so
  // Image doesn't prove that there is a file.
  const Case cases[] = {
      {"a.png", "b.mp4", "", "", "", ObjectAssetType::Image, "a.png"},
      {"", "x_VideosLooping/b.mp4", "", "", "", ObjectAssetType::VideoLoop, "x_VideosLooping/b.mp4"},
      {"", "videos/b.mp4", "c.bundle", "", "", ObjectAssetType::Video, "videos/b.mp4"},
      {"", "", "c.bundle", "d.ogg", "", ObjectAssetType::Prefab, "c.bundle"},
      {"", "", "", "d.ogg", "e.glb", ObjectAssetType::Audio, "d.ogg"},
      {"", "", "", "", "e.glb", ObjectAssetType::Gltf, "e.glb"},
      {"", "", "", "", "", ObjectAssetType::Image, ""},
  };
  for (const Case& c : cases) {
    SceneObjectRecord o;
    o.imagePath = c.image;
    o.videoPath = c.video;
    o.prefabPath = c.prefab;
    o.audioPath = c.audio;
    o.gltfPath = c.gltf;
    EXPECT_EQ(o.GetAssetType(), c.type) << c.path;
    EXPECT_EQ(o.GetPathFromAssetType(), c.path);
  }
}

TEST(LocalizedAssets, ExactCodeOrFirstStoredPath) {
  LocalizedAssets none;
  EXPECT_EQ(none.GetAssetPath(""), std::nullopt);
  EXPECT_EQ(none.GetAssetPath("de"), std::nullopt);

  LocalizedAssets firstEmpty;
  // An empty code asks for the first stored path. When that one is empty the answer is nothing;
  // the search doesn't go on to "de.mp3". Asking for "en" by name does return the empty text.
  firstEmpty.SetAsset("en", "");
  firstEmpty.SetAsset("de", "de.mp3");
  EXPECT_EQ(firstEmpty.GetAssetPath(""), std::nullopt) << "the first stored path is empty";
  EXPECT_EQ(firstEmpty.GetAssetPath("en"), "") << "a stored empty path is still stored";

  LocalizedAssets firstNull;
  firstNull.SetAsset("en", std::nullopt);
  firstNull.SetAsset("de", "de.mp3");
  EXPECT_EQ(firstNull.GetAssetPath(""), std::nullopt);
  EXPECT_EQ(firstNull.GetAssetPath("en"), std::nullopt) << "a null path is no path";

  LocalizedAssets assets;
  assets.SetAsset("en", "en.mp3");
  EXPECT_EQ(assets.GetAssetPath("de"), std::nullopt);
  EXPECT_EQ(assets.GetAssetPath("EN"), std::nullopt) << "codes match exactly";
  assets.SetAsset("de", "de.mp3");
  assets.SetAsset("en", "en2.mp3");  // replacing keeps the place
  EXPECT_EQ(assets.GetAssetPath(""), "en2.mp3");
  EXPECT_EQ(assets.GetAssetPath("de"), "de.mp3");
}

TEST(StationRecord, TagsAreASetAndMisuseIsLogged) {
  Engine::World world;
  StationRecord s;
  s.stationID = "003";
  s.AddTag(Tag::HomeMode);
  s.AddTag(Tag::OnSite);
  // Adding a tag twice leaves the list and its order as they were and only writes a log line.
  // Removing an absent tag below is handled in the same way.
  s.AddTag(Tag::HomeMode);
  EXPECT_EQ(s.tags, (std::vector<Tag>{Tag::HomeMode, Tag::OnSite}));
  EXPECT_TRUE(world.GetLog().Contains("The tag was already assigned to station 003"));
  s.RemoveTag(Tag::HomeMode);
  EXPECT_FALSE(s.HasTag(Tag::HomeMode));
  EXPECT_TRUE(s.HasTag(Tag::OnSite));
  s.RemoveTag(Tag::HomeMode);
  EXPECT_TRUE(world.GetLog().Contains("Station 003 was never tagged as HomeMode"));
}

TEST(StationRecord, HasEcaNeedsAMainAnchorAndAnEarthReference) {
  auto anchor = [](CloudAnchorType type) {
    auto a = std::make_shared<CloudAnchorRecord>();
    a->cloudAnchorType = type;
    return a;
  };
  // Two things are needed together: a main anchor, and an earth reference from any of three
  // places, namely a valid anchor pose, an additional LocalEarth anchor or a main anchor of that
  // type. The steps below switch these on and off one at a time.
  StationRecord s;
  s.anchorPose.isValid = true;
  s.additionalCloudAnchors = {anchor(CloudAnchorType::LocalEarth)};
  EXPECT_FALSE(s.HasECA()) << "no main anchor";

  s.mainCloudAnchor = anchor(CloudAnchorType::Local);
  EXPECT_TRUE(s.HasECA()) << "valid pose";
  s.anchorPose.isValid = false;
  EXPECT_TRUE(s.HasECA()) << "an additional earth anchor";
  // The list may hold null entries, which are passed over.
  s.additionalCloudAnchors = {anchor(CloudAnchorType::Local), nullptr};
  EXPECT_FALSE(s.HasECA());
  s.mainCloudAnchor->cloudAnchorType = CloudAnchorType::LocalEarth;
  EXPECT_TRUE(s.HasECA());
}

TEST(StationRecord, OrderIsTheFirstIndexWithTheSameTextId) {
  auto station = [](const char* id, int n) {
    auto s = std::make_shared<StationRecord>();
    s->stationID = id;
    s->stationIDInt = n;
    return s;
  };
  // The null entry keeps its place in the count, so the first "002" is at index 2.
  const std::vector<std::shared_ptr<StationRecord>> list = {station("001", 1), nullptr, station("002", 2),
                                                            station("002", 3)};
  // The number 9 matches no station in the list and the result is still 2, as only the text id is
  // compared. Below, "2" finds nothing although its number matches a station.
  EXPECT_EQ(station("002", 9)->GetOrder(list), 2);
  EXPECT_EQ(station("001", 1)->GetOrder(list), 0);
  EXPECT_EQ(station("2", 2)->GetOrder(list), -1);
  EXPECT_EQ(station("001", 1)->GetOrder({}), -1);
}

TEST(EulerAngles, StoredAnglesAreInZeroTo360WithTheTinyNegativeBand) {
  struct Case {
    glm::vec3 axis;
    float degrees;
    glm::vec3 expected;
  };
  const glm::vec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
  const Case cases[] = {
      {Y, 0.0f, {0, 0, 0}},         {Y, 90.0f, {0, 90, 0}},      {Y, -90.0f, {0, 270, 0}},
      {X, 30.0f, {30, 0, 0}},       {Z, -45.0f, {0, 0, 315}},    {Y, 180.0f, {0, 180, 0}},
      {Y, -0.003f, {0, -0.003f, 0}},  // above -0.005729578: kept negative
      {Y, -0.01f, {0, 359.99f, 0}},
  };
  for (const Case& c : cases) {
    // angleAxis expects radians and an axis of length one, which X, Y and Z are.
    const glm::quat q = glm::angleAxis(glm::radians(c.degrees), c.axis);
    SceneRecord scene;
    scene.SetOrientation(q);
    const glm::vec3 got(scene.orientationX, scene.orientationY, scene.orientationZ);
    // The tolerance of 0.002 is smaller than the -0.003 case, so an angle that was rounded to 0
    // there would be noticed.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.expected[i], 2e-3) << c.degrees << " axis " << i;
    // Negative zero compares equal to zero, so only the sign bit can show it.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(std::signbit(got[i]) && got[i] == 0.0f) << "no -0.0";
    SceneObjectRecord object;
    object.SetOrientation(q);
    // An exact comparison is right here, since both records are given the same rotation and must
    // store the same angle.
    EXPECT_EQ(object.orientationY, scene.orientationY);
  }
  // Z, then X, then Y: the stored angles rebuild the same rotation.
  const glm::quat q = EulerAngles::ToRotation({20, 40, 60});
  const glm::vec3 e = EulerAngles::FromRotation(q);
  EXPECT_NEAR(e.x, 20, 1e-3);
  EXPECT_NEAR(e.y, 40, 1e-3);
  EXPECT_NEAR(e.z, 60, 1e-3);
}

TEST(TourRecords, ClonesShareChildRecordsButNotTheirLists) {
  auto scene = std::make_shared<SceneRecord>();
  scene->sceneID = "001";
  auto object = std::make_shared<SceneObjectRecord>();
  scene->objects.Add(object);

  StationRecord station;
  station.scenes = {scene};
  station.mainCloudAnchor = std::make_shared<CloudAnchorRecord>();
  auto stationCopy = station.Clone();
  // Pointers are compared, not contents: the clone refers to the very same scene, so a later
  // change to that scene shows in both stations.
  EXPECT_EQ(stationCopy->scenes[0], scene);
  EXPECT_EQ(stationCopy->mainCloudAnchor, station.mainCloudAnchor);
  EXPECT_EQ(stationCopy->thumbnailObject, station.thumbnailObject);
  stationCopy->scenes.clear();
  EXPECT_EQ(station.scenes.size(), 1u) << "the clone's list is its own";

  auto sceneCopy = scene->Clone();
  EXPECT_TRUE(*sceneCopy == *scene);
  ASSERT_EQ(sceneCopy->objects.size(), 1u);
  EXPECT_EQ(sceneCopy->objects[0], object);
  sceneCopy->objects.Clear();
  EXPECT_EQ(scene->objects.size(), 1u);

  auto objectCopy = object->Clone();
  // The object's own fields are copied, so editing the clone leaves the original path empty.
  objectCopy->imagePath = "changed.png";
  EXPECT_EQ(object->imagePath, "");

  TourRecord tour;
  tour.stations = {stationCopy};
  EXPECT_EQ(tour.Clone()->stations[0], stationCopy);
}

TEST(SceneRecord, FormatDatetimeShowsTheCulturesShortDate) {
  struct Case {
    const char* stored;
    const char* culture;
    const char* shown;
  };
  // Only a real calendar date written as year/month/day with slashes is reformatted, with or
  // without leading zeros. Everything else comes back as stored: other separators, 2023/02/30,
  // blank text, or a culture name that can't be used. 2024/02/29 is accepted because 2024 is a
  // leap year.
  const Case cases[] = {
      {"2023/04/05", "en", "4/5/2023"},     {"2023/04/05", "de-DE", "05.04.2023"},
      {"2023/4/5", "ja-JP", "2023/04/05"},  {"2023/04/05", "en-GB", "05/04/2023"},
      {"5.4.2023", "en", "5.4.2023"},       {"2023-04-05", "en", "2023-04-05"},
      {"2023/02/30", "en", "2023/02/30"},   {"2024/02/29", "en", "2/29/2024"},
      {"", "en", ""},                       {"   ", "en", "   "},
      {"2023/04/05", "not a tag!", "2023/04/05"},
  };
  for (const Case& c : cases) {
    SceneRecord scene;
    scene.datetime = c.stored;
    EXPECT_EQ(scene.FormatDatetime(c.culture), c.shown) << c.stored << " in " << c.culture;
  }

  // A null date comes back null, an empty one empty.
  SceneRecord scene;
  scene.datetime = std::nullopt;
  EXPECT_TRUE(scene.FormatDatetime("en").IsNull());
  scene.datetime = "";
  EXPECT_FALSE(scene.FormatDatetime("en").IsNull());
}

TEST(DataRoot, LinkingUsesTheFirstRecordPerIdDropsMissingOnesKeepsDuplicates) {
  DataRoot root;
  auto scene = [](const char* id, const char* title) {
    auto s = std::make_shared<SceneRecord>();
    s->sceneID = id;
    s->titleTerm = title;
    return s;
  };
  // Two scenes share the id "001"; links must go to the one titled "first".
  root.scenes = {scene("001", "first"), scene("002", "a"), scene("001", "second")};
  auto station = std::make_shared<StationRecord>();
  station->stationID = "001";
  // Five entries shrink to three: "001" becomes the root's first scene, "404" and the null are
  // dropped, "002" becomes the root's second scene, and the last "001" links to the first scene
  // again.
  station->scenes = {scene("001", "nested"), scene("404", ""), nullptr, scene("002", ""), scene("001", "")};
  root.stations = {station};
  auto tour = std::make_shared<TourRecord>();
  auto nestedStation = std::make_shared<StationRecord>();
  nestedStation->stationID = "001";
  auto missing = std::make_shared<StationRecord>();
  missing->stationID = "009";
  // The unknown "009" goes and both uses of the nested "001" become the root's station, so two
  // entries remain.
  tour->stations = {nestedStation, missing, nestedStation};
  root.tours = {tour};

  root.LinkByIds();
  ASSERT_EQ(station->scenes.size(), 3u);
  EXPECT_EQ(station->scenes[0], root.scenes[0]);
  EXPECT_EQ(station->scenes[1], root.scenes[1]);
  EXPECT_EQ(station->scenes[2], root.scenes[0]) << "first match, duplicates stay";
  EXPECT_EQ(tour->stations, (std::vector<std::shared_ptr<StationRecord>>{station, station}));

  root.LinkByIds();
  EXPECT_EQ(station->scenes.size(), 3u) << "linking twice changes nothing";
  EXPECT_EQ(tour->stations.size(), 2u);
}

TEST(DataRoot, DeepCopySharesNothingAndKeepsSharingInside) {
  DataRoot root;
  auto scene = std::make_shared<SceneRecord>();
  scene->sceneID = "001";
  scene->objects.Add(std::make_shared<SceneObjectRecord>());
  auto station = std::make_shared<StationRecord>();
  station->scenes = {scene};
  station->mainCloudAnchor = std::make_shared<CloudAnchorRecord>();
  station->mainCloudAnchor->offsetToMain = std::make_shared<PoseRecord>();
  auto tour = std::make_shared<TourRecord>();
  tour->stations = {station};
  root.scenes = {scene};
  root.stations = {station};
  root.tours = {tour};

  const auto copy = root.DeepCopy();
  EXPECT_NE(copy->scenes[0], scene);
  EXPECT_NE(copy->scenes[0]->objects[0], scene->objects[0]);
  EXPECT_NE(copy->stations[0], station);
  // A new station must already have a thumbnail object, since two null pointers would compare
  // equal and fail this check.
  EXPECT_NE(copy->stations[0]->thumbnailObject, station->thumbnailObject);
  EXPECT_NE(copy->stations[0]->mainCloudAnchor, station->mainCloudAnchor);
  EXPECT_NE(copy->stations[0]->mainCloudAnchor->offsetToMain, station->mainCloudAnchor->offsetToMain);
  // A pose that was never set stays null in the copy.
  EXPECT_EQ(copy->stations[0]->mainCloudAnchor->offsetFromMain, nullptr);
  // A record reached by two paths is copied once: the tour's station and the root's station are
  // the same new object. Two separate copies would drift apart at the first edit.
  EXPECT_EQ(copy->tours[0]->stations[0], copy->stations[0]) << "one record in the copy too";
  EXPECT_EQ(copy->stations[0]->scenes[0], copy->scenes[0]);
}

}  // namespace
}  // namespace Mirvel::Data
