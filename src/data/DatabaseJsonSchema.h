// DatabaseJsonSchema: the member tables of every tour record and the rules
// for reading and writing each kind of member; one table per record drives
// both directions, so the written order and the names read can never drift
// apart. Used by DatabaseJson, and by the tour checker for the names the
// reader knows (RecordMemberNames).
//
// Thread rules: no shared state; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/DataRoot.h"
#include "data/JsonTextWriter.h"
#include "data/JsonTree.h"

namespace Mirvel::Data::internal {

// Where the reader is, for the failure message, and the first failure.
class ReadContext {
 public:
  void Enter(std::string_view member) { path_.emplace_back(member); }
  void EnterIndex(std::size_t index) { path_.push_back("[" + std::to_string(index) + "]"); }
  void Leave() { path_.pop_back(); }

  // Records "<path>: expected <expected>, found <what was found>"; false.
  bool Fail(std::string_view expected, const JsonTree::Value& found);
  // Records "<path>: <problem>"; false.
  bool FailWith(std::string_view problem);
  const std::string& Error() const { return error_; }

 private:
  std::string PathText() const;
  std::vector<std::string> path_;
  std::string error_;
};

void WriteDatabase(JsonTextWriter& writer, const DataRoot& root);

// The records that have a member table.
enum class RecordKind {
  DataRoot, Tour, Station, Scene, SceneObject, CloudAnchor, Pose, AnchorPose, LocalizedAssets, CameraAdjustment,
  CameraAdjustmentProperty,
};
// The member names the reader knows for a record, as declared (the reader
// matches them without regard to case), in declaration order.
std::vector<std::string_view> RecordMemberNames(RecordKind kind);
// False with ctx.Error() set when a value does not fit its member.
bool ReadDatabase(ReadContext& ctx, const JsonTree::Value& value, DataRoot& root);

}  // namespace Mirvel::Data::internal
