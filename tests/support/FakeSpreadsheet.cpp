/*
 * Runs each read or write as a closure on the world's main queue, where it looks at the script
 * flags and the text only when it runs. Both calls go through Deliver, which posts the closure or
 * parks it in held_, and ReleaseHeld later posts the parked ones in order of arrival. The closures
 * hold only a weak reference, so a waiting reply does not keep the fake alive.
 */
#include "support/FakeSpreadsheet.h"

#include <utility>

#include "engine/World.h"

namespace Mirvel::Platform::Localization {

FakeSpreadsheet::FakeSpreadsheet(Engine::World& world, std::string initialText)
    : text(std::move(initialText)), world_(world) {}

void FakeSpreadsheet::ReadText(ReadDone done) {
  Deliver([weak = weak_from_this(), done = std::move(done)]() mutable {
    auto call = std::move(done);
    auto self = weak.lock();
    if (!self) {
      call({SpreadsheetIoStatus::Failed, {}, "the fake spreadsheet is gone"});
      return;
    }
    ++self->reads;
    SpreadsheetText result;
    // A scripted failure wins over `missing`, and both still count as a delivered read.
    if (self->failReads) {
      result = {SpreadsheetIoStatus::Failed, {}, "scripted read failure"};
    } else if (self->missing) {
      result = {SpreadsheetIoStatus::NotFound, {}, "the fake spreadsheet holds nothing yet"};
    } else {
      result.text = self->text;
    }
    call(std::move(result));
  });
}

void FakeSpreadsheet::WriteText(std::string newText, WriteDone done) {
  Deliver([weak = weak_from_this(), newText = std::move(newText), done = std::move(done)]() mutable {
    auto call = std::move(done);
    auto self = weak.lock();
    if (!self) {
      call(SpreadsheetIoStatus::Failed, "the fake spreadsheet is gone");
      return;
    }
    // A failed write returns before anything changes, so `text`, `missing` and `writes` keep their
    // values.
    if (self->failWrites) {
      call(SpreadsheetIoStatus::Failed, "scripted write failure");
      return;
    }
    ++self->writes;
    self->text = std::move(newText);
    self->missing = false;
    call(SpreadsheetIoStatus::Ok, {});
  });
}

std::size_t FakeSpreadsheet::ReleaseHeld() {
  auto batch = std::move(held_);
  // A moved-from vector has no promised content, so it is emptied explicitly.
  held_.clear();
  for (auto& reply : batch) world_.MainQueue().Post(std::move(reply));
  return batch.size();
}

void FakeSpreadsheet::Deliver(std::function<void()> reply) {
  if (holdReplies)
    held_.push_back(std::move(reply));
  else
    world_.MainQueue().Post(std::move(reply));
}

}  // namespace Mirvel::Platform::Localization
