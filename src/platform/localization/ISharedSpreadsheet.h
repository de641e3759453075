// ISharedSpreadsheet: where a term source's shared spreadsheet lives (a file
// now; an HTTP address later), reduced to reading and writing its whole text.
//
// Owner: the LanguageSource it is bound to (shared with its running operation).
// Contract: each ReadText and WriteText calls its `done` exactly once, on the
// main thread, in a later frame, never inside the call. Describe() names the
// place for error texts and must not reveal secrets (no tokens from an address).
// Thread rules: called on the main thread; blocking work runs on the workers.
#pragma once

#include <functional>
#include <string>

namespace Mirvel::Platform::Localization {

enum class SpreadsheetIoStatus {
  Ok,
  NotFound,  // nothing stored there yet
  Failed,
};

struct SpreadsheetText {
  SpreadsheetIoStatus status = SpreadsheetIoStatus::Ok;
  std::string text;   // with Ok: the whole text
  std::string error;  // otherwise: what went wrong
};

class ISharedSpreadsheet {
 public:
  using ReadDone = std::function<void(SpreadsheetText)>;
  using WriteDone = std::function<void(SpreadsheetIoStatus, const std::string& error)>;

  virtual ~ISharedSpreadsheet() = default;
  virtual void ReadText(ReadDone done) = 0;
  // Replaces the whole text; a failed write leaves the previous text in place.
  virtual void WriteText(std::string text, WriteDone done) = 0;
  virtual std::string Describe() const = 0;
};

}  // namespace Mirvel::Platform::Localization
