/*
 * Parses a command text such as "log?message=Hi" into a name and a map of arguments. The
 * constructor drops line breaks, splits on "?", then "&", then "=", and stops at the first broken
 * rule with its reason in parseError_. Find then reads the map.
 */
#include "frame/CoreMessage.h"

#include <vector>

namespace Mirvel::Core {

namespace {

// Keeps empty pieces: "a&&b" gives "a", "" and "b", and an empty text gives one empty piece, so
// pieces[0] below exists for every input.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

CoreMessage::CoreMessage(std::string_view text, bool hasReturnValue, std::string returnValue)
    : HasReturnValue(hasReturnValue), ReturnValue(std::move(returnValue)) {
  // Any rule broken leaves a message with no arguments and the reason.
  struct ClearOnError {
    CoreMessage& m;
    // Runs on every return, so "a?x=1&y" loses the x already stored, while Message stays "a".
    ~ClearOnError() {
      if (!m.parseError_.empty()) m.Data.clear();
    }
  } clearOnError{*this};

  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (c != '\n' && c != '\r') clean.push_back(c);

  // The pieces are views into clean, which must stay unchanged while they are in use.
  const std::vector<std::string_view> pieces = Split(clean, '?');
  Message = std::string(pieces[0]);
  if (Message.empty()) {
    parseError_ = "The command " + Quoted(clean) + " has no name; begin it with the command name, as in \"log?message=Hi\".";
    return;
  }
  if (pieces.size() > 2) {
    parseError_ = "The command " + Quoted(clean) + " has more than one \"?\"; use one \"?\" before the arguments, "
                  "and no \"?\" inside a value.";
    return;
  }
  // A bare "log" is valid without arguments; "log?" goes on and fails as an empty argument.
  if (pieces.size() == 1) return;

  for (std::string_view part : Split(pieces[1], '&')) {
    if (part.empty()) {
      parseError_ = "The command " + Quoted(clean) + " has an empty argument (a stray \"&\" or nothing after \"?\"); "
                    "join key=value pairs with a single \"&\".";
      return;
    }
    const std::vector<std::string_view> keyValue = Split(part, '=');
    if (keyValue.size() == 1) {
      parseError_ = "The argument " + Quoted(part) + " of " + Quoted(Message) + " has no \"=\"; write it as key=value.";
      return;
    }
    if (keyValue.size() > 2) {
      parseError_ = "The argument " + Quoted(part) + " of " + Quoted(Message) +
                    " has more than one \"=\"; a value cannot contain \"=\", \"&\" or \"?\".";
      return;
    }
    const std::string key(keyValue[0]);
    if (Data.count(key) != 0) {
      parseError_ = "The argument " + Quoted(key) + " of " + Quoted(Message) + " is given twice; give each key once.";
      return;
    }
    Data.emplace(key, std::string(keyValue[1]));
  }
}

// Null means the key is absent; "x=" yields a pointer to an empty string.
const std::string* CoreMessage::Find(const std::string& key) const {
  auto it = Data.find(key);
  return it == Data.end() ? nullptr : &it->second;
}

}  // namespace Mirvel::Core
