/*
 * Keeps one set of translated terms in memory and moves it to and from a shared spreadsheet
 * without blocking the caller. Requests go into a queue; StartNext takes the front one when
 * nothing is running, the spreadsheet's reply comes back through a callback, and Finish clears the
 * running state, reports and starts the next. Replies find the source through a weak pointer, so
 * one that arrives after its destruction is dropped. Changes to the terms just set a flag; shown
 * texts learn of them when UpdateDictionary is called.
 */
#include "platform/localization/LanguageSource.h"

#include <utility>

#include "platform/localization/LocalizationManager.h"
#include "platform/localization/TermCsv.h"

namespace Mirvel::Platform::Localization {

const char* ToString(SpreadsheetResult result) {
  switch (result) {
    case SpreadsheetResult::Success: return "Success";
    case SpreadsheetResult::NoNewData: return "NoNewData";
    case SpreadsheetResult::NoSpreadsheet: return "NoSpreadsheet";
    case SpreadsheetResult::NotFound: return "NotFound";
    case SpreadsheetResult::ReadFailed: return "ReadFailed";
    case SpreadsheetResult::WriteFailed: return "WriteFailed";
    case SpreadsheetResult::Malformed: return "Malformed";
  }
  return "Unknown";
}

LanguageSource::LanguageSource(std::string name, LocalizationManager* owner) : name_(std::move(name)), owner_(owner) {}

// Weak pointers must go dead before the members are destroyed, because letting go of the
// spreadsheet can cancel exchanges whose callbacks still refer to this source.
LanguageSource::~LanguageSource() { anchor_.Invalidate(); }

std::vector<std::string> LanguageSource::TermKeys() const {
  std::vector<std::string> keys;
  keys.reserve(table_.TermCount());
  for (const TermData& t : table_.Terms()) keys.push_back(t.key);
  return keys;
}

bool LanguageSource::AddTerm(const std::string& key) {
  if (!table_.Add(key)) return false;
  changedSinceRefresh_ = true;
  return true;
}

bool LanguageSource::RemoveTerm(std::string_view key) {
  if (!table_.Remove(key)) return false;
  changedSinceRefresh_ = true;
  return true;
}

bool LanguageSource::SetTranslation(std::string_view key, std::string_view languageCode, std::string text) {
  if (!table_.SetTranslation(key, languageCode, std::move(text))) return false;
  changedSinceRefresh_ = true;
  return true;
}

bool LanguageSource::UpdateDictionary(bool force) {
  if (!changedSinceRefresh_ && !force) return false;
  // Cleared before the listeners run, so an edit made by one of them counts for the next refresh.
  changedSinceRefresh_ = false;
  if (owner_) owner_->LocalizeAll();
  return true;
}

bool LanguageSource::ImportCsv(std::string_view text, TermMergeMode mode, std::string& error) {
  // Parsing into a separate table is what keeps table_ intact when the text is malformed.
  TermTable incoming;
  if (!TermCsv::Parse(text, incoming, error)) return false;
  if (mode == TermMergeMode::Replace)
    table_ = std::move(incoming);
  else
    table_.MergeFrom(incoming);
  changedSinceRefresh_ = true;
  return true;
}

std::string LanguageSource::ExportCsv() const { return TermCsv::Write(table_); }

// A running operation stays on runningOn_; operations still in the queue use the new binding when
// their turn comes.
void LanguageSource::SetSpreadsheet(std::shared_ptr<ISharedSpreadsheet> spreadsheet) {
  spreadsheet_ = std::move(spreadsheet);
}

void LanguageSource::ImportFromSpreadsheet(bool force, TermMergeMode mode) {
  queue_.push_back(Operation{false, force, mode, {}});
  StartNext();
}

void LanguageSource::ExportToSpreadsheet(TermMergeMode mode, ExportDone done) {
  queue_.push_back(Operation{true, false, mode, std::move(done)});
  StartNext();
}

void LanguageSource::StartNext() {
  if (running_ || queue_.empty()) return;
  Operation op = std::move(queue_.front());
  queue_.pop_front();
  if (!spreadsheet_) {
    // Finish reports synchronously here and calls StartNext again, so a whole queue drains in this
    // way while nothing is bound. The report may destroy this source, hence the immediate return.
    Finish(std::move(op), SpreadsheetResult::NoSpreadsheet,
           "the term source " + name_ + " has no spreadsheet; bind one with SetSpreadsheet");
    return;
  }
  running_ = true;
  runningOn_ = spreadsheet_;
  auto weak = Engine::MakeWeak(this);
  if (!op.isExport) {
    runningOn_->ReadText([weak, op = std::move(op)](SpreadsheetText read) mutable {
      if (LanguageSource* self = weak.Get()) self->OnImportRead(op, std::move(read));
    });
  } else if (op.mode == TermMergeMode::Replace) {
    // Replace ignores what is stored, so it needs no read first.
    WriteForExport(std::move(op), ExportCsv());
  } else {
    runningOn_->ReadText([weak, op = std::move(op)](SpreadsheetText read) mutable {
      if (LanguageSource* self = weak.Get()) self->OnExportBaseRead(std::move(op), std::move(read));
    });
  }
}

void LanguageSource::OnImportRead(const Operation& op, SpreadsheetText read) {
  if (read.status == SpreadsheetIoStatus::NotFound) return Finish(op, SpreadsheetResult::NotFound, Located(read.error));
  if (read.status != SpreadsheetIoStatus::Ok) return Finish(op, SpreadsheetResult::ReadFailed, Located(read.error));
  // Before the first successful import lastImportedText_ holds no value and equals no text, not
  // even an empty one.
  if (!op.force && lastImportedText_ == read.text) return Finish(op, SpreadsheetResult::NoNewData, {});
  std::string error;
  if (!ImportCsv(read.text, op.mode, error)) return Finish(op, SpreadsheetResult::Malformed, Located(error));
  // Remembered after a successful parse, so a malformed text is tried and reported again next time
  // instead of passing as NoNewData.
  lastImportedText_ = std::move(read.text);
  Finish(op, SpreadsheetResult::Success, {});
}

void LanguageSource::OnExportBaseRead(Operation op, SpreadsheetText read) {
  // Stays empty on NotFound, so the first export to a new place writes just this source's terms.
  TermTable base;
  if (read.status == SpreadsheetIoStatus::Ok) {
    std::string error;
    if (!TermCsv::Parse(read.text, base, error))
      return Finish(std::move(op), SpreadsheetResult::Malformed, Located(error));
  } else if (read.status != SpreadsheetIoStatus::NotFound) {
    return Finish(std::move(op), SpreadsheetResult::ReadFailed, Located(read.error));
  }
  // The spreadsheet is the base and this table goes over it: a stored "Hallo" survives an empty
  // cell here, but yields to "Servus". table_ is read now, so edits made while the read was under
  // way are included.
  base.MergeFrom(table_);
  WriteForExport(std::move(op), TermCsv::Write(base));
}

void LanguageSource::WriteForExport(Operation op, std::string text) {
  auto weak = Engine::MakeWeak(this);
  runningOn_->WriteText(std::move(text), [weak, op = std::move(op)](SpreadsheetIoStatus status,
                                                                   const std::string& error) mutable {
    LanguageSource* self = weak.Get();
    if (!self) return;
    if (status == SpreadsheetIoStatus::Ok)
      self->Finish(std::move(op), SpreadsheetResult::Success, {});
    else
      self->Finish(std::move(op), SpreadsheetResult::WriteFailed, self->Located(error));
  });
}

// Every operation ends here. Callers build their error text with Located first, since runningOn_
// is let go before the report.
void LanguageSource::Finish(Operation op, SpreadsheetResult result, const std::string& error) {
  // Cleared before the report, so a receiver that asks for another operation gets the queue moving
  // at once; the StartNext below then finds it running and returns.
  running_ = false;
  runningOn_.reset();
  // The report may destroy this source (its owner going away); look before going on.
  auto weak = Engine::MakeWeak(this);
  if (op.isExport) {
    if (auto done = std::move(op.done)) done(result, error);
  } else {
    OnUpdatedFromSpreadsheet.Raise(result, error);
  }
  if (weak.Get()) StartNext();
}

std::string LanguageSource::Located(const std::string& error) const {
  return (runningOn_ ? runningOn_->Describe() : name_) + ": " + error;
}

}  // namespace Mirvel::Platform::Localization
