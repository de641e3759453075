#include "frame/ProjectConfiguration.h"

#include <cstddef>
#include <string_view>

namespace Mirvel::General {

namespace {

// Every occurrence, left to right in one pass: text that a removal joins
// together is not searched again.
std::string RemoveAll(std::string_view text, std::string_view what) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, from)) {
    out.append(text.substr(from, at - from));
    from = at + what.size();
  }
  out.append(text.substr(from));
  return out;
}

// The byte length of the first `count` characters of UTF-8 text, so a cut
// never splits a multi-byte character.
std::size_t PrefixBytes(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < text.size() && seen < count; ++seen) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

}  // namespace

ProjectConfiguration ProjectConfiguration::Clone() const { return *this; }

std::string ProjectConfiguration::GetMultipeerName() const {
  constexpr std::size_t maxCharacters = 15;
  std::string name = RemoveAll(appIdentifier, "com.mirvel.");
  for (char& c : name)
    if (c == '.') c = '-';
  name.resize(PrefixBytes(name, maxCharacters));
  if (!name.empty() && name.back() == '-') name.pop_back();
  return name;
}

}  // namespace Mirvel::General
