// glTF models (JSON or binary): the import ends, done or failed with a
// reason, within the steps it announces, and never opens another file.
#include "FuzzSupport.h"
#include "platform/media/GltfImport.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  Engine::World& world = Fuzz::TheWorld();
  auto import = Platform::Media::GltfImport::Start(std::vector<std::uint8_t>(data, data + size));
  int steps = 0;
  while (import->Step()) {
    ++steps;
    MIRVEL_FUZZ_CHECK(steps <= import->TotalSteps() + 1, "the import runs past the steps it announced");
  }
  if (import->GetState() == Platform::Media::GltfImport::State::Failed)
    MIRVEL_FUZZ_CHECK(!import->Error().empty(), "a failed import without a reason");
  if (Engine::Node* root = import->Result()) world.DestroyImmediate(root);
  return 0;
}
