// CatalogDocument: the catalog index document of the remote asset catalog,
// our own format, and its reader. One UTF-8 JSON document lists the
// catalogs (each published and versioned on its own) and their locations:
//
//   {"format":"mirvel-asset-catalog","version":1,
//    "catalogs":[
//      {"name":"tour-objects","hash":"7c1e02",
//       "locations":[
//         {"key":"Objects/Chair","internalId":"bundles/furniture.bundle",
//          "type":"sceneObject","labels":["objects"],
//          "size":20480,"hash":"a91f","template":"Chair"}, ...]}, ...]}
//
// - "name" is required and unique; "hash" is any text that changes whenever
//   the catalog's content changes (the update check compares it).
// - A location's "key" (its primary key, the address a load takes),
//   "internalId" (a relative path below the folder of the index document,
//   without "." or ".." parts) and "type" ("texture", "sprite", "audioClip",
//   "videoClip", "sceneObject") are required; "labels" (texts), "size" (bytes
//   to download), "hash" (the file's version: letters, digits, "-" and "_";
//   a new value makes a cached copy stale) and "template" (scene objects: the
//   bundle template by name; absent: the first) are optional.
// - A location that breaks these rules is left out with a warning; a
//   document that breaks the rest is refused. Unknown members are ignored.
//
// Plain data; parse on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Mirvel::Platform::Catalog {

enum class CatalogAssetKind : int { Texture = 0, Sprite = 1, AudioClip = 2, VideoClip = 3, SceneObject = 4 };

// "texture", "sprite", "audioClip", "videoClip", "sceneObject".
std::string CatalogAssetKindName(CatalogAssetKind kind);
std::optional<CatalogAssetKind> CatalogAssetKindFromName(std::string_view name);
// Whether a location of `type` can be loaded as `kind`: exact, except that
// images load as textures and sprites alike.
bool CanLoadAs(CatalogAssetKind type, CatalogAssetKind kind);

struct ResourceLocation {
  std::string primaryKey;
  std::string internalId;
  CatalogAssetKind type = CatalogAssetKind::Texture;
  std::vector<std::string> labels;
  std::uint64_t size = 0;
  std::string hash;
  std::string templateName;
  std::string catalog;  // the name of the catalog that lists it

  bool HasLabel(std::string_view label) const;
  friend bool operator==(const ResourceLocation&, const ResourceLocation&) = default;
};

struct CatalogEntry {
  std::string name;
  std::string hash;
  std::vector<ResourceLocation> locations;
};

struct CatalogDocument {
  static constexpr const char* kFormat = "mirvel-asset-catalog";
  static constexpr int kVersion = 1;

  std::vector<CatalogEntry> catalogs;

  // Nothing for a document that is not of this format and version; `error`
  // then says why. Left-out locations are described in `warnings`.
  static std::optional<CatalogDocument> Parse(std::string_view text, std::string* error = nullptr,
                                              std::vector<std::string>* warnings = nullptr);
};

// A relative path without empty, "." or ".." parts, without "\", ":" or
// control characters, so it stays inside the folder it is joined to
// (Storage::IsSafeRelativePath).
bool IsSafeInternalId(std::string_view internalId);

}  // namespace Mirvel::Platform::Catalog
