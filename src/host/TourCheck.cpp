/*
 * Checks the text of a project file and of a tour database and lists what is wrong as findings
 * that carry a file, a line and a member path. Each text is read twice: by the app's own reader,
 * whose verdict counts, and by a small JSON parser here that remembers lines. The database tree is
 * first walked for unknown members, then gone through for ids, coordinates, media files, terms and
 * links between records. These steps report through one walk object into a shared list, which is
 * sorted by line at the end. Ids must be registered before the links to them are looked up.
 */
#include "host/TourCheck.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "host/Scenario.h"
#include "data/DatabaseJson.h"
#include "data/DatabaseJsonSchema.h"
#include "data/LocalDownloadHandler.h"
#include "engine/TextMetric.h"
#include "frame/ProjectConfigurationFields.h"
#include "platform/localization/TermCsv.h"
#include "platform/storage/FileNames.h"

namespace Mirvel::App {

namespace fs = std::filesystem;
using Data::internal::RecordKind;

// Builds "FILE:12: stations[0].latitude: MESSAGE". A line of 0 means the line is unknown and is
// left out, as is an empty path.
std::string TourFinding::Text() const {
  std::string text = file;
  if (line > 0) text += ":" + std::to_string(line);
  text += ": ";
  if (!path.empty()) text += path + ": ";
  return text + message;
}

namespace {

// ---- a JSON tree that knows the line of every value and member name ---------

struct Node {
  // Null comes first and is the default, so the parser leaves the kind alone when it reads the
  // word null.
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  int line = 0;
  bool boolean = false;
  double number = 0;
  std::string text;  // a string's value, a number as written
  // For an object, items, names and nameLines run in parallel: index i is one member in all three.
  // Duplicate names are kept as separate entries, so a lookup must decide which of them counts.
  std::vector<Node> items;  // an array's items, an object's member values
  std::vector<std::string> names;  // an object's member names, in text order
  std::vector<int> nameLines;
};

// Recursive descent over a view of the text, which must outlive the parser. One instance parses
// once, since the position and the line count are never reset. A failure at any depth returns
// false all the way up and the partly built tree is dropped.
class LineParser {
 public:
  explicit LineParser(std::string_view text) : text_(text) {
    // A UTF-8 byte order mark is stepped over, as it would otherwise be taken for the start of a
    // value.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  }

  std::optional<Node> Parse(std::string& error) {
    Node root;
    // Anything but blanks after the root value is an error, so "{} x" fails. The line named in the
    // error is the last one reached, which is where parsing stopped.
    if (!Value(root, 0) || (Blank(), pos_ != text_.size())) {
      error = "not valid JSON at line " + std::to_string(line_);
      return std::nullopt;
    }
    return root;
  }

 private:
  // Value calls itself for every nested array or object, so the limit keeps deeply nested text
  // from using up the stack. The root has depth 0.
  static constexpr int kMaxDepth = 200;

  // The one place where lines are counted. That is enough because a raw line break can stand only
  // between tokens: String refuses control characters, and the other tokens contain none.
  void Blank() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') ++line_;
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return;
      ++pos_;
    }
  }
  bool Take(char c) {
    Blank();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Skips no blanks, unlike Take, so the position must already be at the word. On a mismatch
  // nothing is consumed and another reading can be tried.
  bool Word(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  // Reads exactly four hex digits, high digit first: "00e9" becomes 0xE9. After a failure the
  // position may be in the middle of the digits, which does no harm because the whole parse then
  // fails.
  bool Hex4(std::uint32_t& out) {
    if (pos_ + 4 > text_.size()) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      out <<= 4;
      if (c >= '0' && c <= '9') out |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') out |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return false;
    }
    return true;
  }
  // Expects the position on the opening quote and appends the decoded text to `out`, so callers
  // pass an empty string. Text that ends before the closing quote is a failure.
  bool String(std::string& out) {
    if (pos_ >= text_.size() || text_[pos_] != '"') return false;
    ++pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return false;
      const char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!Hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF && Word("\\u")) {
            std::uint32_t low = 0;
            if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            // Joins a surrogate pair, ten bits from each half: D83D and DE00 give 0x10000 + (0x3D
            // << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          out += Engine::TextMetric::Encode(std::u32string(1, static_cast<char32_t>(cp)));
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  bool Number(Node& node) {
    const std::size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    auto digits = [&] {
      // At least one digit is required in each of the three places this is used, so "-", "1." and
      // "2e" all fail.
      const std::size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ > from;
    };
    if (!digits()) return false;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (!digits()) return false;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digits()) return false;
    }
    node.kind = Node::Kind::Number;
    // The spelling is kept beside the value so that a finding can quote the number as the file has
    // it, without rounding.
    node.text = std::string(text_.substr(start, pos_ - start));
    node.number = std::strtod(node.text.c_str(), nullptr);
    return true;
  }
  bool Value(Node& node, int depth) {
    if (depth > kMaxDepth) return false;
    Blank();
    // Taken after the blanks, so it is the line where the value itself starts. For a member this
    // can be a later line than its name, which nameLines holds.
    node.line = line_;
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '{') {
      ++pos_;
      node.kind = Node::Kind::Object;
      // The empty object is settled here, because the loop below demands a member after the brace
      // and after each comma. A trailing comma, as in {"a":1,}, therefore fails.
      if (Take('}')) return true;
      do {
        Blank();
        node.nameLines.push_back(line_);
        std::string name;
        if (!String(name) || !Take(':')) return false;
        node.names.push_back(std::move(name));
        node.items.emplace_back();
        // The reference to the last item stays good during the call, since the recursion grows
        // only that child's vectors and not this node's.
        if (!Value(node.items.back(), depth + 1)) return false;
      } while (Take(','));
      return Take('}');
    }
    if (c == '[') {
      ++pos_;
      node.kind = Node::Kind::Array;
      if (Take(']')) return true;
      do {
        node.items.emplace_back();
        if (!Value(node.items.back(), depth + 1)) return false;
      } while (Take(','));
      return Take(']');
    }
    if (c == '"') {
      node.kind = Node::Kind::String;
      return String(node.text);
    }
    if (Word("true")) {
      node.kind = Node::Kind::Bool;
      node.boolean = true;
      return true;
    }
    if (Word("false")) {
      node.kind = Node::Kind::Bool;
      return true;
    }
    if (Word("null")) return true;
    // Whatever is left must be a number, so stray characters fail there for want of a digit.
    return Number(node);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter: tolower is undefined for a negative char, which bytes of non-ASCII
           // names can be.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The value the reader takes for a member: matched without regard to case,
// the last one given wins.
const Node* MemberOf(const Node& object, std::string_view name, int* line = nullptr) {
  // `line` receives the line of the member's name and is left untouched when there is no such
  // member. Callers set it to the owner's line beforehand, so a finding about an absent member
  // still points at its record.
  const Node* found = nullptr;
  for (std::size_t i = 0; i < object.names.size(); ++i)
    if (SameIgnoringCase(object.names[i], name)) {
      found = &object.items[i];
      if (line) *line = object.nameLines[i];
    }
  return found;
}

// A missing member and one that is not a string both give empty text, so callers cannot tell the
// two apart from the result.
std::string TextOf(const Node* node) { return node && node->kind == Node::Kind::String ? node->text : std::string(); }

// A name from the file as it may stand in a finding: no control characters, not too long.
std::string Printable(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    // Cuts only before a byte that starts a character (UTF-8 continuation bytes are 10xxxxxx), so
    // no character is split. An ASCII name of 64 bytes stays whole; one of 65 becomes its first 64
    // and "...".
    if (out.size() >= 64 && (byte & 0xC0) != 0x80) return out + "...";
    out += byte < 0x20 || byte == 0x7F ? '?' : name[i];
  }
  return out;
}

// ---- which members hold records ------------------------------------------------

// The record tables know each record's members; what the check adds is the
// shape of the members that hold more than a value.
enum class Shape { Record, RecordList, TextMap, Vector3, Quaternion };
struct Nesting {
  RecordKind owner;
  std::string_view member;
  Shape shape;
  // Read only for Record and RecordList; for the other shapes the default is a mere filler.
  RecordKind child = RecordKind::DataRoot;
};
// A member that its record knows but that is not listed here is taken as a plain value, and the
// walk does not go into it. The owner is part of the key because a name can occur under several
// records, as "stations" does under the root and under a tour.
constexpr Nesting kNestings[] = {
    {RecordKind::DataRoot, "scenes", Shape::RecordList, RecordKind::Scene},
    {RecordKind::DataRoot, "tours", Shape::RecordList, RecordKind::Tour},
    {RecordKind::DataRoot, "stations", Shape::RecordList, RecordKind::Station},
    {RecordKind::DataRoot, "projectSpecificFields", Shape::TextMap},
    {RecordKind::Tour, "stations", Shape::RecordList, RecordKind::Station},
    {RecordKind::Station, "anchorPose", Shape::Record, RecordKind::AnchorPose},
    {RecordKind::Station, "mainCloudAnchor", Shape::Record, RecordKind::CloudAnchor},
    {RecordKind::Station, "additionalCloudAnchors", Shape::RecordList, RecordKind::CloudAnchor},
    {RecordKind::Station, "scenes", Shape::RecordList, RecordKind::Scene},
    {RecordKind::Station, "introAudio", Shape::Record, RecordKind::LocalizedAssets},
    {RecordKind::Station, "introVideoLocalized", Shape::Record, RecordKind::LocalizedAssets},
    {RecordKind::Station, "noARObjects", Shape::RecordList, RecordKind::SceneObject},
    {RecordKind::Station, "thumbnailObject", Shape::Record, RecordKind::SceneObject},
    {RecordKind::Scene, "objects", Shape::RecordList, RecordKind::SceneObject},
    {RecordKind::Scene, "cameraAdjustment", Shape::Record, RecordKind::CameraAdjustment},
    {RecordKind::Scene, "audioFiles", Shape::Record, RecordKind::LocalizedAssets},
    {RecordKind::CloudAnchor, "offsetFromMain", Shape::Record, RecordKind::Pose},
    {RecordKind::CloudAnchor, "offsetToMain", Shape::Record, RecordKind::Pose},
    {RecordKind::AnchorPose, "eunRotation", Shape::Quaternion},
    {RecordKind::LocalizedAssets, "assets", Shape::TextMap},
    {RecordKind::CameraAdjustment, "color", Shape::Vector3},
    {RecordKind::CameraAdjustment, "properties", Shape::RecordList, RecordKind::CameraAdjustmentProperty},
};
// The members the writer gives a 3-vector and a rotation; the reader reads
// x, y, z (and w) and, for a rotation, eulerAngles.
constexpr std::string_view kVectorMembers[] = {"x", "y", "z", "normalized", "magnitude", "sqrMagnitude"};
constexpr std::string_view kRotationMembers[] = {"x", "y", "z", "w", "eulerAngles"};

const Nesting* NestingOf(RecordKind owner, std::string_view member) {
  for (const Nesting& n : kNestings)
    if (n.owner == owner && SameIgnoringCase(n.member, member)) return &n;
  return nullptr;
}

// ---- the database walk ---------------------------------------------------------

class DatabaseWalk {
 public:
  // Both arguments are kept as references, so the source name and the list must outlive the walk
  // and everything that reports through it.
  DatabaseWalk(const std::string& source, std::vector<TourFinding>& findings) : source_(source), findings_(findings) {}

  void Add(int line, std::string path, std::string message) {
    findings_.push_back({source_, line, std::move(path), std::move(message)});
  }

  // Compares each member of one record with the names its kind knows, then follows the nesting
  // table into the records below. `path` is empty for the root and grows on the way down, as in
  // "stations[0].anchorPose".
  void Record(const Node& node, RecordKind kind, const std::string& path) {
    if (node.kind != Node::Kind::Object) return;  // the reader says what is wrong with it
    const std::vector<std::string_view> known = Data::internal::RecordMemberNames(kind);
    for (std::size_t i = 0; i < node.names.size(); ++i) {
      // Unknown members are counted too, but what lies inside them is neither counted nor walked.
      ++walked_;
      const std::string& name = node.names[i];
      const std::string at = Join(path, Printable(name));
      const bool isKnown =
          std::any_of(known.begin(), known.end(), [&](std::string_view k) { return SameIgnoringCase(k, name); });
      if (!isKnown) {
        Unknown(node.nameLines[i], at, name, known);
        continue;
      }
      if (const Nesting* nesting = NestingOf(kind, name)) Nested(node.items[i], *nesting, at);
    }
  }

  std::size_t Walked() const { return walked_; }

 private:
  static std::string Join(const std::string& path, const std::string& member) {
    return path.empty() ? member : path + "." + member;
  }

  void Unknown(int line, const std::string& at, std::string_view name, const std::vector<std::string_view>& known) {
    const std::string near = NearestName(name, known);
    Add(line, at, "unknown member, ignored" + (near.empty() ? std::string() : "; did you mean \"" + near + "\"?"));
  }

  // The counterpart of Record for vectors and rotations, whose member names come from the fixed
  // lists above and not from the record tables.
  void Fixed(const Node& node, std::span<const std::string_view> known, const std::string& path) {
    if (node.kind != Node::Kind::Object) return;
    const std::vector<std::string_view> names(known.begin(), known.end());
    for (std::size_t i = 0; i < node.names.size(); ++i) {
      ++walked_;
      const std::string at = Join(path, Printable(node.names[i]));
      if (!std::any_of(names.begin(), names.end(), [&](std::string_view k) { return SameIgnoringCase(k, node.names[i]); })) {
        Unknown(node.nameLines[i], at, node.names[i], names);
      } else if (SameIgnoringCase(node.names[i], "normalized") || SameIgnoringCase(node.names[i], "eulerAngles")) {
        // Both of these members hold a 3-vector themselves, so the same check goes one level down
        // with the vector's names, whichever list the outer value used.
        Fixed(node.items[i], kVectorMembers, at);
      }
    }
  }

  void Nested(const Node& value, const Nesting& nesting, const std::string& at) {
    switch (nesting.shape) {
      case Shape::Record: Record(value, nesting.child, at); return;
      case Shape::RecordList:
        // The kind is tested because an object fills `items` as well; without it, an object given
        // in place of a list would be walked as if its member values were records.
        for (std::size_t i = 0; i < value.items.size() && value.kind == Node::Kind::Array; ++i)
          Record(value.items[i], nesting.child, at + "[" + std::to_string(i) + "]");
        return;
      // The keys of a text map are free, so none can be unknown; they only add to the count.
      case Shape::TextMap: walked_ += value.kind == Node::Kind::Object ? value.names.size() : 0; return;
      case Shape::Vector3: Fixed(value, kVectorMembers, at); return;
      case Shape::Quaternion: Fixed(value, kRotationMembers, at); return;
    }
  }

  const std::string& source_;
  std::vector<TourFinding>& findings_;
  std::size_t walked_ = 0;
};

// The line of a member path as the reader writes it ("stations[1].active").
int LineOfPath(const Node& root, std::string_view path) {
  // Follows the path step by step and keeps the line of the deepest step found. For
  // "stations[1].active" that is the line of the name "stations", then of the second item, then of
  // the name "active". If "active" is absent, the item's line is the answer.
  const Node* node = &root;
  int line = root.line;
  std::size_t i = 0;
  while (i < path.size() && node) {
    if (path[i] == '.') {
      ++i;
      continue;
    }
    if (path[i] == '[') {
      const std::size_t close = path.find(']', i);
      if (close == std::string_view::npos) break;
      std::size_t index = 0;
      std::from_chars(path.data() + i + 1, path.data() + close, index);
      // An index past the end, or one applied to something that is not an array, stops the search
      // with the line found so far.
      if (node->kind != Node::Kind::Array || index >= node->items.size()) break;
      node = &node->items[index];
      line = node->line;
      i = close + 1;
      continue;
    }
    std::size_t end = path.find_first_of(".[", i);
    if (end == std::string_view::npos) end = path.size();
    if (node->kind != Node::Kind::Object) break;
    node = MemberOf(*node, path.substr(i, end - i), &line);
    i = end;
  }
  return line;
}

struct Place {
  std::string path;
  int line = 0;
};

// Each id's first place; a later one is a finding.
class IdRegister {
 public:
  IdRegister(DatabaseWalk& walk, std::string what) : walk_(walk), what_(std::move(what)) {}
  void Note(const std::string& id, const Place& place) {
    // emplace leaves an existing entry alone, so a third use of an id is also reported against the
    // first place and not the second.
    const auto [it, first] = seen_.emplace(id, place.line);
    if (!first)
      walk_.Add(place.line, place.path,
                "duplicate " + what_ + " \"" + Printable(id) + "\" (first at line " + std::to_string(it->second) +
                    "); only the first counts");
  }
  bool Has(const std::string& id) const { return seen_.count(id) > 0; }

 private:
  DatabaseWalk& walk_;
  std::string what_;
  std::map<std::string, int> seen_;
};

// Finds a member that must be an array and builds its full path, such as "scenes[2].objects".
// `path` is written only when the array is found, so it must not be read after a null result.
const Node* Items(const Node& object, std::string_view member, std::string& path, const std::string& owner) {
  const Node* list = MemberOf(object, member);
  if (!list || list->kind != Node::Kind::Array) return nullptr;
  path = owner.empty() ? std::string(member) : owner + "." + std::string(member);
  return list;
}

bool IsReadableFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return static_cast<bool>(in);
}

// The media paths of a scene object, as the reader's members name them.
constexpr std::string_view kMediaMembers[] = {"imagePath", "videoPath", "audioPath", "prefabPath"};

// Checks that need more than the database text: media files on disk and the app's term table.
// Keeps references to the walk and the context, which must outlive it.
class ContentChecks {
 public:
  ContentChecks(DatabaseWalk& walk, const TourCheckContext& context) : walk_(walk), context_(context) {
    // Media are looked for only where the app would look for them alone:
    // with a remote source in the chain, a path may well live there.
    const auto& s = context.settings;
    checkMedia_ = s.useLocalLocation && !s.useCMSLocation && !s.useCatalogLocation;
    const fs::path termsFile = context.resourcesDir / "localization" / "Terms.csv";
    std::ifstream in(termsFile, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string error;
    termsFile_ = termsFile.string();
    // When the term file cannot be opened or parsed, the term checks are skipped as a whole;
    // otherwise every key in the database would be reported as missing.
    haveTerms_ = in && Platform::Localization::TermCsv::Parse(bytes.str(), terms_, error);
  }

  void Media(const Node& owner, std::string_view member, const std::string& ownerPath) {
    int line = owner.line;
    // A finding gets the line of the member's name. A value that is not a string turns into empty
    // text, which the overload below passes over.
    const Node* value = MemberOf(owner, member, &line);
    if (value) Media(TextOf(value), line, ownerPath + "." + std::string(member));
  }

  void Media(const std::string& path, int line, const std::string& at) {
    // "builtin/..." names a template the app builds itself, never a file.
    if (!checkMedia_ || path.empty() || path.rfind("builtin/", 0) == 0) return;
    const std::string shown = "\"" + Printable(path) + "\"";
    // This test comes before the lookup, so a path that it refuses is reported and never searched
    // for on disk.
    if (!Platform::Storage::IsSafeRelativePath(Data::LocalDownloadHandler::AddressOf(path))) {
      walk_.Add(line, at, shown + " is not a path inside the content folder (no absolute path, no \"..\"), so it is not loaded");
      return;
    }
    const auto file = Data::LocalDownloadHandler::FindAssetFile(context_.resourcesDir, context_.contentFolder, path);
    if (!file) {
      // A file found nowhere and a file found but not readable get different messages, since the
      // second has to name the place where it was found.
      walk_.Add(line, at, shown + " is in neither the content folder " + context_.contentFolder.string() +
                              " nor the built-in resources");
    } else if (!IsReadableFile(*file)) {
      walk_.Add(line, at, shown + ": " + file->string() + " cannot be read");
    }
  }

  // Checks each entry of the member's "assets" map as a media path, at the line of its own key and
  // with a path like "scenes[0].audioFiles.assets.KEY". A missing or differently shaped level ends
  // the check silently.
  void Localized(const Node& owner, std::string_view member, const std::string& ownerPath) {
    const Node* assets = MemberOf(owner, member);
    const Node* map = assets && assets->kind == Node::Kind::Object ? MemberOf(*assets, "assets") : nullptr;
    if (!map || map->kind != Node::Kind::Object) return;
    for (std::size_t i = 0; i < map->names.size(); ++i)
      Media(TextOf(&map->items[i]), map->nameLines[i],
            ownerPath + "." + std::string(member) + ".assets." + Printable(map->names[i]));
  }

  void Object(const Node& object, const std::string& at) {
    if (object.kind != Node::Kind::Object) return;
    for (std::string_view member : kMediaMembers) Media(object, member, at);
  }

  void Term(const Node& owner, std::string_view member, const std::string& ownerPath) {
    int line = owner.line;
    const std::string key = TextOf(MemberOf(owner, member, &line));
    // An empty key means that no term was given, which is no finding.
    if (key.empty() || !haveTerms_) return;
    const std::string at = ownerPath + "." + std::string(member);
    const auto* term = terms_.Find(key);
    if (!term) {
      walk_.Add(line, at, "term \"" + Printable(key) + "\" is not among the app's terms (" + termsFile_ + ")");
      return;
    }
    std::string missing;
    const auto& languages = terms_.Languages();
    // Languages and translations are matched by index. The loop ends at the shorter list, so a
    // term with fewer translations than there are languages is not read past its end. Disabled
    // languages may lack a text.
    for (std::size_t i = 0; i < languages.size() && i < term->translations.size(); ++i)
      if (languages[i].enabled && term->translations[i].empty())
        missing += (missing.empty() ? "" : ", ") + languages[i].name + " [" + languages[i].code + "]";
    // All the gaps of one term go into a single finding, listed as "NAME [CODE], NAME [CODE]".
    if (!missing.empty()) walk_.Add(line, at, "term \"" + Printable(key) + "\" has no text in " + missing);
  }

 private:
  DatabaseWalk& walk_;
  const TourCheckContext& context_;
  bool checkMedia_ = false;
  bool haveTerms_ = false;
  std::string termsFile_;
  Platform::Localization::TermTable terms_;
};

std::string NumberText(const Node& n) { return n.kind == Node::Kind::Number ? n.text : std::string(); }

// Reports coordinates that are out of range, missing or both zero. `id` serves only for the
// message and may be empty.
void CheckStationPosition(DatabaseWalk& walk, const Node& station, const std::string& at, const std::string& id) {
  int latLine = station.line, lonLine = station.line;
  const Node* lat = MemberOf(station, "latitude", &latLine);
  const Node* lon = MemberOf(station, "longitude", &lonLine);
  // A coordinate counts as given only when it is a number; one written as a string is treated like
  // an absent one.
  const bool latGiven = lat && lat->kind == Node::Kind::Number;
  const bool lonGiven = lon && lon->kind == Node::Kind::Number;
  const Node* home = MemberOf(station, "isHomeStation");
  const Node* mode = MemberOf(station, "calibrationMode");
  // A home-mode station is placed wherever the visitor is.
  const bool anywhere = (home && home->boolean) || (mode && mode->kind == Node::Kind::Number && mode->number == 3);
  const std::string name = "station \"" + Printable(id) + "\"";
  if (latGiven && std::fabs(lat->number) > 90)
    walk.Add(latLine, at + ".latitude", NumberText(*lat) + " is out of range (-90 to 90)");
  if (lonGiven && std::fabs(lon->number) > 180)
    walk.Add(lonLine, at + ".longitude", NumberText(*lon) + " is out of range (-180 to 180)");
  // The range checks above hold for every station, so a wrong latitude is reported even where no
  // coordinates are needed. Only the checks for missing or zero coordinates end here.
  if (anywhere) return;
  if (!latGiven && !lonGiven)
    walk.Add(station.line, at, name + " has no coordinates (latitude, longitude); it would stand at 0, 0");
  else if (!latGiven)
    walk.Add(station.line, at, name + " has no latitude; it would stand at latitude 0");
  else if (!lonGiven)
    walk.Add(station.line, at, name + " has no longitude; it would stand at longitude 0");
  else if (lat->number == 0 && lon->number == 0)
    walk.Add(latLine, at, name + " stands at latitude 0, longitude 0: no coordinates given");
}

// The reader's own verdict first: a value of the wrong type or range is a
// finding at its line; text that is not JSON cannot be checked.
bool ReaderVerdict(std::string_view text, const Node* tree, DatabaseWalk& walk, std::string& unusable) {
  Data::DatabaseReadOptions options;
  options.announceSceneObjectChanges = false;
  options.linkByIds = false;
  const Data::DatabaseParseResult parsed = Data::DatabaseJson::Parse(text, options);
  // Without the line tree no finding could be placed, so a null tree counts as unusable text even
  // if the reader accepted it. Callers may use the tree once this function has returned true.
  if (parsed.status == Data::DatabaseParseStatus::InvalidJson || !tree) {
    unusable = parsed.message.empty() ? "not valid JSON" : parsed.message;
    return false;
  }
  // A database that the reader refuses becomes a finding and the function still returns true, so
  // the remaining checks run and one pass shows the other problems too.
  if (parsed.status == Data::DatabaseParseStatus::InvalidDatabase) {
    std::string path = parsed.message;
    std::string message = "the app does not load the database: ";
    // Splits at the first ": ", with the path before it and the reason after it:
    // "stations[1].active: REASON" gives the path "stations[1].active" and the message ending in
    // "REASON".
    if (const auto colon = path.find(": "); colon != std::string::npos) {
      message += path.substr(colon + 2);
      path.resize(colon);
    }
    walk.Add(path == "the top level" ? tree->line : LineOfPath(*tree, path), path == "the top level" ? "" : path,
             message);
  }
  return true;
}

}  // namespace

General::LoadResult CheckProjectText(std::string_view text, const std::string& source,
                                     General::ProjectConfiguration& settings, std::vector<TourFinding>& findings) {
  std::vector<General::ConfigIssue> issues;
  const General::LoadResult loaded = General::ProjectConfigurationLoader::LoadFromText(text, source, settings, issues);
  std::string parseError;
  const std::optional<Node> tree = LineParser(text).Parse(parseError);
  for (const General::ConfigIssue& issue : issues) {
    TourFinding finding{source, 0, issue.member, issue.text};
    // The loader's line is "SOURCE: member "NAME": MESSAGE".
    const std::string head = source + ": " + (issue.member.empty() ? "" : "member \"" + issue.member + "\": ");
    // The file and member have fields of their own in a finding, so the loader's prefix would show
    // them twice. Text without that prefix is kept whole.
    if (finding.message.rfind(head, 0) == 0) finding.message.erase(0, head.size());
    if (tree && !issue.member.empty()) {
      // The loader notes each member at its first appearance.
      for (std::size_t i = 0; i < tree->names.size(); ++i)
        if (Printable(tree->names[i]) == issue.member) {
          finding.line = tree->nameLines[i];
          if (issue.text.find("more than once") == std::string::npos) break;
        }
    }
    findings.push_back(std::move(finding));
  }
  return loaded;
}

// Adds to `findings` and leaves what is already there in place. When the text is unusable, only
// `result.unusable` is set and nothing is added.
DatabaseCheck CheckDatabaseText(std::string_view text, const std::string& source, const TourCheckContext& context,
                                std::vector<TourFinding>& findings) {
  DatabaseCheck result;
  std::vector<TourFinding> found;
  DatabaseWalk walk(source, found);
  std::string parseError;
  const std::optional<Node> tree = LineParser(text).Parse(parseError);
  if (!ReaderVerdict(text, tree ? &*tree : nullptr, walk, result.unusable)) return result;
  const Node& root = *tree;
  walk.Record(root, RecordKind::DataRoot, "");
  result.membersWalked = walk.Walked();
  // A root such as [] has no members to check, so only the reader's own findings are handed over.
  if (root.kind != Node::Kind::Object) {
    findings.insert(findings.end(), found.begin(), found.end());
    return result;
  }

  ContentChecks content(walk, context);
  // The registers last for the whole check. Scenes and stations are noted in the first two loops,
  // before the later loops ask whether a linked id exists; asking earlier would report good links
  // as broken.
  IdRegister sceneIds(walk, "scene id"), stationIds(walk, "station id"), stationNumbers(walk, "station number"),
      tourIds(walk, "tour id");
  std::string listPath;
  if (const Node* scenes = Items(root, "scenes", listPath, "")) {
    for (std::size_t i = 0; i < scenes->items.size(); ++i) {
      const Node& scene = scenes->items[i];
      // Entries that are not objects are skipped but still use up their index, so the paths keep
      // matching positions in the file.
      if (scene.kind != Node::Kind::Object) continue;
      const std::string at = listPath + "[" + std::to_string(i) + "]";
      int line = scene.line;
      if (const Node* id = MemberOf(scene, "sceneID", &line)) sceneIds.Note(TextOf(id), {at + ".sceneID", line});
      for (std::string_view term : {"titleTerm", "descriptionTerm", "locationTerm"}) content.Term(scene, term, at);
      content.Media(scene, "homeModeThumbnail", at);
      content.Localized(scene, "audioFiles", at);
      std::string objectsPath;
      if (const Node* objects = Items(scene, "objects", objectsPath, at))
        for (std::size_t j = 0; j < objects->items.size(); ++j)
          content.Object(objects->items[j], objectsPath + "[" + std::to_string(j) + "]");
    }
  }
  if (const Node* stations = Items(root, "stations", listPath, "")) {
    for (std::size_t i = 0; i < stations->items.size(); ++i) {
      const Node& station = stations->items[i];
      if (station.kind != Node::Kind::Object) continue;
      const std::string at = listPath + "[" + std::to_string(i) + "]";
      int line = station.line;
      const Node* id = MemberOf(station, "stationID", &line);
      if (id) stationIds.Note(TextOf(id), {at + ".stationID", line});
      // A number of 0 counts as not set, so several stations may have it without being reported as
      // duplicates.
      if (const Node* number = MemberOf(station, "stationIDInt", &line);
          number && number->kind == Node::Kind::Number && number->number != 0)
        stationNumbers.Note(number->text, {at + ".stationIDInt", line});
      CheckStationPosition(walk, station, at, TextOf(id));
      for (std::string_view term : {"titleTerm", "noARTextTerm"}) content.Term(station, term, at);
      content.Localized(station, "introAudio", at);
      content.Localized(station, "introVideoLocalized", at);
      if (const Node* thumbnail = MemberOf(station, "thumbnailObject")) content.Object(*thumbnail, at + ".thumbnailObject");
      std::string objectsPath;
      if (const Node* objects = Items(station, "noARObjects", objectsPath, at))
        for (std::size_t j = 0; j < objects->items.size(); ++j)
          content.Object(objects->items[j], objectsPath + "[" + std::to_string(j) + "]");
    }
  }
  // The nested copies stand for the root's records by id.
  if (const Node* stations = Items(root, "stations", listPath, "")) {
    for (std::size_t i = 0; i < stations->items.size(); ++i) {
      std::string scenesPath;
      const std::string at = listPath + "[" + std::to_string(i) + "]";
      const Node& station = stations->items[i];
      if (station.kind != Node::Kind::Object) continue;
      // Of a nested scene only the id is checked here. Its member names were covered by the walk,
      // and media and terms are checked on the root's record.
      const Node* links = Items(station, "scenes", scenesPath, at);
      for (std::size_t j = 0; links && j < links->items.size(); ++j) {
        const Node& link = links->items[j];
        if (link.kind != Node::Kind::Object) continue;
        int line = link.line;
        const Node* id = MemberOf(link, "sceneID", &line);
        const std::string linkAt = scenesPath + "[" + std::to_string(j) + "]";
        // A link without an id is reported at the link's own line, as there is no member to point
        // to; an id that matches no scene is reported at the line of that member.
        if (!id)
          walk.Add(link.line, linkAt, "names no sceneID; the station leaves it out");
        else if (!sceneIds.Has(TextOf(id)))
          walk.Add(line, linkAt + ".sceneID",
                   "scene \"" + Printable(TextOf(id)) + "\" is not among the database's scenes; the station leaves it out");
      }
    }
  }
  if (const Node* tours = Items(root, "tours", listPath, "")) {
    for (std::size_t i = 0; i < tours->items.size(); ++i) {
      const Node& tour = tours->items[i];
      if (tour.kind != Node::Kind::Object) continue;
      const std::string at = listPath + "[" + std::to_string(i) + "]";
      int line = tour.line;
      if (const Node* id = MemberOf(tour, "tourID", &line)) tourIds.Note(TextOf(id), {at + ".tourID", line});
      std::string stationsPath;
      // Tours refer to stations in the same way as stations refer to scenes: by id, against the
      // ids noted from the root list.
      const Node* links = Items(tour, "stations", stationsPath, at);
      for (std::size_t j = 0; links && j < links->items.size(); ++j) {
        const Node& link = links->items[j];
        if (link.kind != Node::Kind::Object) continue;
        int idLine = link.line;
        const Node* id = MemberOf(link, "stationID", &idLine);
        const std::string linkAt = stationsPath + "[" + std::to_string(j) + "]";
        if (!id)
          walk.Add(link.line, linkAt, "names no stationID; the tour leaves it out");
        else if (!stationIds.Has(TextOf(id)))
          walk.Add(idLine, linkAt + ".stationID",
                   "station \"" + Printable(TextOf(id)) + "\" is not among the database's stations; the tour leaves it out");
      }
    }
  }
  // The checks ran by topic, so their findings are put back into file order here. The sort is
  // stable, which keeps the order of discovery for findings on one line, as when the whole
  // database is written on a single line.
  std::stable_sort(found.begin(), found.end(), [](const TourFinding& a, const TourFinding& b) { return a.line < b.line; });
  findings.insert(findings.end(), found.begin(), found.end());
  return result;
}

}  // namespace Mirvel::App
