/*
 * Reads and writes a JSON bundle of node templates with base64 assets, and builds those templates
 * as live nodes in a world. Parse runs one Reader over the document and returns either a complete
 * ContentBundleDocument or nothing plus the first error; Write is its counterpart and emits the
 * shapes that Reader tells apart. LoadedContentBundle takes such a document, builds it once under
 * an inactive holder node, then adds components in a second pass through the kit registered on the
 * world. Its texture maps are shared by building, lookup, the in-use test and the size counts.
 * Unload destroys the nodes and can drop the textures as well.
 */
#include "platform/media/ContentBundle.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <glm/gtc/type_ptr.hpp>
#include <nlohmann/json.hpp>

#include "engine/Bounds.h"
#include "engine/InputNesting.h"
#include "engine/JsonNumber.h"
#include "engine/Log.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "platform/media/ImageDecoder.h"

namespace Mirvel::Platform::Media {

namespace {

using Json = nlohmann::ordered_json;

// Deeper trees than this are refused rather than risking the stack.
constexpr int kMaxDepth = 64;

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and cuts them into four 6-bit digits. A remainder of one or two
// bytes is filled up with zero bits and padded with "=": the single byte 77 gives the digits 19
// and 16, so "TQ==". DecodeBase64 relies on those fill bits being zero.
std::string EncodeBase64(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  // The exact output length, with a partial group rounded up: 4 bytes give (4 + 2) / 3 * 4 = 8
  // characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += kBase64Alphabet[(v >> 6) & 63];
    out += kBase64Alphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += kBase64Alphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// The inverse of kBase64Alphabet. "=" gives -1 like other foreign characters, so padding is
// accepted only where DecodeBase64 has already counted it as padding.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Canonical padded base64 only (what Write produces): anything else is a
// damaged bundle, not something to guess at.
std::optional<std::vector<std::uint8_t>> DecodeBase64(const std::string& text) {
  // Empty text passes this test and decodes to an empty asset, not to a failure.
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int pad = 0;
    // Padding is recognised only at the end of the last group. A "=" anywhere else reaches
    // Base64Value and refuses the text, as in "A=B=", where pad is 1 and the second character
    // fails.
    if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      int d = 0;
      if (k < 4 - pad) {
        d = Base64Value(text[i + static_cast<std::size_t>(k)]);
        if (d < 0) return std::nullopt;
      }
      // Padding positions shift in zero digits, so v holds 24 bits whatever the padding and the
      // byte shifts below stay the same. "TQ==" gives 0x4D0000, which yields the byte 0x4D; "TR=="
      // gives 0x4D1000 and is refused for its leftover bits.
      v = (v << 6) | static_cast<std::uint32_t>(d);
    }
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(v));
    // Bits past the last byte must be zero, or two texts would mean one value.
    if ((pad == 1 && (v & 0xFF) != 0) || (pad == 2 && (v & 0xFFFF) != 0)) return std::nullopt;
  }
  return out;
}

// The shortest text that reads back as the same float, so 0.1f is written
// as 0.1 rather than as the double nearest to it.
double Shortest(float f) {
  char buffer[32];
  // to_chars picks the fewest digits that identify the float, but writes no terminator. strtod
  // needs one, so it is added at the returned end.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), f);
  if (ec != std::errc()) return static_cast<double>(f);
  *end = '\0';
  return std::strtod(buffer, nullptr);
}

Json Floats(std::initializer_list<float> values) {
  Json a = Json::array();
  for (float v : values) a.push_back(Shortest(v));
  return a;
}

// The JSON library writes NaN and infinity as null, which Value would refuse on reading, so Write
// has to find them beforehand. The number of a record member is tested whatever the member's kind.
bool FiniteValue(const BundleValue& v) {
  if (v.kind == BundleValue::Kind::Number) return std::isfinite(v.number);
  for (double d : v.numbers)
    if (!std::isfinite(d)) return false;
  for (const auto& r : v.records)
    for (const auto& m : r.members)
      if (!std::isfinite(m.number)) return false;
  return true;
}

bool FiniteComponents(const BundleNode& n) {
  for (const auto& c : n.components) {
    for (const auto& [name, value] : c.fields)
      if (!FiniteValue(value)) return false;
    for (const auto& b : c.bindings)
      if (b.argument && !FiniteValue(*b.argument)) return false;
  }
  return true;
}

// Walks the whole subtree: transform, mesh box, component values and binding arguments, then the
// children. One value that is not finite anywhere makes Write give up the whole document.
bool AllFinite(const BundleNode& n) {
  const float values[] = {n.position.x, n.position.y, n.position.z, n.rotation.x, n.rotation.y, n.rotation.z,
                          n.rotation.w, n.scale.x,    n.scale.y,    n.scale.z};
  for (float v : values)
    if (!std::isfinite(v)) return false;
  if (n.mesh)
    for (int i = 0; i < 3; ++i)
      if (!std::isfinite(n.mesh->first[i]) || !std::isfinite(n.mesh->second[i])) return false;
  if (!FiniteComponents(n)) return false;
  for (const auto& c : n.children)
    if (!AllFinite(c)) return false;
  return true;
}

// The kind is not written down: Value recovers it from the JSON shape alone. A node reference
// therefore becomes an object with the single member "node", which keeps it apart from plain text,
// and records become an array of objects. A new kind needs a shape of its own here and a matching
// test in Value.
Json WriteValue(const BundleValue& v) {
  switch (v.kind) {
    case BundleValue::Kind::Bool: return Json(v.flag);
    case BundleValue::Kind::Number: return Json(v.number);
    case BundleValue::Kind::Text: return Json(v.text);
    case BundleValue::Kind::Numbers: {
      Json a = Json::array();
      for (double d : v.numbers) a.push_back(d);
      return a;
    }
    case BundleValue::Kind::Texts: {
      Json a = Json::array();
      for (const auto& t : v.texts) a.push_back(t);
      return a;
    }
    case BundleValue::Kind::Node: {
      Json o = Json::object();
      o["node"] = v.text;
      return o;
    }
    case BundleValue::Kind::Records: {
      Json a = Json::array();
      for (const auto& r : v.records) {
        Json o = Json::object();
        for (const auto& m : r.members) {
          using M = BundleRecord::Member::Kind;
          o[m.name] = m.kind == M::Bool ? Json(m.flag) : m.kind == M::Number ? Json(m.number) : Json(m.text);
        }
        a.push_back(std::move(o));
      }
      return a;
    }
  }
  // A kind without a case above ends as null, which Value refuses when the bundle is read back.
  return Json();
}

Json WriteComponent(const BundleComponent& c) {
  Json o = Json::object();
  o["type"] = c.type;
  Json fields = Json::object();
  // ordered_json keeps insertion order, so fields are written in the order the component holds
  // them.
  for (const auto& [name, value] : c.fields) fields[name] = WriteValue(value);
  o["fields"] = std::move(fields);
  Json bindings = Json::array();
  for (const auto& b : c.bindings) {
    Json j = Json::object();
    j["event"] = b.event;
    j["node"] = b.node;
    j["component"] = b.component;
    j["operation"] = b.operation;
    // The key is left out when there is no argument, so Component can tell "no argument" from an
    // argument that is false, 0 or empty text.
    if (b.argument) j["argument"] = WriteValue(*b.argument);
    bindings.push_back(std::move(j));
  }
  o["bindings"] = std::move(bindings);
  return o;
}

// Mesh, texture and components are written only when present, and Node treats a missing key as
// absent. The children array is written even when empty. Recursion follows the tree, so the output
// nests as deep as the templates do.
Json WriteNode(const BundleNode& n) {
  Json o = Json::object();
  o["name"] = n.name;
  o["active"] = n.active;
  o["position"] = Floats({n.position.x, n.position.y, n.position.z});
  // The file order is x, y, z, w; Node undoes it when it builds the quaternion.
  o["rotation"] = Floats({n.rotation.x, n.rotation.y, n.rotation.z, n.rotation.w});
  o["scale"] = Floats({n.scale.x, n.scale.y, n.scale.z});
  if (n.mesh) {
    Json mesh = Json::object();
    mesh["center"] = Floats({n.mesh->first.x, n.mesh->first.y, n.mesh->first.z});
    mesh["size"] = Floats({n.mesh->second.x, n.mesh->second.y, n.mesh->second.z});
    o["mesh"] = std::move(mesh);
  }
  if (n.texture) o["texture"] = *n.texture;
  if (!n.components.empty()) {
    Json components = Json::array();
    for (const auto& c : n.components) components.push_back(WriteComponent(c));
    o["components"] = std::move(components);
  }
  Json children = Json::array();
  for (const auto& c : n.children) children.push_back(WriteNode(c));
  o["children"] = std::move(children);
  return o;
}

// Holds the state of a single Parse: the first error and the running node count. The methods
// return false on failure and may leave their output half filled, which is harmless because Parse
// then discards the document. The where argument carries the path of the value, such as
// templates[0].children[2], into the message.
struct Reader {
  std::string error;

  // Node and child counts: a wide bundle is refused before it is built.
  std::size_t nodesRead = 0;
  bool CountNode(const std::string& where, const Json& o) {
    // The count runs across all templates of the document, not per template. It is raised before
    // the test, so exactly kMaxNodes nodes are accepted and the next one is refused.
    if (++nodesRead > BundleNode::kMaxNodes)
      return Fail(where + ": the bundle has more than " + std::to_string(BundleNode::kMaxNodes) + " nodes");
    auto children = o.find("children");
    // A "children" value that is not an array is passed over here; Node refuses it later with its
    // own message.
    if (children != o.end() && children->is_array() && children->size() > BundleNode::kMaxChildren)
      return Fail(where + " has more than " + std::to_string(BundleNode::kMaxChildren) + " children");
    return true;
  }

  bool Fail(std::string why) {
    // The first error is kept, so a caller that fails again on the way out cannot replace the
    // precise message with a vaguer one. Returning false lets callers write return Fail(...).
    if (error.empty()) error = std::move(why);
    return false;
  }

  bool Floats(const Json& o, const char* key, float* out, std::size_t count, const std::string& where) {
    auto it = o.find(key);
    // A missing key succeeds and leaves out untouched, so whatever the caller put there beforehand
    // is the default.
    if (it == o.end()) return true;
    if (!it->is_array() || it->size() != count)
      return Fail(where + ": \"" + key + "\" must be an array of " + std::to_string(count) + " numbers");
    for (std::size_t i = 0; i < count; ++i) {
      const Json& v = (*it)[i];
      if (!v.is_number()) return Fail(where + ": \"" + key + "\" must hold numbers only");
      if (Engine::FitJsonNumber(v, out[i]) != Engine::NumberFit::Fits)
        return Fail(where + ": \"" + key + "\" holds a number out of range");
    }
    return true;
  }

  bool Name(const Json& o, const char* key, std::string& out, const std::string& where, bool required = true) {
    auto it = o.find(key);
    if (it == o.end()) return required ? Fail(where + ": \"" + key + "\" is missing") : true;
    if (!it->is_string()) return Fail(where + ": \"" + key + "\" must be a string");
    out = it->get<std::string>();
    if (!IsName(out))
      return Fail(where + ": \"" + key + "\" must be 1 to " + std::to_string(BundleComponent::kMaxNameBytes) +
                  " letters, digits or \"_\"");
    return true;
  }

  // The ranges are spelled out so that the result does not depend on the locale and bytes outside
  // ASCII are refused. Types, event and operation names, field keys and record member keys all
  // pass through here.
  static bool IsName(const std::string& name) {
    if (name.empty() || name.size() > BundleComponent::kMaxNameBytes) return false;
    for (char c : name)
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
  }

  // The caller must have checked that j is a string, since get throws on another type. The limit
  // counts bytes, so text outside ASCII reaches it with fewer characters.
  bool Text(const Json& j, std::string& out, const std::string& where) {
    out = j.get<std::string>();
    if (out.size() > BundleValue::kMaxTextBytes)
      return Fail(where + " is longer than " + std::to_string(BundleValue::kMaxTextBytes) + " bytes");
    return true;
  }

  // Picks the kind from the JSON type and, for arrays, from the first element. The list kinds
  // append to v, so it must be passed in fresh. Null matches no branch and is refused.
  bool Value(const Json& j, BundleValue& v, const std::string& where) {
    if (j.is_boolean()) {
      v.kind = BundleValue::Kind::Bool;
      v.flag = j.get<bool>();
      return true;
    }
    if (j.is_number()) {
      v.kind = BundleValue::Kind::Number;
      if (Engine::FitJsonNumber(j, v.number) != Engine::NumberFit::Fits) return Fail(where + " is out of range");
      return true;
    }
    if (j.is_string()) {
      v.kind = BundleValue::Kind::Text;
      return Text(j, v.text, where);
    }
    if (j.is_object()) {
      auto it = j.find("node");
      // Exactly one member is allowed, so an object with extra keys is refused rather than read as
      // a node reference with the rest ignored.
      if (j.size() != 1 || it == j.end() || !it->is_string())
        return Fail(where + " must be {\"node\": \"<path>\"} when it is an object");
      v.kind = BundleValue::Kind::Node;
      return Text(*it, v.text, where);
    }
    if (!j.is_array()) return Fail(where + " must be true, false, a number, a text, an array or a node");
    // The first element decides for the whole array, and the loop of the chosen kind refuses
    // elements that differ: [1, "a"] goes to the number branch and fails at its second element.
    if (!j.empty() && j.front().is_object()) return Records(j, v, where);
    if (!j.empty() && j.front().is_number()) {
      v.kind = BundleValue::Kind::Numbers;
      if (j.size() > BundleValue::kMaxNumbers)
        return Fail(where + " holds more than " + std::to_string(BundleValue::kMaxNumbers) + " numbers");
      for (const Json& e : j) {
        double d = 0;
        if (!e.is_number() || Engine::FitJsonNumber(e, d) != Engine::NumberFit::Fits)
          return Fail(where + " must hold numbers only");
        v.numbers.push_back(d);
      }
      return true;
    }
    // An empty array also lands here, because it has no first element to test, and is read as
    // Texts with no entries.
    v.kind = BundleValue::Kind::Texts;
    if (j.size() > BundleValue::kMaxTexts)
      return Fail(where + " holds more than " + std::to_string(BundleValue::kMaxTexts) + " texts");
    for (const Json& e : j) {
      if (!e.is_string()) return Fail(where + " must hold texts only, or numbers only");
      std::string t;
      if (!Text(e, t, where)) return false;
      v.texts.push_back(std::move(t));
    }
    return true;
  }

  // Called by Value and calls it back for each member. Members are limited to scalars before that
  // call, so the recursion ends after one step and records cannot hold records, arrays or node
  // references.
  bool Records(const Json& j, BundleValue& v, const std::string& where) {
    v.kind = BundleValue::Kind::Records;
    if (j.size() > BundleValue::kMaxRecords)
      return Fail(where + " holds more than " + std::to_string(BundleValue::kMaxRecords) + " records");
    for (std::size_t i = 0; i < j.size(); ++i) {
      const Json& e = j[i];
      const std::string at = where + "[" + std::to_string(i) + "]";
      if (!e.is_object()) return Fail(where + " must hold records only");
      if (e.empty() || e.size() > BundleRecord::kMaxMembers)
        return Fail(at + " must have 1 to " + std::to_string(BundleRecord::kMaxMembers) + " members");
      BundleRecord record;
      for (const auto& [key, member] : e.items()) {
        if (!IsName(key)) return Fail(at + ": \"" + key + "\" is not a member name");
        if (!member.is_boolean() && !member.is_number() && !member.is_string())
          return Fail(at + "." + key + " must be true, false, a number or a text");
        BundleValue read;
        // Reading through Value applies the same number range and text length limits to members as
        // to plain fields.
        if (!Value(member, read, at + "." + key)) return false;
        BundleRecord::Member m;
        m.name = key;
        using M = BundleRecord::Member::Kind;
        // Only three kinds can arrive after the check above, so whatever is neither Bool nor
        // Number is Text.
        m.kind = read.kind == BundleValue::Kind::Bool ? M::Bool : read.kind == BundleValue::Kind::Number ? M::Number : M::Text;
        m.flag = read.flag;
        m.number = read.number;
        m.text = std::move(read.text);
        record.members.push_back(std::move(m));
      }
      v.records.push_back(std::move(record));
    }
    return true;
  }

  // Only "type" is required; a component without fields or bindings is valid. The size limits are
  // tested before the loops, so an oversized list is refused without reading its entries.
  bool Component(const Json& o, BundleComponent& c, const std::string& where) {
    if (!o.is_object()) return Fail(where + " is not an object");
    if (!Name(o, "type", c.type, where)) return false;
    if (auto it = o.find("fields"); it != o.end()) {
      if (!it->is_object()) return Fail(where + ": \"fields\" must be an object");
      if (it->size() > BundleComponent::kMaxFields)
        return Fail(where + " has more than " + std::to_string(BundleComponent::kMaxFields) + " fields");
      for (const auto& [key, value] : it->items()) {
        if (!IsName(key)) return Fail(where + ": field \"" + key + "\" is not a field name");
        BundleValue v;
        if (!Value(value, v, where + "." + key)) return false;
        c.fields.emplace_back(key, std::move(v));
      }
    }
    if (auto it = o.find("bindings"); it != o.end()) {
      if (!it->is_array()) return Fail(where + ": \"bindings\" must be an array");
      if (it->size() > BundleComponent::kMaxBindings)
        return Fail(where + " has more than " + std::to_string(BundleComponent::kMaxBindings) + " bindings");
      for (std::size_t i = 0; i < it->size(); ++i) {
        const Json& b = (*it)[i];
        const std::string at = where + ".bindings[" + std::to_string(i) + "]";
        if (!b.is_object()) return Fail(at + " is not an object");
        BundleBinding binding;
        // The checks run left to right and stop at the first failure, so a missing event is
        // reported before a missing component.
        if (!Name(b, "event", binding.event, at) || !Name(b, "component", binding.component, at) ||
            !Name(b, "operation", binding.operation, at))
          return false;
        // A binding may leave out its node, and binding.node then keeps its initial value. It is a
        // path, so it is checked with Text for length and not with Name, which would refuse a
        // slash.
        if (auto n = b.find("node"); n != b.end()) {
          if (!n->is_string()) return Fail(at + ": \"node\" must be a string");
          if (!Text(*n, binding.node, at + ".node")) return false;
        }
        if (auto a = b.find("argument"); a != b.end()) {
          BundleValue v;
          if (!Value(*a, v, at + ".argument")) return false;
          binding.argument = std::move(v);
        }
        c.bindings.push_back(std::move(binding));
      }
    }
    return true;
  }

  // Reads one node and its subtree into n, whose initial values serve as defaults for missing
  // keys. Parse passes depth 1 for a template, so 64 levels are accepted and the 65th is refused.
  // The assets must already be complete, because texture names are looked up in them.
  bool Node(const Json& o, BundleNode& n, const std::string& where, int depth,
            const std::map<std::string, std::vector<std::uint8_t>>& assets) {
    if (depth > kMaxDepth)
      return Fail(where + ": templates are nested deeper than " + std::to_string(kMaxDepth) + " levels");
    if (!o.is_object()) return Fail(where + " is not an object");
    // Runs before the children are resized below, so the limits act before memory is taken for
    // them.
    if (!CountNode(where, o)) return false;
    if (auto it = o.find("name"); it != o.end()) {
      if (!it->is_string()) return Fail(where + ": \"name\" must be a string");
      n.name = it->get<std::string>();
    }
    if (auto it = o.find("active"); it != o.end()) {
      if (!it->is_boolean()) return Fail(where + ": \"active\" must be true or false");
      n.active = it->get<bool>();
    }
    // Preloaded with the node's own rotation, so Floats leaves that value in place when "rotation"
    // is missing.
    float q[4] = {n.rotation.x, n.rotation.y, n.rotation.z, n.rotation.w};
    if (!Floats(o, "position", glm::value_ptr(n.position), 3, where) || !Floats(o, "rotation", q, 4, where) ||
        !Floats(o, "scale", glm::value_ptr(n.scale), 3, where))
      return false;
    // The constructor takes w first, while q holds x, y, z, w as in the file.
    n.rotation = glm::quat(q[3], q[0], q[1], q[2]);
    if (auto it = o.find("mesh"); it != o.end()) {
      if (!it->is_object()) return Fail(where + ": \"mesh\" must be an object");
      // Defaults for keys missing inside the mesh: an empty mesh object gives a box of size 1
      // around the node's origin.
      glm::vec3 center(0.0f);
      glm::vec3 size(1.0f);
      if (!Floats(*it, "center", glm::value_ptr(center), 3, where + ".mesh") ||
          !Floats(*it, "size", glm::value_ptr(size), 3, where + ".mesh"))
        return false;
      n.mesh = std::make_pair(center, size);
    }
    if (auto it = o.find("texture"); it != o.end()) {
      if (!it->is_string()) return Fail(where + ": \"texture\" must be a string");
      n.texture = it->get<std::string>();
      if (!assets.count(*n.texture))
        return Fail(where + ": texture \"" + *n.texture + "\" names no asset of the bundle");
    }
    if (auto it = o.find("components"); it != o.end()) {
      if (!it->is_array()) return Fail(where + ": \"components\" must be an array");
      if (it->size() > BundleComponent::kMaxPerNode)
        return Fail(where + " has more than " + std::to_string(BundleComponent::kMaxPerNode) + " components");
      n.components.resize(it->size());
      for (std::size_t i = 0; i < it->size(); ++i)
        if (!Component((*it)[i], n.components[i], where + ".components[" + std::to_string(i) + "]")) return false;
    }
    if (auto it = o.find("children"); it != o.end()) {
      if (!it->is_array()) return Fail(where + ": \"children\" must be an array");
      // Sized once before the loop, so the references handed to the recursive calls stay valid
      // while the children are filled in place.
      n.children.resize(it->size());
      for (std::size_t i = 0; i < it->size(); ++i)
        if (!Node((*it)[i], n.children[i], where + ".children[" + std::to_string(i) + "]", depth + 1, assets))
          return false;
    }
    return true;
  }
};

}  // namespace

// Checks go from the cheapest and most general to the details: nesting, syntax, format, version,
// then content. Nothing is returned from a partly read document. The error pointer may be null
// when the caller does not want the text.
std::optional<ContentBundleDocument> ContentBundleDocument::Parse(std::span<const std::uint8_t> bytes,
                                                                  std::string* error) {
  Reader reader;
  // Takes its text from reader.error, so Fail must have been called before it, directly or by one
  // of the Reader methods.
  auto refuse = [&]() -> std::optional<ContentBundleDocument> {
    if (error) *error = "content bundle: " + reader.error;
    return std::nullopt;
  };
  // Runs on the raw bytes, before a tree is built from them. kMaxDepth is a separate limit that
  // counts template levels, not JSON levels.
  if (!Engine::JsonNestingWithin({reinterpret_cast<const char*>(bytes.data()), bytes.size()})) {
    reader.Fail(Engine::NestingRefusal());
    return refuse();
  }
  // The last argument turns exceptions off; a syntax error then comes back as a discarded value,
  // tested next.
  const Json root = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (root.is_discarded()) {
    reader.Fail("not valid JSON");
    return refuse();
  }
  if (!root.is_object()) {
    reader.Fail("the document is not a JSON object");
    return refuse();
  }
  auto format = root.find("format");
  if (format == root.end() || !format->is_string() || format->get<std::string>() != kFormat) {
    reader.Fail(std::string("not a \"") + kFormat + "\" file");
    return refuse();
  }
  auto version = root.find("version");
  std::int32_t versionNumber = 0;
  // The missing key is tested first, since the iterator must not be dereferenced in that case. The
  // version has to match exactly, so older and newer documents are both refused.
  if (version == root.end() || Engine::FitJsonNumber(*version, versionNumber) != Engine::NumberFit::Fits ||
      versionNumber != kVersion) {
    reader.Fail("version " + (version == root.end() ? std::string("(none)") : version->dump()) +
                " is not supported; this app reads version " + std::to_string(kVersion));
    return refuse();
  }

  ContentBundleDocument doc;
  if (auto it = root.find("name"); it != root.end()) {
    if (!it->is_string()) {
      reader.Fail("\"name\" must be a string");
      return refuse();
    }
    doc.name = it->get<std::string>();
  }
  // Assets first: texture references are checked against them.
  if (auto it = root.find("assets"); it != root.end()) {
    if (!it->is_object()) {
      reader.Fail("\"assets\" must be an object");
      return refuse();
    }
    for (const auto& [key, value] : it->items()) {
      if (!value.is_string()) {
        reader.Fail("asset \"" + key + "\" must be a base64 string");
        return refuse();
      }
      auto decoded = DecodeBase64(value.get<std::string>());
      if (!decoded) {
        reader.Fail("asset \"" + key + "\" is not valid base64");
        return refuse();
      }
      doc.assets[key] = std::move(*decoded);
    }
  }
  if (auto it = root.find("templates"); it != root.end()) {
    if (!it->is_array()) {
      reader.Fail("\"templates\" must be an array");
      return refuse();
    }
    // Parse creates the slots and Node fills them in place, so template order in the document is
    // kept.
    doc.templates.resize(it->size());
    for (std::size_t i = 0; i < it->size(); ++i)
      if (!reader.Node((*it)[i], doc.templates[i], "templates[" + std::to_string(i) + "]", 1, doc.assets))
        return refuse();
  }
  return doc;
}

// Returns an empty vector when a value is not finite. An empty result is a clear sign of failure,
// since even a document without templates or assets gives a JSON object with its format and
// version.
std::vector<std::uint8_t> ContentBundleDocument::Write() const {
  // JSON has no form for them, and no stand-in that would read back.
  for (const auto& t : templates)
    if (!AllFinite(t)) return {};
  Json root = Json::object();
  root["format"] = kFormat;
  root["version"] = kVersion;
  root["name"] = name;
  Json templatesJson = Json::array();
  for (const auto& t : templates) templatesJson.push_back(WriteNode(t));
  root["templates"] = std::move(templatesJson);
  Json assetsJson = Json::object();
  for (const auto& [key, bytes] : assets) assetsJson[key] = EncodeBase64(bytes);
  root["assets"] = std::move(assetsJson);
  // Invalid UTF-8 in a name is replaced rather than thrown about.
  const std::string text = root.dump(-1, ' ', false, Json::error_handler_t::replace);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The name is copied from the parameter before the parameter is moved away. Members are
// initialised in declaration order, so name has to stay declared before document_. The world is
// kept by address and must still exist when the templates are built.
LoadedContentBundle::LoadedContentBundle(ContentBundleDocument document, Engine::World& world)
    : name(document.name), document_(std::move(document)), world_(&world) {}

// Does nothing if Unload already ran; textures kept by Unload(false) are then released along with
// the maps.
LoadedContentBundle::~LoadedContentBundle() { Unload(true); }

// Builds on the first call and returns the same weak pointers afterwards, so callers share one set
// of templates. After Unload the result is empty.
std::vector<Engine::WeakPtr<Engine::Node>> LoadedContentBundle::LoadAllTemplates() {
  if (!loaded_) return {};
  if (built_) return templates_;
  // Set before anything can fail, so the build is attempted once: if the holder cannot be created,
  // later calls return the empty list.
  built_ = true;
  Engine::Node* holder = world_->CreateNodeInScene("Content bundle \"" + name + "\"", world_->PersistentScene());
  if (!holder) return {};
  // Switched off before any template is built, so nodes are added beneath a holder that is already
  // inactive, whatever their own active flag says.
  holder->SetActive(false);
  holder_ = holder->Weak();
  for (const auto& t : document_.templates)
    if (Engine::Node* node = BuildNode(t, *holder)) {
      // After the whole tree: components may name any node of it.
      AddComponents(t, *node, *node, t.name);
      templates_.push_back(node->Weak());
    }
  // The assets live on as textures; the encoded copies are no longer needed.
  document_.assets.clear();
  return templates_;
}

// Creates the node, its renderer and its texture, then recurses into the children. Components from
// the document are left to AddComponents, because they may refer to nodes that do not exist yet at
// this point. Returns null when the world gives no node, and that subtree is then skipped.
Engine::Node* LoadedContentBundle::BuildNode(const BundleNode& source, Engine::Node& parent) {
  Engine::Node* node = world_->CreateNode(source.name, &parent);
  if (!node) return nullptr;
  node->SetActive(source.active);
  node->SetLocalPosition(source.position);
  node->SetLocalRotation(source.rotation);
  node->SetLocalScale(source.scale);
  Engine::MeshRenderer* renderer = nullptr;
  if (source.mesh)
    renderer = node->AddComponent<Engine::MeshRenderer>(Engine::Bounds(source.mesh->first, source.mesh->second));
  if (source.texture) {
    // Textures are cached by asset name, so nodes that name the same asset share one texture. A
    // failed decode is cached too, as null, so it is tried and logged once, not for each node.
    auto cached = texturesByAsset_.find(*source.texture);
    if (cached == texturesByAsset_.end()) {
      std::shared_ptr<Engine::Texture2D> texture;
      auto asset = document_.assets.find(*source.texture);
      if (asset != document_.assets.end()) {
        DecodedImage decoded = DecodeImageBytes(asset->second);
        if (decoded.status == ImageDecodeStatus::Ok) {
          texture = std::move(decoded.texture);
          texture->name = *source.texture;
        } else {
          Engine::Log::Warning("Content bundle \"" + name + "\": texture \"" + *source.texture +
                               "\" could not be decoded (" + decoded.error + "); the template has no texture.");
        }
      }
      cached = texturesByAsset_.emplace(*source.texture, std::move(texture)).first;
    }
    if (cached->second) {
      // Recorded even when the node has no mesh and so no renderer; TextureOf then still finds the
      // texture. Each entry is one more hold on it, which IsInUse has to count.
      texturesByNode_[node->Id()] = cached->second;
      // The material is named after its texture so the two can be matched.
      if (renderer) renderer->SetSharedMaterial(std::make_shared<Engine::Material>(*source.texture));
    }
  }
  for (const auto& child : source.children) BuildNode(child, *node);
  return node;
}

// Second pass over a template that is already built, walking the document and the live nodes side
// by side. templateRoot stays the same through the recursion so the kit can resolve references
// from it, while path grows only for log messages.
void LoadedContentBundle::AddComponents(const BundleNode& source, Engine::Node& node, Engine::Node& templateRoot,
                                        const std::string& path) {
  IBundleComponentKit* kit = BundleComponentKitOf(*world_);
  // Taken first: a kit may give a node children of its own.
  const std::vector<Engine::Node*> children = node.Children();
  for (const auto& component : source.components) {
    // Reset for each component, so the message of one failure cannot carry over to the next. The
    // preset text is what gets logged when no kit is registered.
    std::string error = "this app has no component kit for bundles";
    // A component that cannot be added is logged and left out; the remaining components and the
    // children are still handled.
    if (kit && kit->AddComponent(node, templateRoot, component, error)) continue;
    Engine::Log::Warning("Content bundle \"" + name + "\": node \"" + path + "\": component \"" + component.type +
                         "\" is left out: " + error);
  }
  // Children were built in document order, one node each.
  for (std::size_t i = 0; i < source.children.size() && i < children.size(); ++i)
    AddComponents(source.children[i], *children[i], templateRoot, path + "/" + source.children[i].name);
}

namespace {

// Gives the kit a type of its own to be stored under in the world's services, where
// SetBundleComponentKit writes it and AddComponents finds it.
struct BundleComponentKitSlot {
  std::shared_ptr<IBundleComponentKit> kit;
};

}  // namespace

// Must run before LoadAllTemplates for the kit to take part, since components are added once,
// during that call. Passing null leaves later components out with a warning.
void SetBundleComponentKit(Engine::World& world, std::shared_ptr<IBundleComponentKit> kit) {
  world.Service<BundleComponentKitSlot>().kit = std::move(kit);
}

// Null when no kit is set. The pointer does not own the kit: replacing the kit can leave it
// dangling, so it is fetched anew rather than stored.
IBundleComponentKit* BundleComponentKitOf(Engine::World& world) {
  return world.Service<BundleComponentKitSlot>().kit.get();
}

// Gives null for a null node, for a node this bundle did not texture, and for one whose image
// failed to decode. The caller gets a shared hold, which makes IsInUse return true for as long as
// it is kept.
std::shared_ptr<Engine::Texture2D> LoadedContentBundle::TextureOf(const Engine::Node* node) const {
  if (!node) return nullptr;
  auto it = texturesByNode_.find(node->Id());
  return it == texturesByNode_.end() ? nullptr : it->second;
}

// Looks for two signs of use: a living template that was moved out from under the holder, or a
// texture held by someone other than the bundle. Destroyed templates do not count.
bool LoadedContentBundle::IsInUse() const {
  const Engine::Node* holder = holder_.Get();
  for (const auto& t : templates_)
    if (const Engine::Node* node = t.Get(); node && node->Parent() != holder) return true;
  for (const auto& [asset, texture] : texturesByAsset_) {
    if (!texture) continue;
    // The bundle's own holds: this map and one per node that shows it.
    long own = 1;
    // A texture shown by two nodes has 1 + 2 = 3 holds of the bundle's own, so a use count of 4
    // means one outside hold. A new member that stores these textures must be added to this count,
    // or the bundle would look in use forever.
    for (const auto& [node, shown] : texturesByNode_)
      if (shown == texture) ++own;
    if (texture.use_count() > own) return true;
  }
  return false;
}

std::size_t LoadedContentBundle::TextureCount() const {
  std::size_t count = 0;
  // Null entries stand for assets that gave no texture and are not counted.
  for (const auto& [asset, texture] : texturesByAsset_)
    if (texture) ++count;
  return count;
}

// Sums width times height times pixel size, once per asset however many nodes show it. The factors
// are widened before multiplying, so a large image does not overflow int.
std::size_t LoadedContentBundle::TextureBytes() const {
  std::size_t bytes = 0;
  for (const auto& [asset, texture] : texturesByAsset_)
    if (texture)
      bytes += static_cast<std::size_t>(texture->Width()) * static_cast<std::size_t>(texture->Height()) *
               sizeof(Engine::Color32);
  return bytes;
}

// With false the texture maps stay filled and TextureOf keeps answering by node id. A second call
// returns at once, whatever its argument, so the choice made first stands until the object is
// destroyed.
void LoadedContentBundle::Unload(bool unloadAllLoadedObjects) {
  if (!loaded_) return;
  loaded_ = false;
  // Templates moved out of the holder by their users go too.
  for (auto& t : templates_)
    if (Engine::Node* node = t.Get()) node->GetWorld().Destroy(node);
  // The weak pointer gives null if the holder is already gone, as when its world destroyed it
  // earlier, and there is then nothing left to do.
  if (Engine::Node* holder = holder_.Get()) holder->GetWorld().Destroy(holder);
  templates_.clear();
  holder_.Reset();
  document_ = ContentBundleDocument();
  if (unloadAllLoadedObjects) {
    // Drops only the bundle's own holds; a texture still held elsewhere lives on until that hold
    // ends.
    texturesByAsset_.clear();
    texturesByNode_.clear();
  }
}

}  // namespace Mirvel::Platform::Media
