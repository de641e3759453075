/*
 * Reads the text of a catalog index into a CatalogDocument, and maps asset kinds to their names
 * and back. Parse checks from the outside in: nesting, JSON, format, version, then each catalog
 * and its locations. A fault at catalog level or above ends the parse with an error, while
 * ReadLocation's faults cost only the one location. Catalogs and locations keep the order of the
 * document.
 */
#include "platform/catalog/CatalogDocument.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/InputNesting.h"
#include "engine/JsonNumber.h"
#include "platform/storage/FileNames.h"

namespace Mirvel::Platform::Catalog {

namespace {

using nlohmann::json;

struct KindName {
  CatalogAssetKind kind;
  const char* name;
};

// Both name lookups search this table, so a new kind needs a row here before a document can use
// it.
constexpr KindName kKindNames[] = {
    {CatalogAssetKind::Texture, "texture"},         {CatalogAssetKind::Sprite, "sprite"},
    {CatalogAssetKind::AudioClip, "audioClip"},     {CatalogAssetKind::VideoClip, "videoClip"},
    {CatalogAssetKind::SceneObject, "sceneObject"},
};

bool IsImage(CatalogAssetKind kind) { return kind == CatalogAssetKind::Texture || kind == CatalogAssetKind::Sprite; }

// An empty hash passes, which is what lets a location leave it out.
bool IsSafeHash(const std::string& hash) {
  return std::all_of(hash.begin(), hash.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// Text member or nothing; a member of another type counts as broken.
bool ReadText(const json& object, const char* member, std::string& out, bool required) {
  auto it = object.find(member);
  // An absent optional member counts as success and leaves out untouched, so the field keeps its
  // default.
  if (it == object.end()) return !required;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  // A required text must also be non-empty; an optional one may be "".
  return !required || !out.empty();
}

// Returns the location, or nothing with the reason in why. The first broken rule ends the reading,
// so a location with several faults reports just one.
std::optional<ResourceLocation> ReadLocation(const json& item, const std::string& catalog, std::string& why) {
  ResourceLocation loc;
  loc.catalog = catalog;
  if (!item.is_object()) {
    why = "a location is not an object";
    return std::nullopt;
  }
  std::string type;
  // The key is read first because the later messages name the location by it.
  if (!ReadText(item, "key", loc.primaryKey, true)) {
    why = "a location has no \"key\"";
    return std::nullopt;
  }
  const std::string named = " (location \"" + Engine::PrintableText(loc.primaryKey) + "\")";
  if (!ReadText(item, "internalId", loc.internalId, true) || !IsSafeInternalId(loc.internalId)) {
    why = "\"internalId\" must be a relative path inside the catalog's folder" + named;
    return std::nullopt;
  }
  // A missing type, one that is not a text and an unknown name all end up as no kind and share one
  // message.
  const auto kind = ReadText(item, "type", type, true) ? CatalogAssetKindFromName(type) : std::nullopt;
  if (!kind) {
    why = "\"type\" must be texture, sprite, audioClip, videoClip or sceneObject" + named;
    return std::nullopt;
  }
  loc.type = *kind;
  if (auto it = item.find("labels"); it != item.end()) {
    if (!it->is_array() || !std::all_of(it->begin(), it->end(), [](const json& l) { return l.is_string(); })) {
      why = "\"labels\" must be a list of texts" + named;
      return std::nullopt;
    }
    for (const json& label : *it) loc.labels.push_back(label.get<std::string>());
  }
  if (auto it = item.find("size"); it != item.end()) {
    // Accepts only numbers written as non-negative integers: 20480 passes, while -1 and 20480.0 do
    // not. An absent size stays 0.
    if (!it->is_number_unsigned()) {
      why = "\"size\" must be a whole number of bytes" + named;
      return std::nullopt;
    }
    loc.size = it->get<std::uint64_t>();
  }
  if (!ReadText(item, "hash", loc.hash, false) || !IsSafeHash(loc.hash)) {
    why = "\"hash\" may hold letters, digits, \"-\" and \"_\" only" + named;
    return std::nullopt;
  }
  if (!ReadText(item, "template", loc.templateName, false)) {
    why = "\"template\" must be a text" + named;
    return std::nullopt;
  }
  return loc;
}

}  // namespace

// A value without a row comes back as its number, so 9 gives "9", a text that
// CatalogAssetKindFromName does not accept.
std::string CatalogAssetKindName(CatalogAssetKind kind) {
  for (const KindName& k : kKindNames)
    if (k.kind == kind) return k.name;
  return std::to_string(static_cast<int>(kind));
}

std::optional<CatalogAssetKind> CatalogAssetKindFromName(std::string_view name) {
  for (const KindName& k : kKindNames)
    if (name == k.name) return k.kind;
  return std::nullopt;
}

// The image rule works both ways: a texture loads as a sprite and a sprite as a texture, but
// neither loads as a video clip.
bool CanLoadAs(CatalogAssetKind type, CatalogAssetKind kind) {
  return type == kind || (IsImage(type) && IsImage(kind));
}

bool ResourceLocation::HasLabel(std::string_view label) const {
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

bool IsSafeInternalId(std::string_view id) { return Storage::IsSafeRelativePath(id); }

std::optional<CatalogDocument> CatalogDocument::Parse(std::string_view text, std::string* error,
                                                      std::vector<std::string>* warnings) {
  // Callers may pass no error pointer; the result is then empty without a reason.
  auto fail = [error](std::string why) -> std::optional<CatalogDocument> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  // Runs on the raw text, before the parser builds any values from it.
  if (!Engine::JsonNestingWithin(text)) return fail("the catalog index is refused: " + Engine::NestingRefusal());
  // With exceptions off, malformed text gives a discarded value, which the next line turns into an
  // error.
  const json root = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded() || !root.is_object()) return fail("the catalog index is not a JSON object");
  // An absent format reads as null, which differs from kFormat and is refused like a wrong one.
  if (root.value("format", json()) != kFormat)
    return fail(std::string("the catalog index is not of format ") + kFormat);
  const json version = root.value("version", json());
  std::int32_t versionNumber = 0;
  if (Engine::FitJsonNumber(version, versionNumber) != Engine::NumberFit::Fits || versionNumber != kVersion)
    return fail("the catalog index has version " + version.dump() + "; this app reads version " +
                std::to_string(kVersion));
  auto catalogs = root.find("catalogs");
  if (catalogs == root.end() || !catalogs->is_array()) return fail("the catalog index has no \"catalogs\" list");

  CatalogDocument doc;
  std::set<std::string> names;
  for (const json& item : *catalogs) {
    CatalogEntry entry;
    if (!item.is_object() || !ReadText(item, "name", entry.name, true)) return fail("every catalog needs a \"name\"");
    // insert reports false in second for a name already seen, and the whole document is then
    // refused.
    if (!names.insert(entry.name).second) return fail("the catalog \"" + entry.name + "\" is listed twice");
    if (!ReadText(item, "hash", entry.hash, false)) return fail("the hash of \"" + entry.name + "\" is not a text");
    auto locations = item.find("locations");
    // A catalog without "locations" is accepted and stays empty; only a member of another type is
    // an error.
    if (locations != item.end() && !locations->is_array())
      return fail("the locations of \"" + Engine::PrintableText(entry.name) + "\" are not a list");
    if (locations != item.end()) {
      for (const json& l : *locations) {
        std::string why;
        // A refused location is skipped and the loop goes on. Without a warnings list it
        // disappears silently, so a caller that wants to know must pass one.
        if (auto loc = ReadLocation(l, entry.name, why)) {
          entry.locations.push_back(std::move(*loc));
        } else if (warnings) {
          warnings->push_back("Catalog \"" + Engine::PrintableText(entry.name) + "\": " + why +
                              "; the location is left out");
        }
      }
    }
    doc.catalogs.push_back(std::move(entry));
  }
  return doc;
}

}  // namespace Mirvel::Platform::Catalog
