// FileNames: the checks a name or relative path from outside (a server's
// answer, a bundle, a catalog, a project or tour file) passes before it is
// joined to one of our folders. A name that fails is refused, never cleaned
// up into another name.
//
// Every check refuses control characters: a NUL would cut the name where the
// system reads it ("..\0x" is ".." to the kernel), and the others have no
// place in a file name and end up in log lines.
// Pure functions; any thread.
#pragma once

#include <string_view>

namespace Mirvel::Platform::Storage {

// True when the text holds a byte 0x00-0x1F or 0x7F.
bool HasControlCharacter(std::string_view text);

// One file name directly inside a folder: not empty, not "." or "..", no "/"
// or "\", no control character.
bool IsPlainFileName(std::string_view name);

// A relative path that stays inside the folder it is joined to: parts
// separated by "/", none of them empty, "." or ".."; no "\", no ":" (no drive
// or scheme), no control character.
bool IsSafeRelativePath(std::string_view path);

}  // namespace Mirvel::Platform::Storage
