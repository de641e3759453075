/*
 * Pins down which index texts CatalogDocument::Parse takes and what it makes of them. Faults fall
 * into two groups: one in the document or a catalog's own fields refuses the whole text through
 * the error string, while one in a single location drops just that location and adds a warning.
 * The later tests cover version numbers that would wrap to 1, very deep nesting, control
 * characters in warnings, and which asset kinds may be loaded as which. Tests share no state, so
 * each can run alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <string>
#include <vector>

#include "platform/catalog/CatalogDocument.h"

namespace Mirvel::Platform::Catalog {
namespace {

TEST(CatalogDocument, ReadsCatalogsAndLeavesOutBrokenLocations) {
  const std::string text = R"({
    "format": "mirvel-asset-catalog", "version": 1, "extra": true,
    "catalogs": [
      {"name": "objects", "hash": "7c1e02", "locations": [
        {"key": "Objects/Chair", "internalId": "bundles/furniture.bundle", "type": "sceneObject",
         "labels": ["objects", "seating"], "size": 20480, "hash": "a9-1_f", "template": "Chair", "note": "ignored"},
        {"key": "Images/Logo", "internalId": "logo.png", "type": "sprite"},
        {"internalId": "x.png", "type": "texture"},
        {"key": "Up", "internalId": "../secret.png", "type": "texture"},
        {"key": "Root", "internalId": "/etc/passwd", "type": "texture"},
        {"key": "Back", "internalId": "a\\b.png", "type": "texture"},
        {"key": "Empty", "internalId": "a//b.png", "type": "texture"},
        {"key": "Dot", "internalId": "a/./b.png", "type": "texture"},
        {"key": "Nul", "internalId": "..\u0000x", "type": "texture"},
        {"key": "Control", "internalId": "a/\u0001b.png", "type": "texture"},
        {"key": "Kind", "internalId": "a.gltf", "type": "gltfModel"},
        {"key": "Hash", "internalId": "a.png", "type": "texture", "hash": "../x"},
        {"key": "Labels", "internalId": "a.png", "type": "texture", "labels": ["ok", 3]},
        {"key": "Size", "internalId": "a.png", "type": "texture", "size": -1},
        "not an object"
      ]},
      {"name": "sounds"}
    ]})";
  std::string error;
  std::vector<std::string> warnings;
  const auto doc = CatalogDocument::Parse(text, &error, &warnings);
  ASSERT_TRUE(doc) << error;
  ASSERT_EQ(doc->catalogs.size(), 2u);
  EXPECT_EQ(doc->catalogs[0].name, "objects");
  EXPECT_EQ(doc->catalogs[0].hash, "7c1e02");
  // The list has 15 entries and two are kept, so the 13 others account for the whole count. The
  // unknown members "extra" and "note" and the missing "locations" of "sounds" therefore have to
  // pass without a warning.
  EXPECT_EQ(warnings.size(), 13u);

  // The expected entries are compared whole. `catalog` is not in the location's JSON but comes
  // from the enclosing catalog's name, and the fields left unset on `logo` show that absent
  // labels, size, hash and template keep their defaults.
  ResourceLocation chair;
  chair.primaryKey = "Objects/Chair";
  chair.internalId = "bundles/furniture.bundle";
  chair.type = CatalogAssetKind::SceneObject;
  chair.labels = {"objects", "seating"};
  chair.size = 20480;
  chair.hash = "a9-1_f";
  chair.templateName = "Chair";
  chair.catalog = "objects";
  ResourceLocation logo;
  logo.primaryKey = "Images/Logo";
  logo.internalId = "logo.png";
  logo.type = CatalogAssetKind::Sprite;
  logo.catalog = "objects";
  EXPECT_EQ(doc->catalogs[0].locations, (std::vector<ResourceLocation>{chair, logo}));
  EXPECT_TRUE(doc->catalogs[1].locations.empty());
  EXPECT_TRUE(doc->catalogs[1].hash.empty());
}

TEST(CatalogDocument, RefusesDocumentsOfAnotherShape) {
  // Each text from the fourth on breaks one rule of an otherwise well-formed document: format,
  // version, version type, then a catalog list, name or field that is absent, repeated or of the
  // wrong JSON type.
  const char* cases[] = {
      "",
      "[]",
      "{not json",
      R"({"format":"other","version":1,"catalogs":[]})",
      R"({"format":"mirvel-asset-catalog","version":2,"catalogs":[]})",
      R"({"format":"mirvel-asset-catalog","version":"1","catalogs":[]})",
      R"({"format":"mirvel-asset-catalog","version":1})",
      R"({"format":"mirvel-asset-catalog","version":1,"catalogs":{}})",
      R"({"format":"mirvel-asset-catalog","version":1,"catalogs":[{"hash":"1"}]})",
      R"({"format":"mirvel-asset-catalog","version":1,"catalogs":[{"name":"a"},{"name":"a"}]})",
      R"({"format":"mirvel-asset-catalog","version":1,"catalogs":[{"name":"a","locations":{}}]})",
      R"({"format":"mirvel-asset-catalog","version":1,"catalogs":[{"name":"a","hash":7}]})",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_FALSE(CatalogDocument::Parse(text, &error));
    // A refusal has to explain itself, so an empty error string fails the case too.
    EXPECT_FALSE(error.empty());
  }
}

// A version is compared as the number written, never as what is left of it
// in 32 bits (4294967297 read as 1 before).
TEST(CatalogDocument, AVersionBeyondThirtyTwoBitsIsNoVersionOne) {
  // 4294967297 is 2^32 + 1 and -4294967295 is 1 - 2^32, so both leave 1 in their low 32 bits;
  // 18446744073709551617 is 2^64 + 1 and does the same past 64 bits. 1.0 and 1e0 equal one, but
  // are not written as integers and are refused as well.
  const char* versions[] = {"4294967297", "18446744073709551617", "18446744073709551615", "-4294967295", "1.0", "1e0"};
  for (const char* version : versions) {
    SCOPED_TRACE(version);
    const std::string text = std::string(R"({"format":"mirvel-asset-catalog","version":)") + version + R"(,"catalogs":[]})";
    std::string error;
    EXPECT_FALSE(CatalogDocument::Parse(text, &error));
    // Matching the message proves that the version was the reason, not some other fault in the
    // text.
    EXPECT_NE(error.find("this app reads version 1"), std::string::npos) << error;
  }
  std::ifstream in(std::filesystem::path(MIRVEL_FIXTURES_DIR) / "ranges" / "CatalogVersionWraps.json");
  const std::string fixture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(CatalogDocument::Parse(fixture));
}

TEST(CatalogDocument, AnIndexNestedTooDeeplyIsRefusedAndAKeyIsShownWithoutControlCharacters) {
  std::string error;
  // The brackets balance, so depth is what must stop the parse. An array as version would be
  // refused anyway, which is why the message is checked below.
  EXPECT_FALSE(CatalogDocument::Parse(R"({"version":)" + std::string(30000, '[') + std::string(30000, ']') + "}", &error));
  EXPECT_NE(error.find("nested deeper than"), std::string::npos) << error;

  const std::string text = R"({"format":"mirvel-asset-catalog","version":1,"catalogs":[{"name":"c","locations":[)"
                           R"({"key":"evil\nerror: forged\u001b[31m","internalId":"../x","type":"texture"}]}]})";
  std::vector<std::string> warnings;
  CatalogDocument::Parse(text, &error, &warnings);
  // Exactly one warning is required first; with none, the loop below would pass without checking a
  // line.
  ASSERT_EQ(warnings.size(), 1u) << error;
  for (const std::string& line : warnings) {
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
  }
}

TEST(CatalogDocument, ImagesLoadAsTexturesAndSpritesOtherKindsOnlyAsThemselves) {
  EXPECT_TRUE(CanLoadAs(CatalogAssetKind::Texture, CatalogAssetKind::Sprite));
  EXPECT_TRUE(CanLoadAs(CatalogAssetKind::Sprite, CatalogAssetKind::Texture));
  EXPECT_TRUE(CanLoadAs(CatalogAssetKind::AudioClip, CatalogAssetKind::AudioClip));
  EXPECT_FALSE(CanLoadAs(CatalogAssetKind::AudioClip, CatalogAssetKind::Texture));
  EXPECT_FALSE(CanLoadAs(CatalogAssetKind::Texture, CatalogAssetKind::SceneObject));
  // Name and kind must convert back and forth without loss for each kind listed here.
  for (auto kind : {CatalogAssetKind::Texture, CatalogAssetKind::Sprite, CatalogAssetKind::AudioClip,
                    CatalogAssetKind::VideoClip, CatalogAssetKind::SceneObject})
    EXPECT_EQ(CatalogAssetKindFromName(CatalogAssetKindName(kind)), kind);
}

}  // namespace
}  // namespace Mirvel::Platform::Catalog
