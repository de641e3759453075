// Guided-tour commands as peers send them, with the undo steps they carry
// read by the editor's undo reader as a guide's device reads them: a command
// that reads writes a text that reads back and writes the same bytes again.
#include "FuzzSupport.h"
#include "editor/UndoActions.h"
#include "multiuser/TourCommandData.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  static const bool installed = [] {
    Editor::InstallUndoActionReader(Fuzz::TheWorld());
    return true;
  }();
  (void)installed;
  const Multiuser::TourCommandReadResult first = Multiuser::TourCommandData::FromJson(Fuzz::Text(data, size));
  MIRVEL_FUZZ_CHECK(first.command.has_value() == (first.error == Multiuser::TourCommandReadError::None),
                    "a command and an error at once");
  if (!first.command) return 0;
  const std::string written = first.command->ToJson();
  const Multiuser::TourCommandReadResult again = Multiuser::TourCommandData::FromJson(written);
  MIRVEL_FUZZ_CHECK(again.command.has_value(), "what was written does not read back: " + written + " (" +
                                                   std::string(Multiuser::TourCommandReadErrorText(again.error)) +
                                                   " " + again.member + ")");
  MIRVEL_FUZZ_CHECK(again.command->ToJson() == written, "written twice, two texts:\n" + written);
  return 0;
}
