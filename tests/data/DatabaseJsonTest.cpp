/*
 * Checks how the database's JSON text becomes a graph of records and how that graph is written
 * back. Parse yields either a root or a status with a message; by default it then replaces the
 * nested copies in stations and tours with the root's own records, matched by id. Serialize takes
 * a live root or a DatabaseSnapshot and must give the same bytes for both. Many tests compare
 * whole texts, which covers members that no line names. The later groups pin number and rotation
 * precision, the layout, the naming rule and writing from a worker thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/DatabaseJson.h"
#include "data/EulerAngles.h"

namespace Mirvel::Data {
namespace {

// Opens in binary mode so that no line break is translated, since the texts are compared byte for
// byte. A missing file marks the test as failed but still returns an empty text.
std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(MIRVEL_FIXTURES_DIR) + "/database/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// On a failed parse this records the failure and hands back an empty root, so callers can
// dereference the result. They still have to assert list sizes before they index.
std::shared_ptr<DataRoot> ParseOk(std::string_view text) {
  DatabaseParseResult result = DatabaseJson::Parse(text);
  EXPECT_TRUE(result.Succeeded()) << result.message;
  EXPECT_TRUE(result.message.empty());
  return result.root ? result.root : std::make_shared<DataRoot>();
}

// Comparing bits tells -0.0 from 0.0, which == treats as equal. Copying with memcpy is the
// well-defined way to read them.
std::uint32_t Bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// ---- the golden database ------------------------------------------------------

TEST(DatabaseJson, SmallDatabaseReadsAndWritesBackByteForByte) {
  const std::string text = ReadFixture("small.json");
  ASSERT_FALSE(text.empty());
  const auto root = ParseOk(text);
  EXPECT_EQ(DatabaseJson::Serialize(*root), text);
  // The snapshot has its own path into Serialize and must not differ from the live root by a
  // single byte.
  EXPECT_EQ(DatabaseJson::Serialize(DatabaseSnapshot::Take(*root)), text);
  EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF") << "no byte-order mark";
  EXPECT_EQ(text.find('\r'), std::string::npos);

  // Without the last line break, or with a byte-order mark, it reads the same.
  EXPECT_EQ(DatabaseJson::Serialize(*ParseOk(text.substr(0, text.size() - 1))), text);
  // The mark is accepted on reading but not written back, so the result equals the text without
  // it.
  EXPECT_EQ(DatabaseJson::Serialize(*ParseOk("\xEF\xBB\xBF" + text)), text);
}

TEST(DatabaseJson, SmallDatabaseValuesAndLinks) {
  const auto root = ParseOk(ReadFixture("small.json"));
  ASSERT_EQ(root->scenes.size(), 3u);
  ASSERT_EQ(root->stations.size(), 2u);
  ASSERT_EQ(root->tours.size(), 1u);
  EXPECT_EQ(root->version, 3);
  EXPECT_EQ(root->angleOffset, 12.5f);
  EXPECT_EQ(root->timestamp, "2024-03-05T14-07-09Z");
  EXPECT_EQ(root->login, "guide@example.com");
  EXPECT_EQ(*root->projectSpecificFields.Find("introText"), "Grüß Gott — 日本語 🎧");
  EXPECT_EQ(root->projectSpecificFields.front().first, "podcastURL");

  // Nested copies are replaced by the root's records.
  const auto& st1 = root->stations[0];
  const auto& st2 = root->stations[1];
  // Vectors of shared_ptr compare addresses, so this proves that the tour holds the very records
  // of the root's list and not equal copies. An edit to a station is therefore seen through its
  // tour as well.
  EXPECT_EQ(root->tours[0]->stations, (std::vector<std::shared_ptr<StationRecord>>{st1, st2}));
  EXPECT_EQ(st1->scenes, (std::vector<std::shared_ptr<SceneRecord>>{root->scenes[0], root->scenes[1]}));
  // The second scene belongs to both stations, and both point to the same record.
  EXPECT_EQ(st2->scenes, (std::vector<std::shared_ptr<SceneRecord>>{root->scenes[1]}));

  const SceneRecord& s1 = *root->scenes[0];
  EXPECT_EQ(s1.latitude, 48.137154);
  EXPECT_EQ(s1.originRelX, 0.1f);
  ASSERT_EQ(s1.objects.size(), 5u);
  const ObjectAssetType kinds[] = {ObjectAssetType::Image, ObjectAssetType::VideoLoop, ObjectAssetType::Prefab,
                                   ObjectAssetType::Audio, ObjectAssetType::Gltf};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(s1.objects[i]->GetAssetType(), kinds[i]) << i;
  EXPECT_FALSE(s1.objects[0]->showBackside);
  EXPECT_EQ(s1.objects[2]->arTitle, "Statue 🗿");
  EXPECT_EQ(s1.cameraAdjustment.name, "Evening");
  EXPECT_EQ(s1.cameraAdjustment.color, glm::vec3(3, 4, 0));
  ASSERT_TRUE(s1.cameraAdjustment.properties.has_value());
  EXPECT_EQ(s1.cameraAdjustment.properties->at(1).value4, 0.75f);
  EXPECT_EQ(s1.audioFiles.GetAssetPath(""), "audio/scene001_de.mp3");
  EXPECT_EQ(s1.memoryUsageWhenPlacing, 812);

  const SceneRecord& s2 = *root->scenes[1];
  EXPECT_EQ(s2.titleTerm, "Quote \" backslash \\ tab\tnewline\n");
  // The literal is split because a hex escape takes in all hex digits that follow: in one piece,
  // the d and e of "del" would become part of \x07.
  EXPECT_EQ(s2.descriptionTerm, "bell\x07" "del\x7f");
  EXPECT_FALSE(s2.cameraAdjustment.name.has_value());
  EXPECT_FALSE(s2.cameraAdjustment.properties.has_value());

  const SceneRecord& s3 = *root->scenes[2];
  EXPECT_EQ(s3.Version, 2);
  // These three are compared by bits: a small value with no exact binary form, the largest finite
  // float, and negative zero, whose sign == would not notice.
  EXPECT_EQ(Bits(s3.originRelX), Bits(1e-7f));
  EXPECT_EQ(Bits(s3.originRelY), Bits(3.4028235e38f));
  EXPECT_EQ(Bits(s3.originRelZ), Bits(-0.0f));
  // This is 2 to the power of 24; above it a float can no longer hold every whole number.
  EXPECT_EQ(s3.navigationTargetX, 16777216.0f);
  ASSERT_TRUE(s3.cameraAdjustment.properties.has_value());
  EXPECT_TRUE(s3.cameraAdjustment.properties->empty()) << "an empty list is not none";

  EXPECT_EQ(st1->calibrationMode, CalibrationMode::CloudAnchor);
  EXPECT_TRUE(st1->anchorPose.isValid);
  EXPECT_EQ(st1->anchorPose.altitude, 519.25);
  // An exact comparison, with no tolerance: the rotation that was read must equal the one computed
  // from the angles in each component.
  EXPECT_EQ(st1->anchorPose.eunRotation, EulerAngles::ToRotation({0, 90, 0}));
  ASSERT_NE(st1->mainCloudAnchor, nullptr);
  EXPECT_EQ(st1->mainCloudAnchor->cloudAnchorType, CloudAnchorType::LocalEarth);
  EXPECT_EQ(st1->mainCloudAnchor->offsetFromMain, nullptr);
  ASSERT_EQ(st1->additionalCloudAnchors.size(), 1u);
  EXPECT_FALSE(st1->additionalCloudAnchors[0]->cloudAnchorExpiryDate.has_value());
  EXPECT_EQ(st1->additionalCloudAnchors[0]->offsetToMain->angleOffsetY, 270.0f);
  EXPECT_TRUE(st1->HasECA());
  EXPECT_EQ(st1->tags, (std::vector<Tag>{Tag::OnSite, Tag::HomeMode}));
  EXPECT_EQ(st1->thumbnailObject->imagePath, "images/station001.jpg");
  EXPECT_EQ(st2->mainCloudAnchor, nullptr);
  EXPECT_EQ(st2->calibrationMode, CalibrationMode::FreePlacement);
  ASSERT_EQ(st2->noARObjects.size(), 1u);
  EXPECT_EQ(st2->noARObjects[0]->GetAssetType(), ObjectAssetType::Video);
}

// Two parses of one text must share no records, or an edit to one graph would show up in the
// other. The comparison is by address, since the contents are equal.
TEST(DatabaseJson, EachParseGivesAFreshGraph) {
  const std::string text = ReadFixture("small.json");
  const auto a = ParseOk(text);
  const auto b = ParseOk(text);
  EXPECT_NE(a->stations[0], b->stations[0]);
  EXPECT_NE(a->scenes[0]->objects[0], b->scenes[0]->objects[0]);
}

// Reading is lenient about names: case does not matter, unknown members are skipped, and a missing
// member keeps what the record's constructor gave it. Map keys are data and not member names, so
// they keep their case on reading.
TEST(DatabaseJson, NamesMatchWithoutCaseUnknownMembersIgnoredMissingOnesDefault) {
  const auto root = ParseOk(ReadFixture("case_insensitive.json"));
  EXPECT_EQ(root->version, 7);
  ASSERT_EQ(root->scenes.size(), 1u);
  const SceneRecord& scene = *root->scenes[0];
  EXPECT_EQ(scene.sceneID, "010");
  EXPECT_TRUE(scene.active);
  EXPECT_EQ(scene.originRelX, 1.5f);
  EXPECT_TRUE(scene.useDirectionIndicator) << "missing: the constructor's default";
  ASSERT_EQ(scene.objects.size(), 1u);
  EXPECT_EQ(scene.objects[0]->imagePath, "images/poster.png");
  EXPECT_TRUE(scene.objects[0]->showBackside) << "missing showBackside stays true";
  EXPECT_EQ(scene.objects[0]->scale, 1.0f);
  EXPECT_EQ(scene.cameraAdjustment.name, "Warm");
  EXPECT_EQ(scene.cameraAdjustment.color, glm::vec3(1, 0, 0));
  EXPECT_TRUE(scene.cameraAdjustment.canBeDeleted);
  EXPECT_EQ(scene.audioFiles.GetAssetPath("EN"), "audio/en.mp3") << "map keys are read as written";

  ASSERT_EQ(root->stations.size(), 1u);
  const auto& station = root->stations[0];
  EXPECT_FALSE(station->active) << "\"Active\" fills active";
  EXPECT_EQ(station->stationIDInt, 5);
  EXPECT_EQ(station->calibrationMode, CalibrationMode::Geospatial);
  EXPECT_TRUE(station->isARStation);
  EXPECT_TRUE(station->anchorPose.isValid);
  EXPECT_EQ(station->scenes, (std::vector<std::shared_ptr<SceneRecord>>{root->scenes[0]}));
  ASSERT_EQ(root->tours.size(), 1u);
  EXPECT_EQ(root->tours[0]->stations, (std::vector<std::shared_ptr<StationRecord>>{station}));

  // Keys come back in camel case after one save.
  EXPECT_EQ(root->projectSpecificFields.front().first, "PodcastURL");
  const std::string saved = DatabaseJson::Serialize(*root);
  EXPECT_NE(saved.find("\"podcastURL\": \"https://example.org/podcast\""), std::string::npos);
  EXPECT_NE(saved.find("\"en\": \"audio/en.mp3\""), std::string::npos) << "EN is written en";
  // Unknown members are not kept for the next save, so reading and saving a database drops them.
  EXPECT_EQ(saved.find("futureMember"), std::string::npos);
}

TEST(DatabaseJson, LinksToMissingIdsAreDroppedDuplicatesKept) {
  const auto root = ParseOk(ReadFixture("missing_links.json"));
  ASSERT_EQ(root->scenes.size(), 3u);
  const auto& first001 = root->scenes[0];
  const auto& only002 = root->scenes[1];
  const auto& station1 = root->stations[0];
  // The order of the links and their repeats are kept. The nested list has four entries, as the
  // next test shows; the one whose id matches no scene falls out and three remain.
  EXPECT_EQ(station1->scenes, (std::vector<std::shared_ptr<SceneRecord>>{only002, only002, first001}));
  EXPECT_EQ(station1->scenes[2]->titleTerm, "first 001") << "the nested copy is dropped";
  EXPECT_TRUE(root->stations[1]->scenes.empty());
  // Three nested stations become two links to the same record, since one id is not in the root's
  // list.
  EXPECT_EQ(root->tours[0]->stations, (std::vector<std::shared_ptr<StationRecord>>{station1, station1}));
}

TEST(DatabaseJson, UnlinkedTheNestedCopiesKeepTheirIdsAndLinkAsBefore) {
  const std::string text = ReadFixture("missing_links.json");
  // With linking off, the nested records stay separate objects that carry just their ids, and
  // links to missing ids are still in the lists.
  DatabaseParseResult unlinked = DatabaseJson::Parse(text, {.linkByIds = false});
  ASSERT_TRUE(unlinked.Succeeded()) << unlinked.message;
  const auto& nested = unlinked.root->stations[0]->scenes;
  ASSERT_EQ(nested.size(), 4u);
  EXPECT_EQ(nested[3]->sceneID, "001");
  EXPECT_EQ(nested[3]->titleTerm, SceneRecord{}.titleTerm) << "only the id is kept";
  EXPECT_EQ(unlinked.root->tours[0]->stations.size(), 3u);
  // Linking as a separate step works on the root in place and must give the same text as a parse
  // that links by itself.
  unlinked.root->LinkByIds();
  EXPECT_EQ(DatabaseJson::Serialize(*unlinked.root), DatabaseJson::Serialize(*ParseOk(text)));
}

// A null id and an empty id are two different ids, and a missing one counts as empty. So {null},
// {""} and {} link to the null scene, the empty scene and the empty scene again.
TEST(DatabaseJson, ANullIdLinksOnlyToANullId) {
  const auto root = ParseOk(R"({
    "scenes": [{"sceneID": ""}, {"sceneID": null}],
    "tours": [{"stations": [{"stationID": ""}, {"stationID": null}]}],
    "stations": [{"stationID": null, "scenes": [{"sceneID": null}, {"sceneID": ""}, {}]}]
  })");
  const auto& empty = root->scenes[0];
  const auto& null = root->scenes[1];
  EXPECT_EQ(root->stations[0]->scenes, (std::vector<std::shared_ptr<SceneRecord>>{null, empty, empty}))
      << "a missing id is the empty one";
  // The root has one station, with a null id. The tour's link with the empty id finds no match and
  // is dropped, which leaves one link.
  EXPECT_EQ(root->tours[0]->stations, (std::vector<std::shared_ptr<StationRecord>>{root->stations[0]}));
}

// ---- defaults and nulls -----------------------------------------------------

TEST(DatabaseJson, NullAndEmptyTextsReadAndWriteBackByteForByte) {
  // Null and empty texts mean the same to most readers of a record, but each must be written as it
  // was read, so the record has to remember which one it was.
  const std::string text = ReadFixture("null_texts.json");
  const auto root = ParseOk(text);
  EXPECT_EQ(DatabaseJson::Serialize(*root), text);
  EXPECT_EQ(DatabaseJson::Serialize(DatabaseSnapshot::Take(*root)), text);

  const SceneRecord& scene = *root->scenes[0];
  const SceneObjectRecord& object = *scene.objects[0];
  const StationRecord& station = *root->stations[0];
  const std::vector<CameraAdjustmentProperty>& properties = scene.cameraAdjustment.properties.value();
  // The table holds references into the records, not copies. It is checked in full before the
  // edits below change two of the texts it refers to.
  const struct {
    const char* member;
    const NullableText& value;
    bool null;
  } cases[] = {
      {"scene titleTerm", scene.titleTerm, true},
      {"scene descriptionTerm", scene.descriptionTerm, false},
      {"scene datetime", scene.datetime, true},
      {"scene homeModeThumbnail", scene.homeModeThumbnail, true},
      {"object objectID", object.objectID, true},
      {"object audioPath", object.audioPath, false},
      {"object arTitle", object.arTitle, true},
      {"property 0 shaderProperty", properties.at(0).shaderProperty, true},
      {"property 1 shaderProperty", properties.at(1).shaderProperty, false},
      {"audio de", *scene.audioFiles.assets.Find("de"), true},
      {"audio en", *scene.audioFiles.assets.Find("en"), false},
      {"tourID", root->tours[0]->tourID, true},
      {"station titleTerm", station.titleTerm, true},
      {"station fromDateTime", station.fromDateTime, true},
      {"station toDateTime", station.toDateTime, false},
      {"station dateTime", station.dateTime, true},
      {"cloudAnchorID", station.mainCloudAnchor->cloudAnchorID, true},
      {"thumbnail objectID", station.thumbnailObject->objectID, false},
      {"thumbnail imagePath", station.thumbnailObject->imagePath, true},
      {"podcastURL", *root->projectSpecificFields.Find("podcastURL"), true},
      {"note", *root->projectSpecificFields.Find("note"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.IsNull(), c.null) << c.member;
    EXPECT_TRUE(c.value.empty()) << c.member << ": a null reads as the empty text";
  }
  // An optional that holds an empty text, which is not the same as none. The login on the next
  // line is such a case too, while the timestamp really is none.
  EXPECT_EQ(station.mainCloudAnchor->cloudAnchorExpiryDate, "");
  EXPECT_EQ(root->login, "");
  EXPECT_FALSE(root->timestamp.has_value());
  // A null path answers as no path at all, whereas an empty one is returned as an empty text, so
  // callers can get either.
  EXPECT_EQ(scene.audioFiles.GetAssetPath("de"), std::nullopt);
  EXPECT_EQ(scene.audioFiles.GetAssetPath("en"), "");
  EXPECT_EQ(object.GetAssetType(), ObjectAssetType::Image);

  // A null member given a text, and a text member made null, are written so.
  root->stations[0]->fromDateTime = "2024/05/31";
  root->stations[0]->toDateTime = std::nullopt;
  const std::string edited = DatabaseJson::Serialize(*root);
  // The expected text spans two lines with the six-space indent of a station in the root's list.
  // It therefore checks both edits, their order, and that the null has no quotes.
  EXPECT_NE(edited.find("\"fromDateTime\": \"2024/05/31\",\n      \"toDateTime\": null,"), std::string::npos);
}

TEST(DatabaseJson, AMissingTextTakesItsRecordsDefault) {
  // Text members default to the empty text; those that may be null by
  // default (the anchor's expiry, the root's timestamp and login) to null.
  const std::string text = ReadFixture("null_texts.json");
  struct Case {
    const char* indent;  // picks the root list's record, whose copy is written everywhere
    const char* member;
    const char* writtenAs;
  };
  // The timestamp row expects no change, since its default is already null. The expiry row goes
  // the other way from the texts above it: an empty text turns into null.
  const Case cases[] = {
      {"      ", "\"datetime\": null", "\"datetime\": \"\""},
      {"          ", "\"videoPath\": null", "\"videoPath\": \"\""},
      {"            ", "\"shaderProperty\": null", "\"shaderProperty\": \"\""},
      {"      ", "\"tourID\": null", "\"tourID\": \"\""},
      {"      ", "\"fromDateTime\": null", "\"fromDateTime\": \"\""},
      {"        ", "\"cloudAnchorExpiryDate\": \"\"", "\"cloudAnchorExpiryDate\": null"},
      {"  ", "\"timestamp\": null", "\"timestamp\": null"},
  };
  // Takes one member line out of the root list's record and expects its default in each written
  // copy. For example, without "datetime": null in the scene, the scene is written with
  // "datetime": "" there and wherever a station or tour repeats it.
  for (const Case& c : cases) {
    // The line break and indent tie the match to one depth. The comma shows that another member
    // follows, so cutting the line out leaves valid JSON.
    const std::string line = "\n" + std::string(c.indent) + c.member + ",";
    std::string without = text;
    const std::size_t at = without.find(line);
    ASSERT_NE(at, std::string::npos) << c.member;
    without.erase(at, line.size());
    std::string expected = text;
    // Going on from i + 1 matters for the timestamp row, where the replacement equals the original
    // and would otherwise be found again forever. The search minds case, so "datetime" does not
    // touch the station's "dateTime". Since each match is replaced, the fixture can have such a
    // value in one record only.
    for (std::size_t i = expected.find(c.member); i != std::string::npos; i = expected.find(c.member, i + 1))
      expected.replace(i, std::strlen(c.member), c.writtenAs);
    EXPECT_EQ(DatabaseJson::Serialize(*ParseOk(without)), expected) << c.member;
  }
}

// The expected side is built with the constructors and compared as text, so a default that differs
// between parser and constructor shows up, whichever member it is in.
TEST(DatabaseJson, EmptyObjectsReadAsTheConstructorsDefaults) {
  auto withScene = [] {
    DataRoot r;
    r.scenes.push_back(std::make_shared<SceneRecord>());
    r.scenes[0]->objects.Add(std::make_shared<SceneObjectRecord>());
    return r;
  };
  auto withStation = [] {
    DataRoot r;
    auto s = std::make_shared<StationRecord>();
    // The main anchor is null in a new station, so it has to be made by hand to match the {} in
    // the text.
    s->mainCloudAnchor = std::make_shared<CloudAnchorRecord>();
    auto extra = std::make_shared<CloudAnchorRecord>();
    // Only this offset is given in the text; offsetToMain stays null on both sides.
    extra->offsetFromMain = std::make_shared<PoseRecord>();
    s->additionalCloudAnchors = {extra};
    s->noARObjects = {std::make_shared<SceneObjectRecord>()};
    r.stations = {s};
    r.tours = {std::make_shared<TourRecord>()};
    return r;
  };
  EXPECT_EQ(DatabaseJson::Serialize(*ParseOk("{}")), DatabaseJson::Serialize(DataRoot{}));
  EXPECT_EQ(DatabaseJson::Serialize(*ParseOk(R"({"scenes": [{"objects": [{}]}]})")),
            DatabaseJson::Serialize(withScene()));
  // The text also gives {} for anchorPose, thumbnailObject and introAudio. The lambda does not set
  // these, because a new station already has them with their defaults.
  EXPECT_EQ(DatabaseJson::Serialize(*ParseOk(R"({"tours": [{}], "stations": [{"mainCloudAnchor": {},
      "additionalCloudAnchors": [{"offsetFromMain": {}}], "noARObjects": [{}], "anchorPose": {},
      "thumbnailObject": {}, "introAudio": {}}]})")),
            DatabaseJson::Serialize(withStation()));
}

// An explicit null has one of several results, depending on the member: it stays null where null
// is allowed, becomes an empty list or a fresh default object where it is not, and is left out
// when it is an element of a record list.
TEST(DatabaseJson, ExplicitNulls) {
  const auto root = ParseOk(R"({
    "timestamp": null, "login": null, "projectSpecificFields": {"a": null, "b": "x"},
    "scenes": [null, {"sceneID": null, "objects": null, "audioFiles": null,
                      "cameraAdjustment": {"name": null, "properties": null}}],
    "stations": [{"mainCloudAnchor": null, "thumbnailObject": null, "anchorPose": null, "tags": null,
                  "scenes": null, "introAudio": {"assets": null}, "noARObjects": [null],
                  "additionalCloudAnchors": [{"cloudAnchorExpiryDate": null, "offsetToMain": null}]}]
  })");
  EXPECT_FALSE(root->timestamp.has_value());
  EXPECT_FALSE(root->login.has_value());
  // The key itself is kept with a null value, so Find returns a pointer here and not nullptr.
  EXPECT_TRUE(root->projectSpecificFields.Find("a")->IsNull());
  ASSERT_EQ(root->scenes.size(), 1u) << "a null element is no scene";
  EXPECT_TRUE(root->scenes[0]->sceneID.IsNull());
  EXPECT_TRUE(root->scenes[0]->objects.empty());
  EXPECT_FALSE(root->scenes[0]->cameraAdjustment.name.has_value());
  const auto& station = root->stations[0];
  EXPECT_EQ(station->mainCloudAnchor, nullptr) << "may be null";
  ASSERT_NE(station->thumbnailObject, nullptr) << "never null: a new empty object";
  EXPECT_EQ(station->thumbnailObject->scale, 1.0f);
  EXPECT_FALSE(station->anchorPose.isValid);
  // glm::quat takes w first, so this is the identity rotation.
  EXPECT_EQ(station->anchorPose.eunRotation, glm::quat(1, 0, 0, 0));
  EXPECT_TRUE(station->tags.empty());
  EXPECT_TRUE(station->noARObjects.empty());
  ASSERT_EQ(station->additionalCloudAnchors.size(), 1u);
  EXPECT_EQ(station->additionalCloudAnchors[0]->offsetToMain, nullptr);
}

// ---- failures -----------------------------------------------------------------

TEST(DatabaseJson, MalformedTextsFailWithOneMessage) {
  // A parser that calls itself for each bracket could run out of stack here; the text must fail
  // with an ordinary message instead.
  const std::string deep(100000, '[');
  // Several of these pass in lenient readers: a trailing comma, single quotes, a comment, NaN, a
  // leading zero. The text with an explicit length of 15 is the 14 characters of a valid document
  // plus a zero byte, which the length keeps in the string, so that trailing bytes are tested too.
  const std::string cases[] = {
      "",
      "   ",
      "{",
      R"({"version": })",
      R"({"version": 1} {})",
      R"({"version": 1,})",
      R"({'version': 1})",
      "{\"version\": 1 // comment\n}",
      R"({"angleOffset": NaN})",
      "{\"login\": \"bad \xFF byte\"}",
      "{\"login\": \"raw\nline\"}",
      R"({"login": "\ud800"})",
      R"({"version": 01})",
      R"({"stations": [{"latitude": 1e400}]})",  // beyond any double
      std::string("{\"version\": 1}\0", 15),
      deep,
      "{\"a\":" + deep,
  };
  for (const std::string& text : cases) {
    const DatabaseParseResult result = DatabaseJson::Parse(text);
    // InvalidJson means that the text itself is not acceptable JSON. Well-formed JSON with
    // unsuitable contents gets InvalidDatabase, as the next test checks.
    EXPECT_EQ(result.status, DatabaseParseStatus::InvalidJson) << text.substr(0, 40);
    EXPECT_FALSE(result.message.empty());
    // The cast is needed because char may be signed: a byte such as 0xFF would then be negative
    // and pass the comparison with 0x80.
    EXPECT_TRUE(std::all_of(result.message.begin(), result.message.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << "printable even when the text is not UTF-8: " << result.message;
    EXPECT_EQ(result.root, nullptr);
  }
}

// The message gives the path to the bad value with zero-based indexes and with names spelled as in
// the text, hence "Active" with a capital. Null is an error for numbers, booleans and the color,
// although lists and several objects accept it.
TEST(DatabaseJson, ValuesOfTheWrongTypeOrRangeFailNamingTheMember) {
  // The integer cases lie outside -2147483648 to 2147483647, the second by just one. 1e39 fits a
  // double but is beyond the largest float, about 3.4e38, so it must not turn into infinity.
  const std::pair<const char*, const char*> cases[] = {
      {"null", "the top level"},
      {"[]", "the top level"},
      {R"("text")", "the top level"},
      {R"({"version": "1"})", "version: expected an integer, found a string"},
      {R"({"version": 1.5})", "version"},
      {R"({"version": 3000000000})", "version: the number does not fit a 32-bit integer"},
      {R"({"version": -2147483649})", "version"},
      {R"({"version": null})", "version"},
      {R"({"angleOffset": 1e39})", "angleOffset: the number 1e39 does not fit a single-precision float"},
      {R"({"angleOffset": true})", "angleOffset: expected a number, found a boolean"},
      {R"({"angleOffset": "1.5"})", "angleOffset"},
      {R"({"scenes": {}})", "scenes: expected an array, found an object"},
      {R"({"scenes": [1]})", "scenes[0]: expected an object, found an integer"},
      {R"({"scenes": [{}, {"active": "yes"}]})", "scenes[1].active: expected true or false, found a string"},
      {R"({"scenes": [{"cameraAdjustment": {"color": null}}]})", "scenes[0].cameraAdjustment.color"},
      {R"({"scenes": [{"cameraAdjustment": {"color": {"x": "1"}}}]})", "scenes[0].cameraAdjustment.color.x"},
      {R"({"scenes": [{"cameraAdjustment": {"properties": [{"value1": []}]}}]})",
       "scenes[0].cameraAdjustment.properties[0].value1"},
      {R"({"stations": [{"Active": null}]})", "stations[0].Active: expected true or false, found null"},
      {R"({"stations": [{"calibrationMode": "ImageMarker"}]})", "stations[0].calibrationMode"},
      {R"({"stations": [{"tags": ["OnSite"]}]})", "stations[0].tags[0]"},
      {R"({"stations": [{"anchorPose": {"eunRotation": {"w": false}}}]})", "stations[0].anchorPose.eunRotation.w"},
      {R"({"stations": [{"anchorPose": {"eunRotation": {"eulerAngles": 5}}}]})",
       "stations[0].anchorPose.eunRotation.eulerAngles"},
      {R"({"stations": [{"mainCloudAnchor": []}]})", "stations[0].mainCloudAnchor"},
      {R"({"stations": [{"introAudio": {"assets": {"de": 5}}}]})", "stations[0].introAudio.assets.de"},
      {R"({"tours": [{"stations": [{"stationIDInt": "1"}]}]})", "tours[0].stations[0].stationIDInt"},
      {R"({"projectSpecificFields": []})", "projectSpecificFields"},
  };
  for (const auto& [text, where] : cases) {
    const DatabaseParseResult result = DatabaseJson::Parse(text);
    EXPECT_EQ(result.status, DatabaseParseStatus::InvalidDatabase) << text;
    // A search for part of the message, so rows that give just a path leave the rest of the
    // wording open.
    EXPECT_NE(result.message.find(where), std::string::npos) << text << " -> " << result.message;
    EXPECT_EQ(result.root, nullptr);
  }
}

TEST(DatabaseJson, EveryTruncationOfTheGoldenTextFails) {
  const std::string text = ReadFixture("small.json");
  // The last byte is the line break after the final "}"; every shorter cut fails.
  // Every cut near both ends (where the brackets open and close), a sample between.
  std::vector<std::size_t> cuts;
  // The loop stops at size - 2, the cut that loses the final brace. Cutting the line break alone
  // leaves a complete document, which parses. The sums stand on the left side because size - 80
  // would wrap around for a short text.
  for (std::size_t length = 0; length + 1 < text.size(); ++length)
    if (length < 200 || length + 80 > text.size() || length % 499 == 0) cuts.push_back(length);
  for (const std::size_t length : cuts) {
    const DatabaseParseResult result = DatabaseJson::Parse(std::string_view(text).substr(0, length));
    // ASSERT ends the test at the first wrong cut, which keeps one mistake from printing hundreds
    // of failures.
    ASSERT_FALSE(result.Succeeded()) << length;
    ASSERT_EQ(result.status, DatabaseParseStatus::InvalidJson) << length;
    ASSERT_FALSE(result.message.empty());
  }
}

// ---- numbers -----------------------------------------------------------------

TEST(DatabaseJson, NumbersReadExactly) {
  // The shortest text of this float lands on the wrong float when read through
  // a double first.
  auto root = ParseOk(R"({"angleOffset": 7.038531E-26, "scenes": [{"originRelX": -7.038531e-26}]})");
  // Rounding to a double and then to a float can end one step away from the nearest float, so the
  // text must be converted to a float directly.
  EXPECT_EQ(Bits(root->angleOffset), 0x15ae43fdu);
  // The same bits with the top one, the sign, set: 0x15 becomes 0x95.
  EXPECT_EQ(Bits(root->scenes[0]->originRelX), 0x95ae43fdu);

  root = ParseOk(R"({"version": 2.0, "angleOffset": 2, "scenes": [{"originRelX": 1e-50, "originRelY": -1e-50,
                    "originRelZ": 1e-400, "latitude": 18446744073709551615, "longitude": -0}]})");
  // A number written as 2.0 is accepted as an integer because it has no fraction; 1.5 is refused
  // in the test of wrong types.
  EXPECT_EQ(root->version, 2);
  EXPECT_EQ(root->angleOffset, 2.0f);
  const SceneRecord& s = *root->scenes[0];
  EXPECT_EQ(Bits(s.originRelX), Bits(0.0f)) << "below the smallest float: zero";
  // A value too small for a float becomes zero but keeps its sign. Values that are too large fail
  // the parse instead.
  EXPECT_EQ(Bits(s.originRelY), Bits(-0.0f));
  EXPECT_EQ(Bits(s.originRelZ), Bits(0.0f));
  // One less than 2 to the power of 64, which no signed 64-bit integer holds. It reads as the
  // nearest double, just as the literal here does.
  EXPECT_EQ(s.latitude, 18446744073709551615.0);
  EXPECT_EQ(s.longitude, 0.0);
}

// JSON has no number for NaN or infinity, so they are written as strings and those strings are
// accepted on reading. Other strings stay an error for a number, as "1.5" is for angleOffset
// above.
TEST(DatabaseJson, NonFiniteNumbersRoundTripAsStrings) {
  DataRoot root;
  root.angleOffset = std::numeric_limits<float>::quiet_NaN();
  auto station = std::make_shared<StationRecord>();
  station->latitude = std::numeric_limits<double>::infinity();
  station->longitude = -std::numeric_limits<double>::infinity();
  root.stations = {station};
  const std::string text = DatabaseJson::Serialize(root);
  EXPECT_NE(text.find("\"angleOffset\": \"NaN\""), std::string::npos);
  EXPECT_NE(text.find("\"latitude\": \"Infinity\""), std::string::npos);
  EXPECT_TRUE(nlohmann::json::accept(text)) << "still JSON";
  const auto back = ParseOk(text);
  // NaN is not equal to itself, so EXPECT_EQ would fail even on a correct value.
  EXPECT_TRUE(std::isnan(back->angleOffset));
  EXPECT_EQ(back->stations[0]->latitude, std::numeric_limits<double>::infinity());
  EXPECT_EQ(back->stations[0]->longitude, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(DatabaseJson::Serialize(*back), text);
}

TEST(DatabaseJson, TextThatIsNotUtf8IsWrittenSoItReadsBack) {
  DataRoot root;
  root.login = std::string("user\xFF@example.com");
  const DatabaseParseResult back = DatabaseJson::Parse(DatabaseJson::Serialize(root));
  ASSERT_TRUE(back.Succeeded()) << back.message;
  // The single byte 0xFF comes back as the three bytes of U+FFFD, the replacement character. The
  // file stays readable, but the original byte is lost.
  EXPECT_EQ(back.root->login, "user\xEF\xBF\xBD@example.com");
}

// ---- vectors and rotations -------------------------------------------------------

std::string Block(const std::string& text, const std::string& startsWith, int lines) {
  // Returns the given number of whole lines, starting with the line that holds the first match,
  // even though the match itself begins after the indent.
  const std::size_t at = text.find(startsWith);
  if (at == std::string::npos) return "<missing " + startsWith + ">";
  std::size_t end = at;
  // Each round moves on to the next line break. If the text ends first, end becomes npos, the loop
  // stops, and substr cuts the length to what is there.
  for (int i = 0; i < lines && end != std::string::npos; ++i) end = text.find('\n', end + 1);
  // With the line break before the match at p and the last one at end, this copies p + 1 up to and
  // including end. On the first line rfind gives npos, which wraps to position 0.
  return text.substr(text.rfind('\n', at) + 1, end - text.rfind('\n', at));
}

TEST(DatabaseJson, ANewScenesCameraAdjustmentAndAnIdentityPose) {
  DataRoot root;
  root.scenes = {std::make_shared<SceneRecord>()};
  root.stations = {std::make_shared<StationRecord>()};
  const std::string text = DatabaseJson::Serialize(root);
  // The zero vector has no "normalized" member: its unit vector is zero again and would repeat the
  // vector around it.
  EXPECT_EQ(Block(text, "\"cameraAdjustment\"", 12),
            "      \"cameraAdjustment\": {\n"
            "        \"name\": null,\n"
            "        \"color\": {\n"
            "          \"x\": 0.0,\n"
            "          \"y\": 0.0,\n"
            "          \"z\": 0.0,\n"
            "          \"magnitude\": 0.0,\n"
            "          \"sqrMagnitude\": 0.0\n"
            "        },\n"
            "        \"properties\": null,\n"
            "        \"canBeDeleted\": true\n"
            "      },\n");
  // Here w is 1.0 for the identity, and the angles are written next to the components as a vector
  // with its own magnitude members.
  EXPECT_EQ(Block(text, "\"eunRotation\"", 13),
            "        \"eunRotation\": {\n"
            "          \"x\": 0.0,\n"
            "          \"y\": 0.0,\n"
            "          \"z\": 0.0,\n"
            "          \"w\": 1.0,\n"
            "          \"eulerAngles\": {\n"
            "            \"x\": 0.0,\n"
            "            \"y\": 0.0,\n"
            "            \"z\": 0.0,\n"
            "            \"magnitude\": 0.0,\n"
            "            \"sqrMagnitude\": 0.0\n"
            "          }\n"
            "        }\n");
  EXPECT_NE(text.find("\"version\": 1,\n      \"sceneID\""), std::string::npos) << "Version is written version";
}

// Returns a reference into the document, so a caller that keeps it must keep the document as well.
// The document needs at least one scene, because the const operator[] does not add missing
// entries.
const nlohmann::json& ColorOf(const nlohmann::json& doc) { return doc["scenes"][0]["cameraAdjustment"]["color"]; }

TEST(DatabaseJson, VectorsLeaveOutANormalizedThatRepeatsAnEnclosingVector) {
  // Wraps one color in a database with a single scene, so the vector is written the way it is in a
  // real save.
  auto text = [](glm::vec3 color) {
    DataRoot root;
    root.scenes = {std::make_shared<SceneRecord>()};
    root.scenes[0]->cameraAdjustment.color = color;
    return DatabaseJson::Serialize(root);
  };
  auto write = [&](glm::vec3 color) { return nlohmann::json::parse(text(color)); };
  // (3, 4, 0): its unit vector (0.6, 0.8, 0) is its own unit vector.
  EXPECT_EQ(Block(text({3, 4, 0}), "\"color\"", 14),
            "        \"color\": {\n"
            "          \"x\": 3.0,\n"
            "          \"y\": 4.0,\n"
            "          \"z\": 0.0,\n"
            "          \"normalized\": {\n"
            "            \"x\": 0.6,\n"
            "            \"y\": 0.8,\n"
            "            \"z\": 0.0,\n"
            "            \"magnitude\": 1.0,\n"
            "            \"sqrMagnitude\": 1.0\n"
            "          },\n"
            "          \"magnitude\": 5.0,\n"
            "          \"sqrMagnitude\": 25.0\n"
            "        },\n");
  // The vector (0, 0, 1) equals its own unit vector, so nothing is nested. In the block above,
  // (0.6, 0.8, 0) ends the chain in the same way one level down.
  EXPECT_FALSE(ColorOf(write({0, 0, 1})).contains("normalized")) << "an exact unit vector";
  // Too short to have a direction: the unit vector is zero, written once.
  const nlohmann::json tiny = ColorOf(write({1e-6f, 0, 0}));
  // The zero unit vector differs from (1e-6, 0, 0), so it is written once. Its own unit vector is
  // zero again and is left out.
  ASSERT_TRUE(tiny.contains("normalized"));
  EXPECT_EQ(tiny["normalized"]["x"], 0.0);
  EXPECT_FALSE(tiny["normalized"].contains("normalized"));

  // Whatever the rounding, each nested unit vector differs from every vector
  // around it, and the chain ends.
  for (const glm::vec3 v : {glm::vec3(1, 1, 1), glm::vec3(0.1f, -7, 3), glm::vec3(1e30f, 1e30f, 0)}) {
    // Holds the vectors from the outermost one down to the current one. Rounding may make the unit
    // vector of a unit vector differ slightly, so the chain can go deeper than one level before a
    // value repeats.
    std::vector<glm::vec3> path;
    // Kept in a variable because node points into it for the whole walk.
    const nlohmann::json doc = write(v);
    const nlohmann::json* node = &ColorOf(doc);
    while (true) {
      const glm::vec3 here((*node)["x"].get<float>(), (*node)["y"].get<float>(), (*node)["z"].get<float>());
      for (const glm::vec3& outer : path) EXPECT_NE(here, outer);
      path.push_back(here);
      if (!node->contains("normalized")) break;
      node = &(*node)["normalized"];
    }
    // The outer vector and at most three nested ones, so rounding cannot make the file grow
    // without limit.
    EXPECT_LE(path.size(), 4u);
  }
}

TEST(DatabaseJson, RotationsKeepTheirComponentsTheAnglesOnlyFillIn) {
  const glm::quat ninety = EulerAngles::ToRotation({0, 90, 0});
  // Components and angles that disagree: the components are the rotation.
  auto root = ParseOk(R"({"stations": [{"anchorPose": {"eunRotation":
      {"x": 0.0, "y": 0.0, "z": 0.0, "w": 1.0, "eulerAngles": {"x": 0.0, "y": 90.0, "z": 0.0}}}}]})");
  // The angles say 90 degrees, but the identity given by x, y, z and w wins.
  EXPECT_EQ(root->stations[0]->anchorPose.eunRotation, glm::quat(1, 0, 0, 0));
  // Only angles: the rotation is made from them.
  root = ParseOk(R"({"stations": [{"anchorPose": {"eunRotation": {"eulerAngles": {"x": 0, "y": 90, "z": 0}}}}]})");
  // With none of the four components present, the angles are converted by the same function that
  // made the expected value, so the two match exactly.
  EXPECT_EQ(root->stations[0]->anchorPose.eunRotation, ninety);
  // A rotation off the Euler grid survives a save and a read unchanged.
  DataRoot original;
  original.stations = {std::make_shared<StationRecord>()};
  // Four nonzero components that match no round angles. Going through Euler angles would change
  // them slightly, so an exact match shows that the components themselves were read back.
  const glm::quat odd = glm::normalize(glm::quat(0.3f, 0.1f, -0.7f, 0.2f));
  original.stations[0]->anchorPose.eunRotation = odd;
  const std::string text = DatabaseJson::Serialize(original);
  root = ParseOk(text);
  EXPECT_EQ(root->stations[0]->anchorPose.eunRotation, odd);
  EXPECT_EQ(DatabaseJson::Serialize(*root), text);
}

// ---- layout and names ------------------------------------------------------------

TEST(DatabaseJson, AnEmptyDatabaseWritesEveryRootMemberInOrder) {
  // Pins the order of the members and the layout: two spaces of indent, empty lists and maps on
  // one line, 0.0 for a float but 0 for an integer, nulls written out, and a line break at the
  // end.
  EXPECT_EQ(DatabaseJson::Serialize(DataRoot{}),
            "{\n"
            "  \"version\": 0,\n"
            "  \"angleOffset\": 0.0,\n"
            "  \"scenes\": [],\n"
            "  \"tours\": [],\n"
            "  \"stations\": [],\n"
            "  \"projectSpecificFields\": {},\n"
            "  \"timestamp\": null,\n"
            "  \"login\": null\n"
            "}\n");
}

TEST(DatabaseJson, CamelCaseRule) {
  // The capitals at the start become small, except the last one when a small letter follows it:
  // "URLPath" gives "urlPath" and "ABc" gives "aBc", but "AB1" gives "ab1". A hyphen ends the run,
  // so "PT-BR" gives "pt-BR". A name that does not start with a capital is left alone. The rule
  // works on letters and not on bytes, so "ÄÖx" gives "äÖx".
  const std::pair<const char*, const char*> cases[] = {
      {"Version", "version"}, {"PodcastURL", "podcastURL"}, {"URLPath", "urlPath"}, {"URL", "url"},
      {"podcastURL", "podcastURL"}, {"", ""},           {"A", "a"},              {"ABc", "aBc"},
      {"AB1", "ab1"},         {"PT-BR", "pt-BR"},       {"_Foo", "_Foo"},        {"1A", "1A"},
      {"Über", "über"},       {"ÄÖx", "äÖx"},           {"ÉCOLE", "école"},      {"日本", "日本"},
  };
  for (const auto& [name, camel] : cases) EXPECT_EQ(DatabaseJson::ToCamelCase(name), camel) << name;
}

// ---- snapshots ---------------------------------------------------------------------

TEST(DatabaseSnapshot, AWorkerWritesTheSnapshotWhileTheLiveRecordsChange) {
  // Serialized once before the edits start, as the text that the worker's result must still equal
  // afterwards.
  const auto live = ParseOk(ReadFixture("small.json"));
  const std::string before = DatabaseJson::Serialize(*live);
  const DatabaseSnapshot snapshot = DatabaseSnapshot::Take(*live);
  // Different addresses show that the station was copied. With a shared record, the edits below
  // would race with the worker's reads.
  EXPECT_NE(&snapshot.Root().stations[0]->anchorPose, &live->stations[0]->anchorPose);

  std::string written;
  // The worker gets its own copy of the snapshot but writes to the test's string, which must not
  // be read before the join.
  std::thread worker([snapshot, &written] {
    for (int i = 0; i < 20; ++i) written = DatabaseJson::Serialize(snapshot);
  });
  // Edits a text, a list, an optional and a map while the worker may still be writing, so a part
  // that the snapshot shared with the live records could show up as changed output.
  for (int i = 0; i < 200; ++i) {
    live->stations[0]->stationID = std::to_string(1000 + i);
    live->scenes[0]->objects.Add(std::make_shared<SceneObjectRecord>());
    live->scenes[1]->cameraAdjustment.properties.emplace();
    live->projectSpecificFields.Set(std::to_string(i), "v");
  }
  // Waits for the last round. After this, reading the string here cannot overlap with a write from
  // the worker.
  worker.join();
  EXPECT_EQ(written, before);
  // Shows that the edits do change the live text, so the equality just above is not met merely
  // because nothing changed.
  EXPECT_NE(DatabaseJson::Serialize(*live), before);
}

}  // namespace
}  // namespace Mirvel::Data
