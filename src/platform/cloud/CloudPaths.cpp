/*
 * Turns caller-supplied paths and e-mails into forms that can be joined to a folder, adding a few
 * rules of its own to the file-name checks in Storage.
 */
#include "platform/cloud/CloudPaths.h"

#include <algorithm>

#include "platform/storage/FileNames.h"

namespace Mirvel::Platform::Cloud {

std::optional<std::string> NormalizeObjectPath(std::string_view path) {
  // One slash at most is dropped: "/a/b" becomes "a/b", while "//a" still starts with a slash when
  // the check below sees it.
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (!Storage::IsSafeRelativePath(path)) return std::nullopt;
  return std::string(path);
}

bool IsUsableAccountEmail(std::string_view email) {
  if (email.empty() || email.size() > 254) return false;
  if (!Storage::IsPlainFileName(email)) return false;
  if (std::count(email.begin(), email.end(), '@') != 1) return false;
  const std::size_t at = email.find('@');
  if (at == 0 || at + 1 == email.size()) return false;
  return std::none_of(email.begin(), email.end(), [](char c) { return c == ' ' || c == ':'; });
}

// Bytes outside A to Z pass unchanged, so the result does not depend on the locale.
std::string CaseFoldEmail(std::string_view email) {
  std::string folded(email);
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return folded;
}

}  // namespace Mirvel::Platform::Cloud
