/*
 * Builds the report in memory as a string and touches no file. One pass over the cases gathers the
 * totals, which must be known first because they go into the opening tags; a second pass writes an
 * element per case, in the order given. Names, paths, messages and details all go through
 * XmlEscaped, and times through Seconds.
 */
#include "host/JUnitReport.h"

#include <iomanip>
#include <sstream>

namespace Mirvel::App {

namespace {
// Three decimals, so 1.23456 gives "1.235"; a negative or NaN value fails the comparison and gives
// "0.000".
std::string Seconds(double seconds) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(3) << (seconds > 0 ? seconds : 0.0);
  return out.str();
}
}  // namespace

std::string XmlEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
    // characters without this cast.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // XML 1.0 allows no control character but tab, newline and return.
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
        out += c;
    }
  }
  return out;
}

std::string JUnitReportText(const std::string& suite, const std::vector<JUnitCase>& cases) {
  using Outcome = JUnitCase::Outcome;
  int failures = 0, errors = 0, skipped = 0;
  double total = 0;
  for (const JUnitCase& c : cases) {
    failures += c.outcome == Outcome::Failed;
    errors += c.outcome == Outcome::Error;
    skipped += c.outcome == Outcome::Skipped;
    // Summed before rounding: two cases of 0.0004 print "0.000" each but total "0.001".
    total += c.seconds;
  }
  // Shared by the root and its single suite, so their numbers agree.
  const std::string counts = " tests=\"" + std::to_string(cases.size()) + "\" failures=\"" + std::to_string(failures) +
                             "\" errors=\"" + std::to_string(errors) + "\" skipped=\"" + std::to_string(skipped) +
                             "\" time=\"" + Seconds(total) + "\"";
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out << "<testsuites name=\"mirvel\"" << counts << ">\n";
  out << "  <testsuite name=\"" << XmlEscaped(suite) << "\"" << counts << ">\n";
  for (const JUnitCase& c : cases) {
    out << "    <testcase name=\"" << XmlEscaped(c.name) << "\" classname=\"" << XmlEscaped(suite) << "\" file=\""
        << XmlEscaped(c.file) << "\" time=\"" << Seconds(c.seconds) << "\"";
    switch (c.outcome) {
      case Outcome::Passed:
        out << "/>\n";
        // Goes to the next case, past the closing tag below, since "/>" already ended this
        // element.
        continue;
      case Outcome::Skipped:
        out << ">\n      <skipped message=\"" << XmlEscaped(c.message) << "\"/>\n";
        break;
      case Outcome::Failed:
      case Outcome::Error: {
        const char* element = c.outcome == Outcome::Failed ? "failure" : "error";
        out << ">\n      <" << element << " message=\"" << XmlEscaped(c.message) << "\" type=\""
            << (c.outcome == Outcome::Failed ? "step failed" : "not run") << "\">" << XmlEscaped(c.details) << "</"
            << element << ">\n";
        break;
      }
    }
    out << "    </testcase>\n";
  }
  out << "  </testsuite>\n</testsuites>\n";
  return out.str();
}

}  // namespace Mirvel::App
