/*
 * Builds one content bundle out of template bundles and lists of titles named in a JSON file. Run
 * reads the lists first, then loads the templates, then makes the filled copies in memory and
 * writes them in a single step at the end. The readers hand errors back as a Failure, which Run
 * turns into its result. The fill helpers go through Walk and edit the copies in place, so a
 * loaded template stays unchanged for the next title.
 */
#include "content/POIContentGenerator.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <span>

#include <nlohmann/json.hpp>

#include "content/TextPOIManager.h"
#include "platform/media/ContentBundle.h"
#include "platform/storage/AtomicFile.h"

namespace Mirvel::Content {

namespace {

using Json = nlohmann::json;
using Platform::Media::BundleComponent;
using Platform::Media::BundleNode;
using Platform::Media::BundleRecord;
using Platform::Media::BundleValue;
using Platform::Media::ContentBundleDocument;
using Result = POIContentGeneration::Result;

// An author's folder is outside input: sizes and counts are bounded.
constexpr std::size_t kMaxFileBytes = 32u << 20;
// The message in Titles spells this limit out as 1000, so change both together.
constexpr std::size_t kMaxTitles = 1000;

std::string Fold(const std::string& title) { return TextPOIManager::WithoutSpaces(TextPOIManager::WithoutUmlaute(title)); }

struct Failure {
  Result result;
  std::string why;
};

// A plain name of a file in the folder, nothing that leads out of it.
std::optional<std::filesystem::path> FileIn(const std::filesystem::path& folder, const std::string& name) {
  // An empty name or "." would resolve to the folder itself. Both kinds of slash are refused on
  // every platform, so "sub/a.png" and "sub\a.png" both fail.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
    return std::nullopt;
  return folder / name;
}

// Checks the size before loading, so an oversized file is turned down without being read. A file
// of exactly kMaxFileBytes still passes; a missing one sets ec and gives nullopt.
std::optional<std::string> ReadBounded(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxFileBytes) return std::nullopt;
  return Platform::Storage::ReadWholeFile(path);
}

// A missing key gives an empty list and no failure, since every member is optional. A bad list
// also gives an empty list but sets `failure`, so callers must look at that to tell the two apart.
std::vector<std::string> Titles(const Json& in, const char* key, std::optional<Failure>& failure) {
  std::vector<std::string> out;
  auto it = in.find(key);
  if (it == in.end()) return out;
  if (!it->is_array() || it->size() > kMaxTitles) {
    failure = Failure{Result::BadInput, std::string("\"") + key + "\" must be an array of up to 1000 texts"};
    return {};
  }
  for (const Json& t : *it) {
    if (!t.is_string()) {
      failure = Failure{Result::BadInput, std::string("\"") + key + "\" must hold texts only"};
      return {};
    }
    out.push_back(t.get<std::string>());
  }
  return out;
}

// A clip as a bundle describes it: the members of a localizedContent entry.
std::vector<BundleRecord> Clips(const Json& in, const char* key, std::optional<Failure>& failure) {
  std::vector<BundleRecord> out;
  auto it = in.find(key);
  if (it == in.end()) return out;
  const std::string shape = std::string("\"") + key +
                            "\" must be an array of {\"videoClip\": <text>, \"frameCount\", \"frameRate\", \"width\", "
                            "\"height\": <whole numbers>}";
  if (!it->is_array() || it->size() > kMaxTitles) {
    failure = Failure{Result::BadInput, shape};
    return {};
  }
  for (const Json& c : *it) {
    BundleRecord record;
    if (!c.is_object() || !c.contains("videoClip") || !c["videoClip"].is_string()) {
      failure = Failure{Result::BadInput, shape};
      return {};
    }
    // Whole numbers from 1 to 1073741823 pass: a frameRate of 30 is taken, while 29.97, 0 or an
    // unknown member name rejects the whole list. The four numbers may be left out; only videoClip
    // is required.
    for (const auto& [name, value] : c.items()) {
      BundleRecord::Member m;
      m.name = name;
      if (name == "videoClip") {
        m.kind = BundleRecord::Member::Kind::Text;
        m.text = value.get<std::string>();
      } else if ((name == "frameCount" || name == "frameRate" || name == "width" || name == "height") &&
                 value.is_number_integer() && value.get<std::int64_t>() > 0 && value.get<std::int64_t>() < (1 << 30)) {
        m.kind = BundleRecord::Member::Kind::Number;
        m.number = static_cast<double>(value.get<std::int64_t>());
      } else {
        failure = Failure{Result::BadInput, shape};
        return {};
      }
      record.members.push_back(std::move(m));
    }
    out.push_back(std::move(record));
  }
  return out;
}

// Depth first, in document order, with whether the node and its ancestors are active.
void Walk(BundleNode& node, bool active, const std::function<void(BundleNode&, bool)>& visit) {
  // One inactive ancestor switches off the whole subtree, but its nodes are still visited; the
  // visitor decides whether that matters.
  const bool here = active && node.active;
  visit(node, here);
  for (BundleNode& child : node.children) Walk(child, here, visit);
}

// The pointer leads into node.components and holds only until that vector changes; null when no
// component has the type.
BundleComponent* ComponentOf(BundleNode& node, const char* type) {
  for (BundleComponent& c : node.components)
    if (c.type == type) return &c;
  return nullptr;
}

// Overwrites the first field of that name and appends one only when none exists, so a repeated
// call adds no duplicate.
void SetField(BundleComponent& c, const std::string& name, BundleValue value) {
  for (auto& [field, v] : c.fields)
    if (field == name) {
      v = std::move(value);
      return;
    }
  c.fields.emplace_back(name, std::move(value));
}

BundleValue TextValue(const std::string& text) {
  BundleValue v;
  v.kind = BundleValue::Kind::Text;
  v.text = text;
  return v;
}

void FillTitles(BundleNode& root, const std::string& title) {
  Walk(root, true, [&](BundleNode& node, bool) {
    if (node.name != "Title") return;
    if (BundleComponent* text = ComponentOf(node, "Text")) SetField(*text, "text", TextValue("<size=30>" + title + "</size>"));
  });
}

// One walk does two independent searches, each ending at its first hit: the title wants a Text on
// an active node, while the clip takes a ContentLocalization on an active or inactive one. Both
// may land on the same node.
void FillStation(BundleNode& root, const std::string& title, const BundleRecord& clip) {
  bool titled = false;
  bool clipped = false;
  Walk(root, true, [&](BundleNode& node, bool active) {
    if (!titled && active)
      if (BundleComponent* text = ComponentOf(node, "Text")) {
        SetField(*text, "text", TextValue(title));
        titled = true;
      }
    if (clipped) return;
    BundleComponent* localized = ComponentOf(node, "ContentLocalization");
    if (!localized) return;
    // Set before the fields are looked at, so the first ContentLocalization ends the search even
    // when it holds no localizedContent records.
    clipped = true;
    for (auto& [field, value] : localized->fields) {
      if (field != "localizedContent" || value.kind != BundleValue::Kind::Records) continue;
      for (BundleRecord& entry : value.records) {
        // All five clip members go before the new ones are added, so none is doubled and no
        // template value outlives a clip that omits it: a clip with only videoClip and width
        // leaves no frameCount behind. Other members of the entry are kept.
        std::erase_if(entry.members, [](const BundleRecord::Member& m) {
          return m.name == "videoClip" || m.name == "frameCount" || m.name == "frameRate" || m.name == "width" ||
                 m.name == "height";
        });
        entry.members.insert(entry.members.end(), clip.members.begin(), clip.members.end());
      }
    }
  });
}

struct Template {
  std::optional<BundleNode> root;
  std::map<std::string, std::vector<std::uint8_t>> assets;
};

// nullopt means no failure, which includes a missing key; `out.root` then stays empty and Run
// skips that command.
std::optional<Failure> LoadTemplate(const std::filesystem::path& folder, const Json& in, const char* key, Template& out) {
  auto it = in.find(key);
  if (it == in.end()) return std::nullopt;
  if (!it->is_string()) return Failure{Result::BadInput, std::string("\"") + key + "\" must name a bundle file"};
  const auto path = FileIn(folder, it->get<std::string>());
  if (!path) return Failure{Result::BadInput, std::string("\"") + key + "\" must be a file of the folder"};
  const auto bytes = ReadBounded(*path);
  if (!bytes) return Failure{Result::BadTemplate, "cannot read " + path->string()};
  std::string error;
  auto doc = ContentBundleDocument::Parse(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()), &error);
  if (!doc || doc->templates.empty())
    return Failure{Result::BadTemplate, path->string() + ": " + (doc ? std::string("no template") : error)};
  out.root = std::move(doc->templates.front());
  out.assets = std::move(doc->assets);
  return std::nullopt;
}

// Only a short partner list is reported: 5 titles with 3 clips give 3 and a warning, 3 titles with
// 5 clips give 3 without one.
std::size_t Paired(const char* what, std::size_t titles, std::size_t paired, std::vector<std::string>& warnings) {
  if (paired < titles)
    warnings.push_back(std::string(what) + ": " + std::to_string(titles) + " titles but " + std::to_string(paired) +
                       " entries to pair; making " + std::to_string(paired));
  return std::min(titles, paired);
}

}  // namespace

POIContentGeneration POIContentGenerator::Run(const std::filesystem::path& folder) {
  POIContentGeneration out;
  auto fail = [&out](Result r, std::string why) {
    out.result = r;
    out.error = std::move(why);
    // A failed run reports no made nodes, even those already built in memory; warnings gathered so
    // far stay.
    out.made.clear();
    return out;
  };
  const auto text = ReadBounded(folder / kInputFile);
  if (!text) return fail(Result::NoInput, "no readable " + (folder / kInputFile).string());
  // The false argument makes a syntax error come back as a discarded value instead of an
  // exception.
  const Json in = Json::parse(*text, nullptr, false);
  if (in.is_discarded() || !in.is_object()) return fail(Result::BadInput, std::string(kInputFile) + " is not a JSON object");

  // All seven lists are read even after a failure, and a later failure overwrites an earlier one,
  // so the last bad list is the one reported. Templates load only while there is none, so among
  // them the first failure stays.
  std::optional<Failure> failure;
  const auto textTitles = Titles(in, "titles4", failure);
  const auto audioTitles = Titles(in, "audioTitle", failure);
  const auto videoTitles = Titles(in, "videoTitle", failure);
  const auto imageTitles = Titles(in, "imageTitle", failure);
  const auto imageFiles = Titles(in, "images", failure);
  const auto audioClips = Clips(in, "videoForAudioTitles", failure);
  const auto videoClips = Clips(in, "videoClips", failure);
  Template textT, audioT, videoT, imageT;
  for (auto [key, t] : {std::pair{"textPrefab", &textT}, std::pair{"audioPrefab", &audioT},
                        std::pair{"videoPrefab", &videoT}, std::pair{"imagePrefab", &imageT}})
    if (!failure) failure = LoadTemplate(folder, in, key, *t);
  if (failure) return fail(failure->result, failure->why);

  ContentBundleDocument result;
  result.name = "GeneratedPOIContent";
  auto take = [&result](const Template& t) {
    for (const auto& [name, bytes] : t.assets) result.assets.emplace(name, bytes);
  };
  // The returned reference points into result.templates, and the next call may move that vector's
  // storage, so fill each copy before making another.
  auto make = [&](const Template& t, const std::string& name) -> BundleNode& {
    BundleNode node = *t.root;
    node.name = name;
    result.templates.push_back(std::move(node));
    out.made.push_back(name);
    return result.templates.back();
  };
  if (textT.root) {
    take(textT);
    for (const std::string& t : textTitles) FillTitles(make(textT, "K13_" + Fold(t)), t);
  }
  if (audioT.root) {
    take(audioT);
    const std::size_t n = Paired("CreateAudioPrefabs", audioTitles.size(), audioClips.size(), out.warnings);
    for (std::size_t i = 0; i < n; ++i) FillStation(make(audioT, "W6_" + Fold(audioTitles[i])), audioTitles[i], audioClips[i]);
  }
  if (videoT.root) {
    take(videoT);
    const std::size_t n = Paired("CreateVideoPrefabs", videoTitles.size(), videoClips.size(), out.warnings);
    for (std::size_t i = 0; i < n; ++i) FillStation(make(videoT, Fold(videoTitles[i])), videoTitles[i], videoClips[i]);
  }
  if (imageT.root) {
    take(imageT);
    const std::size_t n = Paired("CreateImagePrefabs", imageTitles.size(), imageFiles.size(), out.warnings);
    for (std::size_t i = 0; i < n; ++i) {
      const auto path = FileIn(folder, imageFiles[i]);
      const auto bytes = path ? ReadBounded(*path) : std::nullopt;
      // One unreadable picture fails the whole run; the output file has not been touched at this
      // point.
      if (!bytes) return fail(Result::BadInput, "\"images\" names no readable picture of the folder (\"" + imageFiles[i] + "\")");
      // The texture set below refers to the picture by this key, so both must use the same name;
      // the first image gets "image-0".
      const std::string asset = "image-" + std::to_string(i);
      result.assets[asset] = std::vector<std::uint8_t>(bytes->begin(), bytes->end());
      BundleNode& node = make(imageT, "Modell_" + Fold(imageTitles[i]));
      FillTitles(node, imageTitles[i]);
      Walk(node, true, [&](BundleNode& n, bool) {
        if (n.name == "Content") n.texture = asset;
      });
    }
  }
  const std::vector<std::uint8_t> bytes = result.Write();
  if (bytes.empty()) return fail(Result::WriteFailed, "the generated bundle has no written form");
  // An empty return means success; otherwise it holds the reason.
  const std::string why = Platform::Storage::WriteAtomically(
      folder / kOutputFile, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!why.empty()) return fail(Result::WriteFailed, why);
  return out;
}

}  // namespace Mirvel::Content
