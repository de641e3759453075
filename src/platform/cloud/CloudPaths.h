// CloudPaths: the checks every storage path and account e-mail passes before
// a backend uses it. A storage path is relative to the bucket root; a
// leading "/" is allowed and dropped (the root itself is "/").
// Thread rules: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Mirvel::Platform::Cloud {

// The path without its leading "/" when it stays inside the bucket (see
// Storage::IsSafeRelativePath); none otherwise.
std::optional<std::string> NormalizeObjectPath(std::string_view path);

// An e-mail that may name an account and a folder: one "@" with text on
// both sides, at most 254 bytes, none of "/", "\", control characters,
// blanks, and not "." or ".." (so it is one safe path part).
bool IsUsableAccountEmail(std::string_view email);

// Lower case (ASCII), as accounts compare e-mails.
std::string CaseFoldEmail(std::string_view email);

}  // namespace Mirvel::Platform::Cloud
