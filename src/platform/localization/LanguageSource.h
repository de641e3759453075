// LanguageSource: one term source: a TermTable, optionally bound to a shared
// spreadsheet that it imports from and exports to as CSV (TermCsv).
//
// Owner: the LocalizationManager that made it (AddSource), for the manager's
// lifetime. Spreadsheet operations run one at a time per source, in the order
// asked; each reports exactly once on the main thread: an import through
// OnUpdatedFromSpreadsheet, an export through its callback. Destroying the
// source drops the reports still pending, since their receivers go with it.
// A text that does not parse leaves the terms untouched.
// Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "platform/localization/ISharedSpreadsheet.h"
#include "platform/localization/TermTable.h"

namespace Mirvel::Platform::Localization {

class LocalizationManager;

enum class TermMergeMode {
  Merge,    // the incoming table's non-empty cells win; what it lacks stays (TermTable::MergeFrom)
  Replace,  // the incoming table becomes the whole table
};

enum class SpreadsheetResult {
  Success,        // import: the text was applied; export: the text was written
  NoNewData,      // import without force: the text is the one imported last; nothing applied
  NoSpreadsheet,  // the source has no spreadsheet bound
  NotFound,       // import: nothing stored at the spreadsheet's place yet
  ReadFailed,
  WriteFailed,
  Malformed,      // the spreadsheet's text is not a term CSV; nothing applied or written
};
const char* ToString(SpreadsheetResult result);

class LanguageSource {
 public:
  using ExportDone = std::function<void(SpreadsheetResult, const std::string& error)>;

  explicit LanguageSource(std::string name, LocalizationManager* owner = nullptr);
  ~LanguageSource();
  LanguageSource(const LanguageSource&) = delete;
  LanguageSource& operator=(const LanguageSource&) = delete;

  const std::string& Name() const { return name_; }
  const TermTable& Table() const { return table_; }
  std::vector<std::string> TermKeys() const;

  // A term with no translations, of type "Text". False when the key is empty
  // or already there (the existing term is kept as it is).
  bool AddTerm(const std::string& key);
  bool RemoveTerm(std::string_view key);
  // One translation of an existing term; false when the term or the
  // language is missing.
  bool SetTranslation(std::string_view key, std::string_view languageCode, std::string text);

  // Publishes edits to whatever shows texts: when terms changed since the last
  // refresh, or when `force` is set, the owner raises OnLocalize. Returns
  // whether it did.
  bool UpdateDictionary(bool force);

  // Applies a CSV text at once. On a malformed text returns false with the
  // reason in `error` and changes nothing.
  bool ImportCsv(std::string_view text, TermMergeMode mode, std::string& error);
  std::string ExportCsv() const;

  void SetSpreadsheet(std::shared_ptr<ISharedSpreadsheet> spreadsheet);
  const std::shared_ptr<ISharedSpreadsheet>& Spreadsheet() const { return spreadsheet_; }

  // Reads the spreadsheet and applies it. Without `force` a text equal to the
  // one imported last reports NoNewData and changes nothing. Reports through
  // OnUpdatedFromSpreadsheet; inside this call only when no spreadsheet is
  // bound and nothing is queued (NoSpreadsheet).
  void ImportFromSpreadsheet(bool force, TermMergeMode mode = TermMergeMode::Merge);
  // Replace writes this table as the whole spreadsheet. Merge first reads the
  // spreadsheet, takes this table over it (this table's non-empty cells win;
  // its other terms stay) and writes the result; a spreadsheet that does not
  // parse is left unwritten (Malformed). `done` may be empty.
  void ExportToSpreadsheet(TermMergeMode mode, ExportDone done);
  // An operation is running or queued.
  bool IsBusy() const { return running_ || !queue_.empty(); }

  // Every finished import, whatever its result; the error text is empty on
  // Success and NoNewData.
  Engine::Event<SpreadsheetResult, const std::string&> OnUpdatedFromSpreadsheet;

  Engine::WeakAnchor& Anchor() { return anchor_; }

 private:
  struct Operation {
    bool isExport = false;
    bool force = false;
    TermMergeMode mode = TermMergeMode::Merge;
    ExportDone done;
  };

  void StartNext();
  void OnImportRead(const Operation& op, SpreadsheetText read);
  void OnExportBaseRead(Operation op, SpreadsheetText read);
  void WriteForExport(Operation op, std::string text);
  void Finish(Operation op, SpreadsheetResult result, const std::string& error);
  std::string Located(const std::string& error) const;

  std::string name_;
  LocalizationManager* owner_;
  TermTable table_;
  bool changedSinceRefresh_ = false;
  std::shared_ptr<ISharedSpreadsheet> spreadsheet_;
  // The spreadsheet as the running operation found it; kept so a change of
  // binding mid-operation does not split one operation over two places.
  std::shared_ptr<ISharedSpreadsheet> runningOn_;
  std::optional<std::string> lastImportedText_;
  std::deque<Operation> queue_;
  bool running_ = false;
  Engine::WeakAnchor anchor_;
};

}  // namespace Mirvel::Platform::Localization
