/*
 * Checks two path validators and a control character test from the storage code, over a table of
 * names and over the 256 byte values. One table drives both validators, so a name they judge
 * differently, such as "folder/photo.png" or "c:x", shows where their rules part.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/storage/FileNames.h"

namespace Mirvel::Platform::Storage {
namespace {

using namespace std::string_literals;

// Each name with what the two validators answer: a plain file name, and a
// relative path that stays inside its folder.
struct Case {
  std::string name;
  bool plainFileName;
  bool safeRelativePath;
};

// The s suffix on the entries with a NUL keeps their full length: as a plain literal, "x\0" would
// turn into just "x" and test an ordinary name.
const Case kCases[] = {
    {"photo.png", true, true},
    {"Zoë-1_final.jpg", true, true},
    {"folder/photo.png", false, true},
    {"a/b/c", false, true},
    {"..a", true, true},
    {".hidden", true, true},
    {"", false, false},
    {".", false, false},
    {"..", false, false},
    {"../x", false, false},
    {"a/../x", false, false},
    {"a/./x", false, false},
    {"/etc/passwd", false, false},
    {"a//b", false, false},
    {"a/", false, false},
    {"a\\b", false, false},
    {"c:x", true, false},
    {"..\0x"s, false, false},  // ".." to the system, which stops at the NUL
    {"x\0"s, false, false},
    {"\0"s, false, false},
    {"a\nb", false, false},
    {"a\rb", false, false},
    {"a\tb", false, false},
    {"a\x1f", false, false},
    {"a\x7f", false, false},
    {"folder/\x01name", false, false},
};

TEST(FileNames, EveryValidatorRefusesControlCharactersAndPathsThatLeaveTheFolder) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.name));
    EXPECT_EQ(IsPlainFileName(c.name), c.plainFileName);
    EXPECT_EQ(IsSafeRelativePath(c.name), c.safeRelativePath);
  }
}

TEST(FileNames, ControlCharactersAreTheBytesBelowASpaceAndDelete) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string text = "a"s + static_cast<char>(byte) + "b";
    EXPECT_EQ(HasControlCharacter(text), byte < 0x20 || byte == 0x7F) << byte;
  }
  // UTF-8 sequences consist of bytes from 0x80 up, which are negative where char is signed, so a
  // plain signed comparison with a space would wrongly refuse this text.
  EXPECT_FALSE(HasControlCharacter("Zoë \xF0\x9F\x97\xBA"));
}

}  // namespace
}  // namespace Mirvel::Platform::Storage
