// A JUnit XML report of a folder run, as CI servers read it: one test case
// per scenario with its wall time; a failed walk's case holds the step that
// failed and the end of its transcript, a walk that could not run is an
// error, a walk this build cannot run is skipped.
// Thread rules: plain values and pure functions, any thread.
#pragma once

#include <string>
#include <vector>

namespace Mirvel::App {

struct JUnitCase {
  enum class Outcome { Passed, Failed, Error, Skipped };
  std::string name;       // the scenario's file name
  std::string file;       // its path, as given
  Outcome outcome = Outcome::Passed;
  double seconds = 0;     // wall time
  std::string message;    // failed, error: what failed ("step 4 failed: ..."); skipped: why
  std::string details;    // failed, error: the failing step and the transcript's last lines
};

// The report's text: one suite named `suite` (the folder's name) holding `cases`.
std::string JUnitReportText(const std::string& suite, const std::vector<JUnitCase>& cases);

// Text as XML character data or an attribute value: markup escaped, and
// characters XML does not allow (control characters) dropped.
std::string XmlEscaped(const std::string& text);

}  // namespace Mirvel::App
