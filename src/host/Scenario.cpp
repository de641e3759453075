/*
 * Turns scenario JSON into a checked Scenario, stopping at the first error. LoadScenarioFile hands
 * a file's text to ParseScenarioOf, which walks the top-level keys and gives devices, accounts and
 * step lists to their own readers. In a step list, include steps are expanded first, then a
 * StepReader reads each resulting step. The StepReader methods here check single values: they
 * write a message and return false, which callers pass upwards. Checks that span keys, such as the
 * device a step names, wait until the keys are read. Relative paths are resolved last, against the
 * scenario's folder.
 */
#include "host/Scenario.h"
#include "host/ScenarioReader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/InputNesting.h"
#include "engine/JsonNumber.h"
#include "platform/ar/RoomClassifier.h"
#include "platform/permissions/IPermissionPlatform.h"
#include "platform/qr/QrCodeWriter.h"
#include "host/ScenarioIncludes.h"

namespace Mirvel::App {

namespace internal {

// Only adds the quotes: quotes or line breaks inside the text are not escaped.
std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The stream's default format keeps six significant digits and drops trailing zeros: 1.4 gives
// "1.4", 2.0 gives "2" and 1234567 gives "1.23457e+06".
std::string Number(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// Puts the step's place and, once known, its kind before the text: where_ "step 4" and kind_
// "walk" give: step 4 ("walk"): text. It returns false so that a check can fail and leave in one
// return statement.
bool StepReader::Fail(const std::string& text) {
  error_ = where_ + (kind_.empty() ? "" : " (" + Quoted(kind_) + ")") + ": " + text;
  return false;
}

// Refuses the first key that is neither the step's kind, a key common to all steps ("note",
// "device"), nor one in allowed. A new optional key of a step kind must therefore be added to the
// list its reader passes here, or scenarios using it are refused.
bool StepReader::Extras(std::initializer_list<std::string_view> allowed) {
  for (const auto& [key, value] : j_.items()) {
    if (key == kind_ || key == "note" || key == "device") continue;
    if (std::find(allowed.begin(), allowed.end(), key) != allowed.end()) continue;
    std::vector<std::string_view> known{"note", "device"};
    known.insert(known.end(), allowed.begin(), allowed.end());
    std::string others;
    for (std::string_view a : known) others += (others.empty() ? "" : ", ") + std::string(a);
    const std::string near = NearestName(key, known);
    return Fail("unknown key " + Quoted(key) + (near.empty() ? "" : " (did you mean " + Quoted(near) + "?)") +
                " (allowed beside it: " + others + ")");
  }
  return true;
}

bool StepReader::Seconds(const Json& v, double& out) {
  // The type test must come first, as get<double> throws on a value that is not a number. Zero is
  // accepted.
  if (!v.is_number() || v.get<double>() < 0 || v.get<double>() > kMaxSeconds)
    return Fail("takes a number of seconds from 0 to 86400, not " + v.dump());
  out = v.get<double>();
  return true;
}

bool StepReader::WalkInScenePoint(const Json& v, Acts::WalkInScene& out) {
  // The chain stops at the first failed test, so the elements are only touched once v is known to
  // be a pair. The range is checked on the doubles, before they are narrowed to float.
  const bool ok = v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number() &&
                  std::abs(v[0].get<double>()) <= 1000 && std::abs(v[1].get<double>()) <= 1000;
  if (!ok) return Fail("takes a point of the scene's ground plan as [x, z] in metres (each within 1000), not " + v.dump());
  out.x = v[0].get<float>();
  out.z = v[1].get<float>();
  return true;
}

// A missing key is no error and leaves out alone, so the caller's default stands. Speed follows
// the same rule.
bool StepReader::Facing(bool& out) {
  if (!j_.contains("facing")) return true;
  if (!j_.at("facing").is_boolean()) return Fail("\"facing\" is true or false");
  out = j_.at("facing").get<bool>();
  return true;
}

bool StepReader::Speed(double& out) {
  if (!j_.contains("speed")) return true;
  const Json& v = j_.at("speed");
  // Unlike a number of seconds, a speed of 0 is refused: a walk at that speed would never arrive.
  if (!v.is_number() || v.get<double>() <= 0 || v.get<double>() > 50)
    return Fail("\"speed\" is metres per second, above 0 and up to 50, not " + v.dump());
  out = v.get<double>();
  return true;
}

// The size test refuses further keys beside "lat" and "lon", so a misspelt or extra one cannot
// pass unnoticed. The range is checked after out is written, so out may hold a refused point when
// this returns false.
bool StepReader::Point(const Json& v, Platform::Device::PathPoint& out, std::string_view what) {
  const bool ok = v.is_object() && v.size() == 2 && v.contains("lat") && v.contains("lon") &&
                  v.at("lat").is_number() && v.at("lon").is_number();
  if (!ok) return Fail(std::string(what) + " takes points as {\"lat\": 48.2085, \"lon\": 16.3725}, not " + v.dump());
  out.latitude = v.at("lat").get<double>();
  out.longitude = v.at("lon").get<double>();
  if (std::abs(out.latitude) > 90 || std::abs(out.longitude) > 180)
    return Fail("latitude goes from -90 to 90 and longitude from -180 to 180, not " + v.dump());
  return true;
}

bool StepReader::Text(const Json& v, std::string& out, std::string_view what) {
  if (!v.is_string() || v.get<std::string>().empty()) return Fail("takes " + std::string(what) + " as text");
  out = v.get<std::string>();
  return true;
}

// JSON comparison respects types, so the number 1 and the text "true" are refused as well as
// false.
bool StepReader::True(const Json& v) {
  if (v != true) return Fail("takes true");
  return true;
}

// A value that is not a string equals none of the words and ends in the error branch without
// throwing. orWait changes only the message: "wait" is not accepted here, so a caller that allows
// it has to handle it before calling.
bool StepReader::Choice(const Json& v, Acts::PermissionChoice& out, bool orWait) {
  if (v == "allow")
    out = Acts::PermissionChoice::Allow;
  else if (v == "deny")
    out = Acts::PermissionChoice::Deny;
  else if (v == "never")
    out = Acts::PermissionChoice::DenyDontAskAgain;
  else
    return Fail(std::string("takes \"allow\", \"deny\"") + (orWait ? ", \"never\" or \"wait\"" : " or \"never\"") +
                ", not " + v.dump());
  return true;
}

// out receives the key that PermissionKey returns, not the text as the scenario wrote it.
bool StepReader::Permission(const Json& v, std::string& out) {
  std::optional<std::string> key = v.is_string() ? PermissionKey(v.get<std::string>()) : std::nullopt;
  if (!key)
    return Fail(
        "names a permission: \"camera\", \"location\", \"microphone\", \"gallery.read\", "
        "\"gallery.write\" or an \"android.permission.\" string, not " +
        v.dump());
  out = *key;
  return true;
}

}  // namespace internal

using namespace internal;

namespace {









// Where a parse error stands, from the parser's byte position.
std::string LineAndColumn(std::string_view text, std::size_t byte) {
  const std::size_t end = std::min(byte > 0 ? byte - 1 : 0, text.size());
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Drops the library's prefix, which has its own position, since the caller already gives line and
// column. The message is also cut at "; last read", which would repeat raw input. When the
// library's wording has no "syntax error", a general reason stands in.
std::string ParserReason(const Json::parse_error& e) {
  std::string reason = e.what();
  const auto start = reason.find("syntax error");
  if (start == std::string::npos) return "not valid JSON";
  reason = reason.substr(start);
  if (const auto lastRead = reason.find("; last read"); lastRead != std::string::npos) reason.resize(lastRead);
  return reason;
}

bool ReadSteps(const Json& given, const char* key, const char* label, std::vector<ScenarioStep>& out,
               std::string& error, const std::filesystem::path& file) {
  if (!given.is_array()) {
    error = Quoted(key) + " is a list of steps, not " + std::string(given.type_name());
    return false;
  }
  // Include steps stand for their blocks' steps, each named by its block.
  Json list;
  std::vector<std::string> wheres;
  // The expanded list and wheres run in parallel: entry i of one belongs to entry i of the other.
  // An include may stand for several steps, so an index into given would not name the right step.
  if (!ExpandScenarioIncludes(given, label, file, list, wheres, error)) return false;
  out.clear();
  for (std::size_t i = 0; i < list.size(); ++i) {
    ScenarioStep step;
    step.where = wheres[i];
    StepReader reader(list[i], step.where, error);
    if (!reader.Read(step.action)) return false;
    // The device is taken from the reader only after Read has succeeded.
    step.device = reader.device;
    out.push_back(std::move(step));
  }
  return true;
}

}  // namespace


namespace {

// "cloudAccounts": [{"email": ..., "password": ...}, ...]
bool ReadCloudAccounts(const Json& list, std::vector<std::pair<std::string, std::string>>& out, std::string& error) {
  // The message is set in advance because every failure below shares it, and is cleared on
  // success. Accounts are appended to out without clearing it.
  error = "\"cloudAccounts\" is a list of accounts such as {\"email\": \"guide@example.org\", \"password\": \"...\"}";
  if (!list.is_array()) return false;
  for (const Json& a : list) {
    if (!a.is_object() || a.size() != 2 || !a.contains("email") || !a.contains("password") || !a.at("email").is_string() ||
        !a.at("password").is_string())
      return false;
    out.emplace_back(a.at("email").get<std::string>(), a.at("password").get<std::string>());
  }
  error.clear();
  return true;
}

// "devices": [{"name": "guide", "persona": "Guide", "project": "...",
// "position": {"lat": .., "lon": ..}, "newDevice": true, "data": "..."}, ...]
bool ReadDevices(const Json& list, std::vector<ScenarioDevice>& out, std::string& error) {
  static const std::vector<std::string_view> kKeys = {"name", "persona", "project", "position", "newDevice", "data", "note"};
  static const std::vector<std::string_view> kPersonas = {"Traveller", "Guest", "Guide", "Creator"};
  if (!list.is_array() || list.empty() || list.size() > 8) {
    error = "\"devices\" is a list of one to eight devices such as {\"name\": \"guide\", \"persona\": \"Guide\"}";
    return false;
  }
  out.clear();
  // Messages count devices from 1 and use the number rather than the name, as the name may be the
  // very thing that is missing or wrong.
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Json& d = list[i];
    const std::string where = "device " + std::to_string(i + 1);
    if (!d.is_object()) {
      error = where + ": a device is a JSON object with a \"name\"";
      return false;
    }
    ScenarioDevice device;
    for (const auto& [key, value] : d.items()) {
      if (std::find(kKeys.begin(), kKeys.end(), key) == kKeys.end()) {
        const std::string near = NearestName(key, kKeys);
        error = where + ": unknown key " + Quoted(key) + (near.empty() ? "" : " (did you mean " + Quoted(near) + "?)");
        return false;
      }
      const bool text = value.is_string() && !value.get<std::string>().empty();
      if (key == "name" || key == "persona" || key == "project" || key == "data") {
        if (!text) {
          error = where + ": " + Quoted(key) + " is a text";
          return false;
        }
        const std::string v = value.get<std::string>();
        if (key == "name") {
          // The character is taken as unsigned char because std::isalnum is undefined for negative
          // values, which bytes of non-ASCII text can be as plain char.
          const bool plain = v.size() <= 32 && std::all_of(v.begin(), v.end(), [](unsigned char c) {
                               return std::isalnum(c) || c == '-' || c == '_';
                             });
          if (!plain) {
            error = where + ": a device's name is up to 32 letters, digits, '-' or '_', not " + Quoted(v);
            return false;
          }
          device.name = v;
        } else if (key == "persona") {
          if (std::find(kPersonas.begin(), kPersonas.end(), v) == kPersonas.end()) {
            error = where + ": no persona " + Quoted(v) + "; one of \"Traveller\", \"Guest\", \"Guide\", \"Creator\"";
            return false;
          }
          device.persona = v;
        } else if (key == "project") {
          device.project = v;
        } else {
          device.data = v;
          // A given data folder means the device is not a new one, so a scenario need not write
          // "newDevice": false beside "data".
          device.newDevice = false;
        }
      } else if (key == "newDevice") {
        if (!value.is_boolean()) {
          error = where + ": \"newDevice\" is true or false";
          return false;
        }
        device.newDevice = value.get<bool>();
      } else if (key == "position") {
        const bool ok = value.is_object() && value.size() == 2 && value.contains("lat") && value.contains("lon") &&
                        value.at("lat").is_number() && value.at("lon").is_number() &&
                        std::abs(value.at("lat").get<double>()) <= 90 && std::abs(value.at("lon").get<double>()) <= 180;
        if (!ok) {
          error = where + ": \"position\" is {\"lat\": -90..90, \"lon\": -180..180}";
          return false;
        }
        device.position = Platform::Device::PathPoint{value.at("lat").get<double>(), value.at("lon").get<double>()};
      }
    }
    if (device.name.empty()) {
      error = where + ": a device needs a \"name\"";
      return false;
    }
    // Only devices already accepted are compared, so the later of two equal names is reported.
    // Case counts: "guide" and "Guide" are two devices.
    for (const ScenarioDevice& other : out)
      if (other.name == device.name) {
        error = where + ": the name " + Quoted(device.name) + " is taken by another device";
        return false;
      }
    // Without "data", newDevice can only be false because the scenario says so, and then there is
    // no folder from which the device could continue.
    if (device.data.empty() && d.contains("newDevice") && !device.newDevice) {
      error = where + ": a device that is not new needs its \"data\" folder";
      return false;
    }
    out.push_back(std::move(device));
  }
  return true;
}

}  // namespace

// Compares in lower case, so a name wrong only in its case has distance 0, but returns the known
// name in its own spelling. On a tie the earlier name in known wins. An empty list gives an empty
// result, because the starting distance is above any limit.
std::string NearestName(std::string_view given, const std::vector<std::string_view>& known) {
  auto lower = [](std::string_view t) {
    std::string out(t);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
  };
  const std::string a = lower(given);
  std::string best;
  std::size_t bestDistance = std::string::npos;
  for (std::string_view k : known) {
    const std::string b = lower(k);
    // Edit distance, one row at a time.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
      // row holds the previous line of the table until it is overwritten from left to right.
      // diagonal keeps the upper left value, which row[j - 1] no longer has, and up saves the
      // current one for the next column.
      std::size_t diagonal = row[0];
      row[0] = i;
      for (std::size_t j = 1; j <= b.size(); ++j) {
        const std::size_t up = row[j];
        row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
        diagonal = up;
      }
    }
    if (row[b.size()] < bestDistance) {
      bestDistance = row[b.size()];
      best = std::string(k);
    }
  }
  // Short names may differ by two edits, longer ones by a third of their length: 5 letters allow
  // 2, 12 allow 4. A swap of neighbours costs two edits, so "stpes" still finds "steps".
  const std::size_t allowed = std::max<std::size_t>(2, given.size() / 3);
  return bestDistance <= allowed ? best : std::string();
}

namespace {
ScenarioLoadResult ParseScenarioOf(std::string_view text, Scenario& out, std::string& error,
                                   const std::filesystem::path& file);
}

// Text without a file gives an empty path, so include steps have no scenario file to start from.
ScenarioLoadResult ParseScenario(std::string_view text, Scenario& out, std::string& error) {
  return ParseScenarioOf(text, out, error, {});
}

namespace {
// `file`: where the text was read from, for the blocks it includes; empty: none.
ScenarioLoadResult ParseScenarioOf(std::string_view text, Scenario& out, std::string& error,
                                   const std::filesystem::path& file) {
  Json root;
  // Nesting is checked on the raw text, so a refused text never reaches the parser.
  if (!Engine::JsonNestingWithin(text)) {
    error = "not read: " + Engine::NestingRefusal();
    return ScenarioLoadResult::Malformed;
  }
  // The parse_error handler must stand before the general one, since it derives from
  // std::exception and is the one that knows the position.
  try {
    root = Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    error = "not valid JSON at " + LineAndColumn(text, e.byte) + ": " + ParserReason(e);
    return ScenarioLoadResult::Malformed;
  } catch (const std::exception&) {
    error = "not valid JSON";
    return ScenarioLoadResult::Malformed;
  }
  if (!root.is_object()) {
    error = "a scenario is one JSON object with \"steps\" (and optionally \"name\", \"description\", \"newDevice\", "
            "\"startUp\")";
    return ScenarioLoadResult::Malformed;
  }
  // Everything is read into a local scenario, so a failure at any key leaves the caller's out as
  // it was.
  Scenario scenario;
  for (const auto& [key, value] : root.items()) {
    if (key == "project") {
      if (!value.is_string() || value.get<std::string>().empty()) {
        error = "\"project\" is the project file's path, from the scenario's folder";
        return ScenarioLoadResult::Malformed;
      }
      scenario.project = value.get<std::string>();
    } else if (key == "name" || key == "description") {
      if (!value.is_string()) {
        error = Quoted(key) + " is a text";
        return ScenarioLoadResult::Malformed;
      }
      (key == "name" ? scenario.name : scenario.description) = value.get<std::string>();
    } else if (key == "newDevice" || key == "expectDatabaseError") {
      if (!value.is_boolean()) {
        error = Quoted(key) + " is true or false";
        return ScenarioLoadResult::Malformed;
      }
      (key == "newDevice" ? scenario.newDevice : scenario.expectDatabaseError) = value.get<bool>();
    } else if (key == "devices") {
      if (!ReadDevices(value, scenario.devices, error)) return ScenarioLoadResult::Malformed;
    } else if (key == "cloudAccounts") {
      if (!ReadCloudAccounts(value, scenario.cloudAccounts, error)) return ScenarioLoadResult::Malformed;
    } else if (key == "cloudFiles") {
      if (!value.is_object()) {
        error = "\"cloudFiles\" maps storage paths to files, such as {\"guides/a@b.org/varevedodosDatabase.json\": \"tour.json\"}";
        return ScenarioLoadResult::Malformed;
      }
      // Inside this loop file is the entry's value and hides the parameter of the same name.
      for (const auto& [path, file] : value.items()) {
        if (!file.is_string()) {
          error = "\"cloudFiles\": " + Quoted(path) + " takes a file name";
          return ScenarioLoadResult::Malformed;
        }
        scenario.cloudFiles.emplace_back(path, file.get<std::string>());
      }
    } else if (key == "steps") {
      if (!ReadSteps(value, "steps", "step", scenario.steps, error, file)) return ScenarioLoadResult::Malformed;
    } else if (key == "startUp") {
      if (!ReadSteps(value, "startUp", "start-up step", scenario.startUp, error, file))
        return ScenarioLoadResult::Malformed;
    } else {
      const std::string near =
          NearestName(key, {"name", "description", "project", "newDevice", "devices", "cloudAccounts", "cloudFiles", "expectDatabaseError",
                            "startUp", "steps"});
      error = "unknown key " + Quoted(key) + (near.empty() ? "" : " (did you mean " + Quoted(near) + "?)") +
              " (a scenario has \"name\", \"description\", \"project\", \"newDevice\", \"devices\", "
              "\"cloudAccounts\", \"cloudFiles\", \"expectDatabaseError\", \"startUp\" and \"steps\")";
      return ScenarioLoadResult::Malformed;
    }
  }
  // An empty "steps" list is accepted; only a missing key is an error.
  if (!root.contains("steps")) {
    error = "no \"steps\": give the list of steps to run once the map is shown";
    return ScenarioLoadResult::Malformed;
  }
  // Every step's device must be one of the scenario's.
  std::vector<std::string_view> names;
  // This waits until the loop over the keys is done, because steps may be read before the devices
  // they name. The views point into scenario.devices, which must not change while names is in use.
  for (const ScenarioDevice& d : scenario.devices) names.push_back(d.name);
  for (const auto* list : {&scenario.startUp, &scenario.steps})
    for (const ScenarioStep& step : *list) {
      // A step without a device is fine even when the scenario has several.
      if (step.device.empty() || std::find(names.begin(), names.end(), step.device) != names.end()) continue;
      if (names.empty()) {
        error = step.where + ": \"device\" " + Quoted(step.device) + " names a device, but the scenario has no \"devices\"";
      } else {
        std::string all;
        for (std::string_view n : names) all += (all.empty() ? "" : ", ") + Quoted(n);
        const std::string near = NearestName(step.device, names);
        error = step.where + ": no device " + Quoted(step.device) +
                (near.empty() ? "" : " (did you mean " + Quoted(near) + "?)") + "; the devices are " + all;
      }
      return ScenarioLoadResult::Malformed;
    }
  out = std::move(scenario);
  return ScenarioLoadResult::Success;
}
}  // namespace

ScenarioLoadResult LoadScenarioFile(const std::filesystem::path& file, Scenario& out, std::string& error) {
  // A folder opens as a stream whose first read throws: only a file is a scenario.
  std::error_code ec;
  // The error_code form does not throw. A missing path counts as no folder here and is reported
  // when the stream fails to open.
  if (std::filesystem::is_directory(file, ec)) {
    error = file.string() + ": cannot read the scenario file: it is a folder";
    return ScenarioLoadResult::FileError;
  }
  // Binary mode keeps the bytes as they are in the file, so the parser's byte positions fit the
  // text.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": cannot read the scenario file";
    return ScenarioLoadResult::FileError;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = file.string() + ": cannot read the scenario file";
    return ScenarioLoadResult::FileError;
  }
  // The file goes along so that include steps can be expanded in relation to it.
  const ScenarioLoadResult result = ParseScenarioOf(text, out, error, file);
  if (result != ScenarioLoadResult::Success) {
    error = file.string() + ": " + error;
    return result;
  }
  // A "name" that is missing or empty gives way to the file's stem: tours/old-town.json becomes
  // "old-town".
  if (out.name.empty()) out.name = file.stem().string();
  // Relative paths count from the scenario's folder, not from the working directory: "tour.json"
  // in tours/walk.json becomes tours/tour.json. An empty project must stay empty, as that means
  // none was given; joined with the folder it would look like a path.
  if (!out.project.empty() && out.project.is_relative()) out.project = file.parent_path() / out.project;
  for (auto& entry : out.cloudFiles)
    if (entry.second.is_relative()) entry.second = file.parent_path() / entry.second;
  for (ScenarioDevice& device : out.devices) {
    if (!device.project.empty() && device.project.is_relative()) device.project = file.parent_path() / device.project;
    if (!device.data.empty() && device.data.is_relative()) device.data = file.parent_path() / device.data;
  }
  return result;
}



}  // namespace Mirvel::App
