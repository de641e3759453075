// The player preferences file: what reads writes a file that reads back into
// the same values; a value out of its type's range is left out, with a note.
#include "FuzzSupport.h"
#include "platform/storage/JsonPreferencesStore.h"

using namespace Mirvel;
using Platform::Storage::JsonPreferencesStore;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  Engine::PreferenceMap values;
  std::string error;
  std::vector<std::string> notStored;
  if (!JsonPreferencesStore::Parse(std::string(Fuzz::Text(data, size)), values, error, &notStored)) {
    MIRVEL_FUZZ_CHECK(!error.empty(), "a refusal without a reason");
    return 0;
  }
  const std::string written = JsonPreferencesStore::Serialize(values);
  Engine::PreferenceMap again;
  std::vector<std::string> none;
  MIRVEL_FUZZ_CHECK(JsonPreferencesStore::Parse(written, again, error, &none), "what was written does not read back");
  MIRVEL_FUZZ_CHECK(none.empty(), "what was written holds a value out of range:\n" + written);
  MIRVEL_FUZZ_CHECK(again == values, "the values changed on the way through the file:\n" + written);
  return 0;
}
