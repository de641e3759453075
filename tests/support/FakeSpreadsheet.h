// FakeSpreadsheet: a scriptable shared spreadsheet for tests, kept in memory.
//
// Each read or write takes effect when its reply is delivered: on the world's
// next frame, or, with `holdReplies` set, when the test calls ReleaseHeld()
// (delivered on the frame after that). A read reports `text` as it is then; a
// write replaces it. `missing`, `failReads` and `failWrites` script failures.
//
// Make it with std::make_shared. A reply delivered after the fake is gone
// reports Failed. Lifetime: no longer than its world. Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/localization/ISharedSpreadsheet.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Localization {

class FakeSpreadsheet : public ISharedSpreadsheet, public std::enable_shared_from_this<FakeSpreadsheet> {
 public:
  explicit FakeSpreadsheet(Engine::World& world, std::string initialText = {});

  void ReadText(ReadDone done) override;
  void WriteText(std::string text, WriteDone done) override;
  std::string Describe() const override { return "fake spreadsheet"; }

  // Posts every held reply to the main-thread queue; returns how many.
  std::size_t ReleaseHeld();
  std::size_t HeldCount() const { return held_.size(); }

  std::string text;
  bool missing = false;  // reads report NotFound until a write succeeds
  bool failReads = false;
  bool failWrites = false;
  bool holdReplies = false;
  int reads = 0;   // delivered reads
  int writes = 0;  // delivered successful writes

 private:
  void Deliver(std::function<void()> reply);

  Engine::World& world_;
  std::vector<std::function<void()>> held_;
};

}  // namespace Mirvel::Platform::Localization
