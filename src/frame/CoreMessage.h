// CoreMessage: one parsed text command, "name" or "name?key=value&key=value",
// and the outcome its handler writes (Succeeded, ReturnValue).
// MessageDefinitionInfo: what a command handler answers to, with an example.
//
// Parsing is strict: nothing in the text is silently dropped; a text that
// breaks a rule gives an invalid message whose ParseError() says why.
//
// Plain value; the dispatcher gives each handler invocation its own copy
// through std::shared_ptr. Thread rules: main thread only.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace Mirvel::Core {

// The rules: line feeds and carriage returns are removed first; then the text
// needs a name, at most one "?", and after it one or more "&"-separated parts
// key=value with exactly one "=" each and no key twice. Keys and values are
// taken as they stand (no trimming, no unescaping); an empty value or an
// empty key is allowed.
class CoreMessage {
 public:
  CoreMessage() = default;
  explicit CoreMessage(std::string_view text, bool hasReturnValue = false, std::string returnValue = {});

  std::map<std::string, std::string> Data;
  std::string Message;
  bool Succeeded = false;
  bool HasReturnValue = false;
  std::string ReturnValue;

  bool IsValid() const { return parseError_.empty(); }
  // Empty when the text parsed.
  const std::string& ParseError() const { return parseError_; }

  // The argument's value, or nullptr when absent.
  const std::string* Find(const std::string& key) const;

 private:
  std::string parseError_;
};

struct MessageDefinitionInfo {
  std::string Title;
  std::string Description;
  // An example command; its name is the name the handler answers to.
  CoreMessage Message;
};

}  // namespace Mirvel::Core
