// TermCsv: the shared spreadsheet's text form of a TermTable; the layout is
// in this folder's README.md:  Key,Type,Desc,English [en],Deutsch [de] (disabled)
//
// Parse takes RFC 4180 text in UTF-8, with or without a byte-order mark,
// records ended by CRLF or LF. Write gives one canonical text: no byte-order
// mark, every record ended by CRLF, a field quoted only when it holds a comma,
// a quote, CR or LF; Parse then Write of a canonical text gives it back byte
// for byte. Stateless; any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/localization/TermTable.h"

namespace Mirvel::Platform::Localization {

class TermCsv {
 public:
  // Fills `table` and returns true, or returns false with `error` saying
  // where the text breaks the layout and how to fix it; `table` is then
  // left as it was.
  static bool Parse(std::string_view text, TermTable& table, std::string& error);
  static std::string Write(const TermTable& table);
};

}  // namespace Mirvel::Platform::Localization
