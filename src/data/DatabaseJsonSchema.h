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
// Member names are kept as views: they must outlive the read (they point into
// the text or the tree being read).
class ReadContext {
 public:
  void Enter(std::string_view member) { path_.push_back(Step{member, 0, false}); }
  void EnterIndex(std::size_t index) { path_.push_back(Step{{}, index, true}); }
  void Leave() { path_.pop_back(); }

  // Records "<path>: expected <expected>, found <what was found>"; false.
  bool Fail(std::string_view expected, const JsonTree::Value& found);
  // Records "<path>: <problem>"; false.
  bool FailWith(std::string_view problem);
  const std::string& Error() const { return error_; }

 private:
  struct Step {
    std::string_view member;
    std::size_t index;
    bool isIndex;
  };
  std::string PathText() const;
  std::vector<Step> path_;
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

enum class StreamStatus { Read, NotJson, WrongValue };
// The same reading straight from the text, without a tree of the whole text:
// NotJson says nothing of why (JsonTree::Parse does); WrongValue sets
// ctx.Error(), and only once the whole text is known to be JSON. The nested
// station and scene copies keep only their ids: root must be linked.
StreamStatus StreamDatabase(ReadContext& ctx, std::string_view text, DataRoot& root);

}  // namespace Mirvel::Data::internal
