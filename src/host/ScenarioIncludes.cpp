/*
 * Flattens a scenario's step list by putting the steps of block files in place of the steps that
 * include them. Expand walks a list and copies plain steps; for an include it calls Include, which
 * checks the path, reads the block, fills in its placeholders and calls Expand again on the
 * result. One `files` stack runs through this recursion: relative paths start from the folder of
 * its last entry, and the loop and depth tests look at the whole of it. The first failure writes
 * the error and ends the walk.
 */
#include "host/ScenarioIncludes.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include "engine/InputNesting.h"

namespace Mirvel::App {

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A block's place for messages: its path from the scenario's folder.
std::string Shown(const fs::path& file, const fs::path& root) {
  // The relative path is empty when the two cannot be related, such as on different drives; the
  // full path is shown then.
  const fs::path relative = file.lexically_relative(root);
  return (relative.empty() ? file : relative).generic_string();
}

std::string Chain(const std::vector<fs::path>& files, const fs::path& root) {
  std::string out;
  for (const fs::path& f : files) out += (out.empty() ? "" : " > ") + Shown(f, root);
  return out;
}

// Compares path text alone, so both paths must already be canonical: a link or a ".." further in
// would go unnoticed. The whole first component is compared, so a file named "..a.json" still
// counts as inside.
bool Inside(const fs::path& file, const fs::path& root) {
  const fs::path relative = file.lexically_relative(root);
  if (relative.empty()) return false;
  const auto first = relative.begin();
  return first != relative.end() && *first != "..";
}

bool PlaceholderName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    // isalnum is undefined for negative values, which a plain char beyond ASCII can have; hence
    // the unsigned parameter.
    return std::isalnum(c) || c == '_' || c == '-';
  });
}

// Puts the include's values into every text of `value`; a text that is one
// placeholder alone takes the value as it is (a number stays a number).
bool Substitute(Json& value, const Json& with, std::set<std::string>& used, std::string& missing) {
  if (value.is_array() || value.is_object()) {
    // For an object this walks the values only, so placeholders in its keys stay as they are.
    for (auto& item : value)
      if (!Substitute(item, with, used, missing)) return false;
    return true;
  }
  if (!value.is_string()) return true;
  const std::string text = value.get<std::string>();
  if (text.find("${") == std::string::npos) return true;
  std::string result;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find("${", at);
    const std::size_t close = open == std::string::npos ? open : text.find('}', open + 2);
    if (open == std::string::npos || close == std::string::npos) {
      result += text.substr(at);
      break;
    }
    // In "go ${station}!" open is 3 and close is 12, so the name is the 7 characters from 5.
    const std::string name = text.substr(open + 2, close - open - 2);
    if (!PlaceholderName(name)) {
      result += text.substr(at, close + 1 - at);
      at = close + 1;
      continue;
    }
    if (!with.contains(name)) {
      missing = name;
      return false;
    }
    used.insert(name);
    const Json& given = with.at(name);
    if (open == 0 && close + 1 == text.size()) {
      value = given;
      return true;
    }
    // Inserted text is not searched again, since `at` moves on in `text` and not in `result`: a
    // value holding "${x}" stays literal.
    result += text.substr(at, open - at) + (given.is_string() ? given.get<std::string>() : given.dump());
    at = close + 1;
  }
  value = result;
  return true;
}

std::optional<std::string> ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

class Expander {
 public:
  Expander(fs::path root, std::string& error) : root_(std::move(root)), error_(error) {}

  // `files`: the chain of files that led here, the scenario's first.
  bool Expand(const Json& steps, const std::string& prefix, std::vector<fs::path>& files, Json& out,
              std::vector<std::string>& wheres) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const std::string where = prefix + " " + std::to_string(i + 1);
      const Json& step = steps[i];
      if (!step.is_object() || !step.contains("include")) {
        out.push_back(step);
        wheres.push_back(where);
        continue;
      }
      if (!Include(step, where, files, out, wheres)) return false;
    }
    return true;
  }

 private:
  bool Fail(const std::string& where, const std::string& text) {
    error_ = where + " (\"include\"): " + text;
    return false;
  }

  bool Include(const Json& step, const std::string& where, std::vector<fs::path>& files, Json& out,
               std::vector<std::string>& wheres) {
    for (const auto& [key, value] : step.items())
      if (key != "include" && key != "with" && key != "note")
        return Fail(where, "unknown key " + Quoted(key) + "; an include takes \"include\", \"with\" and \"note\"");
    const Json& name = step.at("include");
    if (!name.is_string() || name.get<std::string>().empty())
      return Fail(where, "takes the block file's path, from the including file's folder");
    Json with = Json::object();
    if (step.contains("with")) {
      with = step.at("with");
      if (!with.is_object()) return Fail(where, "\"with\" maps placeholder names to values, such as {\"station\": \"002\"}");
      for (const auto& [key, value] : with.items()) {
        if (!PlaceholderName(key))
          return Fail(where, "\"with\": " + Quoted(key) + " is no placeholder name (letters, digits, '_' and '-')");
        if (!value.is_string() && !value.is_number() && !value.is_boolean())
          return Fail(where, "\"with\": " + Quoted(key) + " takes a text, a number or true or false");
      }
    }
    if (root_.empty()) return Fail(where, "an include needs the scenario to be read from a file");
    const fs::path given(name.get<std::string>());
    // On Windows "C:x.json" and "\x.json" are not absolute but still carry a root, so the first
    // test alone would let them through.
    if (given.is_absolute() || given.has_root_name() || given.has_root_directory())
      return Fail(where, Quoted(given.generic_string()) +
                             " is an absolute path; a block is given by its path from the including file's folder, "
                             "inside the scenario's folder");
    std::error_code ec;
    // Resolves links and ".." before Inside looks, and gives each file one spelling for the loop
    // test to compare. A file that does not exist is no error here; the regular-file test reports
    // it.
    const fs::path file = fs::weakly_canonical(files.back().parent_path() / given, ec);
    if (ec || !Inside(file, root_))
      return Fail(where, Quoted(given.generic_string()) + " leads out of the scenario's folder " + root_.string() +
                             "; blocks lie in it or below it");
    if (!fs::is_regular_file(file, ec))
      return Fail(where, "no block file " + Shown(file, root_) + " (from " + Quoted(given.generic_string()) + ")");
    // Only the current chain is searched, so a list may include the same block twice, but a block
    // may not lead back to itself.
    if (std::find(files.begin(), files.end(), file) != files.end()) {
      std::vector<fs::path> loop = files;
      loop.push_back(file);
      return Fail(where, "an include loop: " + Chain(loop, root_));
    }
    // `files` holds the scenario plus the open blocks: 8 entries when the eighth nested block is
    // asked for, which passes, and 9 for a ninth, which is refused.
    if (static_cast<int>(files.size()) > kMostIncludeDepth) {
      std::vector<fs::path> chain = files;
      chain.push_back(file);
      return Fail(where, "includes nested deeper than " + std::to_string(kMostIncludeDepth) + ": " + Chain(chain, root_));
    }
    const std::string shown = Shown(file, root_);
    const std::optional<std::string> text = ReadAll(file);
    if (!text) return Fail(where, shown + ": cannot read the block file");
    if (!Engine::JsonNestingWithin(*text)) return Fail(where, shown + ": not read: " + Engine::NestingRefusal());
    Json block;
    try {
      block = Json::parse(*text);
    } catch (const std::exception&) {
      return Fail(where, shown + ": not valid JSON");
    }
    if (!block.is_array()) return Fail(where, shown + ": a block file is a JSON list of steps, not " + block.type_name());
    std::set<std::string> used;
    std::string missing;
    // Runs over the whole block before Expand, so a nested include's own path and "with" can use
    // this block's placeholders.
    if (!Substitute(block, with, used, missing))
      return Fail(where, shown + " uses \"${" + missing + "}\", but the include gives no value for it in \"with\"");
    for (const auto& [key, value] : with.items())
      if (!used.count(key)) return Fail(where, "\"with\" gives " + Quoted(key) + ", which " + shown + " does not use");
    files.push_back(file);
    const bool expanded = Expand(block, where + " > " + shown + " step", files, out, wheres);
    // Popped on failure as well as success, so the next include in the caller's list resolves
    // against its own file again.
    files.pop_back();
    return expanded;
  }

  fs::path root_;
  std::string& error_;
};

}  // namespace

bool ExpandScenarioIncludes(const Json& steps, const std::string& label, const fs::path& scenarioFile, Json& out,
                            std::vector<std::string>& wheres, std::string& error) {
  // `out` is emptied before `steps` is read, so the two must not be the same object.
  out = Json::array();
  wheres.clear();
  // A value that is no list gives an empty result and true; nothing is reported here.
  if (!steps.is_array()) return true;
  std::error_code ec;
  const fs::path file = scenarioFile.empty() ? fs::path() : fs::weakly_canonical(scenarioFile, ec);
  // If the scenario's path cannot be resolved, the root is left empty as for a scenario without a
  // file: plain steps still pass, and an include is refused.
  Expander expander(file.empty() || ec ? fs::path() : file.parent_path(), error);
  std::vector<fs::path> files{file};
  return expander.Expand(steps, label, files, out, wheres);
}

}  // namespace Mirvel::App
