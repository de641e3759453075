/*
 * Scans names and paths byte by byte or part by part and refuses them at the first rule they
 * break.
 */
#include "platform/storage/FileNames.h"

namespace Mirvel::Platform::Storage {

bool HasControlCharacter(std::string_view text) {
  for (const char c : text) {
    // Unsigned, so UTF-8 bytes from 0x80 up pass.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
         !HasControlCharacter(name);
}

bool IsSafeRelativePath(std::string_view path) {
  if (path.empty() || path.find_first_of("\\:") != std::string_view::npos || HasControlCharacter(path)) return false;
  std::size_t start = 0;
  // The "<=" lets "a/" reach its empty last part and be refused; a leading "/" fails on its empty
  // first part.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace Mirvel::Platform::Storage
