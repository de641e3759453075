#include "data/DatabaseJson.h"

#include <exception>
#include <optional>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "data/DatabaseJsonSchema.h"
#include "data/JsonCursor.h"
#include "data/JsonTextWriter.h"
#include "data/JsonTree.h"
#include "data/SceneObjectEvents.h"

namespace Mirvel::Data {

DatabaseSnapshot DatabaseSnapshot::Take(const DataRoot& root) { return DatabaseSnapshot(root.DeepCopy()); }

namespace DatabaseJson {

namespace {

// Objects are announced as they are read; someone who listens must not hear
// of any from a text that turns out not to be JSON.
bool AnnouncementsAreHeard() {
  if (SceneObjectEvents::IsPausedOnThisThread()) return false;
  const SceneObjectEvents* events = SceneObjectEvents::ForCurrentWorld();
  return events && !events->OnSceneObjectsChanged.Empty();
}

}  // namespace

DatabaseParseResult Parse(std::string_view text, const DatabaseReadOptions& options) {
  DatabaseParseResult result;
  try {
    std::optional<SceneObjectEvents::Pause> quiet;
    if (!options.announceSceneObjectChanges) quiet.emplace();
    // Straight from the text into the records, in one pass unless a listener
    // needs the text checked first.
    if (!AnnouncementsAreHeard() || JsonTree::Cursor::Accepts(text)) {
      auto root = std::make_shared<DataRoot>();
      internal::ReadContext context;
      switch (internal::StreamDatabase(context, text, *root)) {
        case internal::StreamStatus::Read:
          if (options.linkByIds) root->LinkByIds();
          result.status = DatabaseParseStatus::Success;
          result.root = std::move(root);
          return result;
        case internal::StreamStatus::WrongValue:
          result.status = DatabaseParseStatus::InvalidDatabase;
          result.message = context.Error();
          return result;
        case internal::StreamStatus::NotJson: break;
      }
    }
    // Not JSON: the tree's parse says why (and would read the text, should
    // the two ever disagree).
    JsonTree::ParseResult tree = JsonTree::Parse(text);
    if (!tree.value) {
      result.status = DatabaseParseStatus::InvalidJson;
      result.message = std::move(tree.error);
      return result;
    }
    auto root = std::make_shared<DataRoot>();
    internal::ReadContext context;
    if (!internal::ReadDatabase(context, *tree.value, *root)) {
      result.status = DatabaseParseStatus::InvalidDatabase;
      result.message = context.Error();
      return result;
    }
    if (options.linkByIds) root->LinkByIds();
    result.status = DatabaseParseStatus::Success;
    result.root = std::move(root);
  } catch (const std::exception& e) {
    // Only running out of memory gets here; the caller still gets one answer.
    result = DatabaseParseResult{};
    result.status = DatabaseParseStatus::InvalidJson;
    result.message = std::string("the text could not be read: ") + e.what();
  }
  return result;
}

std::string Serialize(const DataRoot& root) {
  JsonTextWriter writer(/*indented=*/true);
  internal::WriteDatabase(writer, root);
  return writer.Take();
}

std::string Serialize(DatabaseSnapshot snapshot) { return Serialize(snapshot.Root()); }

std::string ToCamelCase(std::string_view name) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());

  // Code points of the leading run of capitals, with their byte offsets.
  std::vector<std::pair<std::int32_t, UChar32>> run;
  std::int32_t offset = 0;
  UChar32 next = U_SENTINEL;
  while (offset < length) {
    const std::int32_t start = offset;
    UChar32 cp;
    U8_NEXT(bytes, offset, length, cp);
    if (cp < 0 || !u_isupper(cp)) {
      next = cp;
      offset = start;
      break;
    }
    run.emplace_back(start, cp);
  }
  if (run.empty()) return std::string(name);

  // The last capital stays when a lower-case letter follows it ("URLPath").
  std::size_t lowered = run.size();
  if (run.size() > 1 && next >= 0 && u_islower(next)) --lowered;

  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < lowered; ++i) {
    const UChar32 lower = u_tolower(run[i].second);
    char buffer[4];
    std::int32_t n = 0;
    U8_APPEND_UNSAFE(buffer, n, lower);
    out.append(buffer, static_cast<std::size_t>(n));
  }
  const std::int32_t keptFrom = lowered < run.size() ? run[lowered].first : offset;
  out.append(name.substr(static_cast<std::size_t>(keptFrom)));
  return out;
}

}  // namespace DatabaseJson

}  // namespace Mirvel::Data
