// Values the app keeps as texts in its preferences: the station lists, the
// finished stations, the saved guide logs and the occlusion choice. What
// reads writes a text that reads back into the same value.
#include "FuzzSupport.h"
#include "frame/SavedLogs.h"
#include "location/ContentManager.h"
#include "screens/OcclusionSettings.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  Fuzz::TheWorld();
  const std::string text(Fuzz::Text(data, size));
  using Location::ContentManager;
  if (const auto list = ContentManager::ListFromText(text)) {
    const auto again = ContentManager::ListFromText(ContentManager::ListToText(*list));
    MIRVEL_FUZZ_CHECK(again && *again == *list, "a station list changed on the way through its text");
  }
  if (const auto visited = ContentManager::DictionaryFromText(text)) {
    const auto again = ContentManager::DictionaryFromText(ContentManager::DictionaryToText(*visited));
    MIRVEL_FUZZ_CHECK(again && *again == *visited, "the finished stations changed on the way through their text");
  }
  if (const auto logs = General::SavedLogs::Parse(text)) {
    const auto again = General::SavedLogs::Parse(logs->ToJson());
    MIRVEL_FUZZ_CHECK(again && *again == *logs, "the saved logs changed on the way through their text");
  }
  if (const auto occlusion = Screens::OcclusionSettings::FromJson(text)) {
    const auto again = Screens::OcclusionSettings::FromJson(occlusion->ToJson());
    MIRVEL_FUZZ_CHECK(again && *again == *occlusion, "the occlusion choice changed on the way through its text");
  }
  return 0;
}
