// DatabaseJson: the tour database's JSON text ("varevedodosDatabase.json",
// its cloud copies, the text sent to peers), read into a fresh, linked object
// graph and written back byte for byte. Parse fails with a status and one
// message, never an exception.
//
// Owner: the caller owns the parsed root. Thread rules: Parse announces the
// objects it adds to scenes on the current world, so it runs on the main
// thread unless announcements are turned off; Serialize(const DataRoot&) reads
// live records (main thread); Serialize(DatabaseSnapshot) any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "data/DataRoot.h"

namespace Mirvel::Data {

enum class DatabaseParseStatus : int {
  Success = 0,
  InvalidJson = 1,      // malformed, truncated, not UTF-8, too deeply nested
  InvalidDatabase = 2,  // JSON, but a value has the wrong type or range
};

struct DatabaseParseResult {
  DatabaseParseStatus status = DatabaseParseStatus::InvalidJson;
  // Empty on success; otherwise what is wrong and where, such as
  // "stations[1].active: expected true or false, found a string".
  std::string message;
  std::shared_ptr<DataRoot> root;  // null unless Success

  bool Succeeded() const { return status == DatabaseParseStatus::Success; }
};

struct DatabaseReadOptions {
  // Announce each object added to a scene while reading (SceneObjectEvents).
  bool announceSceneObjectChanges = true;
  // Replace the nested station and scene copies by the root's records; off
  // for a caller that links later anyway (DatabaseManager::LoadFromParsedJSON).
  // Unlinked, the nested copies hold only their ids, all that linking reads.
  bool linkByIds = true;
};

// An independent copy of a database taken on the main thread, to be written
// on a worker while the app goes on changing the live records. Cheap to copy.
class DatabaseSnapshot {
 public:
  static DatabaseSnapshot Take(const DataRoot& root);
  const DataRoot& Root() const { return *root_; }

 private:
  explicit DatabaseSnapshot(std::shared_ptr<const DataRoot> root) : root_(std::move(root)) {}
  std::shared_ptr<const DataRoot> root_;
};

// The format. Writing: one object for the DataRoot; every record's members in
// declaration order, none left out (nulls and defaults written); member names
// and map keys in camel case (ToCamelCase); enums as numbers; numbers as
// JsonTextWriter formats them; 3-vectors as x, y, z, normalized (left out when
// it equals the vector or one enclosing it), magnitude, sqrMagnitude;
// rotations as x, y, z, w and eulerAngles; stations in full inside every tour
// and again in the root's list, scenes inside every station and again in the
// root's list; JsonTextWriter's indented layout.
// Reading: member names match without regard to (ASCII) case; unknown members
// are ignored; missing ones keep the constructor's defaults; null makes any
// text (member or map value) null, kept apart from the empty text and written
// back as null, makes a may-be-null record null and gives any other list, map
// or record its default; null list elements are skipped; the nested station and scene copies
// are replaced by the root's records (DataRoot::LinkByIds). A rotation's four
// components win over its derived eulerAngles, which only count when a
// component is missing.
namespace DatabaseJson {

DatabaseParseResult Parse(std::string_view text, const DatabaseReadOptions& options = {});

std::string Serialize(const DataRoot& root);
std::string Serialize(DatabaseSnapshot snapshot);

// The camel-case form of a member name or map key: a leading capital is
// lowered, and so is the rest of a leading run of capitals except its last
// one when a lower-case letter follows ("Version" -> "version", "PodcastURL"
// -> "podcastURL", "URLPath" -> "urlPath"); names starting otherwise are
// unchanged.
std::string ToCamelCase(std::string_view name);

}  // namespace DatabaseJson

}  // namespace Mirvel::Data
